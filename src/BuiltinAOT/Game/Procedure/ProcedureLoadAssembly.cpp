#include "BuiltinAOT/Game/Procedure/ProcedureLoadAssembly.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Base/Variable/VarAssembly.h"
#include "BuiltinAOT/Framework/DataNode/IDataNodeManager.h"
#include "BuiltinAOT/Framework/Resource/IResourceMgr.h"
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateService.h"
#include "BuiltinAOT/Game/Procedure/ProcedureGameApp.h"
#include "Engine/Application.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Bundles/ResourcePackage.h"
#include "Engine/HotCode/AotMetadata.h"
#include "Engine/HotCode/ModuleRuntime.h"
#include "Engine/JsonValue.h"
#include "Engine/Log.h"
#include "Engine/TextAsset.h"

namespace ZK::Game {

namespace {

// The hot-code manifest names a few dozen modules at most, in two flat lists.
constexpr Engine::JsonLimits kHotCodeManifestLimits{1 << 20, 16};

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// above 127 would be where char is signed.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The member named `name`, or one whose name differs only in letter case; nullptr when there is none.
const nlohmann::json* Member(const nlohmann::json& object, std::string_view name) {
    // An exact match wins over one that differs in case. Among several inexact ones the first in
    // key order is taken: with "ENTRYDLL" and "entrydll" present, a search for "EntryDll" finds
    // "ENTRYDLL", as capitals sort first.
    auto exact = object.find(std::string(name));
    if (exact != object.end()) return &*exact;
    const std::string wanted = Lower(name);
    for (auto it = object.begin(); it != object.end(); ++it)
        if (Lower(it.key()) == wanted) return &*it;
    return nullptr;
}

// The list of module names in `field`; std::invalid_argument when it is missing, not a list of texts, or names a
// module that is not allowed.
std::vector<std::string> ReadNames(const nlohmann::json& object, const char* field) {
    const nlohmann::json* list = Member(object, field);
    if (!list) throw std::invalid_argument(std::string("the member ") + field + " is missing");
    if (!list->is_array()) throw std::invalid_argument(std::string("the member ") + field + " is not a list of names");
    std::vector<std::string> names;
    for (const nlohmann::json& name : *list) {
        if (!name.is_string())
            throw std::invalid_argument(std::string("the member ") + field + " is not a list of names");
        std::string text = name.get<std::string>();
        if (!Engine::HotCode::ModuleRuntime::IsValidModuleName(text))
            throw std::invalid_argument(
                fmt::format("module name \"{}\" in {} is not allowed (letters, digits, '.', '_', '-' only)",
                            Engine::QuoteOutside(text), field));
        names.push_back(std::move(text));
    }
    return names;
}

// The text in `field` into `out`, which keeps its value when the member is missing or null; std::invalid_argument
// when it is something else.
void ReadText(const nlohmann::json& object, const char* field, std::string& out) {
    const nlohmann::json* value = Member(object, field);
    if (!value || value->is_null()) return;
    if (!value->is_string()) throw std::invalid_argument(std::string("the member ") + field + " is not a text");
    out = value->get<std::string>();
}

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// The digest the package's signed manifest records for the asset, or "" when it records none.
std::string VouchedSha256(const std::string& location) {
    using Engine::Bundles::PackageSystem;
    // Every way to fail, from an uninitialised package system to an unknown asset, ends in an
    // empty digest, and LoadHotUpdateDlls refuses a module without one.
    if (!PackageSystem::IsInitialized()) return {};
    auto package = PackageSystem::GetPackage(ProcedureLoadAssembly::HotCodePackage);
    if (!package) return {};
    Engine::Bundles::PackageAssetInfo info = package->GetAssetInfo(location);
    return info.IsValid() ? info.sha256 : std::string();
}

}  // namespace

// ----- the queue -----

void ProcedureLoadAssembly::SLoadQueue::Enqueue(SLoadAssemblyInfo item) {
    // The main thread adds while the worker takes, so each access to the list is made under the
    // lock.
    std::lock_guard lock(m_Mutex);
    m_Items.push_back(std::move(item));
}

// Does not wait for an item: an empty queue answers nullopt at once, and the worker sleeps between
// attempts so that it can look at the abort flag as well. Items leave in the order they were
// added.
std::optional<ProcedureLoadAssembly::SLoadAssemblyInfo> ProcedureLoadAssembly::SLoadQueue::TryDequeue() {
    std::lock_guard lock(m_Mutex);
    if (m_Items.empty()) return std::nullopt;
    SLoadAssemblyInfo item = std::move(m_Items.front());
    m_Items.pop_front();
    return item;
}

// Leaves the remaining counts alone. A worker still waiting for the dropped items would poll on,
// so the load must be finished or aborted before this is called.
void ProcedureLoadAssembly::SLoadQueue::Clear() {
    std::lock_guard lock(m_Mutex);
    m_Items.clear();
}

// ----- statics -----

HotUpdateAssemblyConfig ProcedureLoadAssembly::ParseHotCodeManifest(std::string_view json) {
    Engine::OutsideJson read = Engine::ReadOutsideJson(json, kHotCodeManifestLimits);
    if (!read) throw std::invalid_argument("not a JSON object: " + read.error);
    if (!read.value.is_object()) throw std::invalid_argument("not a JSON object");
    const nlohmann::json& root = read.value;
    HotUpdateAssemblyConfig config;
    config.PatchAOTAssemblies = ReadNames(root, "PatchAOTAssemblies");
    config.HotUpdateAssemblies = ReadNames(root, "HotUpdateAssemblies");
    ReadText(root, "EntryDll", config.EntryDll);
    ReadText(root, "EntryClass", config.EntryClass);
    ReadText(root, "EntryMethod", config.EntryMethod);
    ReadText(root, "ExitMethod", config.ExitMethod);
    return config;
}

// The editor always uses the modules already present in the process, whatever the flag says. On a
// device the flag decides, and without a base manager hot code is on.
bool ProcedureLoadAssembly::DisableHotCode() {
    if (Engine::Application::IsEditor()) return true;
    return AOTGameEntry::baseMgr && AOTGameEntry::baseMgr->DisableHotCode;
}

void ProcedureLoadAssembly::DownloadNonUrgentRes() {
    if (!AOTGameEntry::baseMgr || !AOTGameEntry::baseMgr->EnableHotUpdate) return;
    if (!AOTGameEntry::HotUpdateService) {
        Engine::Debug::LogError("DownloadNonUrgentRes: there is no hot-update service.");
        return;
    }
    // Not awaited: the download goes on by itself and the caller learns nothing of its result.
    AOTGameEntry::HotUpdateService->DownloadNonUrgentRes().Forget();
}

// ----- hooks -----

ProcedureLoadAssembly::~ProcedureLoadAssembly() {
    // The worker holds its own share of the state; stopping it here only spares it polling an abandoned load.
    if (_shared) _shared->_abortLoad = true;
    // Waits until the worker has finished the item in hand. Destroying a std::thread that is still
    // joinable would end the process.
    if (_workerThread.joinable()) _workerThread.join();
}

// The flag is lowered here and not in OnEnter, so a completed load is remembered when the
// procedure is entered again.
void ProcedureLoadAssembly::OnInit(ZK::FW::ProcedureOwner* procedureOwner) {
    ProcedureBase::OnInit(procedureOwner);
    _loadAllAssemblyComplete = false;
}

void ProcedureLoadAssembly::OnEnter(ZK::FW::ProcedureOwner* procedureOwner) {
    ProcedureBase::OnEnter(procedureOwner);
    // The modules are already in the process; the next OnUpdate goes straight on.
    if (_loadAllAssemblyComplete) return;

    _hotUpdateView = AOTGameEntry::HotUpdateService ? AOTGameEntry::HotUpdateService->HotUpdateView() : nullptr;
    _resourceMgr = AOTGameEntry::resourceManager;
    if (_hotUpdateView) _hotUpdateView->SetLoadingTipUp(BuiltinI18N::GetTip("id_tips_enter", "Entering game"));

    _startProgress = _hotUpdateView ? _hotUpdateView->GetProgress() : 0.0f;
    _targetProgress = 0.3f - _startProgress > 0 ? 0.3f - _startProgress : _startProgress + 0.05f;

    if (DisableHotCode()) {
        // Without hot code the entry module has to be among those already registered, so nothing
        // is fetched and no worker starts. If it is not found, the flag stays false and the launch
        // remains here.
        for (const auto& module : Engine::HotCode::ModuleRuntime::Modules()) {
            if (module->FullName() != HotUpdateAssemblyConfig::DefaultEntryDll) continue;
            _entryMainAssembly = module;
            if (AOTGameEntry::dataNodeManager)
                AOTGameEntry::dataNodeManager->SetData(EntryMainAssemblyNode,
                                                       ZK::FW::VarAssembly::From(_entryMainAssembly));
            _loadAllAssemblyComplete = true;
            return;
        }
        ZK::FW::Log::Error(std::string("没找到热更主程序集:  ") + HotUpdateAssemblyConfig::DefaultEntryDll);
        return;
    }
    ZK::FW::Log::Info("Start loading HotCode Dlls...");
    LoadDlls().Forget();
}

void ProcedureLoadAssembly::OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds,
                                     float realElapseSeconds) {
    ProcedureBase::OnUpdate(procedureOwner, elapseSeconds, realElapseSeconds);
    // Also covers a failed load: LoadDlls then returns without raising the flag, and the failure
    // tip stays on the screen.
    if (!_loadAllAssemblyComplete) return;
    SetProgress(_targetProgress);
    if (AOTGameEntry::baseMgr && AOTGameEntry::baseMgr->EnableHotUpdate)
        procedureOwner->SetData(DllLoadedKey, true);
    ChangeState<ProcedureGameApp>(procedureOwner);
}

