#pragma once
// The player: owns the scenes and their objects, the clock, the task scheduler, the thread pool and the
// device services, and runs frames. One player runs at a time; Player::Current() is it. The rooms below the
// player (objects, scenes, components, cameras, ray casts) reach it through SceneHost (SceneHost.h), which it
// implements; Player.h is included only by what sits above it.
//
// A frame: time -> input -> posted work -> start hooks -> update hooks -> task continuations -> late update ->
// culling groups -> end of frame -> deferred destruction -> frame pacing. Posted work (completions from other
// threads and the tasks they resume) runs before the hooks too, so what finished between two frames takes effect
// in the next. An exception that escapes a hook is logged at exception severity and the frame goes on.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Engine/Application.h"
#include "Engine/CullingGroup.h"
#include "Engine/Input.h"
#include "Engine/InputScript.h"
#include "Engine/PlayerConfig.h"
#include "Engine/Scene.h"
#include "Engine/SceneHost.h"
#include "Engine/Scheduler.h"
#include "Engine/Sink.h"
#include "Engine/ThreadPool.h"
#include "Engine/Time.h"

namespace Engine {

class Object;
class SceneObject;
class Component;
class ScriptComponent;
class Transform;
class PreferenceStore;
class WebRequestService;
class JavaRuntime;
namespace UI {
class UIToolkit;
}

class Player final : public SceneHost {
public:
    explicit Player(PlayerConfig config = {}, std::unique_ptr<Clock> clock = nullptr);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    static Player* Current();
    static bool IsMainThread();

    // Runs one frame. With a manual clock, `advanceSeconds` moves it first.
    void RunFrame(double advanceSeconds = 0);
    void RunFrames(int count, double secondsPerFrame = 1.0 / 60.0);
    // Runs frames until Application::Quit or `maxFrames` (0 = no bound); gives the exit code.
    int Run(int maxFrames = 0);
    // Runs frames until `condition` holds; false when `maxFrames` ran out first.
    bool RunUntil(const std::function<bool()>& condition, int maxFrames = 100000, double secondsPerFrame = 1.0 / 60.0);
    // Runs frames until `condition` holds or `realTimeout` of wall-clock time passed (false then). For waits on
    // other threads (thread pool, network), whose pace no frame count bounds; idles briefly between frames.
    bool PumpUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds realTimeout = std::chrono::seconds(30), double secondsPerFrame = 1.0 / 60.0);

    const PlayerConfig& Config() const { return m_Config; }
    PlayerConfig& MutableConfig() { return m_Config; }
    TimeState& GetTime() { return m_Time; }
    const Clock& GetClock() const { return *m_Clock; }
    ManualClock* GetManualClock() { return dynamic_cast<ManualClock*>(m_Clock.get()); }
    InputState& GetInput() { return m_Input; }
    Scheduler& GetScheduler() { return m_Scheduler; }
    ThreadPool& GetThreadPool() { return *m_ThreadPool; }
    // Any thread: runs `work` on the main thread in the next posted-work phase (Scheduler.h).
    void Post(std::function<void()> work) override { m_Scheduler.Post(std::move(work)); }

    // Services opened on first use.
    PreferenceStore& Preferences();
    WebRequestService& WebRequests();
    // The Java side: simulated host classes, call log, deliveries to scene objects (JavaRuntime.cpp).
    JavaRuntime& Java();
    // The UI toolkit: packages, root, fonts (UI/UIToolkit.cpp).
    ::Engine::UI::UIToolkit& UserInterface();

    // Application state the static views read.
    int targetFrameRate = -1;
    bool runInBackground = false;
    int sleepTimeout = -2;
    bool quitRequested = false;
    int exitCode = 0;
    std::vector<std::string> openedUrls;

    // ---- Scenes (used by SceneManager and the tools) ----
    SceneObject* FindSceneObject(const std::string& name) override;

    Scene LoadScene(const std::string& nameOrPath, LoadSceneMode mode) override;
    Scene LoadSceneFromJson(const std::string& name, const std::string& path, const nlohmann::json& doc,
                            LoadSceneMode mode) override;
    std::shared_ptr<AsyncOperation> UnloadScene(Scene scene) override;
    std::optional<std::string> FindSceneFile(const std::string& nameOrPath) const override;

