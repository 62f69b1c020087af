/*
 * Runs the reference service and the game launcher as child processes and gathers what a run
 * leaves for a test to check. Set-up goes in a fixed order: the service starts first, because its
 * port is read from its output, and only then is the game's configuration written with that port.
 * Each play then runs the launcher on that configuration in a numbered folder, while the service
 * and its database carry on between the runs of one test. Failures before a run come back as false
 * with a reason text, which the fixture turns into a failed assertion.
 */
#include "E2eHarness.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace e2e {

namespace {

namespace fs = std::filesystem;

constexpr double kServiceStartSeconds = 30;
constexpr double kAdminSeconds = 30;
// The seed every scripted run starts its random source from (the one the engine starts with).
constexpr const char* kGameSeed = "20260101";

std::string readFile(const std::string& path) {
    // A file that cannot be opened yields an empty string, not an error; callers find out from the
    // content.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Steps back from the end one newline at a time. A closing newline counts as one, and the result
// begins with the newline it stopped at: tail("a\nb\nc\n", 2) gives "\nc\n". Text with fewer
// newlines than asked for comes back whole.
std::string tail(const std::string& text, size_t lines) {
    size_t at = text.size();
    while (lines > 0 && at > 0) {
        // Searching from at - 1 steps past the newline found last; the loop's at > 0 test keeps
        // that subtraction from wrapping round.
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) {
            at = 0;
            break;
        }
        --lines;
    }
    return text.substr(at);
}

// Moves "http://127.0.0.1:OLD" and "http://localhost:OLD" to the new port in every text of the document.
void movePort(rapidjson::Value& v, const std::string& origin, const std::string& moved,
              rapidjson::Document::AllocatorType& alloc) {
    if (v.IsString()) {
        std::string s(v.GetString(), v.GetStringLength());
        // The origin must be followed by a slash or the end of the text. Otherwise an origin
        // ending in :80 would also match an address on :8080 and leave stray digits behind the new
        // port.
        if (s.rfind(origin, 0) == 0 && (s.size() == origin.size() || s[origin.size()] == '/')) {
            s = moved + s.substr(origin.size());
            // Passing the allocator makes the document copy the text, which it needs because s
            // ends with this block.
            v.SetString(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), alloc);
        }
    } else if (v.IsObject()) {
        for (auto& m : v.GetObject())
            movePort(m.value, origin, moved, alloc);
    } else if (v.IsArray()) {
        for (auto& e : v.GetArray())
            movePort(e, origin, moved, alloc);
    }
}

} // namespace

std::string Service::executable() {
    return SLOT_BIN_DIR "/slotserver";
}

bool Service::isBuilt() {
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as not built instead of throwing.
    return fs::exists(executable(), ec);
}

std::string slotgameExecutable() {
    return SLOT_BIN_DIR "/slotgame";
}

bool Service::start(const std::string& folder, const std::string& config, const std::string& seed,
                    std::string& error) {
    m_config = config;
    // Plain concatenation, so folder must end with a slash. The path is kept because admin() opens
    // the same database.
    m_database = folder + "slotserver.db";
    std::vector<std::string> argv = {executable(), "--config", config, "--db", m_database, "--port", "0"};
    if (!seed.empty())
        argv.insert(argv.end(), {"--seed", seed});
    if (!m_process.start(argv, {}, folder, folder + "slotserver.log")) {
        error = "the service did not start: " + m_process.err();
        return false;
    }
    // The wait's result is not trusted on its own: the pattern below must also find digits, so a
    // line without a port takes the failure path.
    std::string line = m_process.waitForLine("listening on http://127.0.0.1:", kServiceStartSeconds);
    std::smatch m;
    static const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)");
    if (!std::regex_search(line, m, listening)) {
        m_process.stop();
        error = "the service never said where it listens; its output:\n" + m_process.out() + m_process.err();
        return false;
    }
    m_port = std::stoi(m[1]);
    return true;
}

void Service::stop() {
    // Makes repeated calls harmless: TearDown and the destructor both come here, also when a
    // skipped test never started the service.
    if (m_process.running())
        m_process.stop();
}

std::string Service::log() const {
    return m_process.out() + m_process.err();
}

// Runs a second, short-lived process of the same executable on the service's database file, so
// start() must have set that path first. The output is filled in even when the command fails.
bool Service::admin(const std::vector<std::string>& args, std::string* output) const {
    std::vector<std::string> argv = {executable(), "admin", "--db", m_database};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = testsupport::ChildProcess::run(argv, kAdminSeconds);
    if (output)
        *output = r.out + r.err;
    return r.status == 0;
}

