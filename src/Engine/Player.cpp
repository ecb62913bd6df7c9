/*
 * Runs the frame loop and owns the scenes, the script list and the destruction of objects.
 * RunFrame advances time and input, runs the script hooks and the scheduler's phases in a fixed
 * order, and ends by flushing the destroy queue. Scenes hold scene objects by shared pointer,
 * while m_Scripts and m_DestroyQueue hold plain pointers, so destroyed objects wait in m_Graveyard
 * until those lists no longer need them. Scene loading builds a whole file with Awake suspended
 * and then wakes the scripts. The free functions in detail reach the current player through
 * g_Current and have a fallback for when there is none.
 */
#include "Engine/Player.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Engine/Component.h"
#include "Engine/EngineTypes.h"
#include "Engine/JsonFields.h"
#include "Engine/JsonValue.h"
#include "Engine/Log.h"
#include "Engine/SceneObject.h"
#include "Engine/Task.h"

namespace Engine {
namespace {
// Read by tasks on other threads, hence atomic. Each player remembers the one it replaced and puts
// it back when destroyed.
std::atomic<Player*> g_Current{nullptr};
}

// ---- detail hooks used by tasks ----------------------------------------------------------------------------
namespace detail {
// Without a player every thread counts as the main thread, which matches PostToMainThread running
// work inline in that case.
bool IsMainThread() {
    Player* p = g_Current.load();
    return !p || Player::IsMainThread();
}
void PostToMainThread(std::function<void()> work) {
    if (Player* p = g_Current.load())
        p->Post(std::move(work));
    else
        work();
}
Scheduler* CurrentScheduler() {
    Player* p = g_Current.load();
    return p ? &p->GetScheduler() : nullptr;
}
int CurrentFrame() {
    Player* p = g_Current.load();
    return p ? p->GetTime().frameCount : 0;
}
double CurrentScaledTime() {
    Player* p = g_Current.load();
    return p ? p->GetTime().time : 0;
}
double CurrentUnscaledTime() {
    Player* p = g_Current.load();
    return p ? p->GetTime().unscaledTime : 0;
}
double CurrentRealTime() {
    Player* p = g_Current.load();
    return p ? p->GetClock().Now() : 0;
}
// Without a player the work runs on the calling thread before this returns, so callers must not
// rely on it being asynchronous.
void QueueOnThreadPool(std::function<void()> work) {
    if (Player* p = g_Current.load())
        p->GetThreadPool().Queue(std::move(work));
    else
        work();
}
// Rethrowing is how the concrete type behind the exception_ptr is recovered. Nothing escapes from
// here: an exception is either dropped as a cancellation or logged.
void ReportUnobservedException(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const OperationCanceledException&) {
        // cancellation ends a task quietly
    } catch (const std::exception& ex) {
        Debug::LogException(ex);
    } catch (...) {
        Debug::LogException("unknown exception in a task");
    }
}
}  // namespace detail

// ---- life ----------------------------------------------------------------------------------------------------

Player::Player(PlayerConfig config, std::unique_ptr<Clock> clock) : m_Config(std::move(config)) {
    RegisterEngineTypes();
    m_Config.ResolvePaths();
    // A clock passed in wins over the configuration; manualClock only matters when none was given.
    if (clock)
        m_Clock = std::move(clock);
    else if (m_Config.manualClock)
        m_Clock = std::make_unique<ManualClock>();
    else
        m_Clock = std::make_unique<SteadyClock>();
    m_ThreadPool = std::make_unique<ThreadPool>();
    // The constructing thread becomes the main thread for the player's whole life.
    m_MainThread = std::this_thread::get_id();
    targetFrameRate = m_Config.targetFrameRate;
    // Both times come from one reading, so the first frame's delta is measured from construction.
    m_Time.startReal = m_Time.lastFrameReal = m_Clock->Now();
    m_Input.touchSupported = m_Config.platform == RuntimePlatform::Android ||
                             m_Config.platform == RuntimePlatform::IPhonePlayer;
    if (!m_Config.inputScript.empty())
        m_InputScript = std::make_unique<InputScript>(InputScript::LoadFile(m_Config.inputScript));
    // The player always has an active scene, as a fresh engine does.
    SceneRecord first;
    first.handle = m_NextSceneHandle++;
    first.loaded = true;
    m_Scenes.push_back(std::move(first));
    m_ActiveScene = m_Scenes.back().handle;
    // Published last, so that Current() does not hand out a player whose clock, thread pool or
    // first scene is still missing.
    m_Previous = g_Current.exchange(this);
}

