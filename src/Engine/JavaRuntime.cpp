/*
 * Runs the Java side of a player in generations: each Reset builds a new JavaVm with its own host,
 * classes, call log and message queue, and swaps it in for the old one. Host classes declare
 * members with JNI descriptors, and lookup picks a member by name, static flag and argument kinds.
 * Texts for scene objects are queued in the generation and delivered by a pump posted to the
 * player's scheduler. A generation's mutex covers its classes, calls and messages, but a class's
 * member list has no lock.
 */
#include "Engine/JavaRuntime.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

#include "Engine/Application.h"
#include "Engine/JavaBridge.h"
#include "Engine/JavaVm.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"

namespace Engine {

// ---- declarations of simulated classes ------------------------------------------------------------------------

namespace {

// Consumes one type from the front of `s`, so repeated calls walk a signature; `whole` only serves
// the error text. Of the arrays, only long[] and byte[] are known, and other primitives such as F
// or D throw. "Ljava/util/List;" gives Object with class name "java.util.List".
JavaHostClass::Param ParseOne(std::string_view& s, const std::string_view whole) {
    auto bad = [&] { return std::invalid_argument("unsupported Java descriptor: " + std::string(whole)); };
    if (s.empty()) throw bad();
    char c = s.front();
    s.remove_prefix(1);
    JavaHostClass::Param p;
    switch (c) {
        case 'V':
            p.type = JavaType::Void;
            return p;
        case 'Z':
            p.type = JavaType::Boolean;
            return p;
        case 'I':
            p.type = JavaType::Int;
            return p;
        case 'J':
            p.type = JavaType::Long;
            return p;
        case '[':
            if (s.empty()) throw bad();
            c = s.front();
            s.remove_prefix(1);
            if (c == 'J')
                p.type = JavaType::LongArray;
            else if (c == 'B')
                p.type = JavaType::ByteArray;
            else
                throw bad();
            return p;
        case 'L': {
            auto end = s.find(';');
            if (end == std::string_view::npos || end == 0) throw bad();
            std::string name(s.substr(0, end));
            s.remove_prefix(end + 1);
            std::replace(name.begin(), name.end(), '/', '.');
            // String has a kind of its own and leaves className empty, so Accepts compares it by
            // kind and not by class name.
            if (name == "java.lang.String") {
                p.type = JavaType::String;
            } else {
                p.type = JavaType::Object;
                p.className = std::move(name);
            }
            return p;
        }
        default:
            throw bad();
    }
}

// "(...)R" -> parameters and result.
void ParseSignature(std::string_view signature, std::vector<JavaHostClass::Param>& params,
                    JavaHostClass::Param& result) {
    // For "(I[B)Z" the loop takes Int, then ByteArray, stops at ')', and Boolean becomes the
    // result. Text left after the result is an error. Parameters are appended, so `params` must
    // start empty.
    std::string_view s = signature;
    if (s.empty() || s.front() != '(')
        throw std::invalid_argument("unsupported Java signature: " + std::string(signature));
    s.remove_prefix(1);
    while (!s.empty() && s.front() != ')') {
        auto p = ParseOne(s, signature);
        if (p.type == JavaType::Void) throw std::invalid_argument("void parameter in " + std::string(signature));
        params.push_back(std::move(p));
    }
    if (s.empty()) throw std::invalid_argument("unsupported Java signature: " + std::string(signature));
    s.remove_prefix(1);
    result = ParseOne(s, signature);
    if (!s.empty()) throw std::invalid_argument("unsupported Java signature: " + std::string(signature));
}

// Primitives must match exactly, with no widening: an int argument does not fit a long parameter.
// A null object fits every reference parameter, and a java.lang.Object parameter also takes texts
// and arrays.
bool Accepts(const JavaHostClass::Param& p, const JavaValue& a) {
    if (p.type == JavaType::Object) {
        if (a.Type() == JavaType::Object)
            return a.IsNull() || p.className == "java.lang.Object" || a.AsObject()->Class().IsA(p.className);
        return p.className == "java.lang.Object" && IsReference(a.Type());  // texts and arrays are objects
    }
    if (IsReference(p.type)) return a.Type() == p.type || (a.Type() == JavaType::Object && a.IsNull());
    return a.Type() == p.type;
}

bool ParamsAccept(const std::vector<JavaHostClass::Param>& params, const JavaHostClass::Args& args) {
    if (params.size() != args.size()) return false;
    for (size_t i = 0; i < args.size(); ++i)
        if (!Accepts(params[i], args[i])) return false;
    return true;
}

// Asking for void takes any result; otherwise the kinds must agree.
bool ResultFits(const JavaHostClass::Param& declared, JavaType asked) {
    return asked == JavaType::Void || declared.type == asked;
}

// Shared by every runtime and not restarted by Reset, so ids in call records never repeat between
// generations until the counter wraps.
std::atomic<int> g_NextInstanceId{1};

}  // namespace

JavaHostClass::JavaHostClass(std::string name, std::vector<std::string> superClasses)
    : m_Name(std::move(name)), m_Supers(std::move(superClasses)) {}

// Compares names only and does not follow the superclasses' own declarations. A class whose parent
// B extends C must list both B and C to count as a C.
bool JavaHostClass::IsA(std::string_view className) const {
    if (className == m_Name || className == "java.lang.Object") return true;
    return std::find(m_Supers.begin(), m_Supers.end(), className) != m_Supers.end();
}

JavaHostClass& JavaHostClass::Method(std::string name, std::string_view signature, MethodFn fn) {
    Member m;
    m.name = std::move(name);
    m.descriptor = std::string(signature);
    // Parsing comes before the push, so a bad signature throws and leaves the class unchanged.
    ParseSignature(signature, m.params, m.type);
    m.method = std::move(fn);
    m_Members.push_back(std::move(m));
    return *this;
}

JavaHostClass& JavaHostClass::StaticMethod(std::string name, std::string_view signature, MethodFn fn) {
    Method(std::move(name), signature, std::move(fn));
    // Method either throws or appends at the end, so back() is the member just declared.
    m_Members.back().isStatic = true;
    return *this;
}

JavaHostClass& JavaHostClass::Field(std::string name, std::string_view descriptor, FieldFn fn) {
    Member m;
    m.name = std::move(name);
    m.descriptor = std::string(descriptor);
    std::string_view s = descriptor;
    m.type = ParseOne(s, descriptor);
    // A field descriptor is exactly one non-void type: "I" passes, while "II" and "V" throw.
    if (!s.empty() || m.type.type == JavaType::Void)
        throw std::invalid_argument("unsupported Java field descriptor: " + std::string(descriptor));
    m.field = std::move(fn);
    m_Members.push_back(std::move(m));
    return *this;
}

JavaHostClass& JavaHostClass::StaticField(std::string name, std::string_view descriptor, FieldFn fn) {
    Field(std::move(name), descriptor, std::move(fn));
    m_Members.back().isStatic = true;
    return *this;
}

JavaHostClass& JavaHostClass::Constructor(std::string_view signature, ConstructorFn fn) {
    Member m;
    m.name = "<init>";
    m.descriptor = std::string(signature);
    ParseSignature(signature, m.params, m.type);
    if (m.type.type != JavaType::Void) throw std::invalid_argument("a constructor returns void: " + m.descriptor);
    m.constructor = std::move(fn);
    m_Members.push_back(std::move(m));
    return *this;
}

// The first declared match wins; there is no ranking of overloads. Declare f(String) before
// f(Object), or a text argument lands in the Object version. Superclass members are not searched.
// The pointer refers into m_Members, so declaring another member afterwards can invalidate it.
const JavaHostClass::Member* JavaHostClass::FindMethod(std::string_view name, bool isStatic, const Args& args,
                                                       JavaType result) const {
    for (const auto& m : m_Members)
        if (m.method && m.name == name && m.isStatic == isStatic && ParamsAccept(m.params, args) &&
            ResultFits(m.type, result))
            return &m;
    return nullptr;
}

// The kind must match exactly: asking for an Object does not find a String field, and unlike for
// methods, void is no wildcard.
const JavaHostClass::Member* JavaHostClass::FindField(std::string_view name, bool isStatic, JavaType type) const {
    for (const auto& m : m_Members)
        if (m.field && m.name == name && m.isStatic == isStatic && m.type.type == type) return &m;
    return nullptr;
}

const JavaHostClass::Member* JavaHostClass::FindConstructor(const Args& args) const {
    for (const auto& m : m_Members)
        if (m.constructor && ParamsAccept(m.params, args)) return &m;
    return nullptr;
}

JavaInstance::JavaInstance(std::shared_ptr<const JavaHostClass> cls)
    : m_Class(std::move(cls)), m_Id(g_NextInstanceId.fetch_add(1)) {
    if (!m_Class) throw std::invalid_argument("a Java object needs a class");
}

// A static field reads like "static android.os.Build$VERSION.SDK_INT I"; instance targets carry
// their id as "Class#7". A failed call keeps the same text and gets its error appended.
std::string JavaCallRecord::ToString() const {
    std::string target = isStatic ? "static " + className : fmt::format("{}#{}", className, objectId);
    std::string out;
    switch (kind) {
        case JavaCallKind::Construct:
            out = fmt::format("new {}({}) {}", className, ArgsText(), signature);
            break;
        case JavaCallKind::Method:
            out = fmt::format("{}.{}({}) {}", target, member, ArgsText(), signature);
            break;
        case JavaCallKind::Field:
            out = fmt::format("{}.{} {}", target, member, signature);
            break;
    }
    if (!error.empty()) out += " failed: " + error;
    return out;
}

// ---- one generation of the Java side ----------------------------------------------------------------------------

namespace detail {

void JavaVm::Register(std::shared_ptr<JavaHostClass> cls) {
    if (!cls) throw std::invalid_argument("RegisterClass: null class");
    // Ties the class to this generation, which CheckOwned compares later. Registering the same
    // class object with another JavaVm moves it there, and handles of the first then fail the
    // check. A class of the same name is replaced in the map.
    cls->m_Owner = this;
    std::lock_guard lock(mutex);
    std::string name = cls->Name();
    classes[name] = std::move(cls);
}

std::shared_ptr<const JavaHostClass> JavaVm::Find(std::string_view name) const {
    std::lock_guard lock(mutex);
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : it->second;
}

void JavaVm::Record(JavaCallRecord record) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(record));
}

