/*
 * Tracks scenes by asset path through loading, loaded and unloading, and leaves the real work to
 * the resource manager. LoadScene and UnloadScene check the lists, note the path and pass on a
 * callback record made in the constructor. The answer returns through one of four callback
 * methods, which updates the lists, fires an event if there is an event manager, and then invokes
 * the matching delegate. Start has to run before the first request, as it looks up the resource
 * manager.
 */
#include "BuiltinAOT/Framework/Scene/SceneMgr.h"

#include <algorithm>

#include "BuiltinAOT/Framework/Base/FrameworkException.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Event/IEventManager.h"
#include "BuiltinAOT/Framework/Resource/IResourceMgr.h"
#include "BuiltinAOT/Framework/Scene/LoadSceneFailureEventArgs.h"
#include "BuiltinAOT/Framework/Scene/LoadSceneSuccessEventArgs.h"
#include "BuiltinAOT/Framework/Scene/UnloadSceneFailureEventArgs.h"
#include "BuiltinAOT/Framework/Scene/UnloadSceneSuccessEventArgs.h"

namespace ZK::FW {

namespace {

// Compares whole strings exactly, so two spellings of one scene count as two scenes. The name a
// callback brings back must equal the one requested.
bool Contains(const std::vector<std::string>& list, const std::string& path) {
    return std::find(list.begin(), list.end(), path) != list.end();
}

// Drops one entry at most, keeps the order of the rest, and does nothing when the path is absent.
void RemoveFirst(std::vector<std::string>& list, const std::string& path) {
    auto it = std::find(list.begin(), list.end(), path);
    if (it != list.end()) list.erase(it);
}

}  // namespace

// Inside the class the plain names mean the member methods, hence the ZK::FW:: on the delegate
// types. The two records serve all requests, so only the asset path and user data tell one answer
// from another.
SceneMgr::SceneMgr()
    : m_LoadSceneCallbacks(ZK::FW::LoadSceneSuccessCallback(this, &SceneMgr::LoadSceneSuccessCallback),
                           ZK::FW::LoadSceneFailureCallback(this, &SceneMgr::LoadSceneFailureCallback)),
      m_UnloadSceneCallbacks(ZK::FW::UnloadSceneSuccessCallback(this, &SceneMgr::UnloadSceneSuccessCallback),
                             ZK::FW::UnloadSceneFailureCallback(this, &SceneMgr::UnloadSceneFailureCallback)) {}

void SceneMgr::Awake() {
    FrameworkManagerBase::Awake();
    m_LoadedScenePaths.clear();
    m_LoadingScenePaths.clear();
    m_UnloadingScenePaths.clear();
}

void SceneMgr::Start() {
    // Stored as the common manager base and cast back to the interface on use; a failed lookup
    // stays null through the cast.
    m_EventMgr = dynamic_cast<FrameworkManagerBase*>(FrameworkManagerManager::GetManager<IEventManager>());
    if (!EventMgr()) Log::Error("IEventManager is invalid.");
    // The resource manager is looked up even without an event manager: scenes still load, only the queued
    // events are missing.
    m_ResourceMgr = dynamic_cast<FrameworkManagerBase*>(FrameworkManagerManager::GetManager<IResourceMgr>());
    if (!ResourceMgr()) Log::Error("IResourceMgr is invalid.");
}

// Null covers both an empty reference and an object without the interface, so callers test the
// result each time.
IResourceMgr* SceneMgr::ResourceMgr() const { return dynamic_cast<IResourceMgr*>(m_ResourceMgr.Get()); }
IEventManager* SceneMgr::EventMgr() const { return dynamic_cast<IEventManager*>(m_EventMgr.Get()); }

// Progress arrives through the callbacks, which leaves nothing to do per frame.
void SceneMgr::OnUpdate(float, float) {}

void SceneMgr::Shutdown() {}

// A path found in one of the lists is refused with a log line alone: no event or callback tells
// the caller.
void SceneMgr::LoadScene(const std::string& sceneAssetName, std::any userData) {
    if (SceneIsLoading(sceneAssetName)) {
        Log::Error("LoadScene 场景正在加载中，请勿重复加载 sceneAssetName=={0}", sceneAssetName);
        return;
    }
    // Tested before the loaded list because a path being unloaded is in both, and the loaded
    // message would hide the real state.
    if (SceneIsUnloading(sceneAssetName)) {
        Log::Error("LoadScene 场景正在卸载中，请检查 sceneAssetName=={0}", sceneAssetName);
        return;
    }
    if (SceneIsLoaded(sceneAssetName)) {
        Log::Error("LoadScene 场景已加载，请检查 sceneAssetName=={0}", sceneAssetName);
        return;
    }
    Log::Info("加载场景开始  {0}", sceneAssetName);
    // Noted before the request, so that a resource manager answering within the call finds the
    // entry to remove. Added afterwards, it would stay and block later loads of this path.
    m_LoadingScenePaths.push_back(sceneAssetName);
    IResourceMgr* resourceMgr = ResourceMgr();
    if (!resourceMgr) throw Engine::NullReferenceException("IResourceMgr is invalid.");
    resourceMgr->LoadSceneAsync(sceneAssetName, m_LoadSceneCallbacks, std::move(userData));
}

void SceneMgr::UnloadScene(const std::string& sceneAssetName, std::any userData) {
    if (SceneIsLoading(sceneAssetName)) {
        Log::Error("UnlLoadScene 场景正在加载中，请检查 sceneAssetName=={0}", sceneAssetName);
        return;
    }
    if (SceneIsUnloading(sceneAssetName)) {
        Log::Error("UnlLoadScene 场景正在卸载中，请检查 sceneAssetName=={0}", sceneAssetName);
        return;
    }
    if (!SceneIsLoaded(sceneAssetName)) {
        Log::Error("UnlLoadScene 场景未加载，请检查 sceneAssetName=={0}", sceneAssetName);
        return;
    }
    Log::Info("卸载场景开始  {0}", sceneAssetName);
    // The path stays in the loaded list too, so SceneIsLoaded remains true until the unload
    // succeeds.
    m_UnloadingScenePaths.push_back(sceneAssetName);
    IResourceMgr* resourceMgr = ResourceMgr();
    if (!resourceMgr) throw Engine::NullReferenceException("IResourceMgr is invalid.");
    resourceMgr->UnloadScene(sceneAssetName, m_UnloadSceneCallbacks, std::move(userData));
}

bool SceneMgr::SceneIsLoading(const std::string& sceneName) const { return Contains(m_LoadingScenePaths, sceneName); }
bool SceneMgr::SceneIsUnloading(const std::string& sceneName) const {
    return Contains(m_UnloadingScenePaths, sceneName);
}
bool SceneMgr::SceneIsLoaded(const std::string& sceneName) const { return Contains(m_LoadedScenePaths, sceneName); }

// Returns a copy, which later loads and unloads do not touch.
std::vector<std::string> SceneMgr::GetAllLoadedScenePath() const { return m_LoadedScenePaths; }

void SceneMgr::GetAllLoadedScenePath(std::vector<std::string>* results) const {
    if (!results) throw FrameworkException("Results is invalid.");
    // Old content is dropped, and the paths follow in the order in which their loads completed.
    results->clear();
    results->insert(results->end(), m_LoadedScenePaths.begin(), m_LoadedScenePaths.end());
}

// The lists change before anyone is told, so a handler already sees the scene as loaded and may
// call UnloadScene for it.
void SceneMgr::LoadSceneSuccessCallback(const std::string& assetName, float duration, const std::any& userData) {
    RemoveFirst(m_LoadingScenePaths, assetName);
    m_LoadedScenePaths.push_back(assetName);
    // Create sits inside the test, so without an event manager no pooled instance is taken that
    // nobody would give back.
    if (IEventManager* eventMgr = EventMgr())
        eventMgr->Fire(this, LoadSceneSuccessEventArgs::Create(assetName, duration, userData));
    m_LoadSceneSuccessCallback.Invoke(assetName, duration, userData);
    Log::Info("ravel.加载场景成功 {0}", assetName);
}

// The path leaves the loading list and enters no other, so a handler may request the load again.
void SceneMgr::LoadSceneFailureCallback(const std::string& assetName, const std::any& userData) {
    RemoveFirst(m_LoadingScenePaths, assetName);
    if (IEventManager* eventMgr = EventMgr())
        eventMgr->Fire(this, LoadSceneFailureEventArgs::Create(assetName, userData));
    m_LoadSceneFailureCallback.Invoke(assetName, userData);
    Log::Error("加载场景失败 {0}", assetName);
}

// Clears both entries. For a scene "A" the loaded and unloading lists each held "A" during the
// unload; now neither does, and LoadScene accepts it again.
void SceneMgr::UnloadSceneSuccessCallback(const std::string& assetName, const std::any& userData) {
    RemoveFirst(m_UnloadingScenePaths, assetName);
    RemoveFirst(m_LoadedScenePaths, assetName);
    if (IEventManager* eventMgr = EventMgr())
        eventMgr->Fire(this, UnloadSceneSuccessEventArgs::Create(assetName, userData));
    m_UnloadSceneSuccessCallback.Invoke(assetName, userData);
    Log::Info("卸载场景成功 {0}", assetName);
}

// Only the unloading entry goes. The scene still counts as loaded, as before the request, and
// UnloadScene can be tried again.
void SceneMgr::UnloadSceneFailureCallback(const std::string& assetName, const std::any& userData) {
    RemoveFirst(m_UnloadingScenePaths, assetName);
    if (IEventManager* eventMgr = EventMgr())
        eventMgr->Fire(this, UnloadSceneFailureEventArgs::Create(assetName, userData));
    m_UnloadSceneFailureCallback.Invoke(assetName, userData);
    Log::Error("卸载场景失败 {0}", assetName);
}

}  // namespace ZK::FW
