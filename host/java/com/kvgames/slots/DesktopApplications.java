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
 * ({@code slotgame.storeServiceUrl} + "/applications") names the launch names of those games. It is asked
 * once per turn of the game's main thread (the launcher starts a turn between frames, see
 * {@link HostEvents#runQueued}): the lobby tries a game's launch names one after the other in one turn, and
 * they are all answered from that one asking, so a store that hangs or is down costs the game one wait
 * per tap, not one per name. A later turn asks again, so a test or a script can register a game while
 * the game runs. Without a store address, or when it cannot be asked, nothing is installed.
 *
 * <p>Every attempt is written to standard error and kept for the tests ({@link #launched}).
 */
final class DesktopApplications {
    // The game waits for the answer on its main thread. On loopback a store that is up answers at once
    // and one that is down refuses at once; these only bound the wait for one that hangs.
    private static final int CONNECT_TIMEOUT_MS = 500;
    private static final int READ_TIMEOUT_MS = 1500;

    private static final Object lock = new Object();
    private static final List<String> launched = new ArrayList<>();
    // This turn's answer (null: not asked yet in this turn) and the store and device it was asked for.
    private static Set<String> turnAnswer;
    private static String turnAsked;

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
        newTurn();
    }

    /** A new turn of the game's main thread: the next launch asks the store again. */
    static void newTurn() {
        synchronized (lock) {
            turnAnswer = null;
            turnAsked = null;
        }
    }

    private static Set<String> installedNames(String deviceId) {
        String store = System.getProperty("slotgame.storeServiceUrl");
        if (store == null || store.isEmpty()) {
            return new HashSet<>();
        }
        String asked = store + "\n" + deviceId;
        synchronized (lock) {
            if (turnAnswer != null && asked.equals(turnAsked)) {
                return turnAnswer;
            }
        }
        // Asked outside the lock: a store that hangs holds up no reader of the launched list.
        Set<String> names = ask(store, deviceId);
        synchronized (lock) {
            turnAnswer = names;
            turnAsked = asked;
        }
        return names;
    }

    // The store's launch names for the device; none when it cannot be asked or says no.
    private static Set<String> ask(String store, String deviceId) {
        Set<String> names = new HashSet<>();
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
