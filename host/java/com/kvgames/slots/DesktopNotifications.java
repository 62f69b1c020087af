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

/**
 * Local and push notifications on the desktop. Nothing pops up: a scheduled notification is written to
 * standard error and kept, until it is cancelled, in the list {@link #scheduled} and in the file
 * {@code notifications.txt} of the writable folder ({@code slotgame.writablePath}), one line per
 * notification: its delay in seconds, a tab, its message. A scripted run and the tests read them there.
 *
 * <p>The push registration token is {@code slotgame.pushToken} ("" by default) while the device is
 * registered, "" once it is unregistered.
 */
final class DesktopNotifications {
    static final String FILE_NAME = "notifications.txt";

    private static final class Scheduled {
        final String message;
        final float seconds;

        Scheduled(String message, float seconds) {
            this.message = message;
            this.seconds = seconds;
        }
    }

    private static final Object lock = new Object();
    private static final List<Scheduled> scheduled = new ArrayList<>();
    private static boolean pushRegistered = true;

    private DesktopNotifications() {
    }

    static void schedule(String message, float seconds) {
        String text = message == null ? "" : message;
        synchronized (lock) {
            scheduled.add(new Scheduled(text, seconds));
            save();
        }
        SlotHost.say("local notification in " + seconds + " s: " + text);
    }

    static void cancelAll() {
        synchronized (lock) {
            scheduled.clear();
            save();
        }
        SlotHost.say("local notifications cancelled");
    }

    static void register(boolean on) {
        synchronized (lock) {
            pushRegistered = on;
        }
        SlotHost.say("push notifications " + (on ? "registered" : "unregistered"));
    }

    static String pushToken() {
        synchronized (lock) {
            if (!pushRegistered) {
                return "";
            }
        }
        String token = System.getProperty("slotgame.pushToken");
        return token == null ? "" : token;
    }

    /** The notifications scheduled and not cancelled, oldest first, as "seconds\tmessage". */
    static String[] scheduled() {
        synchronized (lock) {
            String[] out = new String[scheduled.size()];
            for (int i = 0; i < out.length; ++i) {
                out[i] = line(scheduled.get(i));
            }
            return out;
        }
    }

    /** Forgets everything (tests): no notification, registered for push. The file is left alone. */
    static void reset() {
        synchronized (lock) {
            scheduled.clear();
            pushRegistered = true;
        }
    }

    private static String line(Scheduled s) {
        // A line per notification: a message cannot break it.
        return s.seconds + "\t" + s.message.replace('\n', ' ').replace('\r', ' ');
    }

    // Called with the lock held. The file is replaced whole, so a reader never sees half of it.
    private static void save() {
        String folder = System.getProperty("slotgame.writablePath");
        if (folder == null || folder.isEmpty()) {
            return;
        }
        StringBuilder text = new StringBuilder();
        for (Scheduled s : scheduled) {
            text.append(line(s)).append('\n');
        }
        Path file = Paths.get(folder, FILE_NAME);
        try {
            Path dir = file.toAbsolutePath().getParent();
            Files.createDirectories(dir);
            Path temp = Files.createTempFile(dir, FILE_NAME, ".tmp");
            try {
                Files.write(temp, text.toString().getBytes(StandardCharsets.UTF_8));
                try {
                    Files.move(temp, file, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
                } catch (AtomicMoveNotSupportedException e) {
                    Files.move(temp, file, StandardCopyOption.REPLACE_EXISTING);
                }
            } finally {
                Files.deleteIfExists(temp);
            }
        } catch (IOException e) {
            SlotHost.say("cannot keep the notifications in " + file + ": " + e);
        }
    }
}
