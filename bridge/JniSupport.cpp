/*
 * Converts text between UTF-8 and UTF-16, builds Java strings and string arrays from it, and
 * clears Java exceptions into the log. newStringArray makes its elements with newString, which
 * converts through utf8ToUtf16; toStdString goes the other way through utf16ToUtf8. The public
 * helpers that call Java pass through clearException, which itself uses describe and toStdString
 * to word its message.
 */
#include "bridge/JniSupport.h"

#include "engine/Log.h"

namespace jni {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects a code point that is not a surrogate; utf16ToUtf8 sees to that. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The throwable's toString(), or "" when even that fails.
std::string describe(JNIEnv* env, jthrowable error) {
    LocalRef<jclass> cls(env, env->GetObjectClass(error));
    jmethodID toString = cls ? env->GetMethodID(cls.get(), "toString", "()Ljava/lang/String;") : nullptr;
    if (!toString) {
        // A failed method lookup leaves its own exception pending, which must not outlive this
        // attempt to describe another one.
        env->ExceptionClear();
        return "";
    }
    LocalRef<jstring> text(env, static_cast<jstring>(env->CallObjectMethod(error, toString)));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return "";
    }
    return toStdString(env, text.get());
}

} // namespace

bool clearException(JNIEnv* env, const char* operation) {
    if (!env->ExceptionCheck())
        return false;
    // The order matters: clearing loses the throwable, so it is fetched first, and describe may
    // call Java methods only once nothing is pending.
    LocalRef<jthrowable> error(env, env->ExceptionOccurred());
    env->ExceptionClear();
    std::string text = error ? describe(env, error.get()) : std::string();
    engine::log(kLogTag, engine::LogLevel::Error, "%s: Java exception cleared: %s", operation, text.c_str());
    return true;
}

std::u16string utf8ToUtf16(const std::string& text) {
    // Malformed input follows Unicode's recommended practice (the one Java's own decoder keeps): each
    // maximal part of a sequence that could still have been valid becomes one U+FFFD, and a byte that
    // breaks a sequence off starts again on its own.
    std::u16string out;
    // Enough for any input: no byte yields more than one UTF-16 unit, and a four-byte sequence
    // yields two.
    out.reserve(text.size());
    auto put = [&out](char32_t cp) {
        if (cp >= 0x10000) {
            // Splits the 20 bits left after the subtraction into a surrogate pair: U+1F600 leaves
            // F600, giving D83D DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    };
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    char32_t cp = 0;
    // needed counts the continuation bytes still awaited, with 0 meaning that a start byte comes
    // next. lower and upper bound the next continuation byte.
    int needed = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (needed == 0) {
            ++i;
            if (c < 0x80) {
                put(c);
            } else if (c >= 0xC2 && c <= 0xDF) {
                // C0 and C1 are left to the error branch, since they could only start overlong
                // forms.
                needed = 1, cp = c & 0x1F;
            } else if (c >= 0xE0 && c <= 0xEF) {
                needed = 2, cp = c & 0x0F;
                lower = c == 0xE0 ? 0xA0 : 0x80; // no overlong forms
                upper = c == 0xED ? 0x9F : 0xBF; // no surrogates
            } else if (c >= 0xF0 && c <= 0xF4) {
                needed = 3, cp = c & 0x07;
                lower = c == 0xF0 ? 0x90 : 0x80;
                upper = c == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
            } else {
                put(kReplacement);
            }
            continue;
        }
        if (c < lower || c > upper) {
            // The sequence breaks off here; this byte is read again as a start.
            put(kReplacement);
            // i has not moved, so the byte gets its second reading: E2 82 41 gives one U+FFFD and
            // then the letter A.
            needed = 0, lower = 0x80, upper = 0xBF;
            continue;
        }
        ++i;
        // Only the second byte of a sequence has a narrowed range, so the bounds widen again after
        // it.
        lower = 0x80, upper = 0xBF;
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 82 to 20AC.
        cp = (cp << 6) | (c & 0x3F);
        if (--needed == 0)
            put(cp);
    }
    if (needed > 0)
        put(kReplacement); // cut short by the end of the text
    return out;
}

std::string utf16ToUtf8(const char16_t* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char32_t u = text[i];
        // A high surrogate counts only with a low one right after it, inside the text; D83D DE00
        // joins to U+1F600. A surrogate without its partner becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = kReplacement;
        }
        appendUtf8(out, u);
    }
    return out;
}

LocalRef<jstring> newString(JNIEnv* env, const std::string& text, const char* operation) {
    std::u16string units = utf8ToUtf16(text);
    static_assert(sizeof(jchar) == sizeof(char16_t));
    // The length is passed along, so a zero character inside the text does not end the string.
    jstring s =
        env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    // The exception check stands first so that it runs even when s is null.
    if (clearException(env, operation) || !s)
        return {};
    return {env, s};
}

std::string toStdString(JNIEnv* env, jstring text) {
    if (!text)
        return "";
    jsize length = env->GetStringLength(text);
    // GetStringLength counts UTF-16 units, which is the size GetStringRegion fills. The region is
    // copied, so nothing has to be released afterwards.
    std::u16string units(static_cast<size_t>(length), u'\0');
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
    if (clearException(env, "GetStringRegion"))
        return "";
    return utf16ToUtf8(units.data(), units.size());
}

LocalRef<jobjectArray> newStringArray(JNIEnv* env, const std::vector<std::string>& items,
                                      const char* operation) {
    LocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
    if (clearException(env, operation) || !stringClass)
        return {};
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(items.size()), stringClass.get(), nullptr);
    if (clearException(env, operation) || !array)
        return {};
    // Owns the array from here on, so the early returns in the loop delete it.
    LocalRef<jobjectArray> result(env, array);
    for (size_t i = 0; i < items.size(); ++i) {
        // Each element's local reference goes at the end of its turn; a long list would otherwise
        // pile them up in the VM's local reference table.
        LocalRef<jstring> item = newString(env, items[i], operation);
        if (!item)
            return {};
        env->SetObjectArrayElement(array, static_cast<jsize>(i), item.get());
        if (clearException(env, operation))
            return {};
    }
    return result;
}

} // namespace jni
