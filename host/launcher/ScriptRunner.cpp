/*
 * Turns the text of a script into steps and plays them between frames. parseScript checks the
 * whole text before anything runs, so a mistake on the last line is reported before the first tap.
 * The caller then alternates advance, which runs steps until one needs a frame, with frameDone,
 * which tells how much game time that frame took. Each step is polled again until it is done; its
 * phase and elapsed time live in the runner and start afresh with the next step. Scene questions
 * go to scenequery, touches straight to the engine's dispatcher, and alerts, screenshots and
 * background changes to the driver.
 */
#include "ScriptRunner.h"

#include "SceneQuery.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/TouchDispatcher.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Begin, move and end must carry the same id to be one touch.
constexpr int kTouchId = 0;
// A hair under the wanted time: 1/60 s steps add up to a little less than their exact sum in floats.
constexpr double kTimeSlack = 1e-6;

std::string lineError(int line, const std::string& reason) {
    return "script line " + std::to_string(line) + ": " + reason;
}

// Words separated by spaces; a double-quoted text is one word.
bool tokenize(const std::string& line, std::vector<std::string>& words, std::string& why) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // A carriage return counts as a space, so scripts with Windows line ends read the same.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A comment starts only where a word could start; a # inside a word or a quoted text is an
        // ordinary character.
        if (c == '#')
            break;
        std::string word;
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char q = line[i++];
                if (q == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    word += line[i++];
                } else if (q == '"') {
                    closed = true;
                    break;
                } else {
                    word += q;
                }
            }
            if (!closed) {
                why = "a quoted text is not closed";
                return false;
            }
            // After the closing quote must come a space or the end of the line: "Play"now is
            // refused instead of being read as one or two words.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                why = "a quoted text runs into \"" + line.substr(i) + "\"";
                return false;
            }
        } else {
            // A quote in the middle of an unquoted word is kept as it is.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return true;
}

