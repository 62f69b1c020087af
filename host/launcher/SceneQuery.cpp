/*
 * Finds nodes in the director's running scene, converts their boxes between window and design
 * space, and writes the node tree as JSON. The search walks the tree in drawing order and keeps
 * the last node that matches, so the one drawn on top wins. The dump instead writes hidden nodes
 * too, with their visibility as a field. Both tell labels from picture sprites with the same
 * helpers and measure nodes with the same window box. Nothing is cached: each call reads the scene
 * as it stands.
 */
#include "SceneQuery.h"

#include "core/Helpers.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LabelBMFont.h"
#include "engine/LabelTTF.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/TouchDispatcher.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cmath>
#include <functional>

namespace scenequery {

namespace {

// Children with a negative z-order are drawn before their parent, the others after it; a hidden node
// draws nothing of its tree.
void visitDrawn(engine::Node* node, const std::function<void(engine::Node*)>& fn) {
    // Returning here skips the whole subtree, so a visible child of a hidden parent is never
    // reported.
    if (!node->isVisible())
        return;
    const auto& children = node->getChildren();
    // One index runs through both loops. It relies on children being stored by rising z-order:
    // with z of -1, 0 and 2, the first child is visited, then the node itself, then the other two.
    size_t i = 0;
    for (; i < children.size() && children[i]->getZOrder() < 0; ++i)
        visitDrawn(children[i].get(), fn);
    fn(node);
    for (; i < children.size(); ++i)
        visitDrawn(children[i].get(), fn);
}

// The pointer refers to the string held by the label, so it is good only while the label lives and
// keeps that text. Null means the node is not a label, which differs from a label with empty text.
const std::string* labelText(const engine::Node* node) {
    if (auto* ttf = dynamic_cast<const engine::LabelTTF*>(node))
        return &ttf->getString();
    if (auto* bm = dynamic_cast<const engine::LabelBMFont*>(node))
        return &bm->getString();
    return nullptr;
}

// A sprite that is not a label (a label draws its text through a texture of its own).
const engine::Sprite* pictureSprite(const engine::Node* node) {
    if (labelText(node))
        return nullptr;
    return dynamic_cast<const engine::Sprite*>(node);
}

// The match must start at a folder boundary: "img/hero.png" ends with the file "hero.png", but
// "img/superhero.png" does not. The size test comes first so that neither subtraction can wrap
// below zero.
bool endsWithFile(const std::string& path, const std::string& file) {
    if (path == file)
        return true;
    return path.size() > file.size() && path.compare(path.size() - file.size(), file.size(), file) == 0 &&
           path[path.size() - file.size() - 1] == '/';
}

// A node with no width or height never counts as on the window, wherever it stands.
bool onWindow(const engine::Node* node) {
    engine::Rect box = windowBox(node);
    engine::Size win = engine::Director::shared().getWinSize();
    return box.size.width > 0 && box.size.height > 0 &&
           box.intersectsRect(engine::Rect(0, 0, win.width, win.height));
}

// Ancestors are not checked here; the walk in visitDrawn has already left out hidden branches.
// Opacity is the node's own value.
bool matches(Kind kind, engine::Node* node, const std::string& value) {
    switch (kind) {
    // A layer is judged by class name alone, with no test of size, place or opacity.
    case Kind::Layer:
        return value == node->className();
    case Kind::Text: {
        const std::string* text = labelText(node);
        return text && text->find(value) != std::string::npos && node->getOpacity() > 0 && onWindow(node);
    }
    case Kind::Frame: {
        const engine::Sprite* sprite = pictureSprite(node);
        if (!sprite || !sprite->getTexture() || node->getOpacity() == 0 || !onWindow(node))
            return false;
        // A sheet frame needs its exact name. Without a frame name the texture's key is compared
        // as a path, so a script may give just the file name or some of its folders as well.
        if (!sprite->getDisplayFrameName().empty())
            return sprite->getDisplayFrameName() == value;
        return endsWithFile(sprite->getTexture()->getKey(), value);
    }
    }
    return false;
}

// Writes one object and calls itself for the children, so the nesting of the JSON is that of the
// tree.
void writeNode(rapidjson::PrettyWriter<rapidjson::StringBuffer>& w, engine::Node* node) {
    w.StartObject();
    w.Key("class");
    w.String(node->className());
    w.Key("tag");
    w.Int(node->getTag());
    w.Key("z");
    w.Int(node->getZOrder());
    w.Key("visible");
    w.Bool(node->isVisible());
    engine::Rect box = windowToDesign(windowBox(node));
    w.Key("box");
    w.StartArray();
    // Widening to double before rounding keeps the output short: 12.3456 becomes 1234.56, then
    // 1235, then 12.35, without the stray digits of a float.
    for (float v : {box.origin.x, box.origin.y, box.size.width, box.size.height})
        w.Double(std::round(static_cast<double>(v) * 100) / 100); // a hundredth of a point is plenty
    w.EndArray();
    if (const std::string* text = labelText(node)) {
        w.Key("text");
        // The explicit length keeps text with a zero byte inside it whole.
        w.String(text->c_str(), static_cast<rapidjson::SizeType>(text->size()));
    } else if (const engine::Sprite* sprite = pictureSprite(node)) {
        if (!sprite->getDisplayFrameName().empty()) {
            w.Key("frame");
            w.String(sprite->getDisplayFrameName().c_str());
        } else if (std::string image = imageFileOf(node); !image.empty()) {
            w.Key("image");
            w.String(image.c_str());
        }
    }
    // The cast finds out whether this node can receive touches at all; one that cannot is written
    // as false without asking the dispatcher.
    auto* receiver = dynamic_cast<engine::TargetedTouchDelegate*>(node);
    w.Key("touch");
    w.Bool(receiver && engine::Director::shared().getTouchDispatcher().isRegistered(receiver));
    w.Key("children");
    w.StartArray();
    const auto& children = node->getChildren();
    size_t i = 0;
    // Both loops fill the same array. The place where the parent itself is drawn is not marked,
    // but the sign of each child's "z" tells it.
    for (; i < children.size() && children[i]->getZOrder() < 0; ++i)
        writeNode(w, children[i].get());
    for (; i < children.size(); ++i)
        writeNode(w, children[i].get());
    w.EndArray();
    w.EndObject();
}

} // namespace

// The walk does not stop at the first match, since a later one covers it. The caller does not own
// the returned node.
engine::Node* findTopmost(Kind kind, const std::string& value) {
    engine::Scene* scene = engine::Director::shared().getRunningScene();
    if (!scene)
        return nullptr;
    engine::Node* found = nullptr;
    visitDrawn(scene, [&](engine::Node* node) {
        if (matches(kind, node, value))
            found = node; // drawn later, so above what matched before
    });
    return found;
}

engine::Rect windowBox(const engine::Node* node) {
    engine::Size size = node->getContentSize();
    return engine::applyTransform(engine::Rect(0, 0, size.width, size.height), node->nodeToWorldTransform());
}

// The gap is split evenly on both sides. With a rate of 1.5 and a gap of 100 x 0, design (480,
// 320) becomes 50 + 720 = 770 and 0 + 480 = 480.
engine::Vec2 designToWindow(engine::Vec2 design) {
    float rate = getScreenRate();
    engine::Size gap = getScreenGap();
    return {gap.width / 2 + design.x * rate, gap.height / 2 + design.y * rate};
}

// Undoes designToWindow for the origin; the size is only divided, because the gap shifts a box
// without stretching it.
engine::Rect windowToDesign(const engine::Rect& window) {
    float rate = getScreenRate();
    // Without a positive rate there is nothing to divide by, so the box comes back in window
    // points.
    if (rate <= 0)
        return window;
    engine::Size gap = getScreenGap();
    return {(window.origin.x - gap.width / 2) / rate, (window.origin.y - gap.height / 2) / rate,
            window.size.width / rate, window.size.height / rate};
}

std::string imageFileOf(const engine::Node* node) {
    const engine::Sprite* sprite = pictureSprite(node);
    if (!sprite || !sprite->getTexture() || !sprite->getDisplayFrameName().empty())
        return "";
    const std::string& key = sprite->getTexture()->getKey();
    engine::FileUtils& files = engine::FileUtils::shared();
    // A copy, so the writable folder can be added as the last candidate. The first folder that
    // fits wins.
    std::vector<std::string> folders = files.getSearchPaths();
    folders.push_back(files.getWritablePath());
    for (std::string folder : folders) {
        if (folder.empty())
            continue;
        // The closing slash stops folder "data/res" from matching "data/resources/a.png". For key
        // "data/res/img/a.png" the result is "img/a.png".
        if (folder.back() != '/')
            folder += '/';
        if (key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0)
            return key.substr(folder.size());
    }
    // A key under none of the folders is returned whole.
    return key;
}

// With no running scene the dump is the JSON value null, so the output still parses.
std::string dumpScene() {
    rapidjson::StringBuffer out;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(out);
    w.SetIndent(' ', 2);
    if (engine::Scene* scene = engine::Director::shared().getRunningScene())
        writeNode(w, scene);
    else
        w.Null();
    return std::string(out.GetString(), out.GetSize()) + "\n";
}

} // namespace scenequery