namespace {

// Offers the text to every live receiver on the object and does not stop at the first that takes
// it. A receiver that throws is logged and counts as having received, so the others still get the
// text and no "no receiver" error is added.
void DeliverNow(const PendingJavaMessage& m) {
    SceneObject* target = SceneObject::Find(m.object);
    if (!target) {
        Debug::LogError(
            fmt::format("SendMessageToSceneObject: no active scene object named '{}'; the text for '{}' "
                        "is dropped.",
                        m.object, m.method));
        return;
    }
    bool received = false;
    auto components = target->Components();  // receivers may add or remove components
    for (const auto& c : components) {
        // The list is a copy, so a receiver called earlier in this loop may have destroyed this
        // component.
        if (c->IsDestroyed()) continue;
        auto* receiver = dynamic_cast<IMessageReceiver*>(c.get());
        if (!receiver) continue;
        try {
            if (receiver->ReceiveMessage(m.method, m.text)) received = true;
        } catch (const std::exception& e) {
            received = true;
            Debug::LogException(fmt::format("{} (in {} of {})", e.what(), m.method, c->ToString()));
        } catch (...) {
            received = true;
            Debug::LogException(fmt::format("unknown exception (in {} of {})", m.method, c->ToString()));
        }
    }
    if (!received)
        Debug::LogError(
            fmt::format("SendMessageToSceneObject: scene object '{}' has no receiver for '{}'; the text "
                        "is dropped.",
                        m.object, m.method));
}

// The pump runs in the next posted-work phase, or (`nextFrame`) in the next frame's, when what is left is due
// only in a later frame.
void PostPump(Player* owner, const std::shared_ptr<JavaVm>& vm, bool nextFrame = false) {
    // The posted work holds the generation weakly: after a Reset it does not keep the old one
    // alive, and once that is gone its undelivered texts go with it. While Pump runs, `live` keeps
    // the generation alive even if a receiver calls Reset.
    std::weak_ptr<JavaVm> weak = vm;
    auto pump = [weak] {
        if (auto live = weak.lock()) live->Pump(live);
    };
    if (nextFrame)
        owner->GetScheduler().PostNextFrame(std::move(pump));
    else
        owner->Post(std::move(pump));
}

}  // namespace

