#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A program run by a test: its standard output and error are collected as it runs, and it is killed if
// it outlives its limit, so a stuck program fails its test instead of hanging the run.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess(); // kills it if it still runs

    // argv[0] is the program's path. env: extra "NAME=VALUE" entries on top of the test's environment.
    // cwd: the folder it runs in ("" for the test's own). With a log file, standard output and error go
    // there instead of to the test (a long-running server must never wait for a reader).
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               const std::string& cwd = "", const std::string& logFile = "");
    // Reads until a line of standard output contains `part` or the program ends or `limitSeconds` pass;
    // the whole line, or "" when none came.
    std::string waitForLine(const std::string& part, double limitSeconds);
    // Waits for the end (killing it after limitSeconds); its exit status, 128 + signal when killed.
    int wait(double limitSeconds);
    // Ends it with SIGTERM (then SIGKILL) if it runs, and returns its status.
    int stop();
    // Sends it a signal (SIGSTOP freezes it, SIGKILL ends it with no clean-up); false when it does not run.
    bool signal(int sig);

    bool running() const { return m_pid > 0; }
    bool timedOut() const { return m_timedOut; }
    // What it wrote so far (the log file's content when it writes to one).
    const std::string& out() const;
    const std::string& err() const { return m_err; }

    // Runs a program to its end: status, output and error.
    struct Result {
        int status = -1;
        bool timedOut = false;
        std::string out;
        std::string err;
    };
    static Result run(const std::vector<std::string>& argv, double limitSeconds,
                      const std::vector<std::string>& env = {}, const std::string& cwd = "");

private:
    // Reads what is there within `seconds`; false once both pipes are closed.
    bool pump(double seconds);
    bool reap(bool block);
    void drain();

    std::string m_logFile;
    mutable std::string m_logText;
    int m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    int m_status = -1;
    bool m_timedOut = false;
    std::string m_out;
    std::string m_err;
    size_t m_scanned = 0; // how much of m_out waitForLine has looked at
    bool m_readSome = false;
};

} // namespace testsupport
