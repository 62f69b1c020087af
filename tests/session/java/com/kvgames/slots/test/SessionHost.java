package com.kvgames.slots.test;

import java.util.ArrayList;
import java.util.List;

/**
 * A host for the session tests: a phone as the loading scene and the common layer see it. Identity texts
 * and the social network are set by the test; social logins and logouts answer at once, as the desktop
 * host does; alerts and purchases are held until the test answers them, as a player would. Every call
 * is recorded as "name(arg|arg|...)".
 */
public class SessionHost {
    public native void nativeExecute(long handle);

    public native void nativeExecuteOWithString(long handle, String text);

    public native void nativeRelease(long handle);

    public native void nativeSetIntegerValue(long address, int value);

    public native void nativeSetUserDefaultBoolForKey(String key, boolean value);

    public native void nativeSavePaylogCache(String log);

    public native void nativeRemovePaylogCache(String log);

    public static String deviceId;
    public static String deviceModel;
    public static String osVersion;
    public static String language;
    public static String bundleId;
    public static String appVersion;
    // The token a login with the dialog obtains; "" means the player cancels the dialog.
    public static String socialToken;
    // A session the social network remembers, restored by a login without the dialog.
    public static boolean rememberedSession;
    public static boolean sessionOpen;

    private static final List<String> calls = new ArrayList<>();
    private static final List<String[]> alerts = new ArrayList<>(); // title, message, button 1, button 2
    private static final List<long[]> alertHandles = new ArrayList<>();
    private static final List<Long> purchaseHandles = new ArrayList<>();

    public static synchronized void reset() {
        deviceId = "device-0042";
        deviceModel = "Desk Top 3000";
        osVersion = "6.1 lts";
        language = "en";
        bundleId = "com.kvgames.slots";
        appVersion = "1.2.0";
        socialToken = "";
        rememberedSession = false;
        sessionOpen = false;
        calls.clear();
        alerts.clear();
        alertHandles.clear();
        purchaseHandles.clear();
    }

    static {
        reset();
    }

    public static synchronized String[] takeCalls() {
        String[] out = calls.toArray(new String[0]);
        calls.clear();
        return out;
    }

    private static synchronized void record(String name, Object... args) {
        StringBuilder line = new StringBuilder(name).append('(');
        for (int i = 0; i < args.length; ++i) {
            if (i > 0) {
                line.append('|');
            }
            line.append(String.valueOf(args[i]));
        }
        calls.add(line.append(')').toString());
    }

    // Social network.

    public boolean isFBSessionOpened() {
        record("isFBSessionOpened");
        return sessionOpen;
    }

    public void FBLogin(boolean allowLoginUI, long handle) {
        record("FBLogin", allowLoginUI);
        synchronized (SessionHost.class) {
            if (allowLoginUI ? !socialToken.isEmpty() : rememberedSession) {
                sessionOpen = true;
                rememberedSession = true;
            }
        }
        execute(handle);
    }

    public void FBLogout(long handle) {
        record("FBLogout");
        synchronized (SessionHost.class) {
            sessionOpen = false;
            rememberedSession = false;
        }
        execute(handle);
    }

    public void FBRequestDialog(String message, String recipients, long handle) {
        record("FBRequestDialog", message, recipients);
        execute(handle);
    }

    public void FBPublishFeed(String link, String picture, String name, String caption, String description) {
        record("FBPublishFeed", link, picture, name, caption, description);
    }

    public String getFacebookToken() {
        synchronized (SessionHost.class) {
            return sessionOpen ? socialToken : "";
        }
    }

    // Device and application.

    public String getDeviceID() {
        return deviceId;
    }

    public String getOSVersion() {
        return osVersion;
    }

    public String getDeviceModel() {
        return deviceModel;
    }

    public String getDeviceLanguage() {
        return language;
    }

    public String getBundleID() {
        return bundleId;
    }

    public String getAppVersion() {
        return appVersion;
    }

    public String getGCMToken() {
        return "";
    }

    public void registGCMNotification(boolean on) {
        record("registGCMNotification", on);
    }

    public void addLocalNotification(String message, float seconds) {
        record("addLocalNotification", message, seconds);
    }

    public void cancelAllLocalNotifications() {
        record("cancelAllLocalNotifications");
    }

    public void openURL(String url, boolean flag) {
        record("openURL", url, flag);
    }

    public boolean runApplication(String name) {
        record("runApplication", name);
        return false;
    }

    // Held until the test answers.

    public void purchase(String productId, int userId, long handle) {
        record("purchase", productId, userId);
        synchronized (SessionHost.class) {
            purchaseHandles.add(handle);
        }
    }

    public void showAlert(String title, String message, String firstButton, long firstHandle, String secondButton,
            long secondHandle) {
        record("showAlert", title, message, firstButton, secondButton);
        synchronized (SessionHost.class) {
            alerts.add(new String[] {title, message, firstButton, secondButton});
            alertHandles.add(new long[] {firstHandle, secondHandle});
        }
    }

    public void isNetworkReachable(long address) {
        nativeSetIntegerValue(address, 1);
    }

    public void startTimer() {
    }

    public double stopTimer() {
        return 0;
    }

    public void preloadMultiEffect(String[] names, long counter) {
        nativeSetIntegerValue(counter, names.length);
    }

    // For the test, on the game's main thread.

    /** The alerts shown and not answered yet, oldest first: title, message, first and second button. */
    public static synchronized String[][] openAlerts() {
        return alerts.toArray(new String[0][]);
    }

    /** Presses button 1 or 2 of the oldest open alert: its handle runs, the other one is given back. */
    public static void answerAlert(int button) {
        long[] handles;
        synchronized (SessionHost.class) {
            if (alerts.isEmpty()) {
                throw new IllegalStateException("no alert is open");
            }
            alerts.remove(0);
            handles = alertHandles.remove(0);
        }
        SessionHost host = new SessionHost();
        long run = handles[button == 2 ? 1 : 0];
        long drop = handles[button == 2 ? 0 : 1];
        if (drop != 0) {
            host.nativeRelease(drop);
        }
        if (run != 0) {
            host.nativeExecute(run);
        }
    }

    /** Ends the oldest purchase with the store's result text. */
    public static void answerPurchase(String result) {
        long handle;
        synchronized (SessionHost.class) {
            if (purchaseHandles.isEmpty()) {
                throw new IllegalStateException("no purchase is running");
            }
            handle = purchaseHandles.remove(0);
        }
        new SessionHost().nativeExecuteOWithString(handle, result);
    }

    /** Gives back every handle still held, unrun: the test is over. */
    public static void releaseAll() {
        List<Long> held = new ArrayList<>();
        synchronized (SessionHost.class) {
            for (long[] h : alertHandles) {
                held.add(h[0]);
                held.add(h[1]);
            }
            held.addAll(purchaseHandles);
            alerts.clear();
            alertHandles.clear();
            purchaseHandles.clear();
        }
        SessionHost host = new SessionHost();
        for (long h : held) {
            if (h != 0) {
                host.nativeRelease(h);
            }
        }
    }

    private void execute(long handle) {
        if (handle != 0) {
            nativeExecute(handle);
        }
    }
}
