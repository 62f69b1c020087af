#pragma once

#include "engine/Layer.h"
#include "engine/RefPtr.h"
#include "engine/Sprite.h"

#include <string>

class ResponseData;
namespace engine {
class CallFuncO;
}

// The base of every screen and overlay: a full-window colour layer, invisible (black at opacity 0),
// whose content lives in `contentNode`, a 960 x 640 design space (origin bottom-left) centred in the
// window and scaled uniformly to fit it, so the design area is letter-boxed, never stretched.
//
// What is here is the toolkit's part of the class: creation, `refreshCoin`, the node callbacks that
// screens put at the end of action sequences, `onLoading` and `convertToScaledBoungingBox`. The
// session flow adds its part to this same class: the busy indicator (`indicator` is declared here),
// the connection-error popup, the restart from the loading scene, the promotion check, the purchase
// completion and the sale event popup.
class CommonLayer : public engine::LayerColor {
public:
    const char* className() const override { return "CommonLayer"; }
    static CommonLayer* create();
    // Constructs, initialises and autoreleases a subclass; null when its init fails.
    template <class T> static T* createLayer() {
        T* layer = new T;
        if (!layer->init()) {
            layer->release();
            return nullptr;
        }
        layer->autorelease();
        return layer;
    }

    bool init() override;

    // Redraws whatever shows the player's coins and gems; nothing here.
    virtual void refreshCoin() {}

    // For action sequences (call back with the node).
    void setVisibleTrue(engine::Node* node);
    void setVisibleFalse(engine::Node* node);
    // Only buttons are enabled or disabled; other nodes are left alone.
    void setButtonEnableTrue(engine::Node* node);
    void setButtonEnableFalse(engine::Node* node);
    // Removes the node from its parent and stops its actions.
    void destroy(engine::Node* node);
    // Turns the node for ever: 90 degrees eased in, 180, 90 eased out.
    void onLoading(engine::Node* node);
    // The rectangle with each of x, y, width and height times the screen scale.
    engine::Rect convertToScaledBoungingBox(const engine::Rect& rect);

    // Replaces the running scene with a new loading scene: the whole start sequence again.
    void goLoadingScene();
    // The busy indicator: made on first use, then only shown and hidden (it keeps turning).
    void startIndicator();
    void stopIndicator();
    // The "Connection Error!" popup, whose only button restarts from the loading scene.
    void networkError();
    // Asks the service whether a promotion reward is waiting, and shows and credits it when one is.
    void checkPromotion();
    void onResponse_CheckPromotion(ResponseData* response);
    // The end of a purchase: the host's text, "error" or the service's reply with the new account.
    void didPurchased(engine::Ref* result);
    // The sale popup: asks for the running event and shows it, unless the popup is open already or
    // asked for and not yet answered.
    void menuActionEvent(engine::Ref* button);
    void onResponse_GetEvent(ResponseData* response);
    // Makes sure the picture at url is in the image cache, downloading it (blocking) when missing.
    void loadEventImage(const std::string& url);
    // The popup of StaticVars::s_eventPacket, when its picture is in the cache.
    void showEvent();
    // Shows the sale's time left on the countdown (the lobby's clock counts it down).
    void updateEventTime(engine::Node* label);
    // Buy button i buys the event's product i; a press while a purchase of the popup is open buys nothing.
    void menuActionBuyEvent(engine::Ref* button);

    engine::RefPtr<engine::Node> contentNode; // a child of the layer
    float layoutFactor = 1.0f;
    float scaleFactor = 1.0f;
    float designWidth = 960;
    float designHeight = 640;
    engine::RefPtr<engine::Sprite> indicator; // made on first use

private:
    // The handler of the sale request that is out: the transport holds it until the reply is handled,
    // or drops it when the exchange is cancelled, so a cancelled request never blocks the next one.
    engine::WeakRef<engine::CallFuncO> m_eventRequest;
    // The completion of the sale popup's purchase that is out: the host holds it until it answers, so
    // until then another press would start (and charge) a second purchase.
    engine::WeakRef<engine::CallFuncO> m_eventPurchase;
};

// Where the image cache keeps the picture of an address: writable path + "images/" + the address's
// last part; "" for an address whose last part cannot name a file there.
std::string cachedImagePath(const std::string& url);
// The sale countdown: "hh:mm:ss" of the whole seconds left; "" when not one whole second is left.
std::string eventTimeText(float secondsLeft);