void ProcedureLoadAssembly::OnLeave(ZK::FW::ProcedureOwner* procedureOwner, bool isShutdown) {
    ProcedureBase::OnLeave(procedureOwner, isShutdown);
}

void ProcedureLoadAssembly::OnDestroy(ZK::FW::ProcedureOwner* procedureOwner) {
    // Only raises the flag and does not wait; the worker and the waiting loops see it on their
    // next check, and the join is left to the destructor.
    if (_shared) _shared->_abortLoad = true;
    ProcedureBase::OnDestroy(procedureOwner);
}

// ----- the load -----

Engine::Task<> ProcedureLoadAssembly::LoadDlls() {
    // The manifest comes first, since both name lists, the counts and the entry module's name are
    // taken from it.
    const bool configLoaded = co_await LoadConfig();
    if (!configLoaded) {
        ZK::FW::Log::Error("Load HotUpdateAssembly config Failed");
        SetLoadingTip("Load HotUpdateAssembly config Failed");
        co_return;
    }

    _tmpLoadedAssets.clear();
    // A worker of an earlier load that failed has stopped or is stopping; it keeps its own state.
    if (_workerThread.joinable()) _workerThread.join();
    // A fresh state for each load, so that an abort flag or a count left by an earlier one cannot
    // reach this one.
    _shared = std::make_shared<SLoadShared>();
    // The counts must be in place before the thread starts: the worker's loops end when they read
    // 0, so one started earlier would finish without doing anything.
    _aotTotalCount = static_cast<int32_t>(_hotCodeCfg.PatchAOTAssemblies.size());
    _shared->_aotRemainCount = _aotTotalCount;
    _shared->_hotUpdateRemainCount = static_cast<int32_t>(_hotCodeCfg.HotUpdateAssemblies.size());
    _shared->_entryDll = _hotCodeCfg.EntryDll;
    _loadTaskCount = _aotTotalCount + _shared->_hotUpdateRemainCount;
    _shared->_abortLoad = false;

    // The worker gets its own shared pointer and no pointer to this object, so it touches nothing
    // of the procedure itself.
    _workerThread = std::thread(&ProcedureLoadAssembly::LoadInThread, _shared);

    // Metadata goes first and must succeed completely; no module is queued before that.
    const bool metadataLoaded = co_await LoadPatchMetaDataAOTDlls();
    if (!metadataLoaded) {
        ClearTempData();
        SetLoadingTip("Load PatchMetaDataAOTDlls Failed.");
        co_return;
    }
    const bool modulesLoaded = co_await LoadHotUpdateDlls();
    if (!modulesLoaded) {
        SetLoadingTip("Load HotUpdateDlls Failed");
        ClearTempData();
        co_return;
    }

    // Both counts are 0: the worker published the entry module before its last decrement.
    _entryMainAssembly = _shared->_entryMainAssembly;
    // When no loaded module bore the entry name, the pointer is empty and nothing is published.
    if (_entryMainAssembly && AOTGameEntry::dataNodeManager)
        AOTGameEntry::dataNodeManager->SetData(EntryMainAssemblyNode, ZK::FW::VarAssembly::From(_entryMainAssembly));
    _loadAllAssemblyComplete = true;
    ClearTempData();
    ZK::FW::Log::Info("Load HotCode OK.");
}

