/*
 * Turns a particle description (a property list) into a running emitter and draws each living
 * particle as one textured quad. The init methods read and check the settings, find a texture and,
 * as their last step, schedule `update`. From then on each update first gives birth to particles
 * through `addParticle`, then ages and moves the living ones, and `draw` reads what is left.
 * `m_particles` is the state they share: positions in it are relative to the emitter, rates are
 * per second, and its order is not the order of birth.
 */
#include "engine/ParticleSystem.h"

#include "engine/FileUtils.h"
#include "engine/ImageCodec.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/TextureCache.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

// Skips padding and white space wherever they stand and fails on any other character outside the
// alphabet, leaving the bytes decoded so far in `out`. Bits left over at the end that do not fill
// a byte are dropped.
bool decodeBase64(const std::string& text, std::vector<uint8_t>& out) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=' || c == '\n' || c == '\r' || c == ' ' || c == '\t')
            continue;
        int v = value(c);
        if (v < 0)
            return false;
        // Each character adds 6 bits and a byte leaves as soon as 8 are waiting. "QUJD" gives 16,
        // 20, 9, 3: after two characters 12 bits wait, the top 8 go out as 65 and 4 stay, and the
        // whole yields "ABC". Bits already written are never cleared; the cast to uint8_t cuts
        // them off, and the unsigned shift drops them in time.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
        }
    }
    return true;
}

// gzip or zlib data, inflated up to a bound (an embedded particle image is small).
bool inflateAny(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    constexpr size_t kLimit = 16u * 1024 * 1024;
    // Zeroed, so zlib uses its own allocator and sees no input until it is set below.
    z_stream zs{};
    // 15 is the largest window; adding 32 makes zlib tell gzip from zlib by the header.
    if (inflateInit2(&zs, 15 + 32) != Z_OK)
        return false;
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    out.clear();
    uint8_t buf[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
        // Checked after each block, so `out` can pass the limit by at most one buffer before the
        // loop gives up. Even a stream that ended properly is refused when it is too large.
        if (out.size() > kLimit)
            rc = Z_DATA_ERROR;
    }
    inflateEnd(&zs);
    // Only a complete stream counts. Data cut short stops the loop with an error code from
    // `inflate`, and `out` then holds a partial result the caller must not use.
    return rc == Z_STREAM_END;
}

// A NaN or infinite value is replaced by the fallback, since one such number would spread through
// every position or colour computed from it.
float num(const PlistValue& d, const char* key, float fallback = 0) {
    double v = d[key].asDouble(fallback);
    return std::isfinite(v) ? static_cast<float>(v) : fallback;
}

} // namespace

