#include "Engine/Scene.h"

#include <nlohmann/json.hpp>

#include "Engine/Log.h"
#include "Engine/SceneHost.h"
#include "Engine/SceneObject.h"

namespace Engine {
namespace {
SceneHost::SceneRecord* Record(int handle) {
    SceneHost* p = SceneHost::Current();
    return p && handle != 0 ? p->FindScene(handle) : nullptr;
}
SceneHost& RequirePlayer() {
    SceneHost* p = SceneHost::Current();
    if (!p) throw std::logic_error("scenes need a running player");
    return *p;
}
}  // namespace

bool Scene::IsValid() const { return Record(m_Handle) != nullptr; }
bool Scene::IsLoaded() const {
    auto* r = Record(m_Handle);
    return r && r->loaded;
}
std::string Scene::Name() const {
    auto* r = Record(m_Handle);
    return r ? r->name : std::string();
}
std::string Scene::Path() const {
    auto* r = Record(m_Handle);
    return r ? r->path : std::string();
}
int Scene::BuildIndex() const {
    auto* r = Record(m_Handle);
    return r ? r->buildIndex : -1;
}
int Scene::RootCount() const {
    auto* r = Record(m_Handle);
    return r ? static_cast<int>(r->roots.size()) : 0;
}
// Destroyed roots are left out here but still counted by RootCount: with three roots, one of them
// destroyed, RootCount gives 3 and this list has 2 entries.
std::vector<SceneObject*> Scene::GetRootObjects() const {
    std::vector<SceneObject*> out;
    if (auto* r = Record(m_Handle))
        for (auto& o : r->roots)
            if (!o->IsDestroyed()) out.push_back(o.get());
    return out;
}

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> callback) {
    if (m_Done)
        callback(*this);
    else
        m_Callbacks.push_back(std::move(callback));
}

void AsyncOperation::Complete(std::string error) {
    // The first completion wins; a later call neither replaces the error nor runs callbacks again.
    if (m_Done) return;
    m_Done = true;
    m_Progress = 1;
    m_Error = std::move(error);
    // The list is moved out before the calls. A callback that registers another one gets it run at
    // once, because m_Done is already set, so the vector being walked does not change.
    auto callbacks = std::move(m_Callbacks);
    m_Callbacks.clear();
    for (auto& cb : callbacks) cb(*this);
}

Scene SceneManager::LoadScene(const std::string& nameOrPath, LoadSceneMode mode) {
    return RequirePlayer().LoadScene(nameOrPath, mode);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& nameOrPath, LoadSceneMode mode) {
    SceneHost& p = RequirePlayer();
    auto op = std::make_shared<AsyncOperation>();
    if (!p.FindSceneFile(nameOrPath)) {
        Debug::LogError("Scene '" + nameOrPath +
                        "' couldn't be loaded because it has not been added to the build settings or the scene "
                        "folders.");
        op->Complete("Scene '" + nameOrPath + "' not found");
        return op;
    }
    op->SetProgress(0.9f);
    p.Post([&p, op, nameOrPath, mode] {
        Scene s = p.LoadScene(nameOrPath, mode);
        op->Complete(s.IsValid() ? std::string() : "Scene '" + nameOrPath + "' could not be loaded");
    });
    return op;
}

Scene SceneManager::LoadSceneFromText(const std::string& name, const std::string& path, const std::string& text,
                                      LoadSceneMode mode) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value to
    // test for.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        Debug::LogError("Scene '" + name + "' is not a valid scene file.");
        return Scene();
    }
    return RequirePlayer().LoadSceneFromJson(name, path, doc, mode);
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(Scene scene) {
    SceneHost& p = RequirePlayer();
    auto op = std::make_shared<AsyncOperation>();
    auto* record = p.FindScene(scene.Handle());
    if (!record || !record->loaded) {
        op->Complete("Scene to unload is invalid");
        return op;
    }
    if (p.LoadedScenes().size() <= 1) {
        Debug::LogWarning("Unloading the last loaded scene " + record->name + " is not supported.");
        op->Complete("Unloading the last loaded scene is not supported");
        return op;
    }
    p.Post([&p, op, scene] {
        auto done = p.UnloadScene(scene);
        op->Complete(done->Error());
    });
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(const std::string& nameOrPath) {
    Scene s = GetSceneByName(nameOrPath);
    // A name match wins over a path match. When neither is found, the invalid scene is passed on
    // and the other overload decides the outcome.
    if (!s.IsValid()) s = GetSceneByPath(nameOrPath);
    return UnloadSceneAsync(s);
}

Scene SceneManager::GetActiveScene() { return Scene(RequirePlayer().ActiveSceneHandle()); }
bool SceneManager::SetActiveScene(Scene scene) { return RequirePlayer().SetActiveScene(scene.Handle()); }
int SceneManager::SceneCount() { return static_cast<int>(RequirePlayer().LoadedScenes().size()); }

// The index follows the player's list of loaded scenes, from 0 to SceneCount() - 1; other values
// throw.
Scene SceneManager::GetSceneAt(int index) {
    auto loaded = RequirePlayer().LoadedScenes();
    if (index < 0 || index >= static_cast<int>(loaded.size())) throw std::out_of_range("scene index out of range");
    return Scene(loaded[static_cast<size_t>(index)]->handle);
}

Scene SceneManager::GetSceneByName(const std::string& name) {
    for (auto* r : RequirePlayer().LoadedScenes())
        if (r->name == name) return Scene(r->handle);
    return Scene();
}

Scene SceneManager::GetSceneByPath(const std::string& path) {
    for (auto* r : RequirePlayer().LoadedScenes())
        if (r->path == path) return Scene(r->handle);
    return Scene();
}

Sink<Scene, LoadSceneMode> SceneManager::SceneLoaded() { return RequirePlayer().SceneLoaded(); }
Sink<Scene> SceneManager::SceneUnloaded() { return RequirePlayer().SceneUnloaded(); }
Sink<Scene, Scene> SceneManager::ActiveSceneChanged() { return RequirePlayer().ActiveSceneChanged(); }

}  // namespace Engine
