#pragma once
// Scenes: handles to loaded scene files, the engine-side scene manager, and asynchronous operations.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Delegate.h"
#include "Engine/Sink.h"

namespace Engine {

class SceneObject;

enum class LoadSceneMode { Single = 0, Additive = 1 };

// A value handle to a scene; an invalid scene has handle 0.
class Scene {
public:
    Scene() = default;
    explicit Scene(int handle) : m_Handle(handle) {}
    int Handle() const { return m_Handle; }
    bool IsValid() const;
    bool IsLoaded() const;
    std::string Name() const;
    std::string Path() const;
    int BuildIndex() const;
    int RootCount() const;
    std::vector<SceneObject*> GetRootObjects() const;
    bool operator==(const Scene& other) const { return m_Handle == other.m_Handle; }

private:
    int m_Handle = 0;
};

// An operation that completes on a later frame of the player (scene loads and unloads, bundle requests).
class AsyncOperation {
public:
    bool IsDone() const { return m_Done; }
    float Progress() const { return m_Progress; }
    bool Succeeded() const { return m_Done && m_Error.empty(); }
    const std::string& Error() const { return m_Error; }
    // Called on the main thread when the operation completes (at once when it already has).
    void OnCompleted(std::function<void(AsyncOperation&)> callback);

    // For the code that drives the operation.
    void SetProgress(float progress) { m_Progress = progress; }
    void Complete(std::string error = {});

private:
    bool m_Done = false;
    float m_Progress = 0;
    std::string m_Error;
    std::vector<std::function<void(AsyncOperation&)>> m_Callbacks;
};

// Scene loading from scene files (JSON; docs/architecture.md gives the format). Main thread only.
class SceneManager {
public:
    // Looks a scene up by name or path in the scene folders and loads it now. An unknown scene is an error line
    // and an invalid scene.
    static Scene LoadScene(const std::string& nameOrPath, LoadSceneMode mode = LoadSceneMode::Single);
    // Loads at the next frame; the operation fails when the scene cannot be found or read.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& nameOrPath,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    // Loads a scene from the text of a scene file (the asset-bundle layer serves scene files this way).
    static Scene LoadSceneFromText(const std::string& name, const std::string& path, const std::string& text,
                                   LoadSceneMode mode);
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(Scene scene);
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& nameOrPath);
    static Scene GetActiveScene();
    static bool SetActiveScene(Scene scene);
    static int SceneCount();
    static Scene GetSceneAt(int index);
    static Scene GetSceneByName(const std::string& name);
    static Scene GetSceneByPath(const std::string& path);

    // Raised by the player on the main thread after a scene loaded, after one unloaded, and when the active
    // scene changes; subscribe through the sink (+=/-=, or Connect for a connection that ends exactly that
    // subscription).
    static Sink<Scene, LoadSceneMode> SceneLoaded();
    static Sink<Scene> SceneUnloaded();
    static Sink<Scene, Scene> ActiveSceneChanged();
};

}  // namespace Engine