// Maps OpenGL's blend constants to the engine's own factors. On an unknown value `out` keeps what
// it held.
bool blendFactorFromGL(int64_t value, BlendFactor& out) {
    switch (value) {
    case 0:
        out = BlendFactor::Zero;
        return true;
    case 1:
        out = BlendFactor::One;
        return true;
    case 0x300:
        out = BlendFactor::SrcColor;
        return true;
    case 0x301:
        out = BlendFactor::OneMinusSrcColor;
        return true;
    case 0x302:
        out = BlendFactor::SrcAlpha;
        return true;
    case 0x303:
        out = BlendFactor::OneMinusSrcAlpha;
        return true;
    case 0x304:
        out = BlendFactor::DstAlpha;
        return true;
    case 0x305:
        out = BlendFactor::OneMinusDstAlpha;
        return true;
    case 0x306:
        out = BlendFactor::DstColor;
        return true;
    case 0x307:
        out = BlendFactor::OneMinusDstColor;
        return true;
    default:
        return false;
    }
}

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
    auto* p = new ParticleSystem;
    // A plain delete is enough on failure: initialisation schedules `update` only after its last
    // check, so the scheduler has not been given this object.
    if (!p->initWithFile(plistFile)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

bool ParticleSystem::initWithFile(const std::string& plistFile) {
    std::string full = FileUtils::shared().fullPathForFilename(plistFile);
    PlistValue root;
    std::string why;
    if (!loadPropertyListFile(full, root, &why) || !root.isDict()) {
        log("engine", LogLevel::Error, "particles %s refused: %s", plistFile.c_str(),
            why.empty() ? "not a dictionary" : why.c_str());
        return false;
    }
    // The directory keeps its trailing slash, because the texture name is appended to it directly:
    // "fx/fire.plist" gives "fx/".
    auto slash = full.find_last_of('/');
    return initWithDictionary(root, slash == std::string::npos ? std::string() : full.substr(0, slash + 1));
}

// Settings are stored as they are read, so after a refusal the object is partly filled and should
// be discarded, as `create` does.
bool ParticleSystem::initWithDictionary(const PlistValue& d, const std::string& directory) {
    auto refuse = [&](const std::string& why) {
        log("engine", LogLevel::Error, "particles refused: %s", why.c_str());
        return false;
    };
    // The default of -1 makes a missing count fail the range check below.
    int64_t maxParticles = d["maxParticles"].asInt(-1);
    if (maxParticles <= 0 || maxParticles > kMaxParticles)
        return refuse("maxParticles out of range");
    setTotalParticles(static_cast<unsigned>(maxParticles));

    m_duration = num(d, "duration", kDurationInfinity);
    m_life = std::max(0.0f, num(d, "particleLifespan"));
    m_lifeVar = num(d, "particleLifespanVariance");
    // This rate keeps the system just full: 100 particles living 2 seconds need 50 births a
    // second. A lifespan of 0 gives a rate of 0, with which `update` creates nothing.
    m_emissionRate = m_life > 0 ? static_cast<float>(maxParticles) / m_life : 0;
    m_angle = num(d, "angle");
    m_angleVar = num(d, "angleVariance");
    m_startSize = num(d, "startParticleSize");
    m_startSizeVar = num(d, "startParticleSizeVariance");
    // Without this key the marker value stays in place, and `addParticle` then keeps each particle
    // at its starting size. The end radius below works the same way.
    m_endSize = num(d, "finishParticleSize", kStartSizeEqualToEndSize);
    m_endSizeVar = num(d, "finishParticleSizeVariance");
    const char* channels[4] = {"Red", "Green", "Blue", "Alpha"};
    for (int c = 0; c < 4; ++c) {
        std::string ch = channels[c];
        m_startColor[c] = num(d, ("startColor" + ch).c_str(), 1);
        m_startColorVar[c] = num(d, ("startColorVariance" + ch).c_str());
        m_endColor[c] = num(d, ("finishColor" + ch).c_str(), 1);
        m_endColorVar[c] = num(d, ("finishColorVariance" + ch).c_str());
    }
    m_startSpin = num(d, "rotationStart");
    m_startSpinVar = num(d, "rotationStartVariance");
    m_endSpin = num(d, "rotationEnd");
    m_endSpinVar = num(d, "rotationEndVariance");
    // The file's source position is where the emitter starts out; a screen that places the system
    // moves it from there. Particles are born at the emitter itself (plus the position variance).
    setPosition(num(d, "sourcePositionx"), num(d, "sourcePositiony"));
    m_sourcePosition = {0, 0};
    m_posVar = {num(d, "sourcePositionVariancex"), num(d, "sourcePositionVariancey")};

    int64_t mode = d["emitterType"].asInt(0);
    if (mode != 0 && mode != 1)
        return refuse("unknown emitterType");
    m_mode = mode == 0 ? EmitterMode::Gravity : EmitterMode::Radius;
    // The settings of both modes are read whatever the mode is; `addParticle` and `update` use
    // only those of the chosen one.
    m_gravity = {num(d, "gravityx"), num(d, "gravityy")};
    m_speed = num(d, "speed");
    m_speedVar = num(d, "speedVariance");
    m_radialAccel = num(d, "radialAcceleration");
    m_radialAccelVar = num(d, "radialAccelVariance");
    m_tangentialAccel = num(d, "tangentialAcceleration");
    m_tangentialAccelVar = num(d, "tangentialAccelVariance");
    m_startRadius = num(d, "maxRadius");
    m_startRadiusVar = num(d, "maxRadiusVariance");
    m_endRadius = num(d, "minRadius", kStartRadiusEqualToEndRadius);
    m_endRadiusVar = num(d, "minRadiusVariance");
    m_rotatePerSecond = num(d, "rotatePerSecond");
    m_rotatePerSecondVar = num(d, "rotatePerSecondVariance");

    // Each half that the file leaves out keeps its value from kBlendAlpha.
    BlendFunc blend = kBlendAlpha;
    if (d.has("blendFuncSource") && !blendFactorFromGL(d["blendFuncSource"].asInt(-1), blend.src))
        return refuse("unknown blendFuncSource");
    if (d.has("blendFuncDestination") && !blendFactorFromGL(d["blendFuncDestination"].asInt(-1), blend.dst))
        return refuse("unknown blendFuncDestination");

    std::string textureName = d["textureFileName"].asString();
    Texture2D* texture = nullptr;
    if (!textureName.empty()) {
        // A picture next to the description wins over one of the same name found through the
        // general search.
        std::string beside = directory + textureName;
        texture =
            TextureCache::shared().addImage(FileUtils::shared().isFileExist(beside) ? beside : textureName);
    }
    if (!texture && d["textureImageData"].isString()) {
        std::vector<uint8_t> packed, image;
        DecodedImage decoded;
        // Data that does not inflate is tried as a plain image file. The assignment replaces
        // anything a failed attempt left in `image`.
        if (decodeBase64(d["textureImageData"].asString(), packed) &&
            (inflateAny(packed, image) || (image = packed, true)) &&
            decodeImage(image.data(), image.size(), decoded)) {
            auto t = makeRef(new Texture2D);
            t->initWithPixels(decoded.width, decoded.height, std::move(decoded.rgba));
            // `t` gives up its reference at the end of this block, so `texture` relies on the
            // cache's reference until `m_texture` takes its own.
            TextureCache::shared().addTexture(textureName.empty() ? directory + "#particle" : textureName,
                                              t.get());
            texture = t.get();
        }
    }
    if (!texture)
        return refuse("no texture (\"" + textureName + "\")");
    m_texture = texture;
    // The art was made for premultiplied textures; with straight alpha, "one" as source factor would
    // add the transparent parts' colour, so it becomes "source alpha", which looks the same.
    if (!texture->hasPremultipliedAlpha() && blend.src == BlendFactor::One)
        blend.src = BlendFactor::SrcAlpha;
    m_blend = blend;

    setAnchorPoint({0, 0});
    m_active = true;
    m_elapsed = 0;
    m_emitCounter = 0;
    scheduleUpdate();
    return true;
}

// Shrinking drops particles from the end of the list at once. The emission rate is not recomputed,
// so a new total changes how many can live together, not how often they are born.
void ParticleSystem::setTotalParticles(unsigned n) {
    m_totalParticles = std::min(n, kMaxParticles);
    m_particles.reserve(m_totalParticles);
    if (m_particles.size() > m_totalParticles)
        m_particles.resize(m_totalParticles);
}

// Changes the picture only; the blend function stays as it was chosen at initialisation.
void ParticleSystem::setTexture(Texture2D* texture) {
    m_texture = texture;
}

// Stretches a uniform value u to 2u - 1, so 0.75 gives 0.5 and 0.5 gives 0. Multiplied by a
// variance, it spreads a setting to both sides of its base value.
float ParticleSystem::random11() {
    return static_cast<float>(Random::effects().uniform() * 2.0 - 1.0);
}

// Ends births only. Particles already alive go on moving and fading in `update` until their life
// runs out.
void ParticleSystem::stopSystem() {
    m_active = false;
    m_elapsed = m_duration;
    m_emitCounter = 0;
}

// Starts over with no particles. It does not schedule `update`, so that must still be in place.
void ParticleSystem::resetSystem() {
    m_active = true;
    m_elapsed = 0;
    m_emitCounter = 0;
    m_particles.clear();
}

void ParticleSystem::addParticle() {
    Particle p;
    p.pos = {m_sourcePosition.x + m_posVar.x * random11(), m_sourcePosition.y + m_posVar.y * random11()};
    // Where the emitter stood at birth; `draw` uses it to leave free particles behind when the
    // emitter moves.
    p.startWorld = convertToWorldSpace({0, 0});
    p.life = std::max(0.0f, m_life + m_lifeVar * random11());
    // Only a divisor for the rates below, kept above 0. `p.life` itself may be 0, and such a
    // particle is removed by the next pass over the list.
    float life = std::max(p.life, 1e-6f);

    for (int c = 0; c < 4; ++c) {
        float start = std::clamp(m_startColor[c] + m_startColorVar[c] * random11(), 0.0f, 1.0f);
        float end = std::clamp(m_endColor[c] + m_endColorVar[c] * random11(), 0.0f, 1.0f);
        p.color[c] = start;
        // Change per second: from 1 to 0 over 2 seconds is -0.5.
        p.deltaColor[c] = (end - start) / life;
    }
    float startSize = std::max(0.0f, m_startSize + m_startSizeVar * random11());
    p.size = startSize;
    // An exact comparison works here because the marker is stored and compared as the same float,
    // never computed.
    if (m_endSize == kStartSizeEqualToEndSize) {
        p.deltaSize = 0;
    } else {
        float endSize = std::max(0.0f, m_endSize + m_endSizeVar * random11());
        p.deltaSize = (endSize - startSize) / life;
    }
    float startSpin = m_startSpin + m_startSpinVar * random11();
    float endSpin = m_endSpin + m_endSpinVar * random11();
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) / life;

    float angle = (m_angle + m_angleVar * random11()) * kDegToRad;
    if (m_mode == EmitterMode::Gravity) {
        float speed = m_speed + m_speedVar * random11();
        // A velocity in units per second: angle 90 and speed 100 give about (0, 100), straight up.
        p.dir = {std::cos(angle) * speed, std::sin(angle) * speed};
        p.radialAccel = m_radialAccel + m_radialAccelVar * random11();
        p.tangentialAccel = m_tangentialAccel + m_tangentialAccelVar * random11();
    } else {
        float startRadius = m_startRadius + m_startRadiusVar * random11();
        float endRadius = m_endRadius == kStartRadiusEqualToEndRadius
                              ? startRadius
                              : m_endRadius + m_endRadiusVar * random11();
        p.radius = startRadius;
        p.deltaRadius = (endRadius - startRadius) / life;
        p.angle = angle;
        // Despite the field's name this is in radians per second, as `update` adds it to
        // `p.angle`, which is in radians.
        p.degreesPerSecond = (m_rotatePerSecond + m_rotatePerSecondVar * random11()) * kDegToRad;
    }
    m_particles.push_back(p);
}

