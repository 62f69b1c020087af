package com.kvgames.slots;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;

/**
 * The social network of the desktop host: the test social network's file ({@code slotgame.socialFixture}),
 * the same one the reference service reads, so every session the host opens is one the service knows.
 *
 * <p>The login dialog logs in as the account whose access token {@code slotgame.socialToken} names, or as
 * the file's first account; while a session is open it keeps that session. A session is remembered in
 * the writable folder ({@code social_session}, which holds its account's social id, never the token), so
 * a login without the dialog restores it. The request dialog invites those of the listed friends who are
 * friends of the session's account.
 */
final class SocialNetwork {
    static final class Account {
        final String token;
        final String socialId;
        final String name;
        final List<String> friends;

        Account(String token, String socialId, String name, List<String> friends) {
            this.token = token;
            this.socialId = socialId;
            this.name = name;
            this.friends = friends;
        }
    }

    private static final Object lock = new Object();
    private static String loadedPath;
    private static List<Account> accounts = List.of();
    private static Account session;
    private static final List<String> invited = new ArrayList<>();

    private SocialNetwork() {
    }

    static boolean isOpen() {
        synchronized (lock) {
            return session != null;
        }
    }

    /** The session's access token, "" when none is open. */
    static String token() {
        synchronized (lock) {
            return session == null ? "" : session.token;
        }
    }

    /** Opens a session; without the dialog only a remembered one. What happened, for the log. */
    static String login(boolean allowLoginUI) {
        synchronized (lock) {
            List<Account> known = accounts();
            Account chosen = null;
            if (allowLoginUI && session != null) {
                // As on a phone: an open session is the login, so no dialog asks for an account again.
                return "session of " + session.name + " kept";
            }
            if (allowLoginUI) {
                String wanted = property("slotgame.socialToken");
                chosen = wanted.isEmpty() ? (known.isEmpty() ? null : known.get(0)) : byToken(known, wanted);
                if (chosen == null) {
                    return known.isEmpty()
                            ? "no session: the social network has no accounts (slotgame.socialFixture)"
                            : "no session: slotgame.socialToken is not a token of the social network";
                }
            } else {
                chosen = bySocialId(known, remembered());
                if (chosen == null) {
                    return session == null ? "no session to restore" : "session of " + session.name + " kept";
                }
            }
            session = chosen;
            remember(chosen.socialId);
            return "session open for " + chosen.name;
        }
    }

    static void logout() {
        synchronized (lock) {
            session = null;
            remember(null);
        }
    }

    /**
     * The request dialog: the recipients (social ids, each followed by ",") that are friends of the
     * session's account are invited; the others are not. The ids invited.
     */
    static List<String> requestDialog(String recipients) {
        List<String> sent = new ArrayList<>();
        synchronized (lock) {
            if (session == null || recipients == null) {
                return sent;
            }
            for (String id : recipients.split(",")) {
                if (!id.isEmpty() && session.friends.contains(id) && !sent.contains(id)) {
                    sent.add(id);
                }
            }
            invited.addAll(sent);
        }
        return sent;
    }

    /** Every friend invited since the host started, in order. */
    static String[] invitedFriends() {
        synchronized (lock) {
            return invited.toArray(new String[0]);
        }
    }

    // The accounts of the file the settings name; read again when they name another.
    private static List<Account> accounts() {
        String path = property("slotgame.socialFixture");
        if (path.equals(loadedPath)) {
            return accounts;
        }
        loadedPath = path;
        accounts = List.of();
        if (path.isEmpty()) {
            return accounts;
        }
        try {
            String text = new String(Files.readAllBytes(Paths.get(path)), StandardCharsets.UTF_8);
            Object doc = DesktopJson.parse(text);
            List<Account> read = new ArrayList<>();
            for (Object a : DesktopJson.list(doc, "accounts")) {
                List<String> friends = new ArrayList<>();
                for (Object f : DesktopJson.list(a, "friends")) {
                    if (f instanceof String) {
                        friends.add((String) f);
                    }
                }
                String token = DesktopJson.text(a, "access_token");
                String id = DesktopJson.text(a, "social_id");
                if (a instanceof Map && !token.isEmpty() && !id.isEmpty()) {
                    read.add(new Account(token, id, DesktopJson.text(a, "name"), List.copyOf(friends)));
                }
            }
            accounts = List.copyOf(read);
        } catch (IOException | IllegalArgumentException e) {
            SlotHost.say("cannot read the social network " + path + ": " + e.getMessage());
        }
        return accounts;
    }

    private static Account bySocialId(List<Account> known, String socialId) {
        for (Account a : known) {
            if (a.socialId.equals(socialId)) {
                return a;
            }
        }
        return null;
    }

    private static Account byToken(List<Account> known, String token) {
        for (Account a : known) {
            if (a.token.equals(token)) {
                return a;
            }
        }
        return null;
    }

    // Null when there is no writable folder: nothing is remembered then.
    private static Path marker() {
        String folder = property("slotgame.writablePath");
        return folder.isEmpty() ? null : Paths.get(folder, "social_session");
    }

    private static String remembered() {
        Path marker = marker();
        try {
            return marker != null && Files.exists(marker)
                    ? new String(Files.readAllBytes(marker), StandardCharsets.UTF_8).trim()
                    : "";
        } catch (IOException e) {
            return "";
        }
    }

    private static void remember(String socialId) {
        Path marker = marker();
        if (marker == null) {
            return;
        }
        try {
            if (socialId != null) {
                SlotHost.writeAtomically(marker, socialId);
            } else {
                Files.deleteIfExists(marker);
            }
        } catch (IOException e) {
            SlotHost.say("cannot keep the social session: " + e);
        }
    }

    private static String property(String name) {
        String value = System.getProperty(name);
        return value == null ? "" : value;
    }
}
