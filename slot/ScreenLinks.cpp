#include "slot/ScreenLinks.h"

#include "engine/Scene.h"
#include "scenes/MainScene.h"
#include "ui/GalleryView.h"

// The overlays join when their folder has them.
#if __has_include("overlays/ShopLayer.h")
#include "overlays/ShopLayer.h"
#define SLOT_HAS_SHOP 1
#endif
#if __has_include("overlays/SettingLayer.h")
#include "overlays/SettingLayer.h"
#define SLOT_HAS_SETTINGS 1
#endif

namespace ScreenLinks {

engine::Scene* lobbyScene() {
    return MainScene::scene();
}

engine::Node* shopLayer(int tab) {
#ifdef SLOT_HAS_SHOP
    return ShopLayer::create(static_cast<kShopTab>(tab));
#else
    (void)tab;
    return nullptr;
#endif
}

engine::Node* settingLayer() {
#ifdef SLOT_HAS_SETTINGS
    return SettingLayer::create();
#else
    return nullptr;
#endif
}

bool openMachineFromLobby(engine::Scene* lobby, int index) {
    if (!lobby || lobby->getChildren().empty())
        return false;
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