Engine::Task<bool> ProcedureLoadAssembly::LoadConfig() {
    if (!_resourceMgr) {
        ZK::FW::Log::Error(std::string("加载") + HotCodeManifestPath + "失败.");
        co_return false;
    }
    std::shared_ptr<Engine::TextAsset> asset =
        co_await _resourceMgr->LoadAssetAsync<Engine::TextAsset>(HotCodeManifestPath);
    if (!asset) {
        ZK::FW::Log::Error(std::string("加载") + HotCodeManifestPath + "失败.");
        co_return false;
    }
    std::optional<HotUpdateAssemblyConfig> config;
    std::string error;
    try {
        config = ParseHotCodeManifest(asset->bytes());
    } catch (const std::invalid_argument& e) {
        error = e.what();
    }
    _resourceMgr->UnloadAsset(asset.get());
    if (!config) {
        ZK::FW::Log::Error(std::string(HotCodeManifestPath) + ": " + error);
        co_return false;
    }
    _hotCodeCfg = std::move(*config);
    co_return true;
}

// The path is taken by value because the coroutine suspends: the copy lives in its frame, where a
// reference could outlast the caller's string.
Engine::Task<std::shared_ptr<Engine::TextAsset>> ProcedureLoadAssembly::LoadDllAssets(std::string path) {
    if (!_resourceMgr) co_return nullptr;
    std::shared_ptr<Engine::TextAsset> asset = co_await _resourceMgr->LoadAssetAsync<Engine::TextAsset>(path);
    // Kept until ClearTempData, which unloads everything fetched in this load in one go.
    if (asset) _tmpLoadedAssets.push_back(asset);
    co_return asset;
}