// The shutdown runs while this player is still current, so destroy hooks can reach it. Nested
// players must be destroyed in reverse order of creation, because each one restores the player it
// replaced.
Player::~Player() {
    ShutdownAll();
    m_CullingGroups.Release();
    g_Current.store(m_Previous);
}

Player* Player::Current() { return g_Current.load(); }
SceneHost* SceneHost::Current() { return g_Current.load(); }

// Returns false when there is no player, unlike detail::IsMainThread, which returns true then.
bool Player::IsMainThread() {
    Player* p = g_Current.load();
    return p && std::this_thread::get_id() == p->m_MainThread;
}

void Player::ShutdownAll() {
    // From here on DestroyObject destroys at once instead of queueing, as no later frame would
    // flush the queue.
    m_ShuttingDown = true;
    BroadcastQuit();
    // Objects go first (their destroy hooks may still start work), then what waits is unwound.
    for (auto& scene : m_Scenes) {
        // A copy, because DestroyHierarchy removes each root from scene.roots while this loop
        // runs.
        auto roots = scene.roots;
        for (auto& root : roots)
            if (!root->IsDestroyed()) DestroyHierarchy(*root);
    }
    ShutdownServices();
    m_Scheduler.CancelAll();
    m_ThreadPool->Shutdown();
    // Cancelled a second time to cover whatever reached the scheduler while the thread pool was
    // shutting down.
    m_Scheduler.CancelAll();
    // The plain script pointers are dropped before the graveyard and the scenes release the
    // objects behind them.
    m_Scripts.clear();
    m_Graveyard.clear();
    m_Scenes.clear();
}

void Player::BroadcastQuit() {
    // The count is taken up front, so scripts created by a quit hook are not called. Indexing is
    // needed because such a script can make the vector reallocate.
    size_t n = m_Scripts.size();
    for (size_t i = 0; i < n; ++i) {
        ScriptComponent* s = m_Scripts[i];
        if (!s->IsDestroyed() && s->m_Awoken) CallHook(*s, &ScriptComponent::OnApplicationQuit, "OnApplicationQuit");
    }
}

// ---- frames ----------------------------------------------------------------------------------------------------

void Player::CallHook(ScriptComponent& script, void (ScriptComponent::*hook)(), const char* name) {
    // A throwing hook is logged and the loop goes on with the next script. Callers set their state
    // flags before calling, so a hook such as Start is not retried after it throws.
    try {
        (script.*hook)();
    } catch (const std::exception& e) {
        Debug::LogException(std::string(e.what()) + " (in " + name + " of " + script.ToString() + ")");
    } catch (...) {
        Debug::LogException(std::string("unknown exception (in ") + name + " of " + script.ToString() + ")");
    }
}

