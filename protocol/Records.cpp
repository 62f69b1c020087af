/*
 * Implements the deep copy() of the record classes. Each one hands its fields() to a shared
 * helper, which fills a new object and returns it in a RefPtr. ThemePacket alone needs more,
 * because it owns a second record outside its Fields struct.
 */
#include "protocol/Records.h"

#include "protocol/SlotRecords.h"

namespace {

// Every record's members are one plain value, so a copy is that value assigned to a fresh record.
template <class Record, class Fields> engine::RefPtr<Record> copyFields(const Fields& from) {
    auto record = engine::makeRef(new Record);
    // The cast narrows the assignment to the Fields base, so the new object keeps its own
    // reference count instead of taking over the source's.
    static_cast<Fields&>(*record) = from;
    return record;
}

} // namespace

engine::RefPtr<ResultPacket> ResultPacket::copy() const {
    return copyFields<ResultPacket>(fields());
}
engine::RefPtr<UserPacket> UserPacket::copy() const {
    return copyFields<UserPacket>(fields());
}
engine::RefPtr<EventPacket> EventPacket::copy() const {
    return copyFields<EventPacket>(fields());
}
engine::RefPtr<PromotionPacket> PromotionPacket::copy() const {
    return copyFields<PromotionPacket>(fields());
}
engine::RefPtr<LobbyPacket> LobbyPacket::copy() const {
    return copyFields<LobbyPacket>(fields());
}
engine::RefPtr<LeaderPacket> LeaderPacket::copy() const {
    return copyFields<LeaderPacket>(fields());
}
engine::RefPtr<FriendPacket> FriendPacket::copy() const {
    return copyFields<FriendPacket>(fields());
}
engine::RefPtr<InboxPacket> InboxPacket::copy() const {
    return copyFields<InboxPacket>(fields());
}
engine::RefPtr<ProductPacket> ProductPacket::copy() const {
    return copyFields<ProductPacket>(fields());
}

engine::RefPtr<BonusGamePosition> BonusGamePosition::copy() const {
    return copyFields<BonusGamePosition>(fields());
}

ThemePacket::ThemePacket() : bonusGamePosition(engine::makeRef(new BonusGamePosition)) {}

engine::RefPtr<ThemePacket> ThemePacket::copy() const {
    auto theme = copyFields<ThemePacket>(fields());
    // bonusGamePosition is not part of ThemeFields, so copyFields leaves the constructor's default
    // layout in place. Replacing it here keeps the two themes from sharing one layout; a null
    // source leaves the default, so the copy is never null.
    if (bonusGamePosition)
        theme->bonusGamePosition = bonusGamePosition->copy();
    return theme;
}

engine::RefPtr<SlotResultPacket> SlotResultPacket::copy() const {
    return copyFields<SlotResultPacket>(fields());
}
