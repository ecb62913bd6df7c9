#pragma once
// Brings the hot-update code into the running process: reads the hot-code manifest from the bundles, loads each
// listed image as an asset on the main thread and hands it to one worker thread, which first checks the AOT
// metadata images against what this executable exports and then loads the hot-update modules through the Engine's
// module runtime, in manifest order. The main thread polls the worker once a frame and moves the progress bar;
// when everything is loaded it stores the entry module in the data node "EntryMainAssembly" and goes on to
// ProcedureGameApp. Modules load at most once per process: a later entry moves on at once. With the hot code off
// (the editor, or BaseMgr::DisableHotCode) nothing is loaded: the entry module is looked up among the modules the
// process already has (statically linked ones included).
//
// Hot-update images are code: each must have the SHA-256 that the package's signed manifest records for the
// asset, which the runtime checks before anything is opened; an image whose manifest vouches for no digest is
// refused. Module names from the manifest must be letters, digits, '.', '_' or '-' (they become asset paths).
// A failure leaves the procedure where it is with the failure as loading tip; there is no retry in the process.
//
// Threads: hooks, asset loads and polling on the main thread; one worker per load. Everything both threads touch
// (the two queues, the counters, the abort flag, the entry module) lives in one shared record, so a worker that
// outlives the procedure never touches freed memory; the worker never touches the data-node tree or the FSM.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"
#include "BuiltinAOT/Game/App/AppConfig/HotUpdateAssemblyConfig.h"
#include "Engine/Task.h"

namespace Engine {
class Assembly;
class Object;
class TextAsset;
}  // namespace Engine

namespace ZK::FW {
class IResourceMgr;
}

namespace ZK::Game {

class IHotUpdateView;

class ProcedureLoadAssembly final : public ZK::FW::ProcedureBase {
public:
    static constexpr const char* HotCodeRoot = "Assets/BundleResources/HotCode";
    static constexpr const char* HotCodeManifestPath = "Assets/BundleResources/HotCode/HotCodeManifest.json";
    static constexpr const char* AOTFolder = "Assets/BundleResources/HotCode/AOT";
    static constexpr const char* HotUpdateFolder = "Assets/BundleResources/HotCode/HotUpdate";
    static constexpr const char* ImageSuffix = ".dll.bytes";
    static constexpr const char* EntryMainAssemblyNode = "EntryMainAssembly";
    static constexpr const char* DllLoadedKey = "dll_loaded";
    // The package whose signed manifest vouches for the images' digests.
    static constexpr const char* HotCodePackage = "main";

    // One queued image. Each item holds its own copy of the bytes.
    class SLoadAssemblyInfo {
    public:
        std::string AssemblyName;
        std::string DataBytes;
        std::string Sha256;  // what the signed manifest vouches for (hot-update images)
    };

    // The hot-code manifest record read from JSON: member names match the field names, also in another letter
    // case; the two lists must be present; the other fields keep their defaults when missing. Throws
    // std::invalid_argument, whose text is the reason, for text that is no such record or a module name that is not
    // allowed.
    static HotUpdateAssemblyConfig ParseHotCodeManifest(std::string_view json);
    // True in the editor, else BaseMgr::DisableHotCode.
    static bool DisableHotCode();
    // Starts the hot-update service's download of the non-urgent resources when hot update is on; for the
    // hot-update code.
    static void DownloadNonUrgentRes();

    ~ProcedureLoadAssembly() override;

    void OnInit(ZK::FW::ProcedureOwner* procedureOwner) override;
    void OnEnter(ZK::FW::ProcedureOwner* procedureOwner) override;
    void OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds, float realElapseSeconds) override;
    void OnLeave(ZK::FW::ProcedureOwner* procedureOwner, bool isShutdown) override;
    void OnDestroy(ZK::FW::ProcedureOwner* procedureOwner) override;

    // What the launch shows (read by tests and the hot-update code).
    bool LoadAllAssemblyComplete() const { return _loadAllAssemblyComplete; }
    float StartProgress() const { return _startProgress; }
    float TargetProgress() const { return _targetProgress; }

private:
    // A first-in first-out queue both threads use.
    class SLoadQueue {
    public:
        void Enqueue(SLoadAssemblyInfo item);
        std::optional<SLoadAssemblyInfo> TryDequeue();
        void Clear();

    private:
        std::mutex m_Mutex;
        std::deque<SLoadAssemblyInfo> m_Items;
    };
    // What the main thread and the worker of one load share.
    struct SLoadShared {
        SLoadQueue _loadAotQueue;
        SLoadQueue _loadHotUpdateQueue;
        std::atomic<bool> _abortLoad{false};
        std::atomic<int32_t> _aotRemainCount{0};
        std::atomic<int32_t> _hotUpdateRemainCount{0};
        std::string _entryDll;
        // Written by the worker before the decrement of _hotUpdateRemainCount that publishes it.
        std::shared_ptr<Engine::Assembly> _entryMainAssembly;
    };

    Engine::Task<> LoadDlls();
    Engine::Task<bool> LoadConfig();
    Engine::Task<bool> LoadPatchMetaDataAOTDlls();
    Engine::Task<bool> LoadHotUpdateDlls();
    Engine::Task<std::shared_ptr<Engine::TextAsset>> LoadDllAssets(std::string path);
    void ClearTempData();
    static void LoadInThread(std::shared_ptr<SLoadShared> state);
    // Progress of `done` tasks out of _loadTaskCount; a load of no images counts as complete.
    float ProgressAt(int32_t done) const;
    void SetProgress(float progress) const;
    void SetLoadingTip(const std::string& tip) const;

    bool _loadAllAssemblyComplete = false;
    std::shared_ptr<Engine::Assembly> _entryMainAssembly;
    HotUpdateAssemblyConfig _hotCodeCfg;
    std::shared_ptr<IHotUpdateView> _hotUpdateView;
    ZK::FW::IResourceMgr* _resourceMgr = nullptr;
    float _startProgress = 0;
    float _targetProgress = 0;
    int32_t _loadTaskCount = 0;
    std::vector<std::shared_ptr<Engine::Object>> _tmpLoadedAssets;
    int32_t _aotTotalCount = 0;
    std::shared_ptr<SLoadShared> _shared;
    std::thread _workerThread;
};

}  // namespace ZK::Game