void JavaVm::Enqueue(PendingJavaMessage message, const std::shared_ptr<JavaVm>& self) {
    if (!owner) {
        Debug::LogError("SendMessageToSceneObject: this Java runtime belongs to no player; the text for '" +
                        message.method + "' of '" + message.object + "' is dropped.");
        return;
    }
    // The frame counter is read only on the main thread. At frame 10 with extraFrames 2 the text
    // is due at frame 13; a negative delay counts as 0. From other threads dueFrame stays as it
    // came, and Pump sets it if it is negative.
    if (Player::IsMainThread()) message.dueFrame = owner->GetTime().frameCount + 1 + std::max(0, message.extraFrames);
    bool post = false;
    {
        std::lock_guard lock(mutex);
        messages.push_back(std::move(message));
        // At most one pump is outstanding, so a burst of texts posts once. The posting itself
        // happens after the mutex is released.
        if (!pumpPosted) post = pumpPosted = true;
    }
    if (post) PostPump(owner, self);
}

void JavaVm::Pump(const std::shared_ptr<JavaVm>& self) {
    const int frame = owner->GetTime().frameCount;
    std::vector<PendingJavaMessage> due;
    {
        std::lock_guard lock(mutex);
        // Cleared before delivery, so that a text queued by a receiver posts a pump of its own.
        pumpPosted = false;
        std::vector<PendingJavaMessage> later;
        for (auto& m : messages) {
            // A text without a due frame counts its delay from the first pump that sees it; with
            // no delay it goes out in this one.
            if (m.dueFrame < 0) m.dueFrame = frame + std::max(0, m.extraFrames);
            (m.dueFrame <= frame ? due : later).push_back(std::move(m));
        }
        messages.swap(later);
    }
    // Runs without the mutex, because receivers may send texts or call Java, which takes it again.
    for (const auto& m : due) DeliverNow(m);
    bool post = false;
    {
        std::lock_guard lock(mutex);
        // Delayed texts remain and nobody has posted a pump during delivery. Waiting for the next
        // frame avoids pumping again and again within this one.
        if (!messages.empty() && !pumpPosted) post = pumpPosted = true;
    }
    if (post) PostPump(owner, self, true);
}

