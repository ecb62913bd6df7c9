/*
 * Queues asset loads, scene loads and scene unloads, and finishes them by polling from OnUpdate.
 * An asset request gets its delay when it is queued; once that time has passed, FindAsset answers
 * from the cache or the project folder and a callback reports the result. Scene requests wait for
 * the engine's operation instead. The coroutine form wraps the callback form, so it too advances
 * only while OnUpdate runs. DeInit empties the shared queues and caches and raises _generation,
 * which the three walks compare after reporting a result.
 */
#include "BuiltinAOT/Framework/Resource/EditorModeResourceMgr.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BuiltinAOT/Framework/Resource/SimpleRawFileAccess.h"
#include "Engine/Application.h"
#include "Engine/Fields.h"
#include "Engine/Log.h"
#include "Engine/PrefabAsset.h"
#include "Engine/TextAsset.h"
#include "FrameworkAOT/Utility/Util.h"

namespace ZK::FW {

namespace fs = std::filesystem;

namespace {

float SecondsSince(EditorModeResourceMgr::UtcTime start) {
    return std::chrono::duration<float>(EditorModeResourceMgr::UtcNow() - start).count();
}

// The project folder: the folder above the data path ("<project>/Assets" in the editor).
fs::path ProjectFolder() {
    fs::path data = fs::path(Engine::Application::DataPath()).lexically_normal();
    // With a trailing slash the last component is empty and parent_path would strip only the
    // slash. So "/p/Assets/" first becomes "/p/Assets", and the return below then gives "/p".
    if (data.filename().empty()) data = data.parent_path();
    return data.parent_path();
}

// Maps an asset path to an existing regular file under the project folder. An empty path, one
// refused by IsSafeRelativePath, a folder or a missing file gives nullopt. The error_code overload
// makes file-system errors count as "no file" instead of throwing.
std::optional<fs::path> ProjectFile(const std::string& assetPath) {
    if (assetPath.empty() || !SimpleRawFileAccess::IsSafeRelativePath(assetPath)) return std::nullopt;
    fs::path file = ProjectFolder() / fs::path(assetPath);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

}  // namespace

void EditorModeResourceMgr::DeclareFields(Engine::Fields& fields) {
    fields.Field("_minLoadDelayTime", _minLoadDelayTime);
    fields.Field("_minLoadRandomDelayTime", _minLoadRandomDelayTime);
    fields.Field("_maxLoadRandomDelayTime", _maxLoadRandomDelayTime);
    fields.Field("_loadAssetCountPerFrame", _loadAssetCountPerFrame);
    // The enum passes through an integer that starts at the current mode, and only 0 to 2 is taken
    // back. A value of 7 leaves the mode as it was.
    int32_t mode = static_cast<int32_t>(_simulateAsyncDelayMode);
    fields.Field("_simulateAsyncDelayMode", mode);
    if (mode >= 0 && mode <= 2) _simulateAsyncDelayMode = static_cast<SimulateAsyncDelayMode>(mode);
}

void EditorModeResourceMgr::OnUpdate(float, float) {
    UpdateLoadAsset();
    UpdateLoadScene();
    UpdateUnloadScene();
}

void EditorModeResourceMgr::Shutdown() { DeInit(); }

Engine::Task<bool> EditorModeResourceMgr::Init(EVerifyLevel) { co_return true; }

void EditorModeResourceMgr::DeInit() {
    AbortLoadingTask();
    _cachedAssets.clear();
    _cachedBinarys.clear();
    _loadAssetInfos.Clear();
    _loadSceneInfos.Clear();
    _unloadSceneInfos.Clear();
    _delayedAssetPaths.clear();
    // Node pointers held by a walk in progress must not be used after the queues are cleared; the
    // changed number makes that walk return first.
    ++_generation;
}

// With the default fields a delayed load waits 0.1 seconds plus the result of Random(0, 0.5). In
// SameFileOnce the call changes state, so calling it just to look uses up the path's one delay.
float EditorModeResourceMgr::CalculateDelaySeconds(const std::string& path) {
    switch (_simulateAsyncDelayMode) {
        case SimulateAsyncDelayMode::EveryRequest:
            return _minLoadDelayTime + Norvane::Util::Random(_minLoadRandomDelayTime, _maxLoadRandomDelayTime);
        case SimulateAsyncDelayMode::SameFileOnce:
            // The path is marked when queued, not when loaded. A second request for it made during
            // the first one's wait therefore gets delay 0 and can finish earlier.
            if (_delayedAssetPaths.count(path)) return 0;
            _delayedAssetPaths.insert(path);
            return _minLoadDelayTime + Norvane::Util::Random(_minLoadRandomDelayTime, _maxLoadRandomDelayTime);
        case SimulateAsyncDelayMode::FullSpeed:
            return 0;
    }
    return 0;
}

void EditorModeResourceMgr::LoadAssetAsync(const Engine::Type* assetType, const std::string& assetPath,
                                           const ZK::FW::LoadAssetCallbacks& loadAssetCallbacks, std::any userData) {
    // The delay is fixed here, so a later change of mode or delay fields does not affect requests
    // already queued. Callbacks run from OnUpdate, never inside this call, even when the delay is
    // 0.
    _loadAssetInfos.AddLast(std::make_shared<LoadAssetInfo>(
        assetPath, assetType, 1, UtcNow(), CalculateDelaySeconds(assetPath), loadAssetCallbacks, std::move(userData)));
}

Engine::Task<std::shared_ptr<Engine::Object>> EditorModeResourceMgr::LoadAssetAsyncOfType(const Engine::Type* assetType,
                                                                                          std::string path) {
    struct State {
        std::shared_ptr<Engine::Object> asset;
        bool finished = false;
    };
    // Both callbacks share ownership of the state, so it stays valid for a queued request even if
    // the coroutine frame is gone. On failure only finished is set, and the caller gets null.
    auto state = std::make_shared<State>();
    ZK::FW::LoadAssetCallbacks callbacks(
        [state](const std::string&, const std::shared_ptr<Engine::Object>& asset, float, const std::any&) {
            state->asset = asset;
            state->finished = true;
        },
        [state](const std::string&, const std::string&, const std::any&) { state->finished = true; });
    LoadAssetAsync(assetType, path, callbacks, {});
    auto wait = Engine::WaitUntil([state] { return state->finished; });
    co_await wait;
    co_return state->asset;
}

std::shared_ptr<Engine::Object> EditorModeResourceMgr::LoadAsset(const Engine::Type*, const std::string&) {
    return nullptr;
}

std::shared_ptr<Engine::Object> EditorModeResourceMgr::LoadAssetOfType(const Engine::Type* assetType,
                                                                       const std::string& assetPath) {
    return LoadAsset(assetType, assetPath);
}

void EditorModeResourceMgr::UnloadAsset(Engine::Object* asset) {
    if (!asset) return;
    // The cache is keyed by path, so the object is searched for by address. Loads are not counted:
    // the first unload drops the entry, while other holders keep their own shared pointers.
    for (auto it = _cachedAssets.begin(); it != _cachedAssets.end(); ++it) {
        if (it->second.get() != asset) continue;
        // Must precede the erase, which invalidates the iterator and its key. Forgetting the path
        // makes the next load of it delayed again.
        if (_simulateAsyncDelayMode == SimulateAsyncDelayMode::SameFileOnce) _delayedAssetPaths.erase(it->first);
        _cachedAssets.erase(it);
        return;
    }
}

std::shared_ptr<Engine::Object> EditorModeResourceMgr::FindAsset(const std::string& path,
                                                                 const Engine::Type* assetType) {
    std::shared_ptr<Engine::Object> asset;
    if (auto it = _cachedAssets.find(path); it != _cachedAssets.end()) {
        asset = it->second;
    } else if (std::optional<fs::path> file = ProjectFile(path)) {
        // The editor's project look-up: the file becomes an asset and stays cached.
        std::ifstream in(*file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        std::string name = file->stem().string();
        try {
            // The comparison is exact, so a file ending in ".PREFAB" becomes a TextAsset.
            if (file->extension() == ".prefab")
                asset = Engine::PrefabAsset::FromText(name, content.str());
            else
                asset = Engine::MakeObject<Engine::TextAsset>(name, content.str());
            // Reached only when the asset was built; after an exception nothing is cached and the
            // next request reads the file again.
            _cachedAssets[path] = asset;
        } catch (const std::exception& e) {
            Engine::Debug::LogError("EditorModeResourceMgr cannot read " + path + ": " + e.what());
            return nullptr;
        }
    }
    if (!asset || Engine::IsNull(asset.get())) return nullptr;
    // The type is checked after caching, so a request with the wrong type fails but leaves the
    // asset ready for one with the right type. A null type accepts any asset.
    if (assetType && !assetType->IsInstanceOfType(asset.get())) return nullptr;
    return asset;
}

void EditorModeResourceMgr::UpdateLoadAsset() {
    if (_loadAssetInfos.Count() == 0) return;
    const int limit = _simulateAsyncDelayMode == SimulateAsyncDelayMode::FullSpeed ? INT_MAX : _loadAssetCountPerFrame;
    // With a limit of 0 or less nothing is finished and the requests stay queued.
    if (limit < 1) return;
    const uint64_t generation = _generation;
    int completed = 0;
    // Only finished requests count towards the limit; those still waiting are passed over. With a
    // limit of 50 and 60 requests due, 50 finish in this frame and 10 are left for the next.
    for (auto* node = _loadAssetInfos.First(); node && completed < limit;) {
        // Read before the node is removed. If this is the last node, a request added by its
        // callback waits for the next frame.
        auto* next = node->Next();
        // This copy keeps the request alive after its node is removed, while the callbacks still
        // use its name and user data.
        std::shared_ptr<LoadAssetInfo> info = node->Value();
        const float elapsed = SecondsSince(info->StartTime());
        if (info->DelaySeconds() > elapsed) {
            node = next;
            continue;
        }
        // Removed before any callback runs, so a callback that clears or extends the queue never
        // meets this finished request.
        _loadAssetInfos.Remove(node);
        ++completed;
        // A missing file, an unreadable one and a type mismatch all end in the same failure text.
        // The time reported on success was measured before the file was read, so it covers the
        // wait only.
        if (std::shared_ptr<Engine::Object> asset = FindAsset(info->AssetName(), info->AssetType())) {
            if (info->LoadAssetCallbacks().LoadAssetSuccessCallback())
                info->LoadAssetCallbacks().LoadAssetSuccessCallback()(info->AssetName(), asset, elapsed,
                                                                      info->UserData());
        } else if (info->LoadAssetCallbacks().LoadAssetFailureCallback()) {
            info->LoadAssetCallbacks().LoadAssetFailureCallback()(info->AssetName(), "找不到", info->UserData());
        }
        if (generation != _generation) return;  // a callback cleared the queues
        node = next;
    }
}

// Unlike asset loads, scenes have no simulated delay and no limit per frame; every operation that
// is done gets reported in this pass.
void EditorModeResourceMgr::UpdateLoadScene() {
    const uint64_t generation = _generation;
    for (auto* node = _loadSceneInfos.First(); node;) {
        auto* next = node->Next();
        std::shared_ptr<LoadSceneInfo> info = node->Value();
        if (!info->AsyncOperation()->IsDone()) {
            node = next;
            continue;
        }
        _loadSceneInfos.Remove(node);
        // The engine's operation succeeded: the scene is there and active.
        if (info->AsyncOperation()->Succeeded()) {
            if (info->LoadSceneCallbacks().LoadSceneSuccessCallback())
                info->LoadSceneCallbacks().LoadSceneSuccessCallback()(
                    info->AssetPath(), SecondsSince(info->StartTime()), info->UserData());
        } else if (info->LoadSceneCallbacks().LoadSceneFailureCallback()) {
            info->LoadSceneCallbacks().LoadSceneFailureCallback()(info->AssetPath(), info->UserData());
        }
        // Checked before moving on, because a callback may have called DeInit and next would then
        // belong to a cleared queue.
        if (generation != _generation) return;
        node = next;
    }
}

// Follows the same steps as UpdateLoadScene, but the record holds no start time, so success
// reports no duration.
void EditorModeResourceMgr::UpdateUnloadScene() {
    const uint64_t generation = _generation;
    for (auto* node = _unloadSceneInfos.First(); node;) {
        auto* next = node->Next();
        std::shared_ptr<UnloadSceneInfo> info = node->Value();
        if (!info->AsyncOperation()->IsDone()) {
            node = next;
            continue;
        }
        _unloadSceneInfos.Remove(node);
        if (info->AsyncOperation()->Succeeded()) {
            if (info->UnloadSceneCallbacks().UnloadSceneSuccessCallback())
                info->UnloadSceneCallbacks().UnloadSceneSuccessCallback()(info->AssetPath(), info->UserData());
        } else if (info->UnloadSceneCallbacks().UnloadSceneFailureCallback()) {
            info->UnloadSceneCallbacks().UnloadSceneFailureCallback()(info->AssetPath(), info->UserData());
        }
        if (generation != _generation) return;
        node = next;
    }
}

Engine::Task<std::optional<std::string>> EditorModeResourceMgr::LoadVideoAsync(std::string videoPath) {
    co_return videoPath;
}

void EditorModeResourceMgr::UnloadVideo(const std::string&) {}

void EditorModeResourceMgr::LoadSceneAsync(const std::string& assetPath,
                                           const ZK::FW::LoadSceneCallbacks& loadSceneCallbacks, std::any userData) {
    // The engine starts the load right here and the queue only watches it. Additive mode keeps the
    // scenes that are already open.
    std::shared_ptr<Engine::AsyncOperation> operation =
        Engine::SceneManager::LoadSceneAsync(assetPath, Engine::LoadSceneMode::Additive);
    if (!operation) return;
    _loadSceneInfos.AddLast(
        std::make_shared<LoadSceneInfo>(operation, assetPath, 1, UtcNow(), loadSceneCallbacks, std::move(userData)));
}

void EditorModeResourceMgr::UnloadScene(const std::string& assetPath,
                                        const ZK::FW::UnloadSceneCallbacks& unloadAssetCallbacks, std::any userData) {
    std::shared_ptr<Engine::AsyncOperation> operation = Engine::SceneManager::UnloadSceneAsync(assetPath);
    if (!operation) return;
    _unloadSceneInfos.AddLast(
        std::make_shared<UnloadSceneInfo>(operation, assetPath, unloadAssetCallbacks, std::move(userData)));
}

bool EditorModeResourceMgr::CheckAssetExists(const std::string& assetPath) {
    // Looks at the disk only, so a cached asset whose file has since been deleted counts as
    // missing.
    return ProjectFile(assetPath).has_value();
}

void EditorModeResourceMgr::AbortLoadingTask() {
    Engine::Debug::Log("EditorModeResourceMgr AbortLoadingTask 没有实现。");
}
void EditorModeResourceMgr::AbortDownloadingTask() {}
void EditorModeResourceMgr::EnsureHaveAssets(const std::string&) {}
bool EditorModeResourceMgr::IsNeedDownloadFromRemote(const std::string&) { return false; }
void EditorModeResourceMgr::FixCacheFile(bool) {}

std::shared_ptr<Engine::Object> EditorModeResourceMgr::GetCachedAsset(const std::string& path) const {
    // A plain look-up: unlike FindAsset it neither reads the project folder nor checks the type.
    auto it = _cachedAssets.find(path);
    return it == _cachedAssets.end() ? nullptr : it->second;
}

std::optional<std::vector<uint8_t>> EditorModeResourceMgr::GetCachedBinary(const std::string& path) const {
    auto it = _cachedBinarys.find(path);
    if (it == _cachedBinarys.end()) return std::nullopt;
    // Gives a copy of the bytes, so a caller's changes do not reach the cache. An empty entry is
    // still a value, distinct from the nullopt of an unknown path.
    return it->second;
}

}  // namespace ZK::FW
