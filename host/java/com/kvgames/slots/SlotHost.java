package com.kvgames.slots;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.UUID;

/**
 * The desktop host application: what a phone's activity gives the game, answered on a Linux machine.
 *
 * <p>The native bridge calls every host method on a bare instance (allocated without a constructor),
 * so all state lives in static fields. Completions go back through the native callbacks the library
 * registers on this class: synchronously, on the calling thread, or for a purchase on the main thread
 * through {@link HostEvents}.
 *
 * <p>Settings come from system properties, which the launcher sets when it creates the JVM:
 *
 * <ul>
 *   <li>{@code slotgame.writablePath}: the game's writable folder; the device id is kept there in the
 *       file {@code device_id}, and a remembered social login in {@code social_session}. Without it the
 *       device id is made up for this process only.
 *   <li>{@code slotgame.bundleId}, {@code slotgame.appVersion}: the configuration's bundle id and
 *       application version ("" when not set).
 *   <li>{@code slotgame.socialFixture}: the test social network's file (see {@link SocialNetwork});
 *       {@code slotgame.socialToken}: the access token of the account the login dialog logs in as (the
 *       file's first account when not set).
 *   <li>{@code slotgame.gameServiceUrl}, {@code slotgame.storeServiceUrl}: where purchases are bought and
 *       credited (see {@link DesktopStore}), and where the store says which other games are installed
 *       (see {@link DesktopApplications}).
 *   <li>{@code slotgame.pushToken}: the push registration token ("" by default).
 *   <li>{@code slotgame.alertChoice}: {@code first}, {@code second} or {@code none} answers every alert at
 *       once; without it an alert waits for its answer (see {@link DesktopAlerts}).
 * </ul>
 *
 * <p>Notifications, opened addresses and alerts are written to standard error; with a display, alerts and
 * opened addresses are shown in dialogs as well. Scheduled notifications are also kept in the writable
 * folder (see {@link DesktopNotifications}).
 */
public class SlotHost {
    // Native callbacks, registered by the library.
    public native void nativeExecute(long handle);

    public native void nativeExecuteOWithString(long handle, String text);

    public native void nativeRelease(long handle);

    public native void nativeSetIntegerValue(long address, int value);

    public native void nativeSetUserDefaultBoolForKey(String key, boolean value);

    public native void nativeSavePaylogCache(String log);

    public native void nativeRemovePaylogCache(String log);

    private static final Object lock = new Object();
    private static String deviceId;
    private static String deviceIdFolder;
    private static long timerStart = -1;
    private static final List<String> openedUrls = new ArrayList<>();

    // Social network: the test social network the service knows (SocialNetwork).

    public boolean isFBSessionOpened() {
        return SocialNetwork.isOpen();
    }

    public void FBLogin(boolean allowLoginUI, long handle) {
        say("social login (dialog " + allowLoginUI + "): " + SocialNetwork.login(allowLoginUI));
        execute(handle);
    }

    public void FBLogout(long handle) {
        SocialNetwork.logout();
        say("social logout");
        execute(handle);
    }

    public void FBRequestDialog(String message, String recipients, long handle) {
        List<String> invited = SocialNetwork.requestDialog(recipients);
        say("social request dialog \"" + message + "\" to [" + recipients + "]: invited "
                + invited);
        execute(handle);
    }

    public void FBPublishFeed(String link, String picture, String name, String caption, String description) {
        say("social feed post: " + name + " / " + caption + " / " + description + " <" + link + "> <" + picture
                + ">");
    }

    public String getFacebookToken() {
        return SocialNetwork.token();
    }

    /** For tests: the friends the request dialog invited, in order. */
    public static String[] invitedFriends() {
        return SocialNetwork.invitedFriends();
    }

    // Device and application.

    public String getDeviceID() {
        String folder = property("slotgame.writablePath");
        synchronized (lock) {
            if (deviceId == null || !folder.equals(deviceIdFolder)) {
                deviceId = loadOrCreateDeviceId(folder);
                deviceIdFolder = folder;
            }
            return deviceId;
        }
    }

    public String getOSVersion() {
        return property("os.version");
    }

    public String getDeviceModel() {
        return (property("os.name") + " " + property("os.arch")).trim();
    }

    public String getDeviceLanguage() {
        return property("user.language");
    }

    public String getBundleID() {
        return property("slotgame.bundleId");
    }

    public String getAppVersion() {
        return property("slotgame.appVersion");
    }

    // Notifications.

    // Notifications: DesktopNotifications.

    public String getGCMToken() {
        return DesktopNotifications.pushToken();
    }

    public void registGCMNotification(boolean on) {
        DesktopNotifications.register(on);
    }