std::shared_ptr<JavaVm> CurrentVmForHandle() {
    Player* p = Player::Current();
    if (!p) throw JavaException("java.lang.IllegalStateException: no Java VM: no player runs");
    if (Application::Platform() != RuntimePlatform::Android)
        throw JavaException(fmt::format("java.lang.UnsupportedOperationException: no Java VM on the {} platform",
                                        ToString(Application::Platform())));
    return p->Java().Vm();
}

// Turns a handle's weak reference into a strong one for the length of a call; a generation that is
// gone becomes a JavaException.
std::shared_ptr<JavaVm> LockVm(const std::weak_ptr<JavaVm>& vm) {
    auto live = vm.lock();
    if (!live) throw JavaException("java.lang.IllegalStateException: the Java VM of this handle has shut down");
    return live;
}

void CheckOwned(const JavaVm& vm, const JavaHostClass& cls) {
    if (cls.Owner() != &vm)
        throw JavaException("java.lang.IllegalStateException: the Java VM of class " + cls.Name() + " has shut down");
}

}  // namespace detail

// ---- the runtime ------------------------------------------------------------------------------------------------

namespace {
std::mutex g_OpenMutex;  // guards the first use of Player::Java() from several threads
}

void detail::CloseJavaRuntime(std::shared_ptr<JavaRuntime>& runtime) {
    // Declared outside the block so that the runtime is destroyed after g_OpenMutex is released.
    // Destruction that reached Player::Java() under the lock would deadlock.
    std::shared_ptr<JavaRuntime> closing;
    {
        std::lock_guard lock(g_OpenMutex);
        closing = std::move(runtime);
    }
}

