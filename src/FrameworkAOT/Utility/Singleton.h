#pragma once
// A lazily created plain-object singleton, one instance per T (T derives from Singleton<T> and has a
// parameterless constructor). Not guarded against two threads creating two instances: main thread only.
#include <memory>

namespace Norvane {

template <class T>
class Singleton {
public:
    // Creates the instance on first use (and again after CleanInstance) and gives it. Holders keep the object
    // alive after a clean; the next Instance() is then a new one.
    static std::shared_ptr<T> Instance() {
        if (!s_Instance) s_Instance = std::make_shared<T>();
        return s_Instance;
    }

    // Drops the instance (called on any object of the class; only the static changes).
    void CleanInstance() { s_Instance.reset(); }

protected:
    Singleton() = default;
    ~Singleton() = default;

private:
    static inline std::shared_ptr<T> s_Instance;
};

}  // namespace Norvane