void ParticleSystem::update(float dt) {
    if (m_active && m_emissionRate > 0) {
        // At 50 births a second the period is 0.02, so a step of 0.05 creates two particles and
        // carries 0.01 over to the next.
        float period = 1.0f / m_emissionRate;
        // The counter stands still while the system is full; otherwise the waiting time would come
        // out as a burst once places free up.
        if (m_particles.size() < m_totalParticles)
            m_emitCounter += dt;
        // A tiny tolerance keeps float sums of exact periods from losing a birth.
        while (m_particles.size() < m_totalParticles && m_emitCounter >= period - 1e-6f) {
            addParticle();
            m_emitCounter -= period;
        }
        m_elapsed += dt;
        // Tested after the births, so the last step of a timed system still emits.
        if (m_duration != kDurationInfinity && m_elapsed >= m_duration - 1e-6f)
            stopSystem();
    }

    for (size_t i = 0; i < m_particles.size();) {
        Particle& p = m_particles[i];
        p.life -= dt;
        if (p.life <= 0) {
            // The last particle fills the gap, which avoids shifting the rest. `i` stays put
            // because the particle moved in has not been updated yet, and `p` must not be used
            // after the pop.
            m_particles[i] = m_particles.back();
            m_particles.pop_back();
            continue;
        }
        if (m_mode == EmitterMode::Gravity) {
            float len = p.pos.length();
            // Points away from the emitter, which is at (0, 0) in these coordinates. A particle
            // exactly there has no direction and gets a zero vector instead of a division by 0.
            Vec2 radial = len > 0 ? p.pos * (1.0f / len) : Vec2();
            // The radial direction turned a quarter counterclockwise: (1, 0) becomes (0, 1).
            Vec2 tangential{-radial.y, radial.x};
            Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + m_gravity;
            p.dir = p.dir + accel * dt;
            p.pos = p.pos + p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            // Replaces the position set at birth, so the position variance has no effect in this
            // mode. Newborns pass through here in the same update, before they are drawn.
            p.pos = {std::cos(p.angle) * p.radius, std::sin(p.angle) * p.radius};
        }
        for (int c = 0; c < 4; ++c)
            p.color[c] = std::clamp(p.color[c] + p.deltaColor[c] * dt, 0.0f, 1.0f);
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }

    // Waits for the last particle to die. A system of infinite duration gets this far only after a
    // call to `stopSystem`.
    if (!m_active && m_particles.empty() && m_autoRemove && getParent()) {
        // Kept alive to the end of the frame: the scheduler is still inside this call.
        unscheduleUpdate();
        retain();
        autorelease();
        removeFromParentAndCleanup(true);
    }
}

