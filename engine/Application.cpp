/*
 * Publishes the most recently constructed application through one unowned global pointer.
 */
#include "engine/Application.h"

namespace engine {

namespace {
Application* g_application = nullptr;
}

Application::Application() { g_application = this; }

Application::~Application() {
    // A later instance may have taken the pointer; leave it then.
    if (g_application == this)
        g_application = nullptr;
}

Application* Application::shared() { return g_application; }

int Application::run() { return applicationDidFinishLaunching() ? 0 : 1; }

} // namespace engine
