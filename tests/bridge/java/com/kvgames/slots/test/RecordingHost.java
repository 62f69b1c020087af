package com.kvgames.slots.test;

import java.util.ArrayList;
import java.util.List;

/**
 * A host for the bridge tests: every host method records its name and arguments, answers with fixed
 * values and, when told to, gives callback handles back the way a real host would (synchronously).
 * The static call* methods let a test make the host's native callbacks with any value, forged ones
 * included.
 */
public class RecordingHost {
    public native void nativeExecute(long handle);

    public native void nativeExecuteOWithString(long handle, String text);

    public native void nativeRelease(long handle);

    public native void nativeSetIntegerValue(long address, int value);

    public native void nativeSetUserDefaultBoolForKey(String key, boolean value);

    public native void nativeSavePaylogCache(String log);

    public native void nativeRemovePaylogCache(String log);

    private static final List<String> calls = new ArrayList<>();
    // Give handles back: execute FBLogin/FBLogout/FBRequestDialog, answer purchase, press an alert's
    // first button and release the second.
    public static boolean answerCallbacks;
    public static String purchaseReply = "error";
    public static String bundleId = "com.kvgames.slots.test";
    public static boolean sessionOpen;
    // The next host method throws instead of answering.
    public static boolean throwNext;

    public static synchronized void reset() {
        calls.clear();
        answerCallbacks = false;
        purchaseReply = "error";
        bundleId = "com.kvgames.slots.test";
        sessionOpen = false;
        throwNext = false;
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
            Object a = args[i];
            line.append(a instanceof String[] ? String.join(",", (String[]) a) : String.valueOf(a));
        }
        calls.add(line.append(')').toString());
        if (throwNext) {
            throwNext = false;
            throw new IllegalStateException("scripted host failure in " + name);
        }
    }

    // Host methods.

    public boolean isFBSessionOpened() {
        record("isFBSessionOpened");
        return sessionOpen;
    }

    public void FBLogin(boolean allowLoginUI, long handle) {
        record("FBLogin", allowLoginUI, handle);
        if (answerCallbacks) {
            nativeExecute(handle);
        }
    }

    public void FBLogout(long handle) {
        record("FBLogout", handle);
        if (answerCallbacks) {
            nativeExecute(handle);
        }
    }

    public void FBRequestDialog(String message, String recipients, long handle) {
        record("FBRequestDialog", message, recipients, handle);
        if (answerCallbacks) {
            nativeExecute(handle);
        }
    }

    public void FBPublishFeed(String link, String picture, String name, String caption, String description) {
        record("FBPublishFeed", link, picture, name, caption, description);
    }

    public String getFacebookToken() {
        record("getFacebookToken");
        return "fb-token";
    }

    public String getDeviceID() {
        record("getDeviceID");
        return "device-0042";
    }

    public String getOSVersion() {
        record("getOSVersion");
        return "os-17.1";
    }

    public String getDeviceModel() {
        record("getDeviceModel");
        return "model-\u00dc";
    }

    public String getDeviceLanguage() {
        record("getDeviceLanguage");
        return "ko";
    }

    public String getBundleID() {
        record("getBundleID");
        return bundleId;
    }

    public String getAppVersion() {
        record("getAppVersion");
        return "1.2.3";
    }

    public String getGCMToken() {
        record("getGCMToken");
        return "push-\ud83c\udfb0";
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
        return name.equals("installed-app");
    }

    public void purchase(String productId, int userId, long handle) {
        record("purchase", productId, userId, handle);
        if (answerCallbacks) {
            nativeExecuteOWithString(handle, purchaseReply);
        }
    }

    public void showAlert(String title, String message, String firstButton, long firstHandle, String secondButton,
            long secondHandle) {
        record("showAlert", title, message, firstButton, firstHandle, secondButton, secondHandle);
        if (answerCallbacks) {
            if (secondHandle != 0) {
                nativeRelease(secondHandle);
            }
            if (firstHandle != 0) {
                nativeExecute(firstHandle);
            }
        }
    }

    public void isNetworkReachable(long address) {
        record("isNetworkReachable", address);
        nativeSetIntegerValue(address, 1);
    }

    public void startTimer() {
        record("startTimer");
    }

    public double stopTimer() {
        record("stopTimer");
        return 1.5;
    }

    public void preloadMultiEffect(String[] names, long counter) {
        record("preloadMultiEffect", names, counter);
        nativeSetIntegerValue(counter, names.length);
    }

    // The host's callbacks, made on demand by a test.

    public static void callExecute(long handle) {
        new RecordingHost().nativeExecute(handle);
    }

    public static void callExecuteWithString(long handle, String text) {
        new RecordingHost().nativeExecuteOWithString(handle, text);
    }

    public static void callRelease(long handle) {
        new RecordingHost().nativeRelease(handle);
    }

    public static void callSetInteger(long address, int value) {
        new RecordingHost().nativeSetIntegerValue(address, value);
    }

    public static void callSetBool(String key, boolean value) {
        new RecordingHost().nativeSetUserDefaultBoolForKey(key, value);
    }

    public static void callSavePaylog(String log) {
        new RecordingHost().nativeSavePaylogCache(log);
    }

    public static void callRemovePaylog(String log) {
        new RecordingHost().nativeRemovePaylogCache(log);
    }

    // A host that breaks the threading rule: executes from a thread of its own.
    public static void callSavePaylogFromOtherThread(String log) throws InterruptedException {
        Thread t = new Thread(() -> new RecordingHost().nativeSavePaylogCache(log));
        t.start();
        t.join();
    }

    public static void callExecuteFromOtherThread(long handle) throws InterruptedException {
        Thread t = new Thread(() -> new RecordingHost().nativeExecute(handle));
        t.start();
        t.join();
    }
}
