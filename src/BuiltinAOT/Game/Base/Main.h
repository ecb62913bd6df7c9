#pragma once
// The launcher's anchor in the launch scene and the one component that drives the system once a frame.
//
// When the player starts it, it keeps its scene object across scene loads, fills AOTGameEntry from the manager
// registry and creates the hot-update service (BundleHotUpdateService). A service that cannot be created (the
// registered resource manager is not the bundle resource manager) is logged as an exception and left unset: the
// frames keep running without it and the launch cannot go on past its first procedure.
//
// Once a frame: the registry's update with the scaled and the real frame time, the service's update, and the
// back key (Escape) turned into one queued BackBtnGameAppEventArgs per press.
//
// Main thread only.
#include "Engine/Component.h"

namespace ZK::Game {

class Main final : public Engine::ScriptComponent {
public:
    void Start() override;
    void Update() override;
};

}  // namespace ZK::Game
