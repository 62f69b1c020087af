/*
 * Builds the lobby, shop and settings screens for callers that know only the engine's base types,
 * and presses a lobby machine tile from code.
 */
#include "slot/ScreenLinks.h"

#include "engine/Scene.h"
#include "overlays/SettingLayer.h"
#include "overlays/ShopLayer.h"
#include "scenes/MainScene.h"
#include "ui/GalleryView.h"

namespace ScreenLinks {

engine::Scene* lobbyScene() {
    return MainScene::scene();
}

engine::Node* shopLayer(int tab) {
    // Any tab number other than the gems one opens the coins tab.
    return ShopLayer::create(tab == kShopTabGems ? kShopTabGems : kShopTabCoins);
}

engine::Node* settingLayer() {
    return SettingLayer::create();
}

bool openMachineFromLobby(engine::Scene* lobby, int index) {
    if (!lobby || lobby->getChildren().empty())
        return false;
    // The lobby layer is looked for as the scene's first child only.
    auto* main = dynamic_cast<MainScene*>(lobby->getChildren().front().get());
    if (!main || !main->gallery)
        return false;
    main->gallery->setIndex(index);
    main->gallery->update(1.0f); // settles at once
    ThemeSprite* tile = main->gallery->getThemeAtIndex(index);
    if (!tile)
        return false;
    tile->forceAction();
    return true;
}

} // namespace ScreenLinks
