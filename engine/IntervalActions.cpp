/*
 * Changes node properties over time and combines such actions into larger ones. A simple action
 * records its starting values in startWithTarget, and its update maps a fraction t from 0 to 1
 * onto the node, so start has to come before update. Sequence, Spawn and Repeat turn that fraction
 * into seconds and drive their children through updateAt, while RepeatForever passes frame times
 * to its child's step. Any child update may stop the whole action, which is why m_target is tested
 * again after such calls. The create functions return autoreleased objects.
 */
#include "engine/IntervalActions.h"

#include "engine/Node.h"
#include "engine/SpriteFrame.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
template <class T> T* autoreleased(T* a) {
    a->autorelease();
    return a;
}
// Does not clamp t. Byte arguments become floats, so b - a may be negative, as when fading out.
float lerp(float a, float b, float t) { return a + (b - a) * t; }
} // namespace

DelayTime* DelayTime::create(float duration) { return autoreleased(new DelayTime(duration)); }

MoveTo* MoveTo::create(float duration, const Vec2& position) { return autoreleased(new MoveTo(duration, position)); }

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getPosition();
    // Worked out at start, not at creation, so a move inside a sequence sets off from wherever the
    // step before it left the node.
    m_delta = m_end - m_start;
}

void MoveTo::update(float t) {
    if (m_target)
        m_target->setPosition(m_start + m_delta * t);
}

MoveBy* MoveBy::create(float duration, const Vec2& delta) { return autoreleased(new MoveBy(duration, delta)); }

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getPosition();
    // The offset is relative to the position just read, so each round of a repeated MoveBy carries
    // on from where the last one ended.
    m_delta = m_by;
}

ScaleTo* ScaleTo::create(float duration, float scale) { return autoreleased(new ScaleTo(duration, scale, scale)); }
ScaleTo* ScaleTo::create(float duration, float sx, float sy) { return autoreleased(new ScaleTo(duration, sx, sy)); }

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_startX = target->getScaleX();
    m_startY = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (!m_target)
        return;
    m_target->setScaleX(lerp(m_startX, m_endX, t));
    m_target->setScaleY(lerp(m_startY, m_endY, t));
}

RotateTo* RotateTo::create(float duration, float angle) { return autoreleased(new RotateTo(duration, angle)); }

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Drops whole turns, then corrects the difference by one turn if it exceeds half a turn. From
    // 350 to 10 the difference is -340, which becomes 20, so the node turns forward through 360
    // and not back.
    m_start = std::fmod(target->getRotation(), 360.0f);
    m_diff = m_end - m_start;
    if (m_diff > 180)
        m_diff -= 360;
    if (m_diff < -180)
        m_diff += 360;
}

void RotateTo::update(float t) {
    if (m_target)
        m_target->setRotation(m_start + m_diff * t);
}

RotateBy* RotateBy::create(float duration, float delta) { return autoreleased(new RotateBy(duration, delta)); }

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The angle is kept whole and the delta is not shortened, so a delta of 720 makes two full
    // turns.
    m_start = target->getRotation();
}

void RotateBy::update(float t) {
    if (m_target)
        m_target->setRotation(m_start + m_delta * t);
}

FadeTo* FadeTo::create(float duration, uint8_t opacity) { return autoreleased(new FadeTo(duration, opacity)); }
FadeIn* FadeIn::create(float duration) { return autoreleased(new FadeIn(duration, 255)); }
FadeOut* FadeOut::create(float duration) { return autoreleased(new FadeOut(duration, 0)); }

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getOpacity();
}

void FadeIn::startWithTarget(Node* target) {
    FadeTo::startWithTarget(target);
    // Must follow FadeTo's start, which stores the node's current opacity. The fade then covers
    // the full range whatever the node showed before; FadeOut does the same from 255.
    m_start = 0;
}

void FadeOut::startWithTarget(Node* target) {
    FadeTo::startWithTarget(target);
    m_start = 255;
}

void FadeTo::update(float t) {
    // Rounded, not cut off: halfway from 255 to 0 is 127.5, which gives 128.
    if (m_target)
        m_target->setOpacity(static_cast<uint8_t>(std::lround(lerp(m_start, m_end, t))));
}

