/*
 * Gives gtest a PrintTo overload for each type listed here, so a failed comparison shows readable
 * values instead of raw bytes. gtest finds the overloads by argument-dependent lookup, so each
 * must stay in its type's namespace and be visible where the comparison is compiled.
 */
#pragma once

// Readable failure messages for record comparisons: records print as the JSON the tools write.

#include "protocol/RecordsJson.h"

#include <ostream>

inline void PrintTo(const ResultFields& v, std::ostream* os) {
    *os << toJsonText(v);
}
inline void PrintTo(const UserFields& v, std::ostream* os) {
    *os << toJsonText(v);
}
inline void PrintTo(const EventFields& v, std::ostream* os) {
    *os << toJsonText(v);
}
inline void PrintTo(const PromotionFields& v, std::ostream* os) {
    *os << toJsonText(v);
}
inline void PrintTo(const LobbyFields& v, std::ostream* os) {
    *os << toJsonText(v);
}
inline void PrintTo(const LeaderFields& v, std::ostream* os) {
    *os << toJsonText(v);
}
inline void PrintTo(const FriendFields& v, std::ostream* os) {
    *os << toJsonText(v);
}
inline void PrintTo(const InboxFields& v, std::ostream* os) {
    *os << toJsonText(v);
}
inline void PrintTo(const ProductFields& v, std::ostream* os) {
    *os << toJsonText(v);
}
inline void PrintTo(const BetInfoPacket& v, std::ostream* os) {
    *os << toJsonText(v);
}
inline void PrintTo(const BonusGamePositionFields& v, std::ostream* os) {
    *os << toJsonText(v);
}
inline void PrintTo(const SlotResultFields& v, std::ostream* os) {
    *os << toJsonText(v);
}
inline void PrintTo(const ThemeFields& v, std::ostream* os) {
    // The fields are copied into the base part of a whole ThemePacket, which is what gets printed;
    // its other members keep their initial values.
    ThemePacket t;
    static_cast<ThemeFields&>(t) = v;
    *os << toJsonText(t);
}

namespace engine {
// Printed as a plain pair, such as (640, -5).
inline void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}
} // namespace engine