bool writeConfig(const std::string& source, const std::string& path, int port, const std::string& writable,
                 std::string& error) {
    rapidjson::Document doc;
    doc.Parse(readFile(source).c_str());
    // An unreadable or malformed source leaves the document null, so IsObject has to be tested
    // before any member is looked up.
    if (!doc.IsObject() || !doc.HasMember("gameServiceUrl") || !doc["gameServiceUrl"].IsString()) {
        error = source + " is no configuration with a game service address";
        return false;
    }
    static const std::regex local("^(http://(127\\.0\\.0\\.1|localhost):[0-9]+)(/.*)?$");
    std::smatch m;
    std::string url = doc["gameServiceUrl"].GetString();
    if (!std::regex_match(url, m, local)) {
        error = "the configured game service " + url + " is not a local address";
        return false;
    }
    const std::string origin = m[1];
    movePort(doc, origin, "http://127.0.0.1:" + std::to_string(port), doc.GetAllocator());
    // The lookup does not add members, so the source must already have a writablePath.
    doc["writablePath"].SetString(writable.c_str(), static_cast<rapidjson::SizeType>(writable.size()),
                                  doc.GetAllocator());
    // The copy lives elsewhere: the social network's file (relative to the original) is named whole.
    if (doc.HasMember("socialFixture") && doc["socialFixture"].IsString() &&
        fs::path(doc["socialFixture"].GetString()).is_relative()) {
        // Resolved against the source's folder: "../data/s.json" named in "/a/config/game.json"
        // becomes "/a/data/s.json".
        const std::string fixture =
            (fs::path(source).parent_path() / doc["socialFixture"].GetString()).lexically_normal().string();
        doc["socialFixture"].SetString(fixture.c_str(), static_cast<rapidjson::SizeType>(fixture.size()),
                                       doc.GetAllocator());
    }
    rapidjson::StringBuffer out;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // Flushing here brings out write errors still held in the buffer; the destructor would drop
    // them silently.
    if (!(file << out.GetString()) || !file.flush()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

std::string GameRun::report() const {
    std::string r = "exit status " + std::to_string(status) + (timedOut ? " (killed: it ran too long)" : "") +
                    "\n--- standard error:\n" + err;
    if (!shots.empty()) {
        r += "--- screenshots:\n";
        for (const auto& s : shots)
            r += "  " + s + "\n";
    }
    return r + "--- the service's last lines:\n" + serviceLog;
}

void E2eTest::SetUp() {
    // The skip returns from SetUp and the test body does not run, but TearDown still does.
    if (!Service::isBuilt())
        GTEST_SKIP() << "the reference service is not built (" << Service::executable() << ")";
    std::string error;
    // The service reads the configuration for its cipher key; the game gets the same file, moved to the
    // port the service was given.
    const std::string base = SLOT_SOURCE_DIR "/config/game.json";
    ASSERT_TRUE(m_service.start(folder(), base, seed(), error)) << error;
    m_config = folder() + "game.json";
    ASSERT_TRUE(writeConfig(base, m_config, m_service.port(), writableFolder(), error)) << error;
}

void E2eTest::TearDown() {
    m_service.stop();
}

GameRun E2eTest::play(const std::string& script, const std::vector<std::string>& extraArgs,
                      double limitSeconds) {
    GameRun run;
    // Counting up first names the folders run1/, run2/ and so on, so a later run cannot overwrite
    // an earlier one's screenshots.
    run.folder = folder() + "run" + std::to_string(++m_runs) + "/";
    fs::create_directories(run.folder);
    const std::string scriptPath = run.folder + "play.txt";
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before the launcher reads it.
    std::ofstream(scriptPath, std::ios::binary) << script;
    std::vector<std::string> argv = {slotgameExecutable(), "--headless", "--config", m_config,
                                     "--script",           scriptPath};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    // Runs draw the same sale presses, review prompts, boards and wheel stops every time, unless a
    // test asks for a seed of its own.
    if (std::find(extraArgs.begin(), extraArgs.end(), "--seed") == extraArgs.end())
        argv.insert(argv.end(), {"--seed", kGameSeed});
    auto r = testsupport::ChildProcess::run(argv, limitSeconds, {}, run.folder);
    run.status = r.status;
    run.timedOut = r.timedOut;
    run.out = r.out;
    run.err = r.err;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(run.folder, ec))
        if (entry.path().extension() == ".png")
            run.shots.push_back(entry.path().string());
    // Directory iteration has no set order; sorting keeps reports alike from run to run.
    std::sort(run.shots.begin(), run.shots.end());
    const std::string failShot = run.folder + "script-failure.png";
    // This file is a PNG in the run's folder, so it appears in shots as well.
    if (fs::exists(failShot, ec))
        run.failShot = failShot;
    // The service outlives the run, so these lines can include output from earlier runs of the
    // same test.
    run.serviceLog = tail(m_service.log(), 30);
    return run;
}

} // namespace e2e
