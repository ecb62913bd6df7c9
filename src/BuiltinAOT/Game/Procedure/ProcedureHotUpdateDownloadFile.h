#pragma once
// Applies the hot update the version check found: brings the bundle manifests to the remote version, downloads
// the changed launch files with progress on the loading screen and the download funnel (30, 60, 90 and 100 per
// cent), records the new local version, cleans the expired cache files (unless a background or pre-download
// version is pending), and quits the app for a restart when a file of hot-update code ("_hotcode" in its name)
// came in after the assemblies were already being loaded ("dll_loaded"). Then back to the version check.
//
// Failed steps are retried without end, each behind the retry alert and a pause of one second. The progress
// formula never divides by a zero byte total, and whether code came in is judged per download run (per entry).
// Main thread only; the download runs as a task the FSM does not wait for, and only the update hook changes the
// procedure.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"
#include "Engine/Task.h"

namespace ZK::Game {

class IHotUpdateService;

class ProcedureHotUpdateDownloadFile final : public ZK::FW::ProcedureBase {
public:
    // A downloaded file whose name holds this carries hot-update code.
    static constexpr const char* HotCodeFileMarker = "_hotcode";
    // The global-data key present once assembly loading has begun in this process.
    static constexpr const char* DllLoadedKey = "dll_loaded";

    void OnEnter(ZK::FW::ProcedureOwner* procedureOwner) override;
    void OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds, float realElapseSeconds) override;
    // No duration line for this procedure.
    void OnLeave(ZK::FW::ProcedureOwner* procedureOwner, bool isShutdown) override;

    // The download callbacks handed to the service (public for the service's delegates).
    void OnDownloadProgress(int32_t totalCount, int32_t currentCount, int64_t totalBytes, int64_t currentBytes);
    void OnStartDownloadFile(const std::string& fileName, int64_t size);
    void OnDownloadError(const std::string& fileName, const std::string& error);

private:
    Engine::Task<> Start();
    Engine::Task<bool> UpdateManifest();
    Engine::Task<bool> DownloadFiles();
    Engine::Task<> PostProcessDownloadAsync();
    // The funnel steps 30, 60, 90 (by name "resource_update_<n>per") and 100 ("resource_update_end"), once each
    // per entry.
    void ReportProgress(float progress);

    std::shared_ptr<IHotUpdateService> _hotUpdateService;
    bool _downloadComplete = false;
    float _startDisplayProgress = 0;
    bool _dllChanged = false;
    bool _needRestartApp = false;
    std::set<int32_t> _reportedProgress;
    int64_t _totalBytes = -1;
};

}  // namespace ZK::Game
