#pragma once
// What the rooms below the player ask of it. Objects, scene objects, components, scenes and the scene manager,
// cameras, culling groups and ray casts reach the running player through this interface: the running player
// itself, posting work to its main thread, its scenes, its culling groups, and the object-lifecycle calls (a scene
// object made, a component attached, an object activated, enabled or destroyed). They include this header, never
// Player.h; the player (Player.h) implements it, and SceneHost::Current() is the same player as Player::Current().
//
// Threads: Current() and Post() from any thread; everything else on the main thread only.
// Failure: each call fails as the player's own member of that name does (Player.h); nothing here adds a failure.
// Ownership: the player owns its scene records and, through them, the scenes' objects. A record pointer is valid
// until the player's scenes next change (a load or an unload); an object pointer, until its deferred
// destruction.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Engine/Sink.h"

namespace Engine {

// Scene.h defines these; the callers include it.
class Scene;
class AsyncOperation;
enum class LoadSceneMode;
class Object;
class SceneObject;
class Component;
class ScriptComponent;
class Transform;
class CullingGroupSet;

class SceneHost {
public:
    // The running player; nullptr when none runs.
    static SceneHost* Current();

    // Any thread: runs `work` on the main thread in the next task phase.
    virtual void Post(std::function<void()> work) = 0;

    struct SceneRecord {
        int handle = 0;
        std::string name;
        std::string path;
        bool loaded = false;
        int buildIndex = -1;
        std::vector<std::shared_ptr<SceneObject>> roots;  // root objects own their hierarchy's lifetime
        std::vector<std::shared_ptr<SceneObject>> all;    // every object of the scene
    };
    virtual SceneRecord* FindScene(int handle) = 0;
    virtual std::vector<SceneRecord*> LoadedScenes() = 0;
    // The loaded scenes and the scene of the objects that survive scene changes: where object searches look.
    virtual std::vector<SceneRecord*> SearchableScenes() = 0;
    virtual int ActiveSceneHandle() const = 0;
    virtual bool SetActiveScene(int handle) = 0;
    virtual SceneObject* FindSceneObject(const std::string& name) = 0;

    virtual Scene LoadScene(const std::string& nameOrPath, LoadSceneMode mode) = 0;
    virtual Scene LoadSceneFromJson(const std::string& name, const std::string& path, const nlohmann::json& doc,
                                    LoadSceneMode mode) = 0;
    virtual std::shared_ptr<AsyncOperation> UnloadScene(Scene scene) = 0;
    virtual std::optional<std::string> FindSceneFile(const std::string& nameOrPath) const = 0;

    // Raised on the main thread: after a scene loaded, after one unloaded, when the active scene changed.
    virtual Sink<Scene, LoadSceneMode> SceneLoaded() = 0;
    virtual Sink<Scene> SceneUnloaded() = 0;
    virtual Sink<Scene, Scene> ActiveSceneChanged() = 0;
    // The culling groups the player evaluates once a frame (CullingGroup.h): a group made while it runs joins.
    virtual CullingGroupSet& CullingGroups() = 0;

protected:
    SceneHost() = default;
    ~SceneHost() = default;  // the player is never deleted through this interface
    SceneHost(const SceneHost&) = delete;
    SceneHost& operator=(const SceneHost&) = delete;

private:
    // ---- Object lifecycle: called only by the objects themselves ----
    friend class Object;
    friend class SceneObject;
    friend class Component;
    friend class ScriptComponent;
    friend class Transform;  // a scene object's transform, which reparents and activates it
    virtual std::shared_ptr<SceneObject> CreateSceneObject(std::string name, int sceneHandle = 0) = 0;
    virtual void RegisterComponent(Component& component) = 0;
    virtual void OnActivationChanged(SceneObject& object, bool nowActive) = 0;
    virtual void OnEnabledChanged(ScriptComponent& script) = 0;
    virtual void DestroyObject(Object& object, bool immediate) = 0;
    virtual void MoveToDontDestroyOnLoad(SceneObject& root) = 0;
    virtual void ReparentRoot(SceneObject& object, bool isRoot) = 0;
};

}  // namespace Engine
