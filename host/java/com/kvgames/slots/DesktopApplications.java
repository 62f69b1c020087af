package com.kvgames.slots;

import java.io.IOException;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

/**
 * Other applications on the desktop: none can really be started, so a game counts as installed when it
 * registered this device with the cross-promotion service, which is also what the list of other games
 * shows as installed; a play button of the list therefore always starts its game. The store
 * ({@code slotgame.storeServiceUrl} + "/applications") names the launch names of those games; it is
 * asked on every call, so a test or a script can register a game while the game runs. Without a store
 * address, or when it cannot be asked, nothing is installed.
 *
 * <p>Every attempt is written to standard error and kept for the tests ({@link #launched}).
 */
final class DesktopApplications {
    // The game waits for the answer on its main thread: a service on loopback answers at once.
    private static final int CONNECT_TIMEOUT_MS = 2000;
    private static final int READ_TIMEOUT_MS = 5000;

    private static final Object lock = new Object();
    private static final List<String> launched = new ArrayList<>();

    private DesktopApplications() {
    }

    static boolean run(String name, String deviceId) {
        String wanted = name == null ? "" : name.trim();
        boolean installed = !wanted.isEmpty() && installedNames(deviceId).contains(wanted);
        if (installed) {
            synchronized (lock) {
                launched.add(wanted);
            }
        }
        SlotHost.say("run application " + wanted + ": " + (installed ? "started" : "not installed"));
        return installed;
    }

    /** The applications started so far, oldest first. */
    static String[] launched() {
        synchronized (lock) {
            return launched.toArray(new String[0]);
        }
    }

    static void reset() {
        synchronized (lock) {
            launched.clear();
        }
    }

    private static Set<String> installedNames(String deviceId) {
        Set<String> names = new HashSet<>();
        String store = System.getProperty("slotgame.storeServiceUrl");
        if (store == null || store.isEmpty()) {
            return names;
        }
        Object reply;
        try {
            reply = DesktopJson.parse(DesktopStore.post(store + "/applications",
                    "device_id=" + DesktopStore.escape(deviceId), CONNECT_TIMEOUT_MS, READ_TIMEOUT_MS));
        } catch (IOException | IllegalArgumentException e) {
            SlotHost.say("cannot ask the store which games are installed: " + e.getMessage());
            return names;
        }
        if (DesktopJson.number(DesktopJson.member(reply, "result_packet"), "status", -1) != 0) {
            SlotHost.say("the store does not say which games are installed: "
                    + DesktopJson.text(DesktopJson.member(reply, "result_packet"), "message"));
            return names;
        }
        for (Object n : DesktopJson.list(reply, "applications")) {
            if (n instanceof String && !((String) n).trim().isEmpty()) {
                names.add(((String) n).trim());
            }
        }
        return names;
    }
}
