package com.kvgames.slots;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * A small JSON reader for the host's fixture files: objects become {@code Map<String, Object>}, arrays
 * {@code List<Object>}, and the rest {@code String}, {@code Double}, {@code Boolean} or null. A text that
 * is not one JSON value throws {@link IllegalArgumentException}. Nesting is limited, so a hostile file
 * cannot exhaust the stack.
 */
final class DesktopJson {
    private static final int MAX_DEPTH = 64;

    private final String text;
    private int at;

    private DesktopJson(String text) {
        this.text = text;
    }

    /** An object's member, or null when it is absent or the value is not an object. */
    static Object member(Object object, String key) {
        return object instanceof Map ? ((Map<?, ?>) object).get(key) : null;
    }

    /** An object's member as a string, or "" when it is absent or not a string. */
    static String text(Object object, String key) {
        Object v = member(object, key);
        return v instanceof String ? (String) v : "";
    }

    /** An object's member as a list, or an empty list. */
    static List<?> list(Object object, String key) {
        Object v = member(object, key);
        return v instanceof List ? (List<?>) v : List.of();
    }

    /** An object's member as a number, or the fallback. */
    static double number(Object object, String key, double fallback) {
        Object v = member(object, key);
        return v instanceof Double ? (Double) v : fallback;
    }

    static Object parse(String text) {
        DesktopJson p = new DesktopJson(text);
        Object value = p.value(0);
        p.space();
        if (p.at != text.length()) {
            throw p.error("text after the value");
        }
        return value;
    }

    private Object value(int depth) {
        if (depth > MAX_DEPTH) {
            throw error("nested too deep");
        }
        space();
        if (at >= text.length()) {
            throw error("end of text");
        }
        char c = text.charAt(at);
        switch (c) {
            case '{':
                return object(depth);
            case '[':
                return array(depth);
            case '"':
                return string();
            case 't':
                return word("true", Boolean.TRUE);
            case 'f':
                return word("false", Boolean.FALSE);
            case 'n':
                return word("null", null);
            default:
                return number();
        }
    }

    private Map<String, Object> object(int depth) {
        Map<String, Object> out = new LinkedHashMap<>();
        ++at;
        space();
        if (peek('}')) {
            ++at;
            return out;
        }
        for (;;) {
            space();
            if (!peek('"')) {
                throw error("a key");
            }
            String key = string();
            space();
            expect(':');
            out.put(key, value(depth + 1));
            space();
            if (peek(',')) {
                ++at;
                continue;
            }
            expect('}');
            return out;
        }
    }

    private List<Object> array(int depth) {
        List<Object> out = new ArrayList<>();
        ++at;
        space();
        if (peek(']')) {
            ++at;
            return out;
        }
        for (;;) {
            out.add(value(depth + 1));
            space();
            if (peek(',')) {
                ++at;
                continue;
            }
            expect(']');
            return out;
        }
    }

    private String string() {
        StringBuilder out = new StringBuilder();
        ++at;
        while (at < text.length()) {
            char c = text.charAt(at++);
            if (c == '"') {
                return out.toString();
            }
            if (c != '\\') {
                out.append(c);
                continue;
            }
            if (at >= text.length()) {
                break;
            }
            char e = text.charAt(at++);
            switch (e) {
                case 'n':
                    out.append('\n');
                    break;
                case 't':
                    out.append('\t');
                    break;
                case 'r':
                    out.append('\r');
                    break;
                case 'b':
                    out.append('\b');
                    break;
                case 'f':
                    out.append('\f');
                    break;
                case 'u':
                    if (at + 4 > text.length()) {
                        throw error("a short \\u escape");
                    }
                    try {
                        out.append((char) Integer.parseInt(text.substring(at, at + 4), 16));
                    } catch (NumberFormatException ex) {
                        throw error("a bad \\u escape");
                    }
                    at += 4;
                    break;
                default:
                    out.append(e);
            }
        }
        throw error("an unterminated string");
    }

    private Double number() {
        int start = at;
        while (at < text.length() && "+-0123456789.eE".indexOf(text.charAt(at)) >= 0) {
            ++at;
        }
        try {
            return Double.valueOf(text.substring(start, at));
        } catch (NumberFormatException e) {
            at = start;
            throw error("a value");
        }
    }

    private Object word(String w, Object value) {
        if (!text.startsWith(w, at)) {
            throw error("a value");
        }
        at += w.length();
        return value;
    }

    private void space() {
        while (at < text.length() && Character.isWhitespace(text.charAt(at))) {
            ++at;
        }
    }

    private boolean peek(char c) {
        return at < text.length() && text.charAt(at) == c;
    }

    private void expect(char c) {
        if (!peek(c)) {
            throw error("'" + c + "'");
        }
        ++at;
    }

    private IllegalArgumentException error(String wanted) {
        return new IllegalArgumentException("JSON: expected " + wanted + " at offset " + at);
    }
}