void Player::RunFrame(double advanceSeconds) {
    // The argument only moves a manual clock; with any other clock the frame's delta comes from
    // the time that really passed.
    if (advanceSeconds > 0) {
        if (ManualClock* manual = GetManualClock()) manual->Advance(advanceSeconds);
    }
    double now = m_Clock->Now();
    // Clamped at zero, so a clock that steps back cannot make time run backwards.
    double realDelta = std::max(0.0, now - m_Time.lastFrameReal);
    m_Time.lastFrameReal = now;
    m_Time.frameCount++;
    m_Time.unscaledDeltaTime = static_cast<float>(realDelta);
    // The cap is applied before the scale. With a real delta of 2 s, a maximum of 0.5 and a time
    // scale of 2, deltaTime is 1 s while unscaledDeltaTime stays 2 s. So time and unscaledTime
    // drift apart after a long stall.
    m_Time.deltaTime = std::min(static_cast<float>(realDelta), m_Time.maximumDeltaTime) * m_Time.timeScale;
    m_Time.unscaledTime += realDelta;
    m_Time.time += m_Time.deltaTime;

    if (m_InputScript) m_InputScript->Apply(m_Time.frameCount, m_Input);
    m_Input.BeginFrame();
    // What finished between the frames (completions from other threads and what they resume) takes effect
    // before this frame's hooks run.
    m_Scheduler.RunFrameStart(m_Time.frameCount);

    // Start hooks: every enabled, active script that has not started yet. Scripts created during this
    // phase start in this phase too.
    for (size_t i = 0; i < m_Scripts.size(); ++i) {
        ScriptComponent* s = m_Scripts[i];
        // Scripts that are disabled or inactive are skipped without being marked, so they start in
        // the first frame that finds them enabled and active.
        if (!s->m_Started && s->m_Awoken && !s->IsDestroyed() && s->IsActiveAndEnabled()) {
            s->m_Started = true;
            CallHook(*s, &ScriptComponent::Start, "Start");
        }
    }
    // Unlike the Start loop, this one fixes its count, so scripts added during Update wait for a
    // later phase. Destroyed scripts stay in the list until CompactScripts runs at the end of the
    // frame, which keeps the indexes stable and makes the IsDestroyed test necessary.
    size_t count = m_Scripts.size();
    for (size_t i = 0; i < count; ++i) {
        ScriptComponent* s = m_Scripts[i];
        if (s->m_Started && !s->IsDestroyed() && s->IsActiveAndEnabled()) CallHook(*s, &ScriptComponent::Update, "Update");
    }
    // Tasks resume between Update and LateUpdate, so LateUpdate sees what they changed in this
    // frame.
    m_Scheduler.RunTaskPhase(m_Time, m_Clock->Now());
    count = m_Scripts.size();
    for (size_t i = 0; i < count; ++i) {
        ScriptComponent* s = m_Scripts[i];
        if (s->m_Started && !s->IsDestroyed() && s->IsActiveAndEnabled())
            CallHook(*s, &ScriptComponent::LateUpdate, "LateUpdate");
    }
    m_CullingGroups.Evaluate();
    m_Scheduler.RunEndOfFrame();
    // Comes after the hooks and scheduler phases of the frame, so objects queued by any of them go
    // in this same frame.
    FlushDestroyQueue();

    // Sleeps for what is left of the frame's time. At a target of 50 a frame lasts 20 ms, so after
    // 12 ms of work it waits 8 ms. A manual clock is not paced, since sleeping would not advance
    // it.
    if (targetFrameRate > 0 && !GetManualClock()) {
        double frameEnd = m_Time.lastFrameReal + 1.0 / targetFrameRate;
        double wait = frameEnd - m_Clock->Now();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
}

void Player::RunFrames(int count, double secondsPerFrame) {
    for (int i = 0; i < count; ++i) RunFrame(secondsPerFrame);
}

int Player::Run(int maxFrames) {
    // A maxFrames of zero or less means no limit; the loop then ends only through quitRequested,
    // which is tested before each frame.
    for (int frame = 0; !quitRequested && (maxFrames <= 0 || frame < maxFrames); ++frame) RunFrame(1.0 / 60.0);
    return exitCode;
}

bool Player::RunUntil(const std::function<bool()>& condition, int maxFrames, double secondsPerFrame) {
    for (int i = 0; i < maxFrames; ++i) {
        if (condition()) return true;
        RunFrame(secondsPerFrame);
    }
    // Tested once more after the last frame, so a condition that this frame fulfilled still
    // counts. With maxFrames 0 this is the only test.
    return condition();
}

bool Player::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds realTimeout,
                       double secondsPerFrame) {
    // The deadline uses real time, not the player's clock, because a manual clock says nothing
    // about how long other threads have been working.
    auto deadline = std::chrono::steady_clock::now() + realTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        RunFrame(secondsPerFrame);
        // A short pause gives other threads a chance to finish what the condition waits for
        // instead of spinning through frames.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

size_t Player::ScriptCount() const {
    // Destroyed scripts may still sit in the list until the end of the frame, so its size alone
    // would be too high.
    return static_cast<size_t>(
        std::count_if(m_Scripts.begin(), m_Scripts.end(), [](ScriptComponent* s) { return !s->IsDestroyed(); }));
}

// ---- objects -----------------------------------------------------------------------------------------------------

Player::SceneRecord* Player::FindScene(int handle) {
    // The result points into m_Scenes, so it holds only until a scene is added or removed. Keep
    // the handle and look it up again after such a change.
    for (auto& s : m_Scenes)
        if (s.handle == handle) return &s;
    return nullptr;
}

// Leaves out the DontDestroyOnLoad scene, so its objects survive a single-mode load and it is not
// picked as the active scene.
std::vector<Player::SceneRecord*> Player::LoadedScenes() {
    std::vector<SceneRecord*> out;
    for (auto& s : m_Scenes)
        if (s.loaded && s.handle != m_DontDestroyScene) out.push_back(&s);
    return out;
}

// Includes the DontDestroyOnLoad scene, so ray casts still hit boxes on objects kept across
// scenes.
std::vector<Player::SceneRecord*> Player::SearchableScenes() {
    std::vector<SceneRecord*> out;
    for (auto& s : m_Scenes)
        if (s.loaded) out.push_back(&s);
    return out;
}

std::shared_ptr<SceneObject> Player::CreateSceneObject(std::string name, int sceneHandle) {
    // Handle 0 stands for the active scene. If that does not exist either, the call throws
    // std::logic_error.
    if (sceneHandle == 0) sceneHandle = m_ActiveScene;
    SceneRecord* scene = FindScene(sceneHandle);
    if (!scene) throw std::logic_error("no such scene");
    auto object = MakeObject<SceneObject>(std::move(name));
    object->m_SceneHandle = sceneHandle;
    // A new object starts as a root and is listed twice: roots drives destruction, while all
    // serves searches.
    scene->roots.push_back(object);
    scene->all.push_back(object);
    return object;
}

// Only script components are tracked, since only they have hooks. During a scene load they are
// parked in m_PendingAwake, so no Awake sees a half-built scene.
void Player::RegisterComponent(Component& component) {
    auto* script = dynamic_cast<ScriptComponent*>(&component);
    if (!script) return;
    m_Scripts.push_back(script);
    if (m_AwakeSuspended > 0)
        m_PendingAwake.push_back(script);
    else
        AwakeIfActive(*script);
}

void Player::AwakeIfActive(ScriptComponent& s) {
    // A script on an inactive object is left alone here; OnActivationChanged calls again once the
    // object becomes active.
    if (s.IsDestroyed() || !s.GetSceneObject() || !s.GetSceneObject()->ActiveInHierarchy()) return;
    if (!s.m_Awoken) {
        // Set before the call, so an Awake that toggles its own object does not run twice. Awake
        // does not depend on m_Enabled, so disabled scripts get it too.
        s.m_Awoken = true;
        CallHook(s, &ScriptComponent::Awake, "Awake");
    }
    // Everything is tested again because Awake may have disabled the script, deactivated the
    // object or destroyed either.
    if (s.m_Enabled && !s.m_OnEnableCalled && !s.IsDestroyed() && s.GetSceneObject()->ActiveInHierarchy()) {
        s.m_OnEnableCalled = true;
        CallHook(s, &ScriptComponent::OnEnable, "OnEnable");
    }
}

void Player::OnActivationChanged(SceneObject& object, bool nowActive) {
    std::vector<SceneObject*> hierarchy;
    object.CollectHierarchy(hierarchy);
    for (SceneObject* o : hierarchy) {
        // A copy of the shared pointers, since a hook may add or remove components, and those in
        // the loop must stay alive.
        auto components = o->m_Components;
        for (auto& c : components) {
            auto* s = dynamic_cast<ScriptComponent*>(c.get());
            if (!s || s->IsDestroyed()) continue;
            if (nowActive) {
                if (m_AwakeSuspended == 0) AwakeIfActive(*s);
            } else if (s->m_OnEnableCalled && !o->ActiveInHierarchy()) {
                // OnDisable runs only for scripts that had OnEnable, so the two stay paired.
                // Clearing the flag first stops a nested change from calling it twice.
                s->m_OnEnableCalled = false;
                CallHook(*s, &ScriptComponent::OnDisable, "OnDisable");
            }
        }
    }
}

void Player::OnEnabledChanged(ScriptComponent& s) {
    if (s.m_Enabled) {
        // A script that has not been awoken is skipped, because AwakeIfActive will run its
        // OnEnable right after Awake.
        if (m_AwakeSuspended == 0 && s.m_Awoken) AwakeIfActive(s);
    } else if (s.m_OnEnableCalled) {
        s.m_OnEnableCalled = false;
        CallHook(s, &ScriptComponent::OnDisable, "OnDisable");
    }
}

void Player::DestroyObject(Object& object, bool immediate) {
    if (object.IsDestroyed() || object.m_DestroyQueued) return;
    if (!immediate && !m_ShuttingDown) {
        // Marks the object as queued, so destroying it repeatedly within a frame adds one entry
        // only.
        object.m_DestroyQueued = true;
        m_DestroyQueue.push_back(&object);
        return;
    }
    if (auto* so = dynamic_cast<SceneObject*>(&object))
        DestroyHierarchy(*so);
    else if (auto* c = dynamic_cast<Component*>(&object))
        DestroyComponent(*c);
    else
        object.OnObjectDestroy();
}

void Player::DestroyComponent(Component& component) {
    if (component.IsDestroyed()) return;
    if (auto* s = dynamic_cast<ScriptComponent*>(&component)) {
        // OnDisable comes before OnDestroy, and a script whose Awake never ran gets neither.
        if (s->m_OnEnableCalled) {
            s->m_OnEnableCalled = false;
            CallHook(*s, &ScriptComponent::OnDisable, "OnDisable");
        }
        if (s->m_Awoken) CallHook(*s, &ScriptComponent::OnDestroy, "OnDestroy");
    }
    // Marked as destroyed only after the hooks, so references to the component still resolve
    // inside them.
    component.OnObjectDestroy();
    if (SceneObject* owner = component.GetSceneObject()) {
        auto& list = owner->m_Components;
        auto it = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == &component; });
        if (it != list.end()) {
            // Moved to the graveyard rather than released, because one of the component's own
            // hooks may be what called for its destruction and still be running.
            m_Graveyard.push_back(*it);
            list.erase(it);
        }
    }
}

