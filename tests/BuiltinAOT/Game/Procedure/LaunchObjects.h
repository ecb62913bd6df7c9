#pragma once
// What the launch fixtures build alike beside their "Framework" object: the resource loader and "Main"
// objects, and the name of the procedure that runs. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
#include "BuiltinAOT/Game/Base/Main.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgr.h"
#include "Engine/SceneObject.h"
#include "Engine/Type.h"

namespace LaunchTest {

// Adds the "BundleResLoader" object with its resource manager and the "Main" object to `roots` (which keep
// them alive) and gives the manager.
inline ZK::Game::BundleResourceMgr* AddLoaderAndMain(std::vector<std::shared_ptr<Engine::SceneObject>>& roots) {
    auto loader = Engine::SceneObject::Create("BundleResLoader");
    auto* mgr = loader->AddComponent<ZK::Game::BundleResourceMgr>();
    roots.push_back(loader);
    auto main = Engine::SceneObject::Create("Main");
    main->AddComponent<ZK::Game::Main>();
    roots.push_back(main);
    return mgr;
}

// The full type name of the procedure that runs now, or "" before the first.
inline std::string CurrentProcedureName(const ZK::FW::ProcedureManager* procedures) {
    if (!procedures || !procedures->CurrentProcedure()) return {};
    const Engine::Type* type = procedures->CurrentProcedure()->GetType();
    return type ? type->FullName() : std::string();
}

}  // namespace LaunchTest