TintTo* TintTo::create(float duration, uint8_t r, uint8_t g, uint8_t b) {
    return autoreleased(new TintTo(duration, Color3B{r, g, b}));
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getColor();
}

void TintTo::update(float t) {
    if (!m_target)
        return;
    auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(lerp(a, b, t))); };
    m_target->setColor({mix(m_start.r, m_end.r), mix(m_start.g, m_end.g), mix(m_start.b, m_end.b)});
}

JumpBy* JumpBy::create(float duration, const Vec2& delta, float height, int jumps) {
    return autoreleased(new JumpBy(duration, delta, height, jumps));
}

void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getPosition();
}

void JumpBy::update(float t) {
    if (!m_target)
        return;
    // frac is the position within the current jump, and 4 * frac * (1 - frac) is a parabola that
    // is 0 at both ends and 1 in the middle. With 2 jumps, t = 0.25 gives frac 0.5, the top of the
    // first jump, and t = 0.5 gives 0, back on the ground line.
    float frac = std::fmod(t * m_jumps, 1.0f);
    if (t >= 1)
        frac = 0; // lands exactly
    float y = m_height * 4 * frac * (1 - frac) + m_delta.y * t;
    float x = m_delta.x * t;
    m_target->setPosition(m_start + Vec2(x, y));
}

JumpTo* JumpTo::create(float duration, const Vec2& position, float height, int jumps) {
    return autoreleased(new JumpTo(duration, position, height, jumps));
}

void JumpTo::startWithTarget(Node* target) {
    JumpBy::startWithTarget(target);
    // Needs the m_start that JumpBy's start has just set, so the order of these two lines matters.
    m_delta = m_end - m_start;
}

// The unnamed parameters are accepted but have no effect; just the z angle and its change are
// used.
OrbitCamera* OrbitCamera::create(float duration, float, float, float angleZ, float deltaAngleZ, float, float) {
    return autoreleased(new OrbitCamera(duration, angleZ, deltaAngleZ));
}

void OrbitCamera::update(float t) {
    if (!m_target)
        return;
    float degrees = m_angleZ + m_deltaAngleZ * t;
    // The absolute cosine gives the apparent width of a turning card: 1 at 0 degrees, 0.5 at 60, 0
    // edge-on at 90 and 1 again at 180. The back is therefore not mirrored.
    m_target->setCameraSqueeze(std::fabs(std::cos(degrees * 3.14159265358979f / 180.0f)));
}

ProgressTo* ProgressTo::create(float duration, float percentage) {
    return autoreleased(new ProgressTo(duration, percentage));
}

void ProgressTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // A target that is not a ProgressTarget is left alone, here and in update.
    if (auto* p = dynamic_cast<ProgressTarget*>(target)) {
        m_from = p->getPercentage();
        // A full bar restarts from empty, so repeating a progress to 100 fills it again.
        if (m_from == 100)
            m_from = 0;
    }
}

void ProgressTo::update(float t) {
    if (auto* p = dynamic_cast<ProgressTarget*>(m_target))
        p->setPercentage(lerp(m_from, m_to, t));
}

// ---- Sequence

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    return autoreleased(new Sequence(actions));
}

// Null entries are skipped. Start times are summed in double so that many short steps do not build
// up float error. Durations of 1, 0 and 2 give starts of 0, 1 and 1 and a total of 3.
Sequence::Sequence(const std::vector<FiniteTimeAction*>& actions) : ActionInterval(0) {
    double start = 0;
    for (auto* a : actions) {
        if (!a)
            continue;
        m_actions.emplace_back(a);
        m_starts.push_back(start);
        start += a->getDuration();
    }
    m_duration = static_cast<float>(start);
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // m_next is the first unfinished step, and m_nextStarted tells whether it has been started.
    // Steps are started in updateAt when their turn comes, so each reads the node as the one
    // before left it.
    m_next = 0;
    m_nextStarted = false;
}

void Sequence::stop() {
    // Just the running step needs stopping: earlier ones were stopped when they finished, and
    // later ones have not started.
    if (m_nextStarted && m_next < m_actions.size())
        m_actions[m_next]->stop();
    m_nextStarted = false;
    ActionInterval::stop();
}