// The whole word must be a finite number; out is left alone otherwise.
bool toNumber(const std::string& text, double& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // make a good number look bad.
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // The end check refuses "3s", where reading stops at the s. The finite check refuses "inf" and
    // "nan", which strtod itself accepts.
    if (errno == ERANGE || *end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// The flag keeps "alert" out of commands that need a node on screen.
bool toSubject(const std::string& word, ScriptStep::Subject& out, bool alertAllowed) {
    if (word == "text")
        out = ScriptStep::Subject::Text;
    else if (word == "frame")
        out = ScriptStep::Subject::Frame;
    else if (word == "layer")
        out = ScriptStep::Subject::Layer;
    else if (word == "alert" && alertAllowed)
        out = ScriptStep::Subject::Alert;
    else
        return false;
    return true;
}

// Needs at least one word, which parseScript ensures by skipping empty lines. On false, why holds
// the reason without the line number, and the step may be half filled, so it must be dropped.
bool parseLine(const std::vector<std::string>& w, ScriptStep& step, std::string& why) {
    using Op = ScriptStep::Op;
    const std::string& command = w[0];
    const size_t args = w.size() - 1;
    // Reads count words starting at w[from] into step.numbers from index 0. It does not check that
    // the words exist, so the arity check has to come first; the callers' short-circuit conditions
    // keep that order.
    auto numbers = [&](size_t from, size_t count, const char* what) {
        for (size_t k = 0; k < count; ++k) {
            if (!toNumber(w[from + k], step.numbers[k])) {
                why = std::string(what) + " wants a number, not \"" + w[from + k] + "\"";
                return false;
            }
        }
        return true;
    };
    auto arity = [&](bool ok, const char* usage) {
        if (!ok)
            why = std::string("usage: ") + usage;
        return ok;
    };

    if (command == "wait") {
        step.op = Op::Wait;
        if (!arity(args == 1, "wait SECONDS") || !numbers(1, 1, "wait"))
            return false;
        if (step.numbers[0] < 0) {
            why = "wait wants seconds of at least 0";
            return false;
        }
        return true;
    }
    if (command == "until" || command == "expect" || command == "expect-not") {
        // The three commands share one shape: a subject and a value. Only until takes a time limit
        // as well.
        step.op = command == "until" ? Op::Until : command == "expect" ? Op::Expect : Op::ExpectNot;
        const bool until = step.op == Op::Until;
        const char* usage = until ? "until text|frame|layer|alert VALUE [SECONDS]"
                                  : "expect|expect-not text|frame|layer|alert VALUE";
        if (!arity(until ? (args == 2 || args == 3) : args == 2, usage))
            return false;
        if (!toSubject(w[1], step.subject, true)) {
            why = "\"" + w[1] + "\" is not text, frame, layer or alert";
            return false;
        }
        step.value = w[2];
        // Set before the optional limit is read, so a third argument overwrites it. The expect
        // commands get it too but do not use it.
        step.numbers[0] = ScriptRunner::kDefaultUntilSeconds;
        if (args == 3) {
            if (!numbers(3, 1, "until's time limit"))
                return false;
            if (step.numbers[0] <= 0) {
                why = "until wants a time limit above 0 seconds";
                return false;
            }
        }
        return true;
    }
    if (command == "tap") {
        // The word after tap decides the form: "tap text Play" aims at a node, "tap 480 320" at a
        // design point. Anything else falls through to the point form and fails there on its count
        // or its numbers.
        if (args == 2 && (w[1] == "text" || w[1] == "frame")) {
            step.op = Op::TapNode;
            // The result can be ignored because the condition above has already limited the word
            // to text or frame.
            toSubject(w[1], step.subject, false);
            step.value = w[2];
            return true;
        }
        step.op = Op::TapPoint;
        return arity(args == 2, "tap X Y | tap text|frame VALUE") && numbers(1, 2, "tap");
    }
    if (command == "drag") {
        step.op = Op::Drag;
        if (!arity(args == 5, "drag X1 Y1 X2 Y2 SECONDS") || !numbers(1, 5, "drag"))
            return false;
        // Zero is allowed: the finger then jumps to the end point after one frame.
        if (step.numbers[4] < 0) {
            why = "drag wants seconds of at least 0";
            return false;
        }
        return true;
    }
    if (command == "answer") {
        step.op = Op::Answer;
        if (!arity(args == 1, "answer 1|2"))
            return false;
        // Compared as text, so "1.0" or "01" is refused although it has the value of a button.
        if (w[1] != "1" && w[1] != "2") {
            why = "answer wants button 1 or 2, not \"" + w[1] + "\"";
            return false;
        }
        step.numbers[0] = w[1] == "1" ? 1 : 2;
        return true;
    }
    if (command == "shot" || command == "dump") {
        step.op = command == "shot" ? Op::Shot : Op::Dump;
        if (!arity(args == 1, command == "shot" ? "shot FILE" : "dump FILE"))
            return false;
        step.value = w[1];
        return true;
    }
    struct Bare {
        const char* name;
        Op op;
    };
    // These commands take no arguments, so the name serves as the usage text too.
    for (Bare b :
         {Bare{"background", Op::Background}, Bare{"foreground", Op::Foreground}, Bare{"quit", Op::Quit}}) {
        if (command == b.name) {
            step.op = b.op;
            return arity(args == 0, b.name);
        }
    }
    why = "unknown command \"" + command + "\"";
    return false;
}

// An empty parent means the file goes into the current folder, and there is nothing to create.
bool makeParentFolder(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty())
        return true;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    // create_directories returns false for a folder that was already there, so success is judged
    // by whether the folder now exists.
    return std::filesystem::is_directory(parent, ec);
}

// An alert is not a scene node and would end up as Text here; holds deals with alerts before it
// calls this.
scenequery::Kind kindOf(ScriptStep::Subject subject) {
    switch (subject) {
    case ScriptStep::Subject::Frame:
        return scenequery::Kind::Frame;
    case ScriptStep::Subject::Layer:
        return scenequery::Kind::Layer;
    default:
        return scenequery::Kind::Text;
    }
}

engine::TouchDispatcher& touches() {
    return engine::Director::shared().getTouchDispatcher();
}

} // namespace

// Stops at the first bad line. On failure out keeps what it had, because the steps are collected
// apart and moved over only at the end.
bool parseScript(const std::string& text, std::vector<ScriptStep>& out, std::string& error) {
    std::vector<ScriptStep> steps;
    size_t start = 0;
    int line = 0;
    // The <= lets an empty last line through once, which is harmless as it has no words. For
    // "quit\n", of size 5, start goes 0, 5, 6 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Blank and comment lines are counted too, so the number matches what an editor shows.
        ++line;
        std::vector<std::string> words;
        std::string why;
        if (!tokenize(text.substr(start, end - start), words, why)) {
            error = lineError(line, why);
            return false;
        }
        if (!words.empty()) {
            ScriptStep step;
            step.line = line;
            if (!parseLine(words, step, why)) {
                error = lineError(line, why);
                return false;
            }
            steps.push_back(std::move(step));
        }
        start = end + 1;
    }
    out = std::move(steps);
    return true;
}

