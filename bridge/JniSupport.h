#pragma once

#include <jni.h>

#include <string>
#include <utility>
#include <vector>

// Small JNI helpers shared by the bridge's calls into the host and the host's callbacks.
namespace jni {

// The platform log's tag of the bridge and of the library start.
inline constexpr const char* kLogTag = "VelAndroid";

// Owns one JNI local reference and deletes it when it goes.
template <class T> class LocalRef {
public:
    LocalRef() = default;
    LocalRef(JNIEnv* env, T object) : m_env(env), m_object(object) {}
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    LocalRef(LocalRef&& o) noexcept
        : m_env(std::exchange(o.m_env, nullptr)), m_object(std::exchange(o.m_object, nullptr)) {}
    LocalRef& operator=(LocalRef&& o) noexcept {
        if (this != &o) {
            reset();
            m_env = std::exchange(o.m_env, nullptr);
            m_object = std::exchange(o.m_object, nullptr);
        }
        return *this;
    }
    ~LocalRef() { reset(); }

    T get() const { return m_object; }
    // Hands the reference over to the caller, who deletes it.
    T release() {
        m_env = nullptr;
        return std::exchange(m_object, nullptr);
    }
    explicit operator bool() const { return m_object != nullptr; }
    void reset() {
        if (m_env && m_object)
            m_env->DeleteLocalRef(m_object);
        m_object = nullptr;
    }

private:
    JNIEnv* m_env = nullptr;
    T m_object = nullptr;
};

// Clears a pending Java exception, logging it with the operation's name. Returns whether there was
// one. Every JNI call that can throw is followed by this, so no exception is ever left pending when
// control goes back to the host or to the game.
bool clearException(JNIEnv* env, const char* operation);

// Text crosses as UTF-16 (NewString / GetStringRegion), not as JNI's modified UTF-8, so characters
// outside the basic plane and malformed bytes cannot upset the VM. Malformed input becomes U+FFFD.
std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const char16_t* text, size_t length);

// A new Java string, or null (exception cleared and logged) when the VM cannot make one.
LocalRef<jstring> newString(JNIEnv* env, const std::string& text, const char* operation);
// A copy of a Java string; "" for null.
std::string toStdString(JNIEnv* env, jstring text);

// A new String[] filled in order, or null (exception cleared and logged).
LocalRef<jobjectArray> newStringArray(JNIEnv* env, const std::vector<std::string>& items,
                                      const char* operation);

} // namespace jni
