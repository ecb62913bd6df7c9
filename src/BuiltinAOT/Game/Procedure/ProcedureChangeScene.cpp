/*
 * Swaps the loaded scenes for one requested scene and then moves on to a named procedure. OnEnter
 * asks for the unloads and, where possible, the load; the event handlers record the answers in
 * _unloadingScenePath and _loadSceneCompleted, and OnUpdate changes the procedure once the set is
 * empty and the flag is set. Example: with A and B loaded and B requested, the set starts as {A,
 * B} and the load waits; B's unload answer starts the load, and if B is loaded before A is gone,
 * the change still waits for A.
 */
#include "BuiltinAOT/Game/Procedure/ProcedureChangeScene.h"

#include <any>

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Event/IEventManager.h"
#include "BuiltinAOT/Framework/Scene/LoadSceneFailureEventArgs.h"
#include "BuiltinAOT/Framework/Scene/LoadSceneSuccessEventArgs.h"
#include "BuiltinAOT/Framework/Scene/SceneMgr.h"
#include "BuiltinAOT/Framework/Scene/UnloadSceneFailureEventArgs.h"
#include "BuiltinAOT/Framework/Scene/UnloadSceneSuccessEventArgs.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "Engine/Type.h"

namespace ZK::Game {

namespace {

// Gives null for a null event or one of another type, which the handlers treat as nothing to do.
template <class E>
const E* As(ZK::FW::GameEventArgs* e) {
    return dynamic_cast<const E*>(e);
}

std::string FsmText(ZK::FW::ProcedureOwner* owner, const char* key) {
    std::any value = owner->GetData(key);
    // The pointer form of any_cast gives null instead of throwing, so missing data and data that
    // is not a std::string (a const char* too) both come back as empty text.
    if (const auto* text = std::any_cast<std::string>(&value)) return *text;
    return {};
}

}  // namespace

void ProcedureChangeScene::OnInit(ZK::FW::ProcedureOwner* procedureOwner) {
    ProcedureBase::OnInit(procedureOwner);
    _unloadingScenePath.clear();
}

void ProcedureChangeScene::Subscribe(bool subscribe) {
    ZK::FW::IEventManager* events = AOTGameEntry::eventManager;
    // The flag keeps subscribing and unsubscribing paired: a second call with the same value
    // changes nothing.
    if (!events || subscribe == _subscribed) return;
    using Handler = ZK::FW::IEventManager::EventHandler;
    // Both directions build the list anew from the same object and methods, so unsubscribing rests
    // on handlers comparing equal by these. A new scene event added here is covered both ways.
    const std::pair<int, Handler> handlers[] = {
        {ZK::FW::LoadSceneSuccessEventArgs::EventId, Handler(this, &ProcedureChangeScene::OnLoadSceneSuccess)},
        {ZK::FW::LoadSceneFailureEventArgs::EventId, Handler(this, &ProcedureChangeScene::OnLoadSceneFailure)},
        {ZK::FW::UnloadSceneSuccessEventArgs::EventId, Handler(this, &ProcedureChangeScene::OnUnloadSceneSuccess)},
        {ZK::FW::UnloadSceneFailureEventArgs::EventId, Handler(this, &ProcedureChangeScene::OnUnloadSceneFailure)},
    };
    for (const auto& [id, handler] : handlers) {
        if (subscribe)
            events->Subscribe(id, handler);
        else
            events->Unsubscribe(id, handler);
    }
    _subscribed = subscribe;
}

void ProcedureChangeScene::OnEnter(ZK::FW::ProcedureOwner* procedureOwner) {
    ProcedureBase::OnEnter(procedureOwner);
    // The procedure object is reused, so the state of the previous entry is cleared before any
    // event can reach it.
    _loadingScenePath.clear();
    _loadSceneCompleted = false;
    _loadAfterUnload = false;
    // Subscribed before the first unload is asked for, so that no answer is missed.
    Subscribe(true);

    _unloadingScenePath.clear();
    ZK::FW::SceneMgr* scenes = AOTGameEntry::sceneMgr;
    if (scenes) {
        for (const std::string& path : scenes->GetAllLoadedScenePath()) {
            // Recorded before the request: an answer that came during UnloadScene would find its
            // path in the set, and erasing it would not be undone afterwards.
            _unloadingScenePath.insert(path);
            scenes->UnloadScene(path);
        }
    }

    _loadingScenePath = FsmText(procedureOwner, NextScenePathKey);
    _nextProcedure = FsmText(procedureOwner, NextProcedureKey);
    // Both names are needed. Without one no load is asked for, _loadSceneCompleted stays false and
    // the procedure stays current, though the unloads already requested go on.
    if (_loadingScenePath.empty() || _nextProcedure.empty()) {
        ZK::FW::Log::Error("Can not can scene data id :'{0}'.", _loadingScenePath);
        return;
    }
    // The scene loaded now is loaded again once its unload is done: the scene manager refuses a scene that is
    // still unloading.
    if (_unloadingScenePath.count(_loadingScenePath)) {
        _loadAfterUnload = true;
        return;
    }
    LoadRequestedScene();
}

void ProcedureChangeScene::LoadRequestedScene() {
    // Without a scene manager no answer will come, so after the error line the procedure stays
    // here.
    if (ZK::FW::SceneMgr* scenes = AOTGameEntry::sceneMgr)
        scenes->LoadScene(_loadingScenePath, std::any(this));
    else
        ZK::FW::Log::Error("SceneMgr is invalid: scene '{0}' cannot be loaded.", _loadingScenePath);
}

void ProcedureChangeScene::OnLoadSceneSuccess(Engine::Typed*, ZK::FW::GameEventArgs* e) {
    const auto* args = As<ZK::FW::LoadSceneSuccessEventArgs>(e);
    if (!args) return;
    // Answers are matched by scene path; the user data handed to LoadScene is not looked at.
    if (args->SceneName() == _loadingScenePath) {
        _loadSceneCompleted = true;
        ZK::FW::Log::Info("Load scene '{0}' OK.", args->SceneName());
    } else {
        ZK::FW::Log::Error("加载了一个不是sceneMgr加载的scene,请检查scenePath=={0}", args->SceneName());
    }
}

void ProcedureChangeScene::OnLoadSceneFailure(Engine::Typed*, ZK::FW::GameEventArgs* e) {
    const auto* args = As<ZK::FW::LoadSceneFailureEventArgs>(e);
    if (!args || args->SceneName() != _loadingScenePath) return;
    ZK::FW::Log::Error("Load scene '{0}' failed.", args->SceneName());
    // Marks the load as answered, not as successful; OnUpdate doesn't tell the two apart.
    _loadSceneCompleted = true;
}

void ProcedureChangeScene::OnUnloadSceneSuccess(Engine::Typed*, ZK::FW::GameEventArgs* e) {
    const auto* args = As<ZK::FW::UnloadSceneSuccessEventArgs>(e);
    if (!args) return;
    _unloadingScenePath.erase(args->SceneName());
    if (_loadAfterUnload && args->SceneName() == _loadingScenePath) {
        // Cleared before the load is asked for, so a repeated unload answer can't start a second
        // load.
        _loadAfterUnload = false;
        LoadRequestedScene();
    }
}

void ProcedureChangeScene::OnUnloadSceneFailure(Engine::Typed*, ZK::FW::GameEventArgs* e) {
    const auto* args = As<ZK::FW::UnloadSceneFailureEventArgs>(e);
    // Failures of scenes this entry didn't ask to unload are ignored without a log line. The
    // success handler needs no such test, because erasing an absent path does nothing.
    if (!args || !_unloadingScenePath.count(args->SceneName())) return;
    ZK::FW::Log::Error("Unload scene '{0}' failed.", args->SceneName());
    _unloadingScenePath.erase(args->SceneName());
    // The requested scene did not go away: it is still loaded, which is what the change asked for.
    if (_loadAfterUnload && args->SceneName() == _loadingScenePath) {
        _loadAfterUnload = false;
        _loadSceneCompleted = true;
    }
}

void ProcedureChangeScene::OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds,
                                    float realElapseSeconds) {
    ProcedureBase::OnUpdate(procedureOwner, elapseSeconds, realElapseSeconds);
    // The two conditions may be met in either order, as a load of a scene that wasn't loaded runs
    // alongside the unloads.
    if (!_unloadingScenePath.empty() || !_loadSceneCompleted) return;
    // Looked up only now, so the procedure's type may be registered as late as the end of the
    // scene change.
    const Engine::Type* next = Engine::TypeRegistry::Find(_nextProcedure);
    if (!next) {
        ZK::FW::Log::Warning("Can not change state,scene procedure '{0}' error, from scene '{1}'.", _nextProcedure,
                             _loadingScenePath);
        return;
    }
    ChangeState(procedureOwner, next);
}

void ProcedureChangeScene::OnLeave(ZK::FW::ProcedureOwner* procedureOwner, bool isShutdown) {
    ProcedureBase::OnLeave(procedureOwner, isShutdown);
    _loadingScenePath.clear();
    // Answers that arrive after leaving must not touch an instance that is no longer current.
    Subscribe(false);
}

void ProcedureChangeScene::OnDestroy(ZK::FW::ProcedureOwner* procedureOwner) {
    ProcedureBase::OnDestroy(procedureOwner);
}

}  // namespace ZK::Game