ScriptRunner::ScriptRunner(std::vector<ScriptStep> steps, ScriptDriver& driver)
    : m_steps(std::move(steps)), m_driver(driver) {}

// Steps that finish at once follow each other within one call, so an expect after a tap sees the
// scene before another frame has run. Put a wait or until between them when the game needs time to
// react.
ScriptRunner::Next ScriptRunner::advance() {
    while (m_index < m_steps.size()) {
        const ScriptStep& step = m_steps[m_index];
        // Runs once per step, not once per poll: a step that asks for frames keeps its phase and
        // both its clocks between calls.
        if (!m_started) {
            m_started = true;
            m_phase = 0;
            m_elapsed = 0;
            m_realStart = m_driver.realSeconds();
        }
        switch (poll(step)) {
        case Result::Done:
            // On standard error as it happens: a run's log shows how far its script got, and when.
            engine::log("script", engine::LogLevel::Debug, "line %d done", step.line);
            ++m_index;
            m_started = false;
            break;
        case Result::NeedFrame:
            return Next::Frame;
        case Result::Fail:
            // Jumping to the end means no later step can run; a further call would return
            // Finished.
            m_index = m_steps.size();
            return Next::Failed;
        case Result::Quit:
            m_index = m_steps.size();
            return Next::Quit;
        }
    }
    return Next::Finished;
}

// To be called after each frame with its game time. Time counts only towards a step that has
// begun, so a wait does not include frames from before it.
void ScriptRunner::frameDone(float dt) {
    m_drawn = true;
    if (m_started)
        m_elapsed += dt;
}

// Keeps the message for the caller and returns Fail, so a step can fail in a single return
// statement.
ScriptRunner::Result ScriptRunner::fail(const ScriptStep& step, const std::string& reason) {
    m_failure = lineError(step.line, reason);
    return Result::Fail;
}

// Without an article: "no visible label ...", "expected a visible label ...".
std::string ScriptRunner::describe(const ScriptStep& step) const {
    switch (step.subject) {
    case ScriptStep::Subject::Text:
        return "visible label containing \"" + step.value + "\"";
    case ScriptStep::Subject::Frame:
        return "visible sprite showing \"" + step.value + "\"";
    case ScriptStep::Subject::Layer:
        return "visible " + step.value;
    case ScriptStep::Subject::Alert:
        return "alert whose title or message contains \"" + step.value + "\"";
    }
    return "";
}

std::string ScriptRunner::describeOne(const ScriptStep& step) const {
    return (step.subject == ScriptStep::Subject::Alert ? "an " : "a ") + describe(step);
}

// A flow that stops at an alert nobody answers is the commonest reason a script waits in vain.
std::string ScriptRunner::alertHint(const ScriptStep& step) {
    ScriptDriver::Alert alert;
    if (step.subject == ScriptStep::Subject::Alert || !m_driver.currentAlert(alert))
        return "";
    return "; the host shows the alert \"" + alert.title + "\": \"" + alert.message + "\"";
}

// seen, when given, receives what was found, for the message of expect-not. For an alert it is
// filled in even if the text does not match, so it means something only when the result is true.
bool ScriptRunner::holds(const ScriptStep& step, std::string* seen) {
    if (step.subject == ScriptStep::Subject::Alert) {
        ScriptDriver::Alert alert;
        if (!m_driver.currentAlert(alert))
            return false;
        if (seen)
            *seen = "\"" + alert.title + "\": \"" + alert.message + "\"";
        return alert.title.find(step.value) != std::string::npos ||
               alert.message.find(step.value) != std::string::npos;
    }
    engine::Node* node = scenequery::findTopmost(kindOf(step.subject), step.value);
    if (node && seen)
        *seen = node->className();
    return node != nullptr;
}