void Sequence::update(float t) {
    // At t = 1 the exact duration is passed, so rounding in the product cannot leave the last step
    // unfinished.
    updateAt(t >= 1 ? m_duration : t * static_cast<double>(m_duration));
}

namespace {
// Brings a part of a composite to `seconds` of its own time; true once it has reached its end.
bool bringTo(FiniteTimeAction* a, double seconds, bool end) {
    const double d = a->getDuration();
    // A part with no duration is finished at its first update. The end is given as update(1), so a
    // part lands on its exact final value however far the frame overshot.
    if (end || d <= 0 || seconds >= d) {
        a->update(1);
        return true;
    }
    a->updateAt(std::max(seconds, 0.0));
    return false;
}
} // namespace

void Sequence::updateAt(double now) {
    // At the end of the whole sequence every remaining action is due.
    const bool end = now >= m_duration;
    // One call can finish several steps. With three steps of one second and now at 2.5, the first
    // two are completed and the third is brought to 0.5, so a slow frame skips no step and loses
    // no time.
    while (m_next < m_actions.size() && m_target) {
        FiniteTimeAction* a = m_actions[m_next].get();
        double start = m_starts[m_next];
        if (!end && now < start)
            break;
        if (!m_nextStarted) {
            a->startWithTarget(m_target);
            m_nextStarted = true;
        }
        const bool finished = bringTo(a, now - start, end);
        if (!m_target)
            return; // the step stopped the whole sequence (a call-back removed the node, say)
        if (!finished)
            break;
        // Stopped before m_next moves on, so that start and stop stay paired for each step.
        a->stop();
        m_nextStarted = false;
        ++m_next;
    }
}

// ---- Spawn

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    return autoreleased(new Spawn(std::vector<FiniteTimeAction*>(actions)));
}

Spawn::Spawn(const std::vector<FiniteTimeAction*>& actions) : ActionInterval(0) {
    for (auto* a : actions) {
        if (!a)
            continue;
        m_actions.emplace_back(a);
        // The longest child sets the duration; shorter ones finish early and are marked in
        // m_finished.
        m_duration = std::max(m_duration, a->getDuration());
    }
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Cleared on each start, so a spawn inside a Repeat runs all its children again.
    m_finished.assign(m_actions.size(), false);
    for (auto& a : m_actions)
        a->startWithTarget(target);
}

void Spawn::stop() {
    // Children already finished were stopped in updateAt and are not stopped twice. The size test
    // covers a spawn that was never started, whose m_finished is still empty.
    for (size_t i = 0; i < m_actions.size(); ++i)
        if (i < m_finished.size() && !m_finished[i])
            m_actions[i]->stop();
    ActionInterval::stop();
}

void Spawn::update(float t) {
    updateAt(t >= 1 ? m_duration : t * static_cast<double>(m_duration));
}

void Spawn::updateAt(double now) {
    const bool end = now >= m_duration;
    for (size_t i = 0; i < m_actions.size() && m_target; ++i) {
        if (m_finished[i])
            continue;
        const bool finished = bringTo(m_actions[i].get(), now, end);
        // If the child's update stopped the spawn, Spawn::stop has already stopped this child, as
        // its flag was still false.
        if (finished && m_target) {
            m_actions[i]->stop();
            m_finished[i] = true;
        }
    }
}

// ---- Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) { return autoreleased(new Repeat(action, times)); }

Repeat::Repeat(FiniteTimeAction* action, unsigned times)
    : ActionInterval(action ? action->getDuration() * times : 0), m_inner(action), m_times(action ? times : 0) {}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_done = 0;
    if (m_inner && m_times > 0)
        m_inner->startWithTarget(target);
}

void Repeat::stop() {
    // While rounds remain, one is running. After the last one the inner action has already been
    // stopped.
    if (m_inner && m_done < m_times)
        m_inner->stop();
    ActionInterval::stop();
}

void Repeat::update(float t) { updateAt(t >= 1 ? m_duration : t * static_cast<double>(m_duration)); }