void Player::DestroyHierarchy(SceneObject& object) {
    if (object.IsDestroyed()) return;
    // Holds the object while the scene lists let go of it; otherwise the last owner could vanish
    // in the middle of this function.
    auto keep = std::static_pointer_cast<SceneObject>(object.shared_from_this());
    // A copy, because each child removes itself from m_Children in DetachFromScene. Children go
    // first: for a parent P with child C, C and its components are destroyed before P's
    // components, and then P itself.
    auto children = object.m_Transform.m_Children;
    for (Transform* child : children) DestroyHierarchy(child->GetSceneObject());
    // Copied for the same reason: DestroyComponent erases from the list.
    auto components = object.m_Components;
    for (auto& c : components) DestroyComponent(*c);
    DetachFromScene(object);
    object.OnObjectDestroy();
    m_Graveyard.push_back(keep);
}

void Player::DetachFromScene(SceneObject& object) {
    if (Transform* parent = object.m_Transform.m_Parent) {
        auto& siblings = parent->m_Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &object.m_Transform), siblings.end());
        object.m_Transform.m_Parent = nullptr;
    }
    // Removed from both lists; for a child that is not in roots the first removal finds nothing.
    if (SceneRecord* scene = FindScene(object.m_SceneHandle)) {
        auto drop = [&](std::vector<std::shared_ptr<SceneObject>>& v) {
            v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.get() == &object; }), v.end());
        };
        drop(scene->roots);
        drop(scene->all);
    }
}

