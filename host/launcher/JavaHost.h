#pragma once

#include <jni.h>

#include <string>
#include <utility>
#include <vector>

// The Java half of the desktop host, in the JVM this launcher creates: the host class the bridge calls,
// the drawing surface that starts the game (SlotSurface) and the alerts it keeps (DesktopAlerts).
// Main thread only: the thread that starts it is the game's main thread.
class JavaHost {
public:
    struct Settings {
        std::string classPath; // the desktop host's jar
        bool headless = false; // no display: alerts wait for a script's answer
        // Java system properties ("slotgame.writablePath", ...).
        std::vector<std::pair<std::string, std::string>> properties;
    };

    struct Alert {
        std::string title;
        std::string message;
        std::string buttons[2]; // "" for a button that is not shown
    };

    JavaHost() = default;
    JavaHost(const JavaHost&) = delete;
    JavaHost& operator=(const JavaHost&) = delete;

    // Creates the process's JVM. False with the reason when it cannot.
    bool start(const Settings& settings, std::string& error);
    bool isStarted() const { return m_env != nullptr; }

    // The drawing surface exists (again): the host reports it to the game, which loads the library the
    // first time and then starts or restores itself. False (reason logged) when the host could not.
    bool surfaceCreated(int width, int height);
    // Runs what host threads handed to the game's thread (dialog answers).
    void runQueuedEvents();

    // The alert being shown, if any.
    bool currentAlert(Alert& out);
    // Presses button 1 or 2 of the alert being shown; "" when it was pressed, otherwise why not.
    std::string answerAlert(int button);

private:
    bool describeException(const char* what);

    JavaVM* m_vm = nullptr;
    JNIEnv* m_env = nullptr;
    jclass m_surface = nullptr; // global references
    jclass m_alerts = nullptr;
    jmethodID m_runQueuedEvents = nullptr;
    jmethodID m_currentAlert = nullptr;
    jmethodID m_answerAlert = nullptr;
};
