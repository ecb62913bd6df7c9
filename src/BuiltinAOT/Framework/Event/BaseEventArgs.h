#pragma once
// Pooled event arguments with an integer id that is unique to the event class.
//
// Each concrete event class follows one pattern:
//
//   class LoadSceneSuccessEventArgs final : public ZK::FW::GameEventArgs {
//   public:
//       inline static const int EventId = ZK::FW::EventIdOf<LoadSceneSuccessEventArgs>();
//       int Id() const override { return EventId; }
//       static LoadSceneSuccessEventArgs* Create(std::string sceneAssetName) {
//           auto* e = ZK::FW::ReferencePool::Acquire<LoadSceneSuccessEventArgs>();
//           e->SceneAssetName = std::move(sceneAssetName);
//           return e;
//       }
//       void Clear() override { SceneAssetName.clear(); }
//       std::string SceneAssetName;
//   };
//
// The event manager gives the arguments back to the reference pool once they have been dispatched.
#include "BuiltinAOT/Framework/ReferencePool/IReference.h"
#include "Engine/Type.h"

namespace ZK::FW {

namespace detail {
// The next unused event id (1, 2, 3, ...). Any thread.
int NextEventId();
}  // namespace detail

// The event id of class T: distinct for every class, fixed for the life of the process.
template <class T>
int EventIdOf() {
    static const int id = detail::NextEventId();
    return id;
}

class BaseEventArgs : public Engine::Typed, public IReference {
public:
    virtual int Id() const = 0;
    void Clear() override = 0;
};

}  // namespace ZK::FW