JavaRuntime& Player::Java() {
    std::lock_guard lock(g_OpenMutex);
    // The constructor runs with g_OpenMutex held, so nothing it reaches, such as building the host
    // classes, may call Java() on any player.
    if (!m_Java) m_Java = std::make_shared<JavaRuntime>(this);
    return *m_Java;
}

JavaRuntime::JavaRuntime(Player* owner) : m_Owner(owner) {
    Reset();
}

JavaRuntime::~JavaRuntime() = default;

JavaRuntime* JavaRuntime::Current() {
    Player* p = Player::Current();
    return p ? &p->Java() : nullptr;
}

void JavaRuntime::Reset() {
    Reset(JavaHostSettings{});
}

void JavaRuntime::Reset(const JavaHostSettings& settings) {
    // The new generation is complete before the swap: other threads see the old one or the
    // finished new one, and if building the host throws, the old one stays in place.
    auto vm = std::make_shared<detail::JavaVm>();
    vm->owner = m_Owner;
    vm->host = std::make_unique<JavaHost>(settings);
    for (const auto& cls : vm->host->Classes()) vm->Register(cls);
    // Keeps the replaced generation until m_Mutex is released, so its destruction does not run
    // under the lock.
    std::shared_ptr<detail::JavaVm> old;
    {
        std::lock_guard lock(m_Mutex);
        old = std::exchange(m_Vm, std::move(vm));
    }
}

std::shared_ptr<detail::JavaVm> JavaRuntime::Vm() const {
    std::lock_guard lock(m_Mutex);
    return m_Vm;
}

void JavaRuntime::RegisterClass(std::shared_ptr<JavaHostClass> cls) {
    Vm()->Register(std::move(cls));
}

bool JavaRuntime::UnregisterClass(std::string_view name) {
    auto vm = Vm();
    std::lock_guard lock(vm->mutex);
    auto it = vm->classes.find(name);
    if (it == vm->classes.end()) return false;
    // Only the map's reference goes; a class that FindClass handed out earlier stays usable
    // through its shared pointer.
    vm->classes.erase(it);
    return true;
}

std::shared_ptr<const JavaHostClass> JavaRuntime::FindClass(std::string_view name) const {
    return Vm()->Find(name);
}

// The reference belongs to the current generation, so fetch it again after a Reset instead of
// keeping it.
JavaHost& JavaRuntime::Host() {
    return *Vm()->host;
}

std::vector<JavaCallRecord> JavaRuntime::Calls() const {
    auto vm = Vm();
    std::lock_guard lock(vm->mutex);
    return vm->calls;
}

// Moves records out of the snapshot that Calls() returns; the log itself is untouched.
std::vector<JavaCallRecord> JavaRuntime::CallsTo(std::string_view member) const {
    std::vector<JavaCallRecord> out;
    for (auto& c : Calls())
        if (c.member == member) out.push_back(std::move(c));
    return out;
}

void JavaRuntime::ClearCalls() {
    auto vm = Vm();
    std::lock_guard lock(vm->mutex);
    vm->calls.clear();
}

void JavaRuntime::DeliverMessage(std::string object, std::string method, std::string text, int extraFrames) {
    // Taken once, so the text is queued and pumped in the same generation even if another thread
    // resets the runtime meanwhile.
    auto vm = Vm();
    detail::PendingJavaMessage m;
    m.object = std::move(object);
    m.method = std::move(method);
    m.text = std::move(text);
    m.extraFrames = extraFrames;
    vm->Enqueue(std::move(m), vm);
}

// Texts that a running pump has already taken out for delivery are no longer counted.
size_t JavaRuntime::PendingMessageCount() const {
    auto vm = Vm();
    std::lock_guard lock(vm->mutex);
    return vm->messages.size();
}

void SendMessageToSceneObject(const std::string& objectName, const std::string& methodName, const std::string& text) {
    JavaRuntime* runtime = JavaRuntime::Current();
    if (!runtime) {
        Debug::LogError(fmt::format("SendMessageToSceneObject: no player runs; the text for '{}' of '{}' is dropped.",
                                    methodName, objectName));
        return;
    }
    runtime->DeliverMessage(objectName, methodName, text);
}

}  // namespace Engine
