#pragma once
// The engine's bridge to Java: classes by fully qualified name, objects, static and instance calls by method
// name, static and instance fields, object creation by class name, and the Java side's delivery of a text to a
// named scene object's method.
//
//   Engine::JavaClass player(Engine::kJavaPlayerClass);
//   Engine::JavaObject activity = player.GetStatic<Engine::JavaObject>("currentActivity");
//   std::string id = activity.Call<std::string>("getDeviceID");
//   activity.Call("requestLogin", std::string("en"), "tourist", 3);
//   int sdk = Engine::JavaClass("android.os.Build$VERSION").GetStatic<int>("SDK_INT");
//
// The signature of a call is built from the kinds of the arguments passed (see JavaValue.h) and the result
// asked for; a method that the class does not have with that signature fails with Engine::JavaException, as
// does an unknown class. Java exists only on an Android player: on other platforms making a handle throws.
// Calls run synchronously on the calling thread; every call is recorded in the runtime's call log
// (JavaRuntime.h). A handle is bound to the runtime that made it and fails once that runtime is reset or gone.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/JavaValue.h"

namespace Engine {

namespace detail {
struct JavaVm;
}

// The engine's Android player class, with the static field holding the host activity.
inline constexpr const char* kJavaPlayerClass = "com.zk.engine.EnginePlayer";
inline constexpr const char* kJavaCurrentActivityField = "currentActivity";
// The class of the host activity.
inline constexpr const char* kJavaActivityClass = "com.zk.engine.EngineActivity";

class JavaObject;
class JavaHostClass;

namespace detail {
inline JavaValue ToJava(bool v) {
    return JavaValue::Boolean(v);
}
inline JavaValue ToJava(int32_t v) {
    return JavaValue::Int(v);
}
inline JavaValue ToJava(int64_t v) {
    return JavaValue::Long(v);
}
inline JavaValue ToJava(std::vector<int64_t> v) {
    return JavaValue::LongArray(std::move(v));
}
inline JavaValue ToJava(std::string v) {
    return JavaValue::String(std::move(v));
}
inline JavaValue ToJava(std::string_view v) {
    return JavaValue::String(std::string(v));
}
inline JavaValue ToJava(const char* v) {
    return v ? JavaValue::String(v) : JavaValue::Null(JavaType::String);
}
inline JavaValue ToJava(const std::optional<std::string>& v) {
    return v ? JavaValue::String(*v) : JavaValue::Null(JavaType::String);
}
inline JavaValue ToJava(std::nullptr_t) {
    return JavaValue::Null(JavaType::Object);
}
JavaValue ToJava(const JavaObject& v);

template <class R>
struct JavaResult;
}  // namespace detail

class JavaClass {
public:
    // Throws JavaException ("java.lang.ClassNotFoundException: name") for an unknown class.
    explicit JavaClass(std::string_view className);

    const std::string& Name() const;

    template <class R = void, class... A>
    R CallStatic(std::string_view method, A&&... args) const {
        std::vector<JavaValue> values{detail::ToJava(std::forward<A>(args))...};
        return detail::JavaResult<R>::From(InvokeStatic(method, std::move(values), detail::JavaResult<R>::type), m_Vm);
    }
    template <class R>
    R GetStatic(std::string_view field) const {
        return detail::JavaResult<R>::From(ReadStatic(field, detail::JavaResult<R>::type), m_Vm);
    }

    // Untyped forms (what the templates call).
    JavaValue InvokeStatic(std::string_view method, std::vector<JavaValue> args, JavaType result) const;
    JavaValue ReadStatic(std::string_view field, JavaType type) const;

private:
    std::weak_ptr<detail::JavaVm> m_Vm;
    std::shared_ptr<const JavaHostClass> m_Class;
};

class JavaObject {
public:
    JavaObject() = default;  // null
    JavaObject(std::nullptr_t) {}
    // A new object of the class, made by its constructor for these arguments. Throws JavaException for an
    // unknown class or a missing constructor.
    template <class... A>
    explicit JavaObject(std::string_view className, A&&... args) {
        std::vector<JavaValue> values{detail::ToJava(std::forward<A>(args))...};
        Construct(className, std::move(values));
    }

    bool IsNull() const { return m_Instance == nullptr; }
    explicit operator bool() const { return m_Instance != nullptr; }
    // The object's class name; "" for null.
    const std::string& ClassName() const;
    const std::shared_ptr<JavaInstance>& Instance() const { return m_Instance; }

    // Calls on a null object throw Engine::NullReferenceException, as a call on a null handle does.
    template <class R = void, class... A>
    R Call(std::string_view method, A&&... args) const {
        std::vector<JavaValue> values{detail::ToJava(std::forward<A>(args))...};
        return detail::JavaResult<R>::From(Invoke(method, std::move(values), detail::JavaResult<R>::type), m_Vm);
    }
    template <class R>
    R Get(std::string_view field) const {
        return detail::JavaResult<R>::From(Read(field, detail::JavaResult<R>::type), m_Vm);
    }