void Repeat::updateAt(double seconds) {
    // Rounds are counted on the exact clock: a float fraction of a long repeat (a countdown of 100000
    // one-second rounds) would put round boundaries a frame late.
    if (!m_inner)
        return;
    // Turns the clock into a number of rounds. With one-second rounds, 3 times and seconds at 2.5,
    // total is 2.5: the loop completes rounds until m_done is 2, and the inner action is then
    // brought to 0.5. Rounds of no length are all due at once.
    const double round = m_inner->getDuration();
    const double total =
        seconds >= m_duration || round <= 0 ? m_times : std::min(seconds / round, static_cast<double>(m_times));
    while (m_done < m_times && total >= m_done + 1.0 && m_target) {
        // Each round that is due gets its final value and a stop before the next one starts, even
        // when a single frame spans several rounds.
        m_inner->update(1);
        if (!m_target)
            return;
        m_inner->stop();
        ++m_done;
        if (m_done < m_times)
            m_inner->startWithTarget(m_target);
    }
    // Within a round, the parts of a repeated sequence change over when their own time comes.
    if (m_done < m_times && m_target)
        m_inner->updateAt(std::max(seconds - m_done * round, 0.0));
}

// ---- RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action) { return autoreleased(new RepeatForever(action)); }

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (m_inner)
        m_inner->startWithTarget(target);
}

void RepeatForever::stop() {
    if (m_inner)
        m_inner->stop();
    ActionInterval::stop();
}

// Works on step, not update, because an endless action has no fraction of a total; the inner
// action keeps its own clock.
void RepeatForever::step(float dt) {
    if (!m_inner || !m_target)
        return;
    m_inner->step(dt);
    // At most one restart happens per call. If a one-second round has reached 1.05, the new round
    // is started, stepped by 0 and then given the remaining 0.05.
    if (m_target && m_inner->isDone()) {
        // Carry the time past the end into the next round, so a rotation keeps its pace.
        double over = m_inner->getElapsed() - m_inner->getDuration();
        m_inner->startWithTarget(m_target);
        // An action that takes no time has already had its round this frame; the next one is next frame.
        if (m_inner->getDuration() > 0) {
            m_inner->step(0);
            if (over > 0)
                m_inner->step(static_cast<float>(over));
        }
    }
}

// ---- Animation

Animation* Animation::create(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops) {
    auto* a = new Animation;
    // Null frames are left out, so Animate can use each stored frame without a check.
    for (auto* f : frames)
        if (f)
            a->m_frames.emplace_back(f);
    a->m_delay = delayPerUnit;
    a->m_loops = loops;
    return autoreleased(a);
}

Animate* Animate::create(Animation* animation) { return autoreleased(new Animate(animation)); }

Animate::Animate(Animation* animation)
    : ActionInterval(animation ? animation->getDuration() * animation->getLoops() : 0), m_animation(animation) {}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // No frame has index -1, so the first update sets one even if it is frame 0.
    m_lastIndex = -1;
    if (auto* d = dynamic_cast<FrameDisplayTarget*>(target))
        m_original = d->displayFrame();
}

void Animate::stop() {
    // Has to run before the base class's stop, as it still needs m_target. It applies to an
    // animation cut short as well as to a finished one.
    if (m_animation && m_animation->getRestoreOriginalFrame() && m_target)
        if (auto* d = dynamic_cast<FrameDisplayTarget*>(m_target))
            d->setDisplayFrame(m_original.get());
    ActionInterval::stop();
}

void Animate::update(float t) {
    auto* d = dynamic_cast<FrameDisplayTarget*>(m_target);
    if (!d || !m_animation || m_animation->getFrames().empty())
        return;
    const auto& frames = m_animation->getFrames();
    unsigned loops = std::max(1u, m_animation->getLoops());
    // Position within the current loop; the last frame stays shown at the very end.
    double pos = t * loops;
    // With 4 frames, 2 loops and t = 0.625, pos is 1.25, inLoop 0.25 and the index 1, the second
    // frame of the second loop. At t = 1 the fractional part would be 0 and show the first frame,
    // so 1.0 is used and the index is capped at the last frame.
    double inLoop = (t >= 1) ? 1.0 : pos - std::floor(pos);
    int index = std::min(static_cast<int>(inLoop * frames.size()), static_cast<int>(frames.size()) - 1);
    // The frame is set when the index changes, not on each update.
    if (index != m_lastIndex) {
        d->setDisplayFrame(frames[index].get());
        m_lastIndex = index;
    }
}

} // namespace engine
