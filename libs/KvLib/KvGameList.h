#pragma once

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvPromoPackets.h"
#include "engine/Layer.h"
#include "engine/RefPtr.h"

#include <string>
#include <vector>

class KvScrollView;

namespace KvOrientation {
// 1 selects the portrait layout and pictures; any other value the landscape one.
enum OrientationType : int {
    OrientationPortrait = 1,
    OrientationLandscape = 2,
};
} // namespace KvOrientation

// The list of other games, from the cross-promotion service: a panel that pops in, then one row per
// game with its icon, title and reward text and a play button (installed) or an install button. The
// install button reports the choice to the service, then hands the button to the owner's install
// callback, which opens the store page; the play button goes to the play callback at once. Each
// callback receives only the pressed button, whose user object is the game's KvGameListPacket; the
// list holds its owner weakly, through the callbacks.
//
// It swallows every touch inside its bounds while it is on the stage, and uses its own HTTP client
// (KvPromoHttpClient), so the game's cancellations never touch its exchanges.
class KvGameList : public engine::LayerColor {
public:
    const char* className() const override { return "KvGameList"; }
    static constexpr int kDefaultTouchPriority = -128;

    // Null when the panel cannot be made. The caller positions the list (by its centre) and adds it;
    // the request goes out at once.
    static KvGameList* create(const std::string& baseUrl, const std::string& deviceId,
                              const std::string& gameId, const std::string& platform,
                              KvOrientation::OrientationType orientation, KvButtonCallback installCallback,
                              KvButtonCallback playCallback, int touchPriority = kDefaultTouchPriority);

    void menuActionClose(engine::Ref* button);
    void menuActionInstall(engine::Ref* button);
    void menuActionPlay(engine::Ref* button);
    void onResponse_CrossPromotionList(engine::Ref* download);
    void moveToStore(engine::Ref* download);
    void changePicture(engine::Ref* download);

    void onEnter() override;
    void onExit() override;
    bool touchBegan(engine::Touch* touch) override;

    // The scroll view of the rows, once the reply has come; null before and after a failed reply.
    KvScrollView* getListView() const { return listView.get(); }

    std::string baseUrl;
    std::string deviceId;
    std::string gameId;
    std::string platform;
    KvOrientation::OrientationType orientation = KvOrientation::OrientationLandscape;
    KvButtonCallback installCallback;
    KvButtonCallback playCallback;
    int touchPriority = kDefaultTouchPriority;
    std::vector<engine::RefPtr<KvGameListPacket>> games; // the last reply's games, in reply order
    std::string selectedUrl; // downloadUrl of the game whose install button was pressed last

private:
    KvGameList() = default;
    bool initList();
    bool portrait() const { return orientation == KvOrientation::OrientationPortrait; }
    // "name.png", or "name_p.png" in portrait.
    std::string picture(const char* name) const;
    void buildRows(engine::Node* panel);
    void runCallback(const KvButtonCallback& callback, engine::Ref* button);

    engine::RefPtr<KvScrollView> listView;
    uint64_t playFrame = 0; // the frame of the last play press, plus one; 0: none yet
};
