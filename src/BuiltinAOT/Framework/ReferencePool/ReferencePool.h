#pragma once
// The process-wide pool of small recycled objects (event arguments, queued events, variables, data nodes,
// tasks). One first-in first-out queue of released instances per class: Acquire hands out the instance
// released longest ago (or a new one), Release clears an instance and queues it. Counters per class are
// statistics.
//
// Ownership: Acquire hands the instance to the caller; Release takes it back (the object must have been made
// with `new`, by the pool or by the caller). The pool deletes queued instances in Remove, RemoveAll and
// ClearAll.
//
// Any thread may acquire and release: the class table and each class's queue are locked (never nested, except
// table then queue in ClearAll); the counters and the strict-check switch are atomics.
//
// Classes are keyed by their C++ type. The operations that take an Engine::Type run the strict check first
// (when it is on): the type must be a registered, non-abstract class that implements ZK.FW.IReference.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "BuiltinAOT/Framework/Base/RingQueue.h"
#include "BuiltinAOT/Framework/ReferencePool/IReference.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePoolInfo.h"
#include "Engine/Type.h"

namespace ZK::FW {

class ReferencePool {
public:
    static bool EnableStrictCheck() { return s_EnableStrictCheck.load(std::memory_order_relaxed); }
    static void SetEnableStrictCheck(bool value) { s_EnableStrictCheck.store(value, std::memory_order_relaxed); }

    // Number of classes that have a collection (not the number of objects).
    static int Count();
    // One snapshot per collection, in the order the classes were first used.
    static std::vector<ReferencePoolInfo> GetAllReferencePoolInfos();
    // Deletes every queued instance and drops every collection (and its counters).
    static void ClearAll();

    template <class T>
    static T* Acquire() {
        CheckClass<T>();
        return static_cast<T*>(AcquireIn(typeid(T), Creator{&CreateOf<T>, nullptr}));
    }
    static IReference* Acquire(const Engine::Type* referenceType);

    // Clears the object and queues it for reuse; a null reference throws "Reference is invalid.". With strict
    // checking on, releasing an object that is already queued throws "The reference has been released.".
    static void Release(IReference* reference);

    template <class T>
    static void Add(int count) {
        CheckClass<T>();
        AddIn(typeid(T), Creator{&CreateOf<T>, nullptr}, count);
    }
    static void Add(const Engine::Type* referenceType, int count);

    template <class T>
    static void Remove(int count) {
        CheckClass<T>();
        RemoveIn(typeid(T), count);
    }
    static void Remove(const Engine::Type* referenceType, int count);

    template <class T>
    static void RemoveAll() {
        CheckClass<T>();
        RemoveAllIn(typeid(T));
    }
    static void RemoveAll(const Engine::Type* referenceType);

    // The collection of one class.
    class ReferenceCollection {
    public:
        explicit ReferenceCollection(std::type_index referenceType) : m_ReferenceType(referenceType) {}
        ~ReferenceCollection();

        std::type_index ReferenceType() const { return m_ReferenceType; }
        int32_t UnusedReferenceCount() const;  // the current queue length, read under the queue's lock
        int32_t UsingReferenceCount() const { return m_UsingReferenceCount.load(std::memory_order_relaxed); }
        int32_t AcquireReferenceCount() const { return m_AcquireReferenceCount.load(std::memory_order_relaxed); }
        int32_t ReleaseReferenceCount() const { return m_ReleaseReferenceCount.load(std::memory_order_relaxed); }
        int32_t AddReferenceCount() const { return m_AddReferenceCount.load(std::memory_order_relaxed); }
        int32_t RemoveReferenceCount() const { return m_RemoveReferenceCount.load(std::memory_order_relaxed); }

    private:
        friend class ReferencePool;

        mutable std::mutex m_Lock;
        detail::RingQueue<IReference*> m_References;
        std::type_index m_ReferenceType;
        std::atomic<int32_t> m_UsingReferenceCount{0};
        std::atomic<int32_t> m_AcquireReferenceCount{0};
        std::atomic<int32_t> m_ReleaseReferenceCount{0};
        std::atomic<int32_t> m_AddReferenceCount{0};
        std::atomic<int32_t> m_RemoveReferenceCount{0};
    };

private:
    struct Creator {
        IReference* (*create)(const Engine::Type* type);
        const Engine::Type* type;
    };

    template <class T>
    static void CheckClass() {
        static_assert(std::is_base_of_v<IReference, T>, "pooled classes implement IReference");
        static_assert(!std::is_abstract_v<T> && std::is_default_constructible_v<T>,
                      "pooled classes are non-abstract with a parameterless constructor");
    }
    template <class T>
    static IReference* CreateOf(const Engine::Type*) {
        return new T();
    }
    static IReference* CreateOfType(const Engine::Type* type);

    static void InternalCheckReferenceType(const Engine::Type* referenceType);
    static std::shared_ptr<ReferenceCollection> GetReferenceCollection(std::type_index referenceType);
    static std::shared_ptr<ReferenceCollection> GetReferenceCollection(const Engine::Type* referenceType);

    static IReference* AcquireIn(std::type_index type, Creator creator);
    static void AddIn(std::type_index type, Creator creator, int count);
    static void RemoveIn(std::type_index type, int count);
    static void RemoveAllIn(std::type_index type);

    static IReference* AcquireFrom(ReferenceCollection& collection, Creator creator);
    static void AddTo(ReferenceCollection& collection, Creator creator, int count);
    static void RemoveFrom(ReferenceCollection& collection, int count);
    static void RemoveAllFrom(ReferenceCollection& collection);

    static std::atomic<bool> s_EnableStrictCheck;
};

}  // namespace ZK::FW
