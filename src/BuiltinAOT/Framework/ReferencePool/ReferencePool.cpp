#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"

#include <stdexcept>
#include <typeinfo>
#include <unordered_map>

namespace ZK::FW {
namespace {

struct Table {
    std::mutex lock;
    std::vector<std::shared_ptr<ReferencePool::ReferenceCollection>> ordered;  // first-use order
    std::unordered_map<std::type_index, std::shared_ptr<ReferencePool::ReferenceCollection>> byType;
};

Table& Collections() {
    static Table table;
    return table;
}

}  // namespace

std::atomic<bool> ReferencePool::s_EnableStrictCheck{false};

ReferencePool::ReferenceCollection::~ReferenceCollection() {
    while (!m_References.Empty()) delete m_References.Pop();
}

int32_t ReferencePool::ReferenceCollection::UnusedReferenceCount() const {
    std::lock_guard lock(m_Lock);
    return static_cast<int32_t>(m_References.Size());
}

int ReferencePool::Count() {
    Table& t = Collections();
    std::lock_guard lock(t.lock);
    return static_cast<int>(t.ordered.size());
}

std::vector<ReferencePoolInfo> ReferencePool::GetAllReferencePoolInfos() {
    Table& t = Collections();
    std::lock_guard lock(t.lock);
    std::vector<ReferencePoolInfo> infos;
    infos.reserve(t.ordered.size());
    for (const auto& c : t.ordered)
        infos.emplace_back(c->ReferenceType(), c->UnusedReferenceCount(), c->UsingReferenceCount(),
                           c->AcquireReferenceCount(), c->ReleaseReferenceCount(), c->AddReferenceCount(),
                           c->RemoveReferenceCount());
    return infos;
}

void ReferencePool::ClearAll() {
    Table& t = Collections();
    std::lock_guard lock(t.lock);
    for (const auto& c : t.ordered) RemoveAllFrom(*c);
    t.ordered.clear();
    t.byType.clear();
}

IReference* ReferencePool::Acquire(const Engine::Type* referenceType) {
    InternalCheckReferenceType(referenceType);
    return AcquireFrom(*GetReferenceCollection(referenceType), Creator{&CreateOfType, referenceType});
}

void ReferencePool::Release(IReference* reference) {
    if (!reference) throw std::runtime_error("Reference is invalid.");
    // The object's run-time class is always a concrete class implementing IReference, so the strict check of
    // its type passes by construction; what remains of it is the double-release test below.
    std::shared_ptr<ReferenceCollection> collection = GetReferenceCollection(std::type_index(typeid(*reference)));
    try {
        reference->Clear();
    } catch (...) {
        // The pool took the object: delete it unless it is (wrongly) already queued.
        bool queued = false;
        {
            std::lock_guard lock(collection->m_Lock);
            for (size_t i = 0; i < collection->m_References.Size() && !queued; ++i)
                queued = collection->m_References.At(i) == reference;
        }
        if (!queued) delete reference;
        throw;
    }
    {
        std::lock_guard lock(collection->m_Lock);
        if (EnableStrictCheck()) {
            for (size_t i = 0; i < collection->m_References.Size(); ++i)
                if (collection->m_References.At(i) == reference)
                    throw std::runtime_error("The reference has been released.");
        }
        collection->m_References.Push(reference);
    }
    collection->m_ReleaseReferenceCount.fetch_add(1, std::memory_order_relaxed);
    collection->m_UsingReferenceCount.fetch_sub(1, std::memory_order_relaxed);
}

void ReferencePool::Add(const Engine::Type* referenceType, int count) {
    InternalCheckReferenceType(referenceType);
    AddTo(*GetReferenceCollection(referenceType), Creator{&CreateOfType, referenceType}, count);
}

void ReferencePool::Remove(const Engine::Type* referenceType, int count) {
    InternalCheckReferenceType(referenceType);
    RemoveFrom(*GetReferenceCollection(referenceType), count);
}

void ReferencePool::RemoveAll(const Engine::Type* referenceType) {
    InternalCheckReferenceType(referenceType);
    RemoveAllFrom(*GetReferenceCollection(referenceType));
}

IReference* ReferencePool::CreateOfType(const Engine::Type* type) {
    std::unique_ptr<Engine::Typed> object = type->CreateInstance();
    if (!object) throw std::runtime_error("Can not create an instance of '" + type->FullName() + "'.");
    auto* reference = dynamic_cast<IReference*>(object.get());
    if (!reference) throw std::bad_cast();
    object.release();
    return reference;
}

void ReferencePool::InternalCheckReferenceType(const Engine::Type* referenceType) {
    if (!EnableStrictCheck()) return;
    if (!referenceType) throw std::runtime_error("Reference type is invalid.");
    if (!referenceType->IsClass() || referenceType->IsAbstract())
        throw std::runtime_error("Reference type is not a non-abstract class type.");
    const Engine::Type* iface = Engine::TryTypeOf<IReference>();
    if (!iface || !iface->IsAssignableFrom(referenceType))
        throw std::runtime_error("Reference type '" + referenceType->FullName() + "' is invalid.");
}

std::shared_ptr<ReferencePool::ReferenceCollection> ReferencePool::GetReferenceCollection(std::type_index referenceType) {
    Table& t = Collections();
    std::lock_guard lock(t.lock);
    auto it = t.byType.find(referenceType);
    if (it != t.byType.end()) return it->second;
    auto collection = std::make_shared<ReferenceCollection>(referenceType);
    t.ordered.push_back(collection);
    t.byType.emplace(referenceType, collection);
    return collection;
}

std::shared_ptr<ReferencePool::ReferenceCollection> ReferencePool::GetReferenceCollection(const Engine::Type* referenceType) {
    if (!referenceType) throw std::runtime_error("ReferenceType is invalid.");
    return GetReferenceCollection(referenceType->TypeIndex());
}

IReference* ReferencePool::AcquireIn(std::type_index type, Creator creator) {
    return AcquireFrom(*GetReferenceCollection(type), creator);
}

void ReferencePool::AddIn(std::type_index type, Creator creator, int count) {
    AddTo(*GetReferenceCollection(type), creator, count);
}

void ReferencePool::RemoveIn(std::type_index type, int count) { RemoveFrom(*GetReferenceCollection(type), count); }

void ReferencePool::RemoveAllIn(std::type_index type) { RemoveAllFrom(*GetReferenceCollection(type)); }

IReference* ReferencePool::AcquireFrom(ReferenceCollection& c, Creator creator) {
    c.m_UsingReferenceCount.fetch_add(1, std::memory_order_relaxed);
    c.m_AcquireReferenceCount.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard lock(c.m_Lock);
        if (!c.m_References.Empty()) return c.m_References.Pop();
    }
    c.m_AddReferenceCount.fetch_add(1, std::memory_order_relaxed);
    return creator.create(creator.type);
}

void ReferencePool::AddTo(ReferenceCollection& c, Creator creator, int count) {
    std::lock_guard lock(c.m_Lock);
    c.m_AddReferenceCount.fetch_add(count, std::memory_order_relaxed);
    while (count-- > 0) {
        std::unique_ptr<IReference> created(creator.create(creator.type));
        c.m_References.Push(created.get());
        created.release();
    }
}

void ReferencePool::RemoveFrom(ReferenceCollection& c, int count) {
    std::lock_guard lock(c.m_Lock);
    if (count > static_cast<int>(c.m_References.Size())) count = static_cast<int>(c.m_References.Size());
    c.m_RemoveReferenceCount.fetch_add(count, std::memory_order_relaxed);
    while (count-- > 0) delete c.m_References.Pop();
}

void ReferencePool::RemoveAllFrom(ReferenceCollection& c) {
    std::lock_guard lock(c.m_Lock);
    c.m_RemoveReferenceCount.fetch_add(static_cast<int32_t>(c.m_References.Size()), std::memory_order_relaxed);
    while (!c.m_References.Empty()) delete c.m_References.Pop();
}

}  // namespace ZK::FW