    // SceneRecord (SceneHost.h): a scene's handle, name, path, load state and objects.
    SceneRecord* FindScene(int handle) override;
    std::vector<SceneRecord*> LoadedScenes() override;
    // The loaded scenes and the scene of the objects that survive scene changes: where object searches look.
    std::vector<SceneRecord*> SearchableScenes() override;
    int ActiveSceneHandle() const override { return m_ActiveScene; }
    bool SetActiveScene(int handle) override;
    // Raised by the player on the main thread: after a scene loaded, after one unloaded, when the active scene
    // changed. Others subscribe through these sinks (Connect gives a connection that unsubscribes exactly that
    // subscription; hold it in a ScopedConnection to end it with its holder).
    Sink<Scene, LoadSceneMode> SceneLoaded() override { return Sink<Scene, LoadSceneMode>(m_SceneLoaded); }
    Sink<Scene> SceneUnloaded() override { return Sink<Scene>(m_SceneUnloaded); }
    Sink<Scene, Scene> ActiveSceneChanged() override { return Sink<Scene, Scene>(m_ActiveSceneChanged); }

    // Number of live script components (for tests and the demo).
    size_t ScriptCount() const;

    // The culling groups this player evaluates once a frame, after the late updates.
    CullingGroupSet& CullingGroups() override { return m_CullingGroups; }

private:
    // ---- Object lifecycle (SceneHost.h): called only by the objects themselves ----
    std::shared_ptr<SceneObject> CreateSceneObject(std::string name, int sceneHandle = 0) override;
    void RegisterComponent(Component& component) override;
    void AwakeIfActive(ScriptComponent& script);
    void OnActivationChanged(SceneObject& object, bool nowActive) override;
    void OnEnabledChanged(ScriptComponent& script) override;
    void DestroyObject(Object& object, bool immediate) override;
    void MoveToDontDestroyOnLoad(SceneObject& root) override;
    void ReparentRoot(SceneObject& object, bool isRoot) override;

    void CallHook(ScriptComponent& script, void (ScriptComponent::*hook)(), const char* name);
    void DestroyHierarchy(SceneObject& object);
    void DestroyComponent(Component& component);
    void FlushDestroyQueue();
    void CompactScripts();
    void BroadcastQuit();
    void ShutdownAll();
    void ShutdownServices();
    void DetachFromScene(SceneObject& object);

    PlayerConfig m_Config;
    std::unique_ptr<Clock> m_Clock;
    TimeState m_Time;
    InputState m_Input;
    std::unique_ptr<InputScript> m_InputScript;  // the configured input script, if any
    Scheduler m_Scheduler;
    std::unique_ptr<ThreadPool> m_ThreadPool;
    std::shared_ptr<PreferenceStore> m_Preferences;   // opened on first use (PlayerServices.cpp)
    std::shared_ptr<WebRequestService> m_WebRequests;
    std::shared_ptr<JavaRuntime> m_Java;
    std::shared_ptr<::Engine::UI::UIToolkit> m_UserInterface;
    std::thread::id m_MainThread;

    Event<Scene, LoadSceneMode> m_SceneLoaded;
    Event<Scene> m_SceneUnloaded;
    Event<Scene, Scene> m_ActiveSceneChanged;

    std::vector<SceneRecord> m_Scenes;
    int m_ActiveScene = 0;
    int m_NextSceneHandle = 1;
    int m_DontDestroyScene = 0;

    std::vector<ScriptComponent*> m_Scripts;
    CullingGroupSet m_CullingGroups;  // evaluated once a frame; groups still in it when the player ends leave
    std::vector<Object*> m_DestroyQueue;
    std::vector<std::shared_ptr<Object>> m_Graveyard;
    int m_AwakeSuspended = 0;
    std::vector<ScriptComponent*> m_PendingAwake;
    bool m_ShuttingDown = false;
    Player* m_Previous = nullptr;
};

}  // namespace Engine
