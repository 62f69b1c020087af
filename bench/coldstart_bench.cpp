// Cold start, headless, from process start (JVM included) to the first frame of the lobby, against the
// reference service on this machine. Each iteration is a first start: a fresh service database and a
// fresh writable folder, then build/bin/slotgame --headless with a script that waits for each status of
// the loading screen and then for the lobby. The time of each step comes from the launcher's standard
// error, each line stamped when it arrives:
//   JVM and host    process start until the renderer start ("nativeInit"): exec, the JVM, the host's
//                   classes and the library load
//   preloads        the renderer start until the launch is over ("launched"): sheets, pay lines, the
//                   first scene, sounds
//   intro           until "Connecting to server...": the intro's 1.5 s of game time at the headless
//                   frame rate, the purchase-log replay and the cross-promotion registration
//   server check    until the login is sent ("Loading...")
//   login           until the reward check is sent ("Loading game resources..."), the lobby artwork
//                   unpacked on the way
//   reward check    until the lobby's first frame
// Goal: under 1.0 s in total. The reference in the same run is a bare start of the same JVM
// (java -version with the launcher's options); the counters give both ratios.

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGoalSeconds = 1.0;
constexpr double kRunLimitSeconds = 60;

// The loading screen's statuses in the order the start sequence shows them, then the lobby.
constexpr const char* kScript = "until text \"Connecting to server...\" 30\n"
                                "until text \"Loading...\" 30\n"
                                "until text \"Loading game resources...\" 30\n"
                                "until layer MainScene 30\n"
                                "quit\n";

struct Line {
    double at; // seconds since the program was started
    std::string text;
};

// A program with its standard error read line by line as it arrives (standard output too, for the
// service's listening line). Killed when it runs too long.
class Program {
public:
    ~Program() { stop(); }

    bool start(const std::vector<std::string>& argv, const std::string& cwd) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        std::vector<std::string> copy = argv;
        std::vector<char*> args;
        for (auto& a : copy)
            args.push_back(a.data());
        args.push_back(nullptr);
        m_start = Clock::now();
        int rc = ::posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_fds[0] = out[0];
        m_fds[1] = err[0];
        if (rc != 0) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    // Reads until a line containing `part` arrives (or the program ends, or the limit passes).
    std::optional<Line> waitFor(const std::string& part, double limit) {
        for (;;) {
            for (; m_seen < m_lines.size(); ++m_seen)
                if (m_lines[m_seen].text.find(part) != std::string::npos)
                    return m_lines[m_seen++];
            if (elapsed() > limit || !pump(0.1))
                return std::nullopt;
        }
    }

    // Reads everything until it ends; its exit status (-1 when killed for the limit).
    int wait(double limit) {
        while (pump(0.1)) {
            if (elapsed() > limit) {
                stop();
                return -1;
            }
        }
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
            m_end = elapsed();
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return -1;
    }

    void stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        for (int& fd : m_fds)
            if (fd >= 0)
                ::close(fd), fd = -1;
    }

    const std::vector<Line>& lines() const { return m_lines; }
    double end() const { return m_end; }

private:
    double elapsed() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }

    // False once both pipes are closed.
    bool pump(double seconds) {
        pollfd fds[2] = {{m_fds[0], POLLIN, 0}, {m_fds[1], POLLIN, 0}};
        if (m_fds[0] < 0 && m_fds[1] < 0)
            return false;
        if (::poll(fds, 2, static_cast<int>(seconds * 1000)) <= 0)
            return true;
        const double now = elapsed();
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[65536];
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) {
                ::close(m_fds[i]);
                m_fds[i] = -1;
                continue;
            }
            std::string& partial = m_partial[i];
            partial.append(buf, static_cast<size_t>(got));
            size_t nl;
            while ((nl = partial.find('\n')) != std::string::npos) {
                m_lines.push_back({now, partial.substr(0, nl)});
                partial.erase(0, nl + 1);
            }
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_fds[2] = {-1, -1};
    std::string m_partial[2];
    std::vector<Line> m_lines;
    size_t m_seen = 0;
    Clock::time_point m_start;
    double m_end = 0;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The default configuration moved to the service's port, with its own writable folder.
bool writeConfig(const std::string& path, int port, const std::string& writable) {
    std::string text = readFile(SLOT_SOURCE_DIR "/config/game.json");
    std::smatch m;
    static const std::regex service("\"gameServiceUrl\"\\s*:\\s*\"http://127\\.0\\.0\\.1:([0-9]+)");
    if (!std::regex_search(text, m, service))
        return false;
    text = std::regex_replace(text, std::regex("127\\.0\\.0\\.1:" + m[1].str()),
                              "127.0.0.1:" + std::to_string(port));
    text = std::regex_replace(text, std::regex("\"writablePath\"\\s*:\\s*\"[^\"]*\""),
                              "\"writablePath\": \"" + writable + "\"");
    std::ofstream(path) << text;
    return true;
}

// The time of the first line with this part, or -1.
double lineTime(const std::vector<Line>& lines, const std::string& part) {
    for (const auto& l : lines)
        if (l.text.find(part) != std::string::npos)
            return l.at;
    return -1;
}

struct Steps {
    double jvmAndHost = 0, preloads = 0, intro = 0, serverCheck = 0, login = 0, rewardCheck = 0, total = 0;
};

