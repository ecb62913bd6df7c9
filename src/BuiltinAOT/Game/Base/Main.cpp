/*
 * Fills the shared hub once in Start and then drives the framework from Update. The managers are
 * looked up before the hot-update service is built, because its creation depends on the registered
 * resource manager. Each frame runs in a fixed order: manager registry, service, back key.
 */
#include "BuiltinAOT/Game/Base/Main.h"

#include <exception>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/DataNode/IDataNodeManager.h"
#include "BuiltinAOT/Framework/Event/IEventManager.h"
#include "BuiltinAOT/Framework/Fsm/FsmManager.h"
#include "BuiltinAOT/Framework/ObjectPool/ObjectPoolMgr.h"
#include "BuiltinAOT/Framework/OldFramework/WebRequest/WebRequestMgr.h"
#include "BuiltinAOT/Framework/Procedure/IProcedureManager.h"
#include "BuiltinAOT/Framework/Resource/IResourceMgr.h"
#include "BuiltinAOT/Framework/Scene/SceneMgr.h"
#include "BuiltinAOT/Game/App/HotUpdateService/BundleHotUpdateService.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/EventArgs/BackBtnGameAppEventArgs.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateService.h"
#include "Engine/Input.h"
#include "Engine/Log.h"
#include "Engine/Object.h"
#include "Engine/SceneObject.h"
#include "Engine/Time.h"

namespace ZK::Game {

using ZK::FW::FrameworkManagerManager;

void Main::Start() {
    Engine::Object::DontDestroyOnLoad(GetSceneObject());

    // Lookup is by type, and several managers are requested through their interface, so users of
    // the hub need not know the concrete class.
    AOTGameEntry::baseMgr = FrameworkManagerManager::GetManager<ZK::FW::BaseMgr>();
    AOTGameEntry::sceneMgr = FrameworkManagerManager::GetManager<ZK::FW::SceneMgr>();
    AOTGameEntry::fsmManager = FrameworkManagerManager::GetManager<ZK::FW::FsmManager>();
    AOTGameEntry::procedureManager = FrameworkManagerManager::GetManager<ZK::FW::IProcedureManager>();
    AOTGameEntry::resourceManager = FrameworkManagerManager::GetManager<ZK::FW::IResourceMgr>();
    AOTGameEntry::eventManager = FrameworkManagerManager::GetManager<ZK::FW::IEventManager>();
    AOTGameEntry::webRequestManager = FrameworkManagerManager::GetManager<ZK::FW::WebRequestMgr>();
    AOTGameEntry::dataNodeManager = FrameworkManagerManager::GetManager<ZK::FW::IDataNodeManager>();
    AOTGameEntry::objectPoolMgr = FrameworkManagerManager::GetManager<ZK::FW::ObjectPoolMgr>();

    // Without the service the frames still run; every step that needs it is skipped or waits.
    try {
        AOTGameEntry::HotUpdateService = std::make_shared<BundleHotUpdateService>();
    } catch (const std::exception& e) {
        // When construction throws, the assignment never happens and an older service would stay
        // in the static field; the reset makes sure it is null.
        AOTGameEntry::HotUpdateService.reset();
        Engine::Debug::LogException(e);
    }
}

void Main::Update() {
    const float elapse = Engine::Time::DeltaTime();
    const float realElapse = Engine::Time::UnscaledDeltaTime();
    // The registry comes first, so the service sees managers already updated for this frame.
    FrameworkManagerManager::OnUpdate(elapse, realElapse);
    // Null when creation failed in Start; the managers and the back key still work then.
    if (AOTGameEntry::HotUpdateService) AOTGameEntry::HotUpdateService->OnUpdate(elapse, realElapse);
    // The event manager is tested before Create runs, so no pooled instance is taken without
    // someone to give it back. The registry has already been updated in this frame, which is why
    // the queued event waits for the next one.
    if (Engine::Input::GetKeyDown(Engine::KeyCode::Escape) && AOTGameEntry::eventManager)
        AOTGameEntry::eventManager->Fire(this, BackBtnGameAppEventArgs::Create());
}

}  // namespace ZK::Game