void ParticleSystem::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (!m_texture || m_particles.empty())
        return;
    Vec2 here = nodeToWorld.apply({0, 0});
    // World offsets back into the node's own axes, for particles left behind by a moving emitter.
    AffineTransform linear = nodeToWorld;
    // The difference of two points must be turned and scaled but not shifted, so the translation
    // is removed before inverting.
    linear.tx = linear.ty = 0;
    AffineTransform toNode = linear.inverted();
    float tw = static_cast<float>(m_texture->getPixelsWide()),
          th = static_cast<float>(m_texture->getPixelsHigh());
    for (const auto& p : m_particles) {
        Vec2 pos = p.pos;
        // If an unscaled, unrotated emitter moved from x = 100 to 130 since the birth, this adds
        // -30, and the particle keeps its place in the world.
        if (m_positionType == PositionType::Free)
            pos = pos + toNode.apply(p.startWorld - here);
        float half = p.size / 2;
        float r = -p.rotation * kDegToRad; // clockwise on screen
        float c = std::cos(r), s = std::sin(r);
        // Turns a corner about the particle's centre in node space, then takes it to the window,
        // so the node's own scale and rotation apply as well.
        auto corner = [&](float x, float y) {
            return nodeToWorld.apply({pos.x + x * c - y * s, pos.y + x * s + y * c});
        };
        QuadCommand q;
        // Bottom left, bottom right, top left, top right, in node space with y up.
        q.corners[0] = corner(-half, -half);
        q.corners[1] = corner(half, -half);
        q.corners[2] = corner(-half, half);
        q.corners[3] = corner(half, half);
        q.texture = m_texture.get();
        q.textureRect = Rect(0, 0, tw, th);
        // Adding 0.5 rounds to the nearest step: 0.5 becomes 128. The node's colour and opacity
        // multiply the particle's own, so alpha 0.5 under opacity 128 gives 64.
        auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        q.color = {byte(p.color[0] * m_color.r / 255.0f), byte(p.color[1] * m_color.g / 255.0f),
                   byte(p.color[2] * m_color.b / 255.0f), byte(p.color[3] * m_opacity / 255.0f)};
        q.blend = m_blend;
        q.node = this;
        renderer.drawQuad(q);
    }
}

} // namespace engine
