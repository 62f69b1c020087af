#pragma once

#include <string>
#include <vector>

// Scripted play: one command per line, run against the game between frames.
//
//   wait S                          frames for S seconds of game time
//   until text|frame|layer|alert VALUE [T]
//                                   frames until the condition holds; fails after T s of real time (30)
//   expect|expect-not text|frame|layer|alert VALUE
//                                   fails unless (if) the condition holds now
//   tap X Y                         a touch down and, one frame later, up at (X, Y) of the design space
//   tap text|frame VALUE            the same at the centre of the topmost visible node that matches
//   drag X1 Y1 X2 Y2 S              a touch moved from one point to the other over S s, then lifted
//   answer N                        presses button N (1 or 2) of the alert the host shows
//   background, foreground          the application goes to the background, and comes back
//   shot FILE                       a PNG of the window
//   dump FILE                       the running scene as JSON
//   quit                            ends the run now, status 0
//
// "#" starts a comment; a text with spaces goes in double quotes (\" and \\ inside them). Conditions:
// text = a visible label whose text contains VALUE; frame = a visible sprite showing the sheet frame or
// image file VALUE; layer = a visible node whose class is VALUE; alert = the host shows an alert whose
// title or message contains VALUE.

struct ScriptStep {
    enum class Op {
        Wait,
        Until,
        Expect,
        ExpectNot,
        TapPoint,
        TapNode,
        Drag,
        Answer,
        Background,
        Foreground,
        Shot,
        Dump,
        Quit
    };
    enum class Subject { Text, Frame, Layer, Alert };

    int line = 0;
    Op op = Op::Quit;
    Subject subject = Subject::Text;
    std::string value;      // the condition's value, the node to tap, or the file
    double numbers[5] = {}; // wait: S; until: T; tap: X Y; drag: X1 Y1 X2 Y2 S; answer: N
};

// The whole script, read before anything runs, so that a typo near the end does not waste a long run.
// False with "script line N: ..." in error.
bool parseScript(const std::string& text, std::vector<ScriptStep>& out, std::string& error);

// What a script does to the game beyond the scene and the touches (the launcher answers it).
class ScriptDriver {
public:
    struct Alert {
        std::string title;
        std::string message;
        std::string buttons[2];
    };
    virtual ~ScriptDriver() = default;
    virtual bool currentAlert(Alert& out) = 0;
    virtual std::string answerAlert(int button) = 0; // "" when pressed, else why not
    virtual void enterBackground() = 0;
    virtual void enterForeground() = 0;
    virtual bool screenshot(const std::string& path) = 0; // a missing folder is made
    virtual double realSeconds() = 0;                     // a monotonic clock, for the time limits of `until`
};

// Runs the steps in order. The frame loop asks `advance` before each frame: it runs every step that
// needs no frame and says whether to draw one; after drawing, `frameDone` tells it how much game time
// that frame covered.
class ScriptRunner {
public:
    enum class Next { Frame, Finished, Failed, Quit };
    static constexpr double kDefaultUntilSeconds = 30;

    ScriptRunner(std::vector<ScriptStep> steps, ScriptDriver& driver);
    Next advance();
    void frameDone(float dt);
    // "script line N: reason" once advance said Failed.
    const std::string& failure() const { return m_failure; }

private:
    enum class Result { Done, NeedFrame, Fail, Quit };
    Result poll(const ScriptStep& step);
    Result fail(const ScriptStep& step, const std::string& reason);
    bool holds(const ScriptStep& step, std::string* seen);
    std::string describe(const ScriptStep& step) const;
    std::string describeOne(const ScriptStep& step) const;
    std::string alertHint(const ScriptStep& step);

    std::vector<ScriptStep> m_steps;
    ScriptDriver& m_driver;
    size_t m_index = 0;
    bool m_started = false;
    int m_phase = 0;
    double m_elapsed = 0;   // game time since the step began
    double m_realStart = 0; // real time when it began
    bool m_drawn = false;   // a frame has been drawn since the script began
    float m_from[2] = {};   // the touch of a drag
    float m_to[2] = {};
    std::string m_failure;
};
