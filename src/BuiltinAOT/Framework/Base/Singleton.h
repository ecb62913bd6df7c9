#pragma once
// A lazily created plain-object singleton per class T (T has a public parameterless constructor):
//
//   class Settings : public ZK::FW::Singleton<Settings> { ... };
//   Settings::Instance()->...;
//
// Instance() gives a shared pointer, so an instance stays alive for whoever still holds it after
// CleanInstance() made the next Instance() create a new one. Not thread-safe: two threads reading Instance()
// first at the same moment may create two instances.
#include <memory>

namespace ZK::FW {

template <class T>
class Singleton {
public:
    static std::shared_ptr<T> Instance() {
        if (!s_Instance) s_Instance = std::make_shared<T>();
        return s_Instance;
    }
    // Drops the static instance; the next Instance() creates a new one.
    void CleanInstance() { s_Instance.reset(); }

protected:
    Singleton() = default;
    ~Singleton() = default;

private:
    inline static std::shared_ptr<T> s_Instance;
};

}  // namespace ZK::FW
