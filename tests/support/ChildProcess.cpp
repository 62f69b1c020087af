/*
 * Starts a program with posix_spawn and gathers its output, through two pipes or in a log file.
 * start() sets up the descriptors, pump() does all the reading from the pipes, and reap() collects
 * the exit status. The waiting methods loop over these two until their condition or time limit is
 * met. A positive m_pid means that the program has not been reaped yet, and running(), signal()
 * and the loops rely on that.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps the limits right when the system time is changed.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

ChildProcess::~ChildProcess() {
    // stop() comes before the closing because it still reads from the pipes. pump() sets a
    // descriptor to -1 when it closes it, so none is closed twice.
    if (running())
        stop();
    if (m_outFd >= 0)
        ::close(m_outFd);
    if (m_errFd >= 0)
        ::close(m_errFd);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& cwd, const std::string& logFile) {
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (argv.empty())
        return false;
    m_logFile = logFile;
    if (logFile.empty()) {
        // Close-on-exec leaves the child only the copies on descriptors 1 and 2. A stray write end
        // in it or in another child would delay the end of file.
        if (::pipe2(out, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]), ::close(out[1]);
            return false;
        }
    } else {
        out[1] = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out[1] < 0)
            return false;
        // The copy shares one open file, so both streams land in the order written. dup() does not
        // carry over close-on-exec, so it is set again.
        err[1] = ::dup(out[1]);
        ::fcntl(err[1], F_SETFD, FD_CLOEXEC);
    }
    std::vector<std::string> envTexts;
    for (char** e = environ; *e; ++e)
        envTexts.emplace_back(*e);
    for (const auto& extra : env) {
        // An extra entry replaces an inherited one of the same name. For "HOME=/x" the texts
        // beginning with "HOME=" go, while "HOMEPATH=..." stays because the equals sign is
        // compared too.
        std::string name = extra.substr(0, extra.find('='));
        std::erase_if(envTexts,
                      [&](const std::string& t) { return t.compare(0, name.size() + 1, name + "=") == 0; });
        envTexts.push_back(extra);
    }
    // These arrays point into envTexts and argCopy, which must not change until the spawn is done.
    // Each ends with the null pointer that posix_spawn expects.
    std::vector<char*> envp, args;
    for (auto& t : envTexts)
        envp.push_back(t.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& a : argCopy)
        args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    // posix_spawn does not search PATH, and it returns its error number, which is why strerror
    // gets rc and not errno.
    int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    // The parent then closes its write ends; while it held them, the pipes would never report
    // their end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        if (out[0] >= 0)
            ::close(out[0]), ::close(err[0]);
        m_err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    m_pid = pid;
    m_outFd = out[0];
    m_errFd = err[0];
    return true;
}

const std::string& ChildProcess::out() const {
    if (m_logFile.empty())
        return m_out;
    // The file is read anew on each call, and the next call overwrites the text behind the
    // returned reference.
    std::ifstream in(m_logFile, std::ios::binary);
    m_logText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return m_logText;
}

bool ChildProcess::pump(double seconds) {
    if (!m_logFile.empty()) {
        // Nothing to read: the program writes to its file. Only let the time pass.
        if (m_pid > 0)
            ::usleep(static_cast<useconds_t>(std::min(seconds, 0.05) * 1e6));
        return m_pid > 0;
    }
    // poll() skips negative descriptors, so a pipe that is already closed can keep its place.
    pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
    int open = (m_outFd >= 0) + (m_errFd >= 0);
    if (open == 0)
        return false;
    int n = ::poll(fds, 2, static_cast<int>(seconds * 1000));
    // A timeout or an interrupted poll counts as still open; callers check their own limits.
    if (n <= 0)
        return true;
    m_readSome = true;
    char buf[65536];
    std::string* sinks[2] = {&m_out, &m_err};
    int* fdsOwned[2] = {&m_outFd, &m_errFd};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // One call takes at most 64 KiB from each pipe, so long output needs several.
        ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
        if (got > 0) {
            sinks[i]->append(buf, static_cast<size_t>(got));
        } else {
            ::close(fds[i].fd);
            *fdsOwned[i] = -1;
        }
    }
    return m_outFd >= 0 || m_errFd >= 0;
}

void ChildProcess::drain() {
    // What is already in the pipes; a grandchild that kept them open cannot hold this up.
    do {
        // pump(0) also returns true for an open but idle pipe, so this flag is what ends the loop.
        m_readSome = false;
    } while (pump(0) && m_readSome);
}

// True when no child is left to wait for, false while it still runs.
bool ChildProcess::reap(bool block) {
    if (m_pid <= 0)
        return true;
    int status = 0;
    pid_t r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    if (r != m_pid)
        return false;
    // An exit code of 3 stays 3, while death by SIGKILL (9) gives 137.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m_pid = -1;
    return true;
}

std::string ChildProcess::waitForLine(const std::string& part, double limitSeconds) {
    auto start = Clock::now();
    for (;;) {
        const std::string& text = out();
        size_t end;
        // m_scanned persists between calls, so each line is looked at once. After "ready\npor" the
        // "por" waits for its newline.
        while ((end = text.find('\n', m_scanned)) != std::string::npos) {
            std::string line = text.substr(m_scanned, end - m_scanned);
            m_scanned = end + 1;
            if (line.find(part) != std::string::npos)
                return line;
        }
        double left = limitSeconds - secondsSince(start);
        if (left <= 0 || !pump(std::min(left, 0.2)))
            return "";
        // With a log file, pump() returns false only after this has noticed the end; the file is
        // scanned once more before giving up.
        reap(false);
    }
}

int ChildProcess::wait(double limitSeconds) {
    auto start = Clock::now();
    while (m_pid > 0) {
        double left = limitSeconds - secondsSince(start);
        if (left <= 0) {
            m_timedOut = true;
            return stop();
        }
        if (!pump(std::min(left, 0.2))) {
            // Both pipes closed: the program is ending (or handed them away); wait for it within the limit.
            if (reap(false))
                break;
            ::usleep(10000);
        }
        reap(false);
    }
    // The program may have ended with output still in the pipes.
    drain();
    return m_status;
}

int ChildProcess::stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        auto start = Clock::now();
        // Reading goes on meanwhile, so a program blocked on a full pipe can still finish. After
        // five seconds it is killed.
        while (!reap(false)) {
            if (secondsSince(start) > 5) {
                ::kill(m_pid, SIGKILL);
                reap(true);
                break;
            }
            // pump() returns at once when both pipes are closed; the sleep prevents a busy loop.
            if (!pump(0.05))
                ::usleep(10000);
        }
    }
    drain();
    return m_status;
}

bool ChildProcess::signal(int sig) {
    // The check matters because kill() with -1 would signal every process the test is allowed to
    // reach.
    return m_pid > 0 && ::kill(m_pid, sig) == 0;
}

ChildProcess::Result ChildProcess::run(const std::vector<std::string>& argv, double limitSeconds,
                                       const std::vector<std::string>& env, const std::string& cwd) {
    ChildProcess p;
    Result r;
    // When the start fails, the status stays -1 and the reason is in err.
    if (!p.start(argv, env, cwd)) {
        r.err = p.err();
        return r;
    }
    r.status = p.wait(limitSeconds);
    r.timedOut = p.timedOut();
    r.out = p.out();
    r.err = p.err();
    return r;
}

} // namespace testsupport