// Queues all metadata images, then waits frame by frame for the worker to check them. The worker
// may begin on the first while later ones are still being fetched.
Engine::Task<bool> ProcedureLoadAssembly::LoadPatchMetaDataAOTDlls() {
    std::shared_ptr<SLoadShared> shared = _shared;
    Engine::Debug::Log("Begin LoadPatchMetaDataAOTDlls...");
    for (const std::string& name : _hotCodeCfg.PatchAOTAssemblies) {
        const std::string address = std::string(AOTFolder) + "/" + name + ImageSuffix;
        std::shared_ptr<Engine::TextAsset> asset = co_await LoadDllAssets(address);
        if (!asset) {
            ZK::FW::Log::Error("加载" + address + "失败.");
            // The missing image would never be queued, so its count could not reach 0; the flag is
            // what stops the worker from polling for it.
            shared->_abortLoad = true;
            co_return false;
        }
        shared->_loadAotQueue.Enqueue({name, asset->bytes(), {}});
    }
    // Set before the result is known, so the mark remains even if the load fails afterwards.
    ZK::FW::GlobalDataCache::Instance()->Set(DllLoadedKey, "true");

    for (;;) {
        if (shared->_abortLoad) co_return false;
        // With 3 metadata images and 2 modules there are 5 tasks; at this point 2 remain, so the
        // bar is set for 5 - 2 = 3 done.
        if (shared->_aotRemainCount == 0) {
            SetProgress(ProgressAt(_loadTaskCount - shared->_hotUpdateRemainCount));
            co_return !shared->_abortLoad;
        }
        // Gives the frame back to the engine; waiting in place would freeze the main thread, and
        // the loading screen with it.
        co_await Engine::NextFrame();
        // Read once into a local, as the worker may lower the count between the test and the sum.
        // The bar is left alone until the first image is done.
        const int32_t aotRemain = shared->_aotRemainCount;
        if (aotRemain != _aotTotalCount)
            SetProgress(ProgressAt(_loadTaskCount - aotRemain - shared->_hotUpdateRemainCount));
    }
}

// Works like the metadata stage, with one more condition: each module needs a recorded digest,
// which travels with its bytes and is handed to the loader. An empty list passes straight through.
Engine::Task<bool> ProcedureLoadAssembly::LoadHotUpdateDlls() {
    std::shared_ptr<SLoadShared> shared = _shared;
    for (const std::string& name : _hotCodeCfg.HotUpdateAssemblies) {
        const std::string address = std::string(HotUpdateFolder) + "/" + name + ImageSuffix;
        std::shared_ptr<Engine::TextAsset> asset = co_await LoadDllAssets(address);
        if (!asset) {
            Engine::Debug::LogError("加载" + address + "资源失败.");
            // As in the metadata stage, an item that is never queued would keep the worker
            // waiting, so each early exit raises the flag.
            shared->_abortLoad = true;
            co_return false;
        }
        // Code runs only when the signed manifest vouches for these exact bytes.
        std::string sha256 = VouchedSha256(address);
        if (sha256.empty()) {
            Engine::Debug::LogError("HotCode LoadAssembly " + name + " refused: the signed manifest of package \"" +
                                    HotCodePackage + "\" vouches for no SHA-256 of " + address + ".");
            shared->_abortLoad = true;
            co_return false;
        }
        shared->_loadHotUpdateQueue.Enqueue({name, asset->bytes(), std::move(sha256)});
    }
    ZK::FW::GlobalDataCache::Instance()->Set(DllLoadedKey, "true");

    for (;;) {
        if (shared->_abortLoad) co_return false;
        if (shared->_hotUpdateRemainCount == 0) {
            SetProgress(_targetProgress);
            co_return !shared->_abortLoad;
        }
        co_await Engine::NextFrame();
        // Only modules can remain here: of 5 tasks with 1 module left, 4 are done.
        SetProgress(ProgressAt(_loadTaskCount - shared->_hotUpdateRemainCount));
    }
}