// One cold start; false (reason in error) when it did not reach the lobby.
bool coldStart(const std::string& folder, Steps& steps, std::string& error) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    Program service;
    if (!service.start(
            {SLOT_BIN_DIR "/slotserver", "--db", folder + "service.db", "--port", "0", "--seed", "1"},
            folder)) {
        error = "the service did not start";
        return false;
    }
    auto listening = service.waitFor("listening on http://127.0.0.1:", 30);
    std::smatch m;
    static const std::regex port("127\\.0\\.0\\.1:([0-9]+)");
    if (!listening || !std::regex_search(listening->text, m, port)) {
        error = "the service never said where it listens";
        return false;
    }
    const std::string config = folder + "game.json";
    if (!writeConfig(config, std::stoi(m[1]), folder + "writable/")) {
        error = "no local game service address in the configuration";
        return false;
    }
    std::ofstream(folder + "start.txt") << kScript;

    Program game;
    if (!game.start(
            {SLOT_BIN_DIR "/slotgame", "--headless", "--config", config, "--script", folder + "start.txt"},
            folder)) {
        error = "slotgame did not start";
        return false;
    }
    int status = game.wait(kRunLimitSeconds);
    const auto& lines = game.lines();
    const double init = lineTime(lines, "I/VelAndroid: nativeInit");
    const double launched = lineTime(lines, "I/GameApp: launched");
    const double t1 = lineTime(lines, "D/script: line 1 done");
    const double t2 = lineTime(lines, "D/script: line 2 done");
    const double t3 = lineTime(lines, "D/script: line 3 done");
    const double t4 = lineTime(lines, "D/script: line 4 done");
    if (status != 0 || init < 0 || launched < 0 || t1 < 0 || t2 < 0 || t3 < 0 || t4 < 0) {
        error = "the start did not reach the lobby (status " + std::to_string(status) + ")";
        for (const auto& l : lines)
            if (l.text.rfind("script line", 0) == 0 || l.text.rfind("E/", 0) == 0)
                error += "; " + l.text;
        return false;
    }
    steps = {init, launched - init, t1 - launched, t2 - t1, t3 - t2, t4 - t3, t4};
    return true;
}

// The same JVM started bare, with the launcher's options: the floor under the first step.
double bareJvm() {
    Program java;
    if (!java.start({"java", "-Xrs", "-XX:+UseSerialGC", "-XX:TieredStopAtLevel=1", "-XX:-UsePerfData",
                     "-Djava.awt.headless=true", "-version"},
                    "."))
        return -1;
    return java.wait(kRunLimitSeconds) == 0 ? java.end() : -1;
}

std::string scratch() {
    return (fs::temp_directory_path() / ("slotgame-coldstart-" + std::to_string(::getpid()) + "/")).string();
}

void BM_ColdStart(benchmark::State& state) {
    const std::string folder = scratch();
    Steps sum;
    double bare = 0;
    int n = 0;
    for (auto _ : state) {
        Steps s;
        std::string error;
        if (!coldStart(folder, s, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        const double reference = bareJvm();
        state.SetIterationTime(s.total);
        sum.jvmAndHost += s.jvmAndHost, sum.preloads += s.preloads, sum.intro += s.intro;
        sum.serverCheck += s.serverCheck, sum.login += s.login, sum.rewardCheck += s.rewardCheck;
        sum.total += s.total;
        bare += reference;
        ++n;
    }
    fs::remove_all(folder);
    if (n == 0)
        return;
    auto ms = [n](double seconds) { return benchmark::Counter(seconds * 1000 / n); };
    state.counters["jvm_host_ms"] = ms(sum.jvmAndHost);
    state.counters["preloads_ms"] = ms(sum.preloads);
    state.counters["intro_ms"] = ms(sum.intro);
    state.counters["server_check_ms"] = ms(sum.serverCheck);
    state.counters["login_ms"] = ms(sum.login);
    state.counters["reward_check_ms"] = ms(sum.rewardCheck);
    state.counters["total_ms"] = ms(sum.total);
    state.counters["bare_jvm_ms"] = ms(bare);
    state.counters["total/goal"] = benchmark::Counter(sum.total / n / kGoalSeconds);
    state.counters["total/bare_jvm"] = benchmark::Counter(bare > 0 ? sum.total / bare : 0);
}
BENCHMARK(BM_ColdStart)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The table of steps after the runs.
class StepsReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred)
                m_counters = run.counters;
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (m_counters.empty())
            return;
        std::printf("\ncold start to the lobby's first frame, mean of the runs (goal: under %.1f s)\n",
                    kGoalSeconds);
        const char* rows[][2] = {{"jvm_host_ms", "JVM and host"},
                                 {"preloads_ms", "preloads"},
                                 {"intro_ms", "intro (1.5 s of game time)"},
                                 {"server_check_ms", "server check"},
                                 {"login_ms", "login"},
                                 {"reward_check_ms", "reward check"},
                                 {"total_ms", "total"},
                                 {"bare_jvm_ms", "reference: bare JVM start"}};
        for (auto& row : rows)
            std::printf("  %-28s %8.1f ms\n", row[1], double(m_counters[row[0]]));
        std::printf("  %-28s %8.3f\n", "total / goal", double(m_counters["total/goal"]));
        std::printf("  %-28s %8.3f\n", "total / bare JVM start", double(m_counters["total/bare_jvm"]));
    }

private:
    std::map<std::string, benchmark::Counter> m_counters;
};

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<StepsReporter>(argc, argv);
}