    public void addLocalNotification(String message, float seconds) {
        DesktopNotifications.schedule(message, seconds);
    }

    public void cancelAllLocalNotifications() {
        DesktopNotifications.cancelAll();
    }

    // Other applications and addresses.

    public void openURL(String url, boolean flag) {
        synchronized (lock) {
            openedUrls.add(url);
        }
        say("open " + url + (flag ? " (forced update)" : ""));
        DesktopAlerts.showAddress(url);
    }

    // Other applications: DesktopApplications.
    public boolean runApplication(String name) {
        return DesktopApplications.run(name, getDeviceID());
    }

    // Store: a purchase is answered later, on the main thread (DesktopStore).

    public void purchase(String productId, int userId, long handle) {
        say("purchase " + productId + " for user " + userId);
        DesktopStore.purchase(this, productId, userId, handle);
    }

    // Alerts: kept until a button is pressed (DesktopAlerts).
    public void showAlert(String title, String message, String firstButton, long firstHandle, String secondButton,
            long secondHandle) {
        DesktopAlerts.show(this, title, message, firstButton, firstHandle, secondButton, secondHandle);
    }

    public static void setAlertChoice(String choice) {
        DesktopAlerts.setChoice(choice);
    }

    // Native ints.

    public void isNetworkReachable(long address) {
        if (address != 0) {
            nativeSetIntegerValue(address, 1);
        }
    }

    public void preloadMultiEffect(String[] names, long counter) {
        // Sounds are played by the engine on the desktop; report them all as preloaded.
        if (counter != 0) {
            nativeSetIntegerValue(counter, names == null ? 0 : names.length);
        }
    }

    // Stopwatch.

    public void startTimer() {
        synchronized (lock) {
            timerStart = System.nanoTime();
        }
    }

    public double stopTimer() {
        synchronized (lock) {
            if (timerStart < 0) {
                return 0;
            }
            double seconds = (System.nanoTime() - timerStart) / 1e9;
            timerStart = -1;
            return seconds;
        }
    }

    // For the launcher and tests: what the game asked the host to show.

    /** The local notifications scheduled and not cancelled, oldest first, as "seconds\tmessage". */
    public static String[] scheduledNotifications() {
        return DesktopNotifications.scheduled();
    }

    /** No notification scheduled, and registered for push again (tests). */
    public static void resetNotifications() {
        DesktopNotifications.reset();
    }

    /** The other applications started so far, oldest first. */
    public static String[] launchedApplications() {
        return DesktopApplications.launched();
    }

    public static void resetApplications() {
        DesktopApplications.reset();
    }

    public static String[] openedUrls() {
        synchronized (lock) {
            return openedUrls.toArray(new String[0]);
        }
    }

    // Helpers.

    // An answered dialog: the chosen handle runs, the other is given back unrun.
    void giveBack(long run, long drop) {
        release(drop);
        execute(run);
    }

    private void execute(long handle) {
        if (handle != 0) {
            nativeExecute(handle);
        }
    }

    private void release(long handle) {
        if (handle != 0) {
            nativeRelease(handle);
        }
    }

    private static String property(String name) {
        String value = System.getProperty(name);
        return value == null ? "" : value;
    }

    static void say(String text) {
        System.err.println("I/SlotHost: " + text);
    }

    private static String loadOrCreateDeviceId(String folder) {
        if (folder.isEmpty()) {
            say("slotgame.writablePath is not set; the device id lasts for this run only");
            return UUID.randomUUID().toString();
        }
        Path file = Paths.get(folder, "device_id");
        try {
            if (Files.exists(file)) {
                String stored = new String(Files.readAllBytes(file), StandardCharsets.UTF_8).trim();
                if (!stored.isEmpty()) {
                    return stored;
                }
            }
            String fresh = UUID.randomUUID().toString();
            writeAtomically(file, fresh);
            return fresh;
        } catch (IOException e) {
            say("cannot keep the device id in " + file + ": " + e);
            return UUID.randomUUID().toString();
        }
    }

    // A crash never leaves half a file: write next to it, then rename over it.
    static void writeAtomically(Path file, String text) throws IOException {
        Path folder = file.toAbsolutePath().getParent();
        Files.createDirectories(folder);
        Path temp = Files.createTempFile(folder, file.getFileName().toString(), ".tmp");
        try {
            Files.write(temp, text.getBytes(StandardCharsets.UTF_8));
            try {
                Files.move(temp, file, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
            } catch (AtomicMoveNotSupportedException e) {
                Files.move(temp, file, StandardCopyOption.REPLACE_EXISTING);
            }
        } finally {
            Files.deleteIfExists(temp);
        }
    }
}
