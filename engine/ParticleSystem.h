#pragma once

#include "engine/Node.h"
#include "engine/PropertyList.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"

#include <string>
#include <vector>

namespace engine {

// Particles from a property-list file in the common particle format (maxParticles, duration, emitterType,
// angle, speed, particleLifespan, start/finishParticleSize, start/finishColor*, gravity, sourcePosition,
// radial/tangentialAcceleration, rotationStart/End, max/minRadius, rotatePerSecond, each with its
// variance; blendFuncSource/Destination as GL enum values; textureFileName next to the plist, or
// textureImageData). Particles are born at maxParticles / particleLifespan per second while the system
// is active; after `duration` seconds (-1: never) it stops emitting, and once its last particle has died
// it removes itself from its parent when auto-removal is on. Random numbers come from engine::Random
// (uniform(), one draw per varied quantity), so tests can script them.
class ParticleSystem : public Node {
public:
    const char* className() const override { return "ParticleSystem"; }
    enum class EmitterMode { Gravity = 0, Radius = 1 };
    // Free: particles stay where they were born when the emitter moves (trails). Grouped: they move
    // with it.
    enum class PositionType { Free, Grouped };
    static constexpr float kDurationInfinity = -1;
    static constexpr float kStartSizeEqualToEndSize = -1;
    static constexpr float kStartRadiusEqualToEndRadius = -1;
    static constexpr unsigned kMaxParticles = 10000;

    struct Particle {
        Vec2 pos;
        Vec2 startWorld; // where the emitter was when it was born (free particles)
        float color[4] = {1, 1, 1, 1};
        float deltaColor[4] = {0, 0, 0, 0};
        float size = 0;
        float deltaSize = 0;
        float rotation = 0;
        float deltaRotation = 0;
        float life = 0;
        // Gravity mode.
        Vec2 dir;
        float radialAccel = 0;
        float tangentialAccel = 0;
        // Radius mode.
        float angle = 0;
        float degreesPerSecond = 0;
        float radius = 0;
        float deltaRadius = 0;
    };

    // Null (and a log line) when the file is missing, malformed or its texture cannot be had.
    static ParticleSystem* create(const std::string& plistFile);
    bool initWithFile(const std::string& plistFile);
    bool initWithDictionary(const PlistValue& dict, const std::string& directory);

    void update(float dt) override;
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

    void stopSystem();  // no more births; living particles finish
    void resetSystem(); // starts emitting again, from no particles
    bool isActive() const { return m_active; }
    bool isFull() const { return m_particles.size() >= m_totalParticles; }
    size_t getParticleCount() const { return m_particles.size(); }
    const std::vector<Particle>& getParticles() const { return m_particles; }

    float getDuration() const { return m_duration; }
    void setDuration(float d) { m_duration = d; }
    float getEmissionRate() const { return m_emissionRate; }
    void setEmissionRate(float r) { m_emissionRate = r; }
    unsigned getTotalParticles() const { return m_totalParticles; }
    void setTotalParticles(unsigned n);
    bool isAutoRemoveOnFinish() const { return m_autoRemove; }
    void setAutoRemoveOnFinish(bool on) { m_autoRemove = on; }
    EmitterMode getEmitterMode() const { return m_mode; }
    PositionType getPositionType() const { return m_positionType; }
    void setPositionType(PositionType t) { m_positionType = t; }

    float getLife() const { return m_life; }
    void setLife(float v) { m_life = v; }
    float getLifeVar() const { return m_lifeVar; }
    void setLifeVar(float v) { m_lifeVar = v; }
    float getStartSize() const { return m_startSize; }
    void setStartSize(float v) { m_startSize = v; }
    float getStartSizeVar() const { return m_startSizeVar; }
    void setStartSizeVar(float v) { m_startSizeVar = v; }
    float getEndSize() const { return m_endSize; }
    void setEndSize(float v) { m_endSize = v; }
    float getEndSizeVar() const { return m_endSizeVar; }
    void setEndSizeVar(float v) { m_endSizeVar = v; }
    float getAngle() const { return m_angle; }
    void setAngle(float v) { m_angle = v; }
    float getAngleVar() const { return m_angleVar; }
    void setAngleVar(float v) { m_angleVar = v; }
    float getSpeed() const { return m_speed; }
    void setSpeed(float v) { m_speed = v; }
    float getSpeedVar() const { return m_speedVar; }
    void setSpeedVar(float v) { m_speedVar = v; }
    Vec2 getGravity() const { return m_gravity; }
    void setGravity(Vec2 g) { m_gravity = g; }
    // Where particles are born relative to the emitter. A file's source position is not this: it
    // becomes the node's position when the file is loaded, and this offset starts at (0, 0).
    Vec2 getSourcePosition() const { return m_sourcePosition; }
    void setSourcePosition(Vec2 p) { m_sourcePosition = p; }
    Vec2 getPosVar() const { return m_posVar; }
    void setPosVar(Vec2 v) { m_posVar = v; }

    Texture2D* getTexture() const { return m_texture.get(); }
    void setTexture(Texture2D* texture);
    BlendFunc getBlendFunc() const { return m_blend; }
    void setBlendFunc(BlendFunc blend) { m_blend = blend; }

private:
    void addParticle();
    float random11();

    std::vector<Particle> m_particles;
    unsigned m_totalParticles = 0;
    bool m_active = true;
    bool m_autoRemove = false;
    float m_duration = kDurationInfinity;
    float m_elapsed = 0;
    float m_emitCounter = 0;
    float m_emissionRate = 0;
    EmitterMode m_mode = EmitterMode::Gravity;
    PositionType m_positionType = PositionType::Free;

    float m_life = 0, m_lifeVar = 0;
    float m_angle = 0, m_angleVar = 0;
    float m_speed = 0, m_speedVar = 0;
    float m_startSize = 0, m_startSizeVar = 0, m_endSize = 0, m_endSizeVar = 0;
    float m_startColor[4] = {1, 1, 1, 1}, m_startColorVar[4] = {0, 0, 0, 0};
    float m_endColor[4] = {1, 1, 1, 1}, m_endColorVar[4] = {0, 0, 0, 0};
    float m_startSpin = 0, m_startSpinVar = 0, m_endSpin = 0, m_endSpinVar = 0;
    Vec2 m_gravity, m_sourcePosition, m_posVar;
    float m_radialAccel = 0, m_radialAccelVar = 0, m_tangentialAccel = 0, m_tangentialAccelVar = 0;
    float m_startRadius = 0, m_startRadiusVar = 0, m_endRadius = 0, m_endRadiusVar = 0;
    float m_rotatePerSecond = 0, m_rotatePerSecondVar = 0;

    RefPtr<Texture2D> m_texture;
    BlendFunc m_blend = kBlendAlpha;
};

// A GL blend factor enum value (0, 1, 0x300 .. 0x307) as a factor; false for any other value.
bool blendFactorFromGL(int64_t value, BlendFactor& out);

} // namespace engine
