#pragma once

// What the social screen's two source files share: tags, the list and row layout, and small helpers.

#include "core/Helpers.h"
#include "engine/Geometry.h"
#include "engine/LabelTTF.h"
#include "engine/Node.h"

#include <charconv>
#include <optional>
#include <string>

namespace SocialLayerParts {

// Tags. The tab buttons carry their kTagSocialTab value.
inline constexpr int kTagChecked = 200;   // an invite check button, ticked
inline constexpr int kTagUnchecked = 201; // ... not ticked
inline constexpr int kTagTick = 202;      // the tick inside a check button
inline constexpr int kTagCollectButton = 205;
inline constexpr int kTagDeleteButton = 206;
inline constexpr int kTagSendButton = 207;      // on the panel, invite tab
inline constexpr int kTagSelectAllButton = 208; // on the panel, invite tab
inline constexpr int kTagNoMessage = 209;       // on the panel, empty inbox

// The list of the friends and inbox tabs, centred across the panel.
inline constexpr engine::Size kListSize{750, 458};
inline constexpr float kListY = 249;
inline constexpr float kListGap = 10;
inline constexpr int kListZ = 5;

// Rows of the friends and inbox tabs.
inline constexpr const char* kRowImage = "social_row.png";
inline constexpr float kPictureX = 44; // at half the row's height
inline constexpr int kRingZ = 1;
inline constexpr int kPictureZ = 2;
inline constexpr engine::Vec2 kMaskRaise{0, 4};

inline constexpr const char* kFont = "Arial Rounded MT Bold";
inline constexpr engine::Color3B kTextColour{43, 43, 43};
inline constexpr engine::Vec2 kLeftMiddle{0, 0.5f};
inline constexpr float kNameSize = 30;
inline constexpr engine::Vec2 kNamePosition{96, 58};

inline engine::LabelTTF* addLabel(engine::Node* row, const std::string& text, float size,
                                  engine::Vec2 position, const char* font = kFont,
                                  engine::Vec2 anchor = kLeftMiddle) {
    engine::LabelTTF* label = engine::LabelTTF::create(text, font, size);
    if (!label)
        return nullptr;
    label->setColor(kTextColour);
    label->setAnchorPoint(anchor);
    label->setPosition(position);
    row->addChild(label);
    return label;
}

// The id a reply message carries after its first "?" ("send_gift_ok?<uid>", "...?<inbox id>"), as text.
inline std::optional<std::string> messagePart(const std::string& message) {
    const std::vector<std::string> parts = split(message, '?');
    if (parts.size() < 2)
        return std::nullopt;
    return parts[1];
}

// The same read as an inbox id; none when it is not a whole decimal number.
inline std::optional<int> messageId(const std::string& message) {
    const std::optional<std::string> part = messagePart(message);
    if (!part || part->empty())
        return std::nullopt;
    int id = 0;
    const char* end = part->data() + part->size();
    auto [at, error] = std::from_chars(part->data(), end, id);
    if (error != std::errc() || at != end)
        return std::nullopt;
    return id;
}

// The first n characters of a UTF-8 text, never cutting one in two.
inline std::string firstCharacters(const std::string& text, size_t n) {
    size_t at = 0;
    for (size_t count = 0; at < text.size() && count < n; ++count) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return text.substr(0, at);
}

} // namespace SocialLayerParts
