#pragma once

#include "engine/CallFunc.h"
#include "engine/Ref.h"

#include <string>
#include <vector>

// The game's side of the bridge to the host application. Every host operation calls one instance
// method of the host class over JNI, on a bare instance of it; every failure is soft ("", false, 0,
// or no completion) and logged under "VelAndroid". Main thread only.
//
// Completions handed to the host are retained until the host gives them back exactly once, through
// nativeExecute, nativeExecuteOWithString or nativeRelease (see NativeCallbacks.h).
class VelLibController : public engine::Ref {
public:
    static VelLibController* sharedController();

    // The host class in JNI form ("com/kvgames/slots/SlotHost"); set by the renderer start and looked
    // up again on every call.
    static void setHostClassName(const std::string& name);
    static std::string getHostClassName();

    // Social network.
    bool isFBSessionOpened();
    void FBLogin(engine::CallFunc* callback, bool allowLoginUI);
    void FBLogout(engine::CallFunc* callback);
    void FBRequestDialog(const std::string& message, const std::string& recipients,
                         engine::CallFunc* callback);
    void FBPublishFeed(const std::string& link, const std::string& picture, const std::string& name,
                       const std::string& caption, const std::string& description);
    std::string getFacebookToken();

    // Device and application.
    std::string getDeviceID();
    std::string getOSVersion();
    std::string getDeviceModel();
    std::string getDeviceLanguage();
    std::string getBundleID();
    std::string getAppVersion();

    // Notifications.
    std::string getRemoteNotificationToken();
    void registGCMNotification(bool on);
    void addLocalNotification(const std::string& message, float seconds);
    void cancelAllLocalNotifications();

    // Other applications and addresses.
    void openURL(const std::string& url, bool flag);
    bool runApplication(const std::string& name);

    // The callback is a call-back-with-object action; it receives "error" or the service's reply.
    void purchase(const std::string& productId, int userId, engine::CallFuncO* callback);

    // Either callback may be null (passed to the host as 0); the host runs the chosen one and releases
    // the other.
    void showAlert(const std::string& title, const std::string& message, const std::string& firstButton,
                   engine::CallFunc* firstCallback, const std::string& secondButton,
                   engine::CallFunc* secondCallback);

    // The host answers by writing *result (or *counter) through nativeSetIntegerValue. The int stays
    // writable by the host until forgetIntegerTarget; call it before the int goes away.
    void isNetworkReachable(int* result);
    void preloadMultiEffect(const std::vector<std::string>& names, int* counter);
    static void forgetIntegerTarget(int* address);

    void startTimer();
    double stopTimer(); // seconds

    // Answered on the native side.
    std::string getPlatform(); // "ios", "amazon" or "android", from the bundle id
    std::string getReviewURL();
    void savePaylogCache(const std::string& log);
    void removePaylogCache(const std::string& log);
    // Re-sends every cached purchase log as the body of a POST to the game service's "/order/setPaylog",
    // waiting for each exchange, empties the cache whatever the outcome, then runs the callback as an
    // immediate action on its target node.
    void restorePaylog(engine::CallFunc* callback);

private:
    VelLibController() = default;
};
