#pragma once

#include "engine/Geometry.h"
#include "engine/RefPtr.h"

#include <string>
#include <vector>

// Account, social and shop records of the game service's replies.
//
// Each record is a reference-counted engine object whose members are plain data with the defaults
// the game relies on when a reply leaves a member out. The members live in a plain `...Fields`
// struct the record derives from, so `copy()` is a whole-value (deep) copy that cannot miss a member,
// and two records compare member by member with `fields() == other.fields()`.
//
// A screen that keeps a record keeps a copy; it never shares the reply's object. A new record starts
// with one reference, which `copy()` hands to the RefPtr it returns.

struct ResultFields {
    int status = -1; // 0 is the only success
    std::string message;

    bool operator==(const ResultFields&) const = default;
};

// Outcome of a request ("result_packet").
class ResultPacket : public engine::Ref, public ResultFields {
public:
    engine::RefPtr<ResultPacket> copy() const;
    const ResultFields& fields() const { return *this; }
};

struct UserFields {
    int userId = 0;
    std::string userCode;
    std::string facebookId;
    std::string facebookName;
    std::string facebookPic;
    std::string checkCode;
    int level = 0;
    int exp = 0;
    int minExp = 0;
    int maxExp = 0;
    int levelUpBonus = 0;
    int coins = 0;
    int gems = 0;
    int msgCount = 0;
    int collectCount = 0;
    float bonusDate = 0;        // seconds until the free bonus
    float dailyEvent = 0;       // seconds left in the sale event
    std::vector<int> freeSpins; // entry machine number - 1

    bool operator==(const UserFields&) const = default;
};

// The player's account ("user_packet").
class UserPacket : public engine::Ref, public UserFields {
public:
    engine::RefPtr<UserPacket> copy() const;
    const UserFields& fields() const { return *this; }
};

struct EventFields {
    std::string picture;
    std::vector<std::string> productIds;
    int eventId = 0;
    std::vector<engine::Point> buttonPositions;
    std::vector<std::string> buttonNames;

    bool operator==(const EventFields&) const = default;
};

// The sale event ("event_notice").
class EventPacket : public engine::Ref, public EventFields {
public:
    engine::RefPtr<EventPacket> copy() const;
    const EventFields& fields() const { return *this; }
};

struct PromotionFields {
    std::string picture;
    std::string url;
    std::string promotionGameId;
    int openProbability = 0; // percent

    bool operator==(const PromotionFields&) const = default;
};

// The cross-promotion offer ("promotion_packet").
class PromotionPacket : public engine::Ref, public PromotionFields {
public:
    engine::RefPtr<PromotionPacket> copy() const;
    const PromotionFields& fields() const { return *this; }
};

struct LobbyFields {
    int lobbyVersion = 0;
    int themeCount = 0;
    std::string lobbyImageChecksum;
    std::string lobbyImageUrl;

    bool operator==(const LobbyFields&) const = default;
};

// The lobby description ("lobby_data").
class LobbyPacket : public engine::Ref, public LobbyFields {
public:
    engine::RefPtr<LobbyPacket> copy() const;
    const LobbyFields& fields() const { return *this; }
};

struct LeaderFields {
    std::string name;
    int level = 0;
    int exp = 0;
    std::string facebookPic;

    bool operator==(const LeaderFields&) const = default;
};

// One leaderboard entry ("leaderboard_packet" element).
class LeaderPacket : public engine::Ref, public LeaderFields {
public:
    engine::RefPtr<LeaderPacket> copy() const;
    const LeaderFields& fields() const { return *this; }
};

struct FriendFields {
    std::string uid;
    std::string firstName;
    std::string lastName;
    std::string picSquare;
    bool isAppUser = false;
    bool isSentRequest = false;
    bool isSentGift = false;
    int level = 0;

    bool operator==(const FriendFields&) const = default;
};

// One social-network friend ("friend_packet" element).
class FriendPacket : public engine::Ref, public FriendFields {
public:
    engine::RefPtr<FriendPacket> copy() const;
    const FriendFields& fields() const { return *this; }
};

struct InboxFields {
    int inboxId = 0;
    std::string from;
    std::string facebookName;
    std::string facebookPic;
    std::string type; // "gift" is a free-spins gift; anything else a coin message
    std::string message;

    bool operator==(const InboxFields&) const = default;
};

// One inbox message ("inbox_packet" element).
class InboxPacket : public engine::Ref, public InboxFields {
public:
    engine::RefPtr<InboxPacket> copy() const;
    const InboxFields& fields() const { return *this; }
};

struct ProductFields {
    int saleType = 0;    // badge: 1 popular, 2 best
    int productType = 0; // 0 coin pack, 1 gem pack
    std::string productId;
    int productValue = 0;
    int productBonusValue = 0;
    std::string productPrice;

    bool operator==(const ProductFields&) const = default;
};

// One shop product ("product_packet" element).
class ProductPacket : public engine::Ref, public ProductFields {
public:
    engine::RefPtr<ProductPacket> copy() const;
    const ProductFields& fields() const { return *this; }
};

// One row of the login reply's bet tables: `value` is offered from player level `level` on. A plain
// value, copied like an int.
struct BetInfoPacket {
    int level = 0;
    int value = 0;

    bool operator==(const BetInfoPacket&) const = default;
};