// Called again after every frame until the step is done. It must not repeat an action on the
// second call, which is why taps and drags keep a phase.
ScriptRunner::Result ScriptRunner::poll(const ScriptStep& step) {
    using Op = ScriptStep::Op;
    switch (step.op) {
    case Op::Wait:
        // Measured in game time. "wait 0.5" at 1/60 s per frame ends after 30 frames, and the
        // slack stops rounding from adding a 31st. "wait 0" is done without a frame.
        return m_elapsed + kTimeSlack >= step.numbers[0] ? Result::Done : Result::NeedFrame;
    case Op::Until: {
        // Tested before the clock, so a condition that comes true in the last frame still passes
        // after the limit.
        if (holds(step, nullptr))
            return Result::Done;
        // Real time, unlike wait: headless frames run faster than the clock, and work outside the
        // frames, such as a loading thread, needs real seconds.
        double waited = m_driver.realSeconds() - m_realStart;
        if (waited >= step.numbers[0]) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", step.numbers[0]);
            return fail(step, "no " + describe(step) + " after " + seconds + " s" + alertHint(step));
        }
        return Result::NeedFrame;
    }
    case Op::Expect:
        return holds(step, nullptr) ? Result::Done
                                    : fail(step, "expected " + describeOne(step) + alertHint(step));
    case Op::ExpectNot: {
        std::string seen;
        if (!holds(step, &seen))
            return Result::Done;
        return fail(step, "did not expect " + describeOne(step) + " (found " + seen + ")");
    }
    case Op::TapPoint:
    case Op::TapNode: {
        // The press and the release are at least one frame apart, so the game gets to run with the
        // finger down.
        if (m_phase == 0) {
            engine::Vec2 at;
            if (step.op == Op::TapPoint) {
                at = scenequery::designToWindow({float(step.numbers[0]), float(step.numbers[1])});
            } else {
                engine::Node* node = scenequery::findTopmost(kindOf(step.subject), step.value);
                if (!node)
                    return fail(step, "nothing to tap: no " + describe(step) + alertHint(step));
                engine::Rect box = scenequery::windowBox(node);
                at = {box.getMidX(), box.getMidY()};
            }
            // The release uses this saved point and does not search again: the node may have moved
            // or gone because of the press.
            m_from[0] = at.x, m_from[1] = at.y;
            touches().touchBegan(kTouchId, at);
            m_phase = 1;
            return Result::NeedFrame;
        }
        touches().touchEnded(kTouchId, {m_from[0], m_from[1]});
        return Result::Done;
    }
    case Op::Drag: {
        if (m_phase == 0) {
            // The ends are converted once, at the press, and the path between them is drawn in
            // window points.
            engine::Vec2 from = scenequery::designToWindow({float(step.numbers[0]), float(step.numbers[1])});
            engine::Vec2 to = scenequery::designToWindow({float(step.numbers[2]), float(step.numbers[3])});
            m_from[0] = from.x, m_from[1] = from.y;
            m_to[0] = to.x, m_to[1] = to.y;
            touches().touchBegan(kTouchId, from);
            m_phase = 1;
            return Result::NeedFrame;
        }
        const double seconds = step.numbers[4];
        // The share of the way covered, held at 1. A drag of 0.1 s at 1/60 s per frame moves in
        // six steps, with t about 0.17 after the first frame and 1 after the sixth. Zero seconds
        // gives 1 straight away and avoids the division.
        const double t = seconds <= 0 ? 1.0 : std::min(1.0, (m_elapsed + kTimeSlack) / seconds);
        engine::Vec2 at(float(m_from[0] + (m_to[0] - m_from[0]) * t),
                        float(m_from[1] + (m_to[1] - m_from[1]) * t));
        // The last move lands on the end point before the release, so the game sees the full
        // distance as movement.
        touches().touchMoved(kTouchId, at);
        if (t < 1.0)
            return Result::NeedFrame;
        touches().touchEnded(kTouchId, at);
        return Result::Done;
    }
    case Op::Answer: {
        // An empty string from the driver means the alert was answered; otherwise it is the reason
        // for the failure.
        std::string why = m_driver.answerAlert(int(step.numbers[0]));
        return why.empty() ? Result::Done : fail(step, why);
    }
    case Op::Background:
        m_driver.enterBackground();
        return Result::Done;
    case Op::Foreground:
        m_driver.enterForeground();
        return Result::Done;
    case Op::Shot:
        // The first steps run before the first frame: a shot then would show an empty window.
        if (!m_drawn)
            return Result::NeedFrame;
        if (!m_driver.screenshot(step.value))
            return fail(step, "cannot write the screenshot " + step.value);
        return Result::Done;
    case Op::Dump: {
        std::string json = scenequery::dumpScene();
        std::ofstream out;
        // If the folder cannot be made the stream stays closed, and the write below fails and
        // reports it.
        if (makeParentFolder(step.value))
            out.open(step.value, std::ios::binary | std::ios::trunc);
        // The flush belongs to the check: small dumps sit in the stream's buffer, and a full disk
        // may show only when they are written out.
        if (!out || !out.write(json.data(), std::streamsize(json.size())) || !out.flush())
            return fail(step, "cannot write the scene dump " + step.value);
        return Result::Done;
    }
    case Op::Quit:
        return Result::Quit;
    }
    return Result::Done;
}
