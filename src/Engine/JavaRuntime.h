#pragma once
// The Java side of the bridge on this machine: a registry of simulated host classes by fully qualified
// name, the log of every call made through the bridge, and the queue of texts that the Java side delivers to
// named scene objects. The running player owns one JavaRuntime (Player::Java(), opened on first use); tests
// read and clear its call log and may Reset() it to a fresh set of host classes.
//
// A simulated class declares its constructors, methods and fields with JNI descriptors, e.g.
//   cls->Method("requestLogin", "(Ljava/lang/String;Ljava/lang/String;I)V", fn);
// A call finds the member by name, static-ness and the descriptors of the arguments actually passed, so a
// call with a wrong argument type fails exactly like a call of a method the class does not have.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/JavaValue.h"

namespace Engine {

class JavaHost;
struct JavaHostSettings;
class Player;
class JavaRuntime;
namespace detail {
struct JavaVm;
// The player's end: drops its runtime under the lock that guards the runtime's first use.
void CloseJavaRuntime(std::shared_ptr<JavaRuntime>& runtime);
}  // namespace detail

// A simulated Java class.
class JavaHostClass : public std::enable_shared_from_this<JavaHostClass> {
public:
    using Args = std::vector<JavaValue>;
    // `self` is null for static members.
    using MethodFn = std::function<JavaValue(JavaInstance* self, const Args& args)>;
    using FieldFn = std::function<JavaValue(JavaInstance* self)>;
    using ConstructorFn =
        std::function<std::shared_ptr<JavaInstance>(const std::shared_ptr<const JavaHostClass>& cls, const Args& args)>;

    struct Param {
        JavaType type = JavaType::Void;
        std::string className;  // objects: the declared class ("java.lang.Object" accepts every object)
    };
    struct Member {
        std::string name;
        bool isStatic = false;
        std::vector<Param> params;  // methods and constructors
        Param type;                 // a method's result or a field's type
        std::string descriptor;     // as declared
        MethodFn method;
        FieldFn field;
        ConstructorFn constructor;
    };

    // `superClasses`: the classes and interfaces this class extends or implements (fully qualified names).
    explicit JavaHostClass(std::string name, std::vector<std::string> superClasses = {});

    const std::string& Name() const { return m_Name; }
    // This class, one of its super classes or interfaces, or java.lang.Object.
    bool IsA(std::string_view className) const;

    // Declarations; a descriptor outside the bridge's kinds throws std::invalid_argument.
    JavaHostClass& Method(std::string name, std::string_view signature, MethodFn fn);
    JavaHostClass& StaticMethod(std::string name, std::string_view signature, MethodFn fn);
    JavaHostClass& Field(std::string name, std::string_view descriptor, FieldFn fn);
    JavaHostClass& StaticField(std::string name, std::string_view descriptor, FieldFn fn);
    JavaHostClass& Constructor(std::string_view signature, ConstructorFn fn);

    // The member that a call with these arguments, asking for `result`, reaches; nullptr when none.
    // Asking for void accepts any result; asking for an object accepts any reference result.
    const Member* FindMethod(std::string_view name, bool isStatic, const Args& args, JavaType result) const;
    const Member* FindField(std::string_view name, bool isStatic, JavaType type) const;
    const Member* FindConstructor(const Args& args) const;

    // The runtime generation that registered this class (identity only; null before registration).
    const void* Owner() const { return m_Owner; }

private:
    friend struct detail::JavaVm;
    std::string m_Name;
    const void* m_Owner = nullptr;
    std::vector<std::string> m_Supers;
    std::vector<Member> m_Members;
};

// A simulated Java object. Host classes derive from it to keep their state.
class JavaInstance {
public:
    explicit JavaInstance(std::shared_ptr<const JavaHostClass> cls);
    virtual ~JavaInstance() = default;
    JavaInstance(const JavaInstance&) = delete;
    JavaInstance& operator=(const JavaInstance&) = delete;

    const JavaHostClass& Class() const { return *m_Class; }
    const std::shared_ptr<const JavaHostClass>& ClassPtr() const { return m_Class; }
    // Unique in the process; shown in logs as <class#id>.
    int Id() const { return m_Id; }

private:
    std::shared_ptr<const JavaHostClass> m_Class;
    int m_Id;
};

enum class JavaCallKind { Construct, Method, Field };

// One call through the bridge, as the call log keeps it.
struct JavaCallRecord {
    JavaCallKind kind = JavaCallKind::Method;
    std::string className;  // the class called, or the class of the object called
    int objectId = 0;       // the object called; 0 for static members and constructions
    std::string member;     // method or field name; "<init>" for a construction
    bool isStatic = false;
    std::vector<JavaValue> args;
    JavaType result = JavaType::Void;  // the kind the caller asked for
    std::string signature;             // "(Ljava/lang/String;I)V" built from the arguments; a field's descriptor
    std::string error;                 // the failure of the look-up ("java.lang.NoSuchMethodError: ..."), or ""

    // The argument values separated by ", " (see JavaValue::ToString).
    std::string ArgsText() const { return Engine::ToString(args); }
    // "com.a.B#3.m(1, \"x\") (ILjava/lang/String;)V", "static com.a.B.f I", "new com.a.B() ()V".
    std::string ToString() const;
};

class JavaRuntime {
public:
    explicit JavaRuntime(Player* owner);
    ~JavaRuntime();
    JavaRuntime(const JavaRuntime&) = delete;
    JavaRuntime& operator=(const JavaRuntime&) = delete;

    // The running player's runtime; nullptr when no player runs.
    static JavaRuntime* Current();

    // Replaces the registry by the default simulated host classes made with `settings`, empties the call log
    // and drops undelivered texts. Handles made before the reset fail from then on.
    void Reset();
    void Reset(const JavaHostSettings& settings);

    // Registry (any thread). Registering a name again replaces the class.
    void RegisterClass(std::shared_ptr<JavaHostClass> cls);
    bool UnregisterClass(std::string_view name);
    std::shared_ptr<const JavaHostClass> FindClass(std::string_view name) const;

    // The simulated host classes' state and settings (main thread; valid until the next Reset).
    JavaHost& Host();

    // Call log (any thread).
    std::vector<JavaCallRecord> Calls() const;
    // Calls of one method or field, in order.
    std::vector<JavaCallRecord> CallsTo(std::string_view member) const;
    void ClearCalls();

    // Delivery of a text to the method `method` of the active scene object `object` (any thread). It happens on
    // the main thread at the start of the next frame, before its hooks (a call from another thread: the next phase
    // that runs posted work), plus `extraFrames` further frames.
    void DeliverMessage(std::string object, std::string method, std::string text, int extraFrames = 0);
    size_t PendingMessageCount() const;

    // The current generation of the Java side (the bridge's own use).
    std::shared_ptr<detail::JavaVm> Vm() const;

private:
    Player* m_Owner;
    mutable std::mutex m_Mutex;
    std::shared_ptr<detail::JavaVm> m_Vm;
};

}  // namespace Engine
