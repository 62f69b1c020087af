package com.kvgames.slots;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.URI;
import java.net.URLEncoder;
import java.nio.charset.StandardCharsets;

/**
 * The store of the desktop host. A purchase runs on a thread of its own, as a phone's store screen does:
 * it asks the store ({@code slotgame.storeServiceUrl} + "/purchase") for a signed receipt, keeps the
 * purchase log through {@code nativeSavePaylogCache} before sending it, posts it to the game service
 * ({@code slotgame.gameServiceUrl} + "/order/setPaylog"), and on the game's main thread hands the
 * service's reply to the purchase's completion and then forgets the log with
 * {@code nativeRemovePaylogCache}. A log the service did not accept stays kept, and the next start sends
 * it again. The completion gets "error" only when the store or the service says no (or cannot be asked).
 *
 * <p>The purchase log is the body the service reads: {@code receipt=<receipt>&signature=<signature>},
 * both URL-safe texts without "," (the log cache's separator).
 */
final class DesktopStore {
    static final String ERROR = "error";
    private static final int CONNECT_TIMEOUT_MS = 15000;
    private static final int READ_TIMEOUT_MS = 30000;

    private DesktopStore() {
    }

    static void purchase(SlotHost host, String productId, int userId, long handle) {
        Thread worker = new Thread(() -> run(host, productId, userId, handle), "store purchase");
        worker.setDaemon(true);
        worker.start();
    }

    private static void run(SlotHost host, String productId, int userId, long handle) {
        String storeUrl = property("slotgame.storeServiceUrl");
        String gameUrl = property("slotgame.gameServiceUrl");
        if (storeUrl.isEmpty() || gameUrl.isEmpty()) {
            finish(host, handle, ERROR, null, "the store or the game service has no address");
            return;
        }
        String log;
        try {
            String sale = post(storeUrl + "/purchase", "product_id=" + escape(productId) + "&user_id="
                    + userId + "&bundle_id=" + escape(property("slotgame.bundleId")));
            Object answer = DesktopJson.parse(sale);
            if (status(answer) != 0) {
                finish(host, handle, ERROR, null, "the store said no: " + message(answer));
                return;
            }
            String receipt = DesktopJson.text(answer, "receipt");
            String signature = DesktopJson.text(answer, "signature");
            if (receipt.isEmpty() || signature.isEmpty() || (receipt + signature).contains(",")) {
                finish(host, handle, ERROR, null, "the store's receipt is unusable");
                return;
            }
            log = "receipt=" + receipt + "&signature=" + signature;
        } catch (IOException | IllegalArgumentException e) {
            finish(host, handle, ERROR, null, "the store cannot be reached: " + e.getMessage());
            return;
        }

        // Kept first: from here on a crash leaves the log for the next start to send again.
        host.nativeSavePaylogCache(log);
        String reply;
        try {
            reply = post(gameUrl + "/order/setPaylog", log);
        } catch (IOException e) {
            finish(host, handle, ERROR, null,
                    "the game service did not confirm; the purchase log is kept for the next start");
            return;
        }
        Object parsed;
        try {
            parsed = DesktopJson.parse(reply);
        } catch (IllegalArgumentException e) {
            finish(host, handle, ERROR, null,
                    "the game service's reply is not JSON; the purchase log is kept");
            return;
        }
        if (status(parsed) != 0) {
            // Kept as well: a refusal may be the service failing to store it, and the next start's replay
            // costs one request when it is not.
            finish(host, handle, ERROR, null, "the game service said no: " + message(parsed));
            return;
        }
        finish(host, handle, reply, log, "credited: " + message(parsed));
    }

    // On the main thread: the completion first, then the log is forgotten.
    private static void finish(SlotHost host, long handle, String result, String forget, String why) {
        SlotHost.say("purchase: " + why);
        HostEvents.queue(() -> {
            if (handle != 0) {
                host.nativeExecuteOWithString(handle, result);
            }
            if (forget != null) {
                host.nativeRemovePaylogCache(forget);
            }
        });
    }

    private static int status(Object reply) {
        double status = DesktopJson.number(DesktopJson.member(reply, "result_packet"), "status", -1);
        return status == Math.rint(status) ? (int) status : -1;
    }

    private static String message(Object reply) {
        return DesktopJson.text(DesktopJson.member(reply, "result_packet"), "message");
    }

    // A form POST; the body of a 200 answer, IOException for anything else.
    private static String post(String url, String body) throws IOException {
        return post(url, body, CONNECT_TIMEOUT_MS, READ_TIMEOUT_MS);
    }

    static String post(String url, String body, int connectTimeoutMs, int readTimeoutMs) throws IOException {
        HttpURLConnection c;
        try {
            c = (HttpURLConnection) URI.create(url).toURL().openConnection();
        } catch (IllegalArgumentException e) {
            throw new IOException("not an address: " + url);
        }
        try {
            c.setConnectTimeout(connectTimeoutMs);
            c.setReadTimeout(readTimeoutMs);
            c.setRequestMethod("POST");
            c.setDoOutput(true);
            c.setRequestProperty("Content-Type", "application/x-www-form-urlencoded");
            // Purchases are rare: no idle connection is left for the service to wait on.
            c.setRequestProperty("Connection", "close");
            byte[] bytes = body.getBytes(StandardCharsets.UTF_8);
            c.setFixedLengthStreamingMode(bytes.length);
            try (OutputStream out = c.getOutputStream()) {
                out.write(bytes);
            }
            int code = c.getResponseCode();
            if (code != HttpURLConnection.HTTP_OK) {
                throw new IOException("HTTP status " + code);
            }
            try (InputStream in = c.getInputStream()) {
                ByteArrayOutputStream all = new ByteArrayOutputStream();
                in.transferTo(all);
                return all.toString(StandardCharsets.UTF_8);
            }
        } finally {
            c.disconnect();
        }
    }

    static String escape(String text) {
        return URLEncoder.encode(text, StandardCharsets.UTF_8);
    }

    private static String property(String name) {
        String value = System.getProperty(name);
        return value == null ? "" : value;
    }
}