void Player::FlushDestroyQueue() {
    // Destroying may queue more destruction (destroy hooks); run until nothing is left.
    while (!m_DestroyQueue.empty()) {
        std::vector<Object*> queue;
        // Swapped out, so hooks can append to m_DestroyQueue without disturbing the loop; their
        // additions are handled in the next round.
        queue.swap(m_DestroyQueue);
        for (Object* o : queue) {
            // Cleared first, since DestroyObject returns early for an object that is still marked
            // as queued.
            o->m_DestroyQueued = false;
            DestroyObject(*o, true);
        }
    }
    // Must come before the graveyard is cleared: compacting reads IsDestroyed through plain
    // pointers whose objects the graveyard may be the last to own.
    CompactScripts();
    m_Graveyard.clear();
}

void Player::CompactScripts() {
    m_Scripts.erase(std::remove_if(m_Scripts.begin(), m_Scripts.end(), [](ScriptComponent* s) { return s->IsDestroyed(); }),
                    m_Scripts.end());
}

void Player::MoveToDontDestroyOnLoad(SceneObject& object) {
    // The whole hierarchy moves, even when a child was marked, because parent and child must
    // belong to the same scene.
    Transform* rootT = object.m_Transform.Root();
    SceneObject& root = rootT->GetSceneObject();
    if (root.IsDestroyed()) return;
    // The scene is created on first use; a handle of 0 means it does not exist yet.
    if (m_DontDestroyScene == 0) {
        SceneRecord ddol;
        ddol.handle = m_NextSceneHandle++;
        ddol.name = "DontDestroyOnLoad";
        ddol.loaded = true;
        m_Scenes.push_back(std::move(ddol));
        m_DontDestroyScene = m_Scenes.back().handle;
    }
    if (root.m_SceneHandle == m_DontDestroyScene) return;
    // Looked up only now, because adding the scene above may have moved the records in memory.
    SceneRecord* from = FindScene(root.m_SceneHandle);
    SceneRecord* to = FindScene(m_DontDestroyScene);
    std::vector<SceneObject*> hierarchy;
    root.CollectHierarchy(hierarchy);
    for (SceneObject* o : hierarchy) {
        if (from) {
            auto it = std::find_if(from->all.begin(), from->all.end(), [&](auto& p) { return p.get() == o; });
            if (it != from->all.end()) {
                // Copied before the erase, which invalidates the iterator and would otherwise drop
                // the scene's share of the object.
                to->all.push_back(*it);
                from->all.erase(it);
            }
        }
        // Updated for each object of the hierarchy, so DetachFromScene later looks in the right
        // scene.
        o->m_SceneHandle = m_DontDestroyScene;
    }
    if (from) {
        auto it = std::find_if(from->roots.begin(), from->roots.end(), [&](auto& p) { return p.get() == &root; });
        if (it != from->roots.end()) {
            to->roots.push_back(*it);
            from->roots.erase(it);
        }
    }
}

