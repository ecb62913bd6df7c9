/*
 * Resolves and runs calls on host-side Java classes by member name, signature and static or
 * instance kind, and fails with the texts of Java exceptions. Handles keep only a weak reference
 * to the runtime; a call or read locks it, then goes through CallMember or ReadMember, which find
 * the member, record the attempt and run the host function. The record is made before host code
 * runs, and before the exception for a missing member, so the log shows failed attempts too.
 */
#include "Engine/JavaBridge.h"

#include <fmt/format.h>

#include "Engine/JavaVm.h"
#include "Engine/Object.h"
#include "Engine/Player.h"

namespace Engine {
namespace {

std::string NoSuchMethod(const JavaHostClass& cls, std::string_view name, bool isStatic, const std::string& sig) {
    return fmt::format("java.lang.NoSuchMethodError: no {} method with name='{}' signature='{}' in class {}",
                       isStatic ? "static" : "non-static", name, sig, ClassDescriptor(cls.Name()));
}

std::string NoSuchField(const JavaHostClass& cls, std::string_view name, bool isStatic, JavaType type) {
    return fmt::format("java.lang.NoSuchFieldError: no \"{}\" {}field \"{}\" in class \"{}\" or its superclasses",
                       Descriptor(type), isStatic ? "static " : "", name, ClassDescriptor(cls.Name()));
}

// What a host member gave, as the kind the caller asked for.
JavaValue Deliverable(JavaValue out, const JavaHostClass::Member& m, JavaType asked) {
    // A caller that asked for Void drops whatever the member gave. A host function that gave
    // nothing counts as null only for reference kinds, so a primitive asked from it ends in the
    // exception below.
    if (asked == JavaType::Void) return {};
    if (out.Type() == JavaType::Void && IsReference(asked)) return JavaValue::Null(asked);
    if (out.Type() != asked)
        throw JavaException(fmt::format("java.lang.IllegalStateException: {} gave a {} value for {}", m.name,
                                        ToString(out.Type()), ToString(asked)));
    return out;
}

JavaValue CallMember(detail::JavaVm& vm, const JavaHostClass& cls, JavaInstance* self, std::string_view method,
                     std::vector<JavaValue> args, JavaType result) {
    detail::CheckOwned(vm, cls);
    JavaCallRecord rec;
    rec.kind = JavaCallKind::Method;
    rec.className = cls.Name();
    rec.objectId = self ? self->Id() : 0;
    rec.member = std::string(method);
    rec.isStatic = self == nullptr;
    // Copied, not moved: the lookup and the host function still use args below.
    rec.args = args;
    rec.result = result;
    rec.signature = MethodSignature(args, result);
    const JavaHostClass::Member* m = cls.FindMethod(method, self == nullptr, args, result);
    if (!m) {
        rec.error = NoSuchMethod(cls, method, self == nullptr, rec.signature);
        // The text is copied out because rec is moved into the log before the throw.
        std::string error = rec.error;
        vm.Record(std::move(rec));
        throw JavaException(error);
    }
    vm.Record(std::move(rec));
    return Deliverable(m->method(self, args), *m, result);
}

JavaValue ReadMember(detail::JavaVm& vm, const JavaHostClass& cls, JavaInstance* self, std::string_view field,
                     JavaType type) {
    detail::CheckOwned(vm, cls);
    JavaCallRecord rec;
    rec.kind = JavaCallKind::Field;
    rec.className = cls.Name();
    rec.objectId = self ? self->Id() : 0;
    rec.member = std::string(field);
    rec.isStatic = self == nullptr;
    rec.result = type;
    rec.signature = Descriptor(type);
    // Void is no field type, so such a read is answered as a missing field without a lookup.
    const JavaHostClass::Member* m = type == JavaType::Void ? nullptr : cls.FindField(field, self == nullptr, type);
    if (!m) {
        rec.error = NoSuchField(cls, field, self == nullptr, type);
        std::string error = rec.error;
        vm.Record(std::move(rec));
        throw JavaException(error);
    }
    vm.Record(std::move(rec));
    return Deliverable(m->field(self), *m, type);
}

}  // namespace

// ---- classes ----------------------------------------------------------------------------------------------------

JavaClass::JavaClass(std::string_view className) {
    auto vm = detail::CurrentVmForHandle();
    m_Class = vm->Find(className);
    if (!m_Class) throw JavaException("java.lang.ClassNotFoundException: " + std::string(className));
    // Stored as a weak reference: the handle keeps the class alive but not the runtime, which
    // later calls must lock again.
    m_Vm = vm;
}

const std::string& JavaClass::Name() const {
    return m_Class->Name();
}

JavaValue JavaClass::InvokeStatic(std::string_view method, std::vector<JavaValue> args, JavaType result) const {
    auto vm = detail::LockVm(m_Vm);
    return CallMember(*vm, *m_Class, nullptr, method, std::move(args), result);
}

JavaValue JavaClass::ReadStatic(std::string_view field, JavaType type) const {
    auto vm = detail::LockVm(m_Vm);
    return ReadMember(*vm, *m_Class, nullptr, field, type);
}

// ---- objects ----------------------------------------------------------------------------------------------------

void JavaObject::Construct(std::string_view className, std::vector<JavaValue> args) {
    auto vm = detail::CurrentVmForHandle();
    auto cls = vm->Find(className);
    // Thrown before a record is built, so an unknown class leaves no construct record here, while
    // a missing constructor does.
    if (!cls) throw JavaException("java.lang.ClassNotFoundException: " + std::string(className));
    JavaCallRecord rec;
    rec.kind = JavaCallKind::Construct;
    rec.className = cls->Name();
    rec.member = "<init>";
    rec.args = args;
    // Java gives constructors a void result, so a single int argument makes the signature (I)V.
    rec.signature = MethodSignature(args, JavaType::Void);
    const JavaHostClass::Member* m = cls->FindConstructor(args);
    if (!m) {
        rec.error = NoSuchMethod(*cls, "<init>", false, rec.signature);
        std::string error = rec.error;
        vm->Record(std::move(rec));
        throw JavaException(error);
    }
    vm->Record(std::move(rec));
    auto instance = m->constructor(cls, args);
    if (!instance)
        throw JavaException("java.lang.IllegalStateException: the constructor of " + cls->Name() + " failed");
    m_Vm = vm;
    m_Instance = std::move(instance);
}

const std::string& JavaObject::ClassName() const {
    // Static because the method returns a reference, which must stay valid after the call for a
    // null object as well.
    static const std::string none;
    return m_Instance ? m_Instance->Class().Name() : none;
}

JavaValue JavaObject::Invoke(std::string_view method, std::vector<JavaValue> args, JavaType result) const {
    // The null check comes before the lock, so a null handle gives NullReferenceException even
    // when its runtime is gone.
    if (!m_Instance) throw NullReferenceException();
    auto vm = detail::LockVm(m_Vm);
    return CallMember(*vm, m_Instance->Class(), m_Instance.get(), method, std::move(args), result);
}

JavaValue JavaObject::Read(std::string_view field, JavaType type) const {
    if (!m_Instance) throw NullReferenceException();
    auto vm = detail::LockVm(m_Vm);
    return ReadMember(*vm, m_Instance->Class(), m_Instance.get(), field, type);
}

JavaObject JavaObject::Wrap(std::shared_ptr<JavaInstance> instance) {
    Player* p = Player::Current();
    // Without a running player the handle gets an empty weak reference: the instance can still be
    // held and compared, but a call has no runtime to lock.
    return Bind(p ? std::weak_ptr<detail::JavaVm>(p->Java().Vm()) : std::weak_ptr<detail::JavaVm>(),
                std::move(instance));
}

JavaObject JavaObject::Bind(std::weak_ptr<detail::JavaVm> vm, std::shared_ptr<JavaInstance> instance) {
    JavaObject out;
    // A null instance gives a default handle with no runtime attached, so a null result from Java
    // equals a default JavaObject.
    if (!instance) return out;
    out.m_Vm = std::move(vm);
    out.m_Instance = std::move(instance);
    return out;
}

}  // namespace Engine
