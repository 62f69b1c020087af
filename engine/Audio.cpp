/*
 * Holds the process's one audio backend, created as a recorder on first use; setting null keeps
 * the current one.
 */
#include "engine/Audio.h"

namespace engine {

namespace {
std::unique_ptr<AudioBackend>& backend() {
    static std::unique_ptr<AudioBackend> b = std::make_unique<RecordingAudio>();
    return b;
}
} // namespace

AudioBackend& AudioEngine::shared() { return *backend(); }

void AudioEngine::setBackend(std::unique_ptr<AudioBackend> b) {
    if (b)
        backend() = std::move(b);
}

} // namespace engine
