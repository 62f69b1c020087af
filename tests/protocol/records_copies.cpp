// Copies of records are deep: a copy equals its original, is a separate object all the way down, and
// changing it (in any list, list of lists or nested record) never changes the original.

#include "protocol/HttpUtil.h"

#include "records_support.h"

#include <gtest/gtest.h>

namespace {

using engine::Point;
using engine::RefPtr;
using engine::WeakRef;

// A copy equals the original, is another object, and is owned only by the RefPtr it came in.
template <class T> RefPtr<T> checkedCopy(const T& original) {
    RefPtr<T> copy = original.copy();
    EXPECT_TRUE(copy);
    EXPECT_NE(copy.get(), &original);
    EXPECT_EQ(copy->fields(), original.fields());
    // The lifetime check needs a second copy, since the first is handed to the caller and must
    // stay alive.
    RefPtr<T> probe = original.copy();
    T* raw = probe.get();
    // The weak reference is taken while the probe still owns the record. When the probe lets go,
    // an expired weak reference shows that its count was the last one; a reference left over
    // inside copy() would keep the record alive and leak it.
    WeakRef<T> weakProbe(raw);
    probe = nullptr;
    EXPECT_TRUE(weakProbe.expired()) << "a copy must hold no reference besides the one it returns";
    return copy;
}

// Each record goes through the same steps: fill the original, copy it, change the copy, then look
// at the original. checkedCopy has by then compared the two, so a member that was not copied fails
// there and a member that is shared fails here.
TEST(RecordCopies, AccountAndSocialRecords) {
    auto user = engine::makeRef(new UserPacket);
    user->coins = 10;
    user->facebookName = "Ann";
    user->freeSpins = {1, 2};
    auto userCopy = checkedCopy(*user);
    userCopy->coins = 11;
    userCopy->facebookName = "Bo";
    // Overwriting an element shows whether the two lists share storage, and the added one changes
    // the length as well: the copy ends as {9, 2, 3} and the original must still be {1, 2}.
    userCopy->freeSpins[0] = 9;
    userCopy->freeSpins.push_back(3);
    EXPECT_EQ(user->coins, 10);
    EXPECT_EQ(user->facebookName, "Ann");
    EXPECT_EQ(user->freeSpins, (std::vector<int>{1, 2}));

    auto event = engine::makeRef(new EventPacket);
    event->productIds = {"a"};
    event->buttonPositions = {{1, 2}};
    event->buttonNames = {"n"};
    auto eventCopy = checkedCopy(*event);
    eventCopy->productIds[0] = "b";
    eventCopy->buttonPositions[0].x = 5;
    eventCopy->buttonNames.clear();
    EXPECT_EQ(event->productIds, (std::vector<std::string>{"a"}));
    EXPECT_EQ(event->buttonPositions, (std::vector<Point>{{1, 2}}));
    EXPECT_EQ(event->buttonNames.size(), 1u);

    auto result = engine::makeRef(new ResultPacket);
    result->status = 0;
    // The temporary RefPtr lives to the end of the statement, so the assignment reaches a live
    // copy, which is released right after it.
    checkedCopy(*result)->status = 1;
    EXPECT_EQ(result->status, 0);

    auto promotion = engine::makeRef(new PromotionPacket);
    promotion->url = "u";
    checkedCopy(*promotion)->url = "v";
    EXPECT_EQ(promotion->url, "u");

    auto lobby = engine::makeRef(new LobbyPacket);
    lobby->lobbyVersion = 3;
    checkedCopy(*lobby)->lobbyVersion = 4;
    EXPECT_EQ(lobby->lobbyVersion, 3);

    auto leader = engine::makeRef(new LeaderPacket);
    leader->name = "L";
    checkedCopy(*leader)->name = "M";
    EXPECT_EQ(leader->name, "L");

    auto buddy = engine::makeRef(new FriendPacket);
    buddy->isSentGift = true;
    checkedCopy(*buddy)->isSentGift = false;
    EXPECT_TRUE(buddy->isSentGift);

    auto message = engine::makeRef(new InboxPacket);
    message->type = "gift";
    checkedCopy(*message)->type = "coin";
    EXPECT_EQ(message->type, "gift");

    auto product = engine::makeRef(new ProductPacket);
    product->productPrice = "$1";
    checkedCopy(*product)->productPrice = "$2";
    EXPECT_EQ(product->productPrice, "$1");
}

TEST(RecordCopies, SpinResultListsOfLists) {
    auto result = engine::makeRef(new SlotResultPacket);
    result->jackpotCoin = 123456789012LL;
    result->winLines = {1};
    result->winImageCount = {5};
    result->bonusPoint = {2};
    result->scatterPoint = {3};
    result->winPoint = {{0, 1, 2}};
    result->resultData = {{1, 2, 3}, {4, 5, 6}};
    // Taken before the copy is touched, so one comparison at the end covers all lists of the
    // record at once.
    const SlotResultFields before = result->fields();

    auto copy = checkedCopy(*result);
    // The lists of lists are changed at both levels: a number inside a row, a whole new row, and a
    // row emptied in place. A copy that duplicated just the outer list would let the inner changes
    // through to the original.
    copy->winPoint[0][1] = 99;
    copy->winPoint.push_back({7});
    copy->resultData[1][2] = 42;
    copy->resultData[0].clear();
    copy->winLines[0] = 8;
    copy->bonusPoint.clear();
    copy->jackpotCoin = 1;
    EXPECT_EQ(result->fields(), before);
}

TEST(RecordCopies, MachineWithItsBonusLayout) {
    auto theme = engine::makeRef(new ThemePacket);
    theme->themePayout = {{0, 0, 5, 10, 50}, {0, 0, 2, 4, 8}};
    theme->bonusGameScore = {{100, 200}};
    // A new ThemePacket already owns a layout record, so its members can be filled without
    // creating one.
    theme->bonusGamePosition->startButton = {1, 2};
    theme->bonusGamePosition->failIcons = {{3, 4}};
    theme->bonusGamePosition->itemPositions = {{5, 6}};
    theme->bonusGamePosition->itemMoves = {{7, 8}};
    theme->bonusGamePosition->itemScales = {0.5f};
    theme->bonusGamePosition->itemScorePositions = {{9, 10}};
    const ThemeFields themeBefore = theme->fields();
    // The layout is a record of its own and not part of what the theme's fields() compares, so it
    // needs its own snapshot; otherwise a shared layout would go unnoticed.
    const BonusGamePositionFields layoutBefore = theme->bonusGamePosition->fields();

    auto copy = checkedCopy(*theme);
    ASSERT_TRUE(copy->bonusGamePosition);
    // Equal contents are not enough: a copied pointer would also compare equal, but both themes
    // would then move the same buttons.
    EXPECT_NE(copy->bonusGamePosition.get(), theme->bonusGamePosition.get());
    EXPECT_EQ(copy->bonusGamePosition->fields(), layoutBefore);

    copy->themePayout[1][4] = 1000;
    copy->bonusGameScore[0].push_back(300);
    copy->bonusGamePosition->startButton.y = 20;
    copy->bonusGamePosition->failIcons[0].x = 30;
    copy->bonusGamePosition->itemPositions.clear();
    copy->bonusGamePosition->itemMoves[0].y = 80;
    copy->bonusGamePosition->itemScales[0] = 2;
    copy->bonusGamePosition->itemScorePositions.push_back({1, 1});
    EXPECT_EQ(theme->fields(), themeBefore);
    EXPECT_EQ(theme->bonusGamePosition->fields(), layoutBefore);

    // The layout can also be copied by itself, without the theme that owns it.
    auto layoutCopy = checkedCopy(*theme->bonusGamePosition);
    layoutCopy->endRewardDetail = {11, 12};
    layoutCopy->itemScales.clear();
    EXPECT_EQ(theme->bonusGamePosition->fields(), layoutBefore);
}

TEST(RecordCopies, AWholeReplyIsCopiedRecordByRecord) {
    // The reply leaves out the promotion on purpose, so the copy is seen both with records to
    // duplicate and with one that is absent.
    auto packet =
        HttpUtil::getLoginUserPacket(R"({"result_packet": {"status": 0}, "user_packet": {"coins": "5"},
        "event_notice": {"id": "1"}, "lobby_data": {"theme_count": "1"}, "freecoin_visible": "1",
        "theme_packet": [{"theme_payout": [[1, 2]], "bonus_game_position": {"item": [{"x": 1, "y": 2}]}}]})");
    ASSERT_TRUE(packet);
    auto copy = packet->copy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->result.get(), packet->result.get());
    EXPECT_NE(copy->user.get(), packet->user.get());
    EXPECT_NE(copy->event.get(), packet->event.get());
    EXPECT_NE(copy->lobby.get(), packet->lobby.get());
    // A record missing from the original stays missing in the copy and is not replaced by a
    // default one.
    EXPECT_FALSE(copy->promotion);
    EXPECT_TRUE(copy->freeCoinVisible);
    ASSERT_EQ(copy->themes.size(), 1u);
    EXPECT_NE(copy->themes[0].get(), packet->themes[0].get());
    EXPECT_NE(copy->themes[0]->bonusGamePosition.get(), packet->themes[0]->bonusGamePosition.get());
    EXPECT_EQ(copy->themes[0]->fields(), packet->themes[0]->fields());

    // One change at each depth: a record of the packet, a number in a theme's table, and a point
    // in the layout below that theme. The reply's own values 5, 1 and 1 must survive.
    copy->user->coins = 6;
    copy->themes[0]->themePayout[0][0] = 7;
    copy->themes[0]->bonusGamePosition->itemPositions[0].x = 8;
    EXPECT_EQ(packet->user->coins, 5);
    EXPECT_EQ(packet->themes[0]->themePayout[0][0], 1);
    EXPECT_EQ(packet->themes[0]->bonusGamePosition->itemPositions[0].x, 1);

    auto raw = HttpUtil::getJsonPacket(R"({"a": 1})");
    ASSERT_TRUE(raw);
    auto rawCopy = raw->copy();
    // Overwrites the opening brace in the copy's text; the original body must still begin with it.
    rawCopy->rawJson[0] = 'X';
    EXPECT_EQ(raw->rawJson[0], '{');
}

} // namespace