void Player::ReparentRoot(SceneObject& object, bool isRoot) {
    SceneRecord* scene = FindScene(object.m_SceneHandle);
    if (!scene) return;
    // Keeps roots in step with parenting. The all list is unaffected, so it can supply the shared
    // pointer when an object becomes a root again. A repeated call changes nothing.
    auto it = std::find_if(scene->roots.begin(), scene->roots.end(), [&](auto& p) { return p.get() == &object; });
    if (isRoot && it == scene->roots.end()) {
        auto owner = std::find_if(scene->all.begin(), scene->all.end(), [&](auto& p) { return p.get() == &object; });
        if (owner != scene->all.end()) scene->roots.push_back(*owner);
    } else if (!isRoot && it != scene->roots.end()) {
        scene->roots.erase(it);
    }
}

SceneObject* Player::FindSceneObject(const std::string& name) {
    for (auto& scene : m_Scenes) {
        if (!scene.loaded) continue;
        // Returns the first match in scene order; destroyed and inactive objects are passed over.
        for (auto& o : scene.all)
            if (!o->IsDestroyed() && o->Name() == name && o->ActiveInHierarchy()) return o.get();
    }
    return nullptr;
}

// ---- scenes -------------------------------------------------------------------------------------------------------

std::optional<std::string> Player::FindSceneFile(const std::string& nameOrPath) const {
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates;
    fs::path given(nameOrPath);
    if (given.is_absolute()) candidates.push_back(given);
    // Each folder is tried in full before the next. For "Levels/Boss" in folder "data" the order
    // is data/Levels/Boss, data/Levels/Boss.scene.json, then data/Boss.scene.json.
    for (const auto& folder : m_Config.sceneFolders) {
        candidates.push_back(fs::path(folder) / given);
        candidates.push_back(fs::path(folder) / (nameOrPath + ".scene.json"));
        candidates.push_back(fs::path(folder) / (given.stem().string() + ".scene.json"));
    }
    for (auto& c : candidates) {
        // With an error code, a path that cannot be queried is skipped instead of throwing.
        std::error_code ec;
        if (fs::is_regular_file(c, ec)) return c.string();
    }
    return std::nullopt;
}

