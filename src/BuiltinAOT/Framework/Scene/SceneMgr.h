#pragma once
// Loads and unloads scenes by asset path through the active resource manager, keeps every path in one of three
// lists (loading, loaded, unloading), refuses requests that clash with a path's state, and reports each outcome
// twice: as an event queued through the event manager and to the handlers of its own four events. A framework
// manager with priority 90, updated right after the event manager. Main thread only.
#include <any>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkManagerBase.h"
#include "BuiltinAOT/Framework/Resource/LoadSceneCallbacks.h"
#include "BuiltinAOT/Framework/Resource/UnloadSceneCallbacks.h"
#include "Engine/Delegate.h"

namespace ZK::FW {

class IEventManager;
class IResourceMgr;

using OnLoadSceneSuccessCallback =
    Engine::Delegate<void(const std::string& sceneName, float duration, const std::any& userData)>;
using OnLoadSceneFailureCallback = Engine::Delegate<void(const std::string& sceneName, const std::any& userData)>;
using OnUnloadSceneSuccessCallback = Engine::Delegate<void(const std::string& sceneName, const std::any& userData)>;
using OnUnloadSceneFailureCallback = Engine::Delegate<void(const std::string& sceneName, const std::any& userData)>;

class SceneMgr final : public FrameworkManagerBase {
public:
    SceneMgr();

    int Priority() const override { return 90; }
    void Awake() override;
    void Start() override;
    void OnUpdate(float elapseSeconds, float realElapseSeconds) override;
    void Shutdown() override;

    void LoadScene(const std::string& sceneAssetName, std::any userData = {});
    void UnloadScene(const std::string& sceneAssetName, std::any userData = {});

    bool SceneIsLoading(const std::string& sceneName) const;
    bool SceneIsUnloading(const std::string& sceneName) const;
    bool SceneIsLoaded(const std::string& sceneName) const;
    // A copy of the loaded paths, in the order their loads completed.
    std::vector<std::string> GetAllLoadedScenePath() const;
    // Empties `results` and appends the loaded paths; a null list throws FrameworkException "Results is invalid.".
    void GetAllLoadedScenePath(std::vector<std::string>* results) const;

    // Subscribe with +=, unsubscribe with -=.
    Engine::Event<const std::string&, float, const std::any&>& EventLoadSceneSuccess() {
        return m_LoadSceneSuccessCallback;
    }
    Engine::Event<const std::string&, const std::any&>& EventLoadSceneFailure() { return m_LoadSceneFailureCallback; }
    Engine::Event<const std::string&, const std::any&>& EventUnloadSceneSuccess() {
        return m_UnloadSceneSuccessCallback;
    }
    Engine::Event<const std::string&, const std::any&>& EventUnloadSceneFailure() {
        return m_UnloadSceneFailureCallback;
    }

private:
    void LoadSceneSuccessCallback(const std::string& assetName, float duration, const std::any& userData);
    void LoadSceneFailureCallback(const std::string& assetName, const std::any& userData);
    void UnloadSceneSuccessCallback(const std::string& assetName, const std::any& userData);
    void UnloadSceneFailureCallback(const std::string& assetName, const std::any& userData);

    std::vector<std::string> m_LoadedScenePaths;
    std::vector<std::string> m_LoadingScenePaths;
    std::vector<std::string> m_UnloadingScenePaths;
    LoadSceneCallbacks m_LoadSceneCallbacks;
    UnloadSceneCallbacks m_UnloadSceneCallbacks;
    // The managers found at start, held so that a destroyed one reads as absent.
    IResourceMgr* ResourceMgr() const;
    IEventManager* EventMgr() const;
    Engine::Ref<FrameworkManagerBase> m_ResourceMgr;
    Engine::Ref<FrameworkManagerBase> m_EventMgr;
    Engine::Event<const std::string&, float, const std::any&> m_LoadSceneSuccessCallback;
    Engine::Event<const std::string&, const std::any&> m_LoadSceneFailureCallback;
    Engine::Event<const std::string&, const std::any&> m_UnloadSceneSuccessCallback;
    Engine::Event<const std::string&, const std::any&> m_UnloadSceneFailureCallback;
};

}  // namespace ZK::FW