    JavaValue Invoke(std::string_view method, std::vector<JavaValue> args, JavaType result) const;
    JavaValue Read(std::string_view field, JavaType type) const;

    // A handle of a simulated object, bound to the running player's runtime (host code and tests).
    static JavaObject Wrap(std::shared_ptr<JavaInstance> instance);
    // A handle bound to the runtime `vm` (the bridge's own conversions).
    static JavaObject Bind(std::weak_ptr<detail::JavaVm> vm, std::shared_ptr<JavaInstance> instance);

    bool operator==(const JavaObject& other) const { return m_Instance == other.m_Instance; }

private:
    void Construct(std::string_view className, std::vector<JavaValue> args);
    std::weak_ptr<detail::JavaVm> m_Vm;
    std::shared_ptr<JavaInstance> m_Instance;
};

namespace detail {
inline JavaValue ToJava(const JavaObject& v) {
    return JavaValue::Object(v.Instance());
}

template <>
struct JavaResult<void> {
    static constexpr JavaType type = JavaType::Void;
    static void From(JavaValue&&, const std::weak_ptr<JavaVm>&) {}
};
template <>
struct JavaResult<bool> {
    static constexpr JavaType type = JavaType::Boolean;
    static bool From(JavaValue&& v, const std::weak_ptr<JavaVm>&) { return v.AsBool(); }
};
template <>
struct JavaResult<int32_t> {
    static constexpr JavaType type = JavaType::Int;
    static int32_t From(JavaValue&& v, const std::weak_ptr<JavaVm>&) { return v.AsInt(); }
};
template <>
struct JavaResult<int64_t> {
    static constexpr JavaType type = JavaType::Long;
    static int64_t From(JavaValue&& v, const std::weak_ptr<JavaVm>&) { return v.AsLong(); }
};
template <>
struct JavaResult<std::string> {  // a null String reads as ""
    static constexpr JavaType type = JavaType::String;
    static std::string From(JavaValue&& v, const std::weak_ptr<JavaVm>&) { return v.AsString(); }
};
template <>
struct JavaResult<std::optional<std::string>> {  // a null String reads as nullopt
    static constexpr JavaType type = JavaType::String;
    static std::optional<std::string> From(JavaValue&& v, const std::weak_ptr<JavaVm>&) {
        if (v.IsNull()) return std::nullopt;
        return v.AsString();
    }
};
template <>
struct JavaResult<std::vector<uint8_t>> {  // a null byte[] reads as empty
    static constexpr JavaType type = JavaType::ByteArray;
    static std::vector<uint8_t> From(JavaValue&& v, const std::weak_ptr<JavaVm>&) { return v.AsBytes(); }
};
template <>
struct JavaResult<std::optional<std::vector<uint8_t>>> {  // a null byte[] reads as nullopt
    static constexpr JavaType type = JavaType::ByteArray;
    static std::optional<std::vector<uint8_t>> From(JavaValue&& v, const std::weak_ptr<JavaVm>&) {
        if (v.IsNull()) return std::nullopt;
        return v.AsBytes();
    }
};
template <>
struct JavaResult<std::vector<int64_t>> {
    static constexpr JavaType type = JavaType::LongArray;
    static std::vector<int64_t> From(JavaValue&& v, const std::weak_ptr<JavaVm>&) { return v.AsLongArray(); }
};
template <>
struct JavaResult<JavaObject> {
    static constexpr JavaType type = JavaType::Object;
    static JavaObject From(JavaValue&& v, const std::weak_ptr<JavaVm>& vm) {
        return JavaObject::Bind(vm, v.AsObject());
    }
};
}  // namespace detail

// A component that receives texts delivered to its scene object by method name (the Java side's
// SendMessageToSceneObject, and anything else that addresses a scene object by name).
class IMessageReceiver {
public:
    virtual ~IMessageReceiver() = default;
    // Main thread. True when this component has a receiver named `method`; it has then handled `text`.
    virtual bool ReceiveMessage(const std::string& method, const std::string& text) = 0;
};

// The Java side's delivery of a text to a named scene object's method; callable from any thread while the player
// runs. In the next frame, before its hooks (from another thread: in the next phase that runs posted work), on
// the main thread, the first active scene object named
// `objectName` gets the text: every one of its components that is an IMessageReceiver is offered it. An unknown
// object, or an object without a receiver for `methodName`, is an engine log error; an exception from a receiver
// is logged at exception severity.
void SendMessageToSceneObject(const std::string& objectName, const std::string& methodName, const std::string& text);

}  // namespace Engine
