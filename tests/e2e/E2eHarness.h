#pragma once

// Whole runs for the e2e suites: the reference service started as a process on a free port with a fresh
// database, a configuration that points the game at it, and the launcher playing a script headless
// against it. Test controls go to the service through `slotserver admin --db FILE ...`.
//
//   class Maintenance : public e2e::E2eTest {};
//   TEST_F(Maintenance, OkEndsTheGame) {
//       ASSERT_TRUE(admin({"maintenance", "on", "Back soon"}));
//       auto run = play("until alert \"Back soon\"\nanswer 2\nwait 1\n");
//       EXPECT_EQ(run.status, 0) << run.report();
//   }

#include "ChildProcess.h"
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {

// The reference service on 127.0.0.1, on a port the system chose.
class Service {
public:
    ~Service() { stop(); }

    // Starts build/bin/slotserver --config CONFIG --db DB --port 0 (--seed SEED when not empty) in folder
    // and waits for its "listening on http://127.0.0.1:PORT" line. False with the reason otherwise.
    bool start(const std::string& folder, const std::string& config, const std::string& seed,
               std::string& error);
    void stop();

    int port() const { return m_port; }
    const std::string& database() const { return m_database; }
    // Everything the service wrote so far (its log).
    std::string log() const;

    // slotserver admin --db DB args...: true when it exited with 0; its output in *output.
    bool admin(const std::vector<std::string>& args, std::string* output = nullptr) const;

    static std::string executable();
    static bool isBuilt();

private:
    testsupport::ChildProcess m_process;
    std::string m_config;
    std::string m_database;
    int m_port = 0;
};

// One game run: how it ended and what it left.
struct GameRun {
    int status = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
    std::string folder;             // where it ran: relative shot and dump files land here
    std::vector<std::string> shots; // every PNG in that folder afterwards, full paths
    std::string failShot;           // the failure screenshot, "" when none was written
    std::string serviceLog;         // the service's last lines when the run ended
    // Status, standard error, the screenshots and the service's last lines, for a failure message.
    std::string report() const;
};

// A fresh service and a fresh game installation (writable folder, settings) per test. Skips when the
// reference service is not built.
class E2eTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The seed the service starts with (its spins and draws); override for another.
    virtual std::string seed() const { return "1"; }

    // Plays the script headless with the test's configuration. Each run gets a folder of its own under
    // the test's folder; the game's writable folder is shared by the runs of one test, as on a phone.
    GameRun play(const std::string& script, const std::vector<std::string>& extraArgs = {},
                 double limitSeconds = 120);
    bool admin(const std::vector<std::string>& args, std::string* output = nullptr) const {
        return m_service.admin(args, output);
    }

    const std::string& folder() const { return m_temp.path(); }
    std::string writableFolder() const { return folder() + "writable/"; }
    const std::string& configPath() const { return m_config; }
    Service& service() { return m_service; }

private:
    testsupport::TempDir m_temp;
    Service m_service;
    std::string m_config;
    int m_runs = 0;
};

// The game's configuration with every address of the configured local service moved to port, and the
// writable folder set; written to path. False with the reason.
bool writeConfig(const std::string& source, const std::string& path, int port, const std::string& writable,
                 std::string& error);

std::string slotgameExecutable();

} // namespace e2e
