package com.kvgames.slots;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * Other applications on the desktop: none can really be started, so "installed" is what the
 * cross-promotion fixture says. The fixture is the JSON file named by {@code slotgame.promotionFixture}
 * (none: nothing is installed); every game of its {@code "games"} array whose {@code "installed"} is
 * true is installed under each of the launch names of its {@code "url_scheme"} (separated by ",").
 * The fixture is read on every call, so a test or a script can change it while the game runs.
 *
 * <p>Every attempt is written to standard error and kept for the tests ({@link #launched}).
 */
final class DesktopApplications {
    private static final Object lock = new Object();
    private static final List<String> launched = new ArrayList<>();

    private DesktopApplications() {
    }

    static boolean run(String name) {
        String wanted = name == null ? "" : name.trim();
        boolean installed = !wanted.isEmpty() && installedNames().contains(wanted);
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

    private static Set<String> installedNames() {
        Set<String> names = new HashSet<>();
        String path = System.getProperty("slotgame.promotionFixture");
        if (path == null || path.isEmpty()) {
            return names;
        }
        Object root;
        try {
            root = DesktopJson.parse(new String(Files.readAllBytes(Paths.get(path)), StandardCharsets.UTF_8));
        } catch (IOException | IllegalArgumentException e) {
            SlotHost.say("cannot read the promotion fixture " + path + ": " + e.getMessage());
            return names;
        }
        Object games = root instanceof Map ? ((Map<?, ?>) root).get("games") : null;
        if (!(games instanceof List)) {
            return names;
        }
        for (Object g : (List<?>) games) {
            if (!(g instanceof Map)) {
                continue;
            }
            Map<?, ?> game = (Map<?, ?>) g;
            Object schemes = game.get("url_scheme");
            if (!Boolean.TRUE.equals(game.get("installed")) || !(schemes instanceof String)) {
                continue;
            }
            for (String s : ((String) schemes).split(",")) {
                if (!s.trim().isEmpty()) {
                    names.add(s.trim());
                }
            }
        }
        return names;
    }
}