// Called on success as well as on failure. It empties the queues before unloading the assets their
// items were made from, and a second call finds nothing left to do.
void ProcedureLoadAssembly::ClearTempData() {
    if (_shared) {
        _shared->_loadAotQueue.Clear();
        _shared->_loadHotUpdateQueue.Clear();
    }
    for (const auto& asset : _tmpLoadedAssets)
        if (_resourceMgr) _resourceMgr->UnloadAsset(asset.get());
    _tmpLoadedAssets.clear();
}

// Body of the worker thread. It polls the queues with pauses of one millisecond and takes one item
// at a time, so modules load in the order of the manifest list. It reports through the shared
// state only and leaves the view to the main thread.
void ProcedureLoadAssembly::LoadInThread(std::shared_ptr<SLoadShared> state) {
    using namespace std::chrono_literals;
    if (state->_abortLoad) return;

    while (state->_aotRemainCount > 0) {
        std::optional<SLoadAssemblyInfo> item = state->_loadAotQueue.TryDequeue();
        if (!item) {
            std::this_thread::sleep_for(1ms);
            // Looked at while idle, because a failed fetch on the main thread means the awaited
            // item will not come.
            if (state->_abortLoad) return;
            continue;
        }
        const Engine::HotCode::AotMetadata::Result result = Engine::HotCode::AotMetadata::Check(item->DataBytes);
        if (result.code == Engine::HotCode::AotMetadata::kOk) {
            Engine::Debug::Log("LoadPatchMetaDataAOTDlls " + item->AssemblyName + " OK");
            // Lowered only after the check has passed, so a count of 0 means that every image was
            // accepted.
            --state->_aotRemainCount;
            if (state->_abortLoad) return;
            continue;
        }
        // The first bad image ends the whole load; the main thread sees the flag in its waiting
        // loop and returns false.
        state->_abortLoad = true;
        const std::string failure = fmt::format("LoadMetadataForAOTAssembly Error:{}", result.code);
        Engine::Debug::Log(fmt::format("LoadPatchMetaDataAOTDlls Failed. {}: {}", item->AssemblyName, failure));
        if (!result.detail.empty()) Engine::Debug::LogWarning(item->AssemblyName + ": " + result.detail);
        return;
    }

    // Reached only when all metadata has been accepted. The flag is tested before each item, so an
    // abort takes effect between modules and not in the middle of one.
    while (!state->_abortLoad && state->_hotUpdateRemainCount > 0) {
        std::optional<SLoadAssemblyInfo> item = state->_loadHotUpdateQueue.TryDequeue();
        if (!item) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        // The digest goes in with the bytes, and a refusal comes back as an error result that
        // aborts the load.
        Engine::HotCode::ModuleLoadResult loaded =
            Engine::HotCode::ModuleRuntime::Load(item->AssemblyName, item->DataBytes, item->Sha256);
        if (!loaded) {
            Engine::Debug::LogError(fmt::format("HotCode LoadAssembly {} Failed. {}", item->AssemblyName,
                                                loaded.Error().Message()));
            state->_abortLoad = true;
            return;
        }
        // The comparison is exact, letter case included, although the manifest's member names may
        // differ in case.
        if (item->AssemblyName == state->_entryDll) state->_entryMainAssembly = loaded.Get();
        --state->_hotUpdateRemainCount;
    }
}

// ----- the view -----

float ProcedureLoadAssembly::ProgressAt(int32_t done) const {
    // With no tasks at all the ratio is 1, which avoids dividing by zero and fills this stage of
    // the bar. From a start of 0.05 to a target of 0.25, 3 of 4 tasks give 0.05 + 0.2 * 0.75 =
    // 0.2.
    const float ratio = _loadTaskCount > 0 ? Clamp01(static_cast<float>(done) / static_cast<float>(_loadTaskCount)) : 1;
    return _startProgress + (_targetProgress - _startProgress) * ratio;
}

void ProcedureLoadAssembly::SetProgress(float progress) const {
    // The view is optional throughout: without one the load runs the same way, just unseen.
    if (_hotUpdateView) _hotUpdateView->SetLoadingProgress(progress);
}

void ProcedureLoadAssembly::SetLoadingTip(const std::string& tip) const {
    if (_hotUpdateView) _hotUpdateView->SetLoadingTip(tip);
}

}  // namespace ZK::Game