Scene Player::LoadScene(const std::string& nameOrPath, LoadSceneMode mode) {
    auto file = FindSceneFile(nameOrPath);
    if (!file) {
        Debug::LogError("Scene '" + nameOrPath +
                        "' couldn't be loaded because it has not been added to the build settings or the scene "
                        "folders.");
        return Scene();
    }
    std::ifstream in(*file, std::ios::binary);
    // Parsing with exceptions turned off yields a discarded value on bad input, which the next
    // test catches.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Debug::LogError("Scene file " + *file + " is not a valid scene file.");
        return Scene();
    }
    // Two stems are needed to strip both endings: "Boss.scene.json" becomes "Boss.scene", then
    // "Boss".
    std::string name = doc.value("name", std::filesystem::path(*file).stem().stem().string());
    return LoadSceneFromJson(name, nameOrPath, doc, mode);
}

Scene Player::LoadSceneFromJson(const std::string& name, const std::string& path, const nlohmann::json& doc,
                                LoadSceneMode mode) {
    // A document without "objects" is accepted as an empty scene. This check and the nesting check
    // come before anything is unloaded, so a refused file leaves the current scenes in place.
    if (!doc.is_object() || (doc.contains("objects") && !doc["objects"].is_array())) {
        Debug::LogError("Scene '" + name + "' is not a valid scene file.");
        return Scene();
    }
    // The build step below recurses once for each level of children, so the depth is limited
    // first.
    if (JsonNesting(doc) > kMaxJsonNesting) {
        Debug::LogError("Scene '" + name + "' is not a valid scene file: it nests deeper than " +
                        std::to_string(kMaxJsonNesting) + " levels.");
        return Scene();
    }
    if (mode == LoadSceneMode::Single) {
        for (SceneRecord* s : LoadedScenes()) {
            int handle = s->handle;
            UnloadScene(Scene(handle));  // synchronous part: objects destroyed, event raised
        }
    }
    SceneRecord record;
    record.handle = m_NextSceneHandle++;
    record.name = name;
    record.path = path;
    record.loaded = true;
    m_Scenes.push_back(std::move(record));
    // Kept as a number, because later steps and hooks may add or remove scenes and move the
    // records.
    int handle = m_Scenes.back().handle;
    // An additive load leaves the active scene alone unless the new scene is the only loaded one.
    if (mode == LoadSceneMode::Single || LoadedScenes().size() == 1) SetActiveScene(handle);

    std::vector<std::pair<SceneObject*, bool>> keepAcrossScenes;
    std::function<void(const nlohmann::json&, Transform*)> build = [&](const nlohmann::json& j, Transform* parent) {
        if (!j.is_object()) {
            Debug::LogError("Scene '" + name + "': an object entry is not a JSON object.");
            return;
        }
        auto object = CreateSceneObject(j.value("name", std::string("New Game Object")), handle);
        // Written straight to the member, so no activation hooks run while the scene is being
        // built.
        object->m_ActiveSelf = j.value("active", true);
        const std::string where = "Scene '" + name + "', object '" + object->Name() + "'";
        object->m_Layer = ReadJsonInt(j, "layer", 0, where);
        object->m_Tag = j.value("tag", std::string("Untagged"));
        if (j.contains("position"))
            object->m_Transform.m_LocalPosition = ReadJsonVector3(j["position"], {}, where + ": \"position\"");
        if (j.contains("scale"))
            object->m_Transform.m_LocalScale = ReadJsonVector3(j["scale"], {1, 1, 1}, where + ": \"scale\"");
        if (parent) object->m_Transform.SetParent(parent, false);
        // Only noted here; the move waits until the hierarchy is complete and its scripts have
        // been awoken.
        if (j.value("dontDestroyOnLoad", false)) keepAcrossScenes.emplace_back(object.get(), true);
        if (auto it = j.find("components"); it != j.end() && it->is_array()) {
            for (const auto& cj : *it) {
                std::string typeName = cj.value("type", std::string());
                const Type* type = TypeRegistry::Find(typeName);
                // An unknown type costs only this component; the rest of the object still loads.
                if (!type) {
                    Debug::LogWarning("The referenced script (" + typeName + ") on '" + object->Name() +
                                      "' is missing!");
                    continue;
                }
                Component* c = object->AddComponent(type);
                if (!c) continue;
                // Set before any Awake, so a script saved as disabled gets no OnEnable when the
                // pending scripts are woken.
                if (auto* s = dynamic_cast<ScriptComponent*>(c)) s->m_Enabled = cj.value("enabled", true);
                nlohmann::json fields = cj.value("fields", nlohmann::json::object());
                c->ApplyFields(fields);
            }
        }
        if (auto it = j.find("children"); it != j.end() && it->is_array())
            for (const auto& child : *it) build(child, &object->m_Transform);
    };

    // Every object and component of the file exists, with its editor-set values, before the first Awake.
    m_AwakeSuspended++;
    // Catching here makes sure m_AwakeSuspended is lowered again. Objects built before the error
    // stay, and the scene still counts as loaded.
    try {
        if (doc.contains("objects"))
            for (const auto& j : doc["objects"]) build(j, nullptr);
    } catch (const std::exception& e) {
        Debug::LogError("Scene '" + name + "' is not a valid scene file: " + e.what());
    }
    m_AwakeSuspended--;
    std::vector<ScriptComponent*> pending;
    // Swapped out first, so an Awake that loads another scene starts with an empty pending list
    // and does not disturb this loop.
    pending.swap(m_PendingAwake);
    for (ScriptComponent* s : pending) AwakeIfActive(*s);
    for (auto& [o, keep] : keepAcrossScenes)
        if (!o->IsDestroyed()) MoveToDontDestroyOnLoad(*o);
    // Raised last, when scripts are awake and kept objects have moved to their own scene.
    m_SceneLoaded.Invoke(Scene(handle), mode);
    return Scene(handle);
}

std::shared_ptr<AsyncOperation> Player::UnloadScene(Scene scene) {
    auto op = std::make_shared<AsyncOperation>();
    SceneRecord* record = FindScene(scene.Handle());
    if (!record || !record->loaded || record->handle == m_DontDestroyScene) {
        // An unknown, unloaded or DontDestroyOnLoad scene ends the operation with an error instead
        // of throwing.
        op->Complete("Scene to unload is invalid");
        return op;
    }
    auto roots = record->roots;
    for (auto& root : roots)
        if (!root->IsDestroyed()) DestroyHierarchy(*root);
    int handle = record->handle;
    record->loaded = false;
    if (m_ActiveScene == handle) {
        auto loaded = LoadedScenes();
        // Falls back to the first scene still loaded, or to 0 when there is none.
        m_ActiveScene = loaded.empty() ? 0 : loaded.front()->handle;
    }
    m_SceneUnloaded.Invoke(scene);  // the scene's name and path still read while handlers run
    m_Scenes.erase(std::remove_if(m_Scenes.begin(), m_Scenes.end(), [&](auto& s) { return s.handle == handle; }),
                   m_Scenes.end());
    // All the work is done by now, so the caller receives an operation that is already complete.
    op->SetProgress(1);
    op->Complete();
    return op;
}

bool Player::SetActiveScene(int handle) {
    SceneRecord* record = FindScene(handle);
    if (!record || !record->loaded || handle == m_DontDestroyScene) return false;
    // Choosing the scene that is already active succeeds without raising the event.
    if (m_ActiveScene == handle) return true;
    Scene previous(m_ActiveScene);
    // Changed before the event, so handlers that ask for the active scene get the new one.
    m_ActiveScene = handle;
    m_ActiveSceneChanged.Invoke(previous, Scene(handle));
    return true;
}

}  // namespace Engine
