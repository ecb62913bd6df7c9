#pragma once
// The hot-update service as the launch procedures see it: the version check against the gate, the manifest update
// and the download of the launch's bundle files, and the hot-update screen. BundleHotUpdateService implements it;
// the one instance lives in AOTGameEntry::HotUpdateService. Every operation and every download callback runs on the
// main thread.
//
// Expected failures come back as a HotUpdateStepResult whose ErrMsg is set; unexpected ones (a missing package, a
// version passed to UpdateFiles) fail the task with an exception.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateView.h"
#include "Engine/Delegate.h"
#include "Engine/Task.h"

namespace ZK::Game {

// A download callback: any number of targets, called in the order they were added. A plain copyable value, so a
// step can keep its callbacks for as long as it runs.
template <class... A>
class DownloadCallback {
public:
    using Handler = Engine::Delegate<void(A...)>;

    void Add(Handler handler) {
        if (handler) m_Handlers.push_back(std::move(handler));
    }
    DownloadCallback& operator+=(Handler handler) {
        Add(std::move(handler));
        return *this;
    }
    void Invoke(A... args) const {
        for (const Handler& h : m_Handlers) h(args...);
    }
    bool Empty() const { return m_Handlers.empty(); }
    size_t Count() const { return m_Handlers.size(); }

private:
    std::vector<Handler> m_Handlers;
};

class IHotUpdateService {
public:
    // The outcome of one awaitable step: success when ErrMsg is absent or empty. Callers test IsSucceed and show
    // ErrMsg to the user; they never compare error texts.
    class HotUpdateStepResult {
    public:
        HotUpdateStepResult() = default;
        explicit HotUpdateStepResult(std::optional<std::string> errMsg) : ErrMsg(std::move(errMsg)) {}
        static HotUpdateStepResult MakeSucceedResult() { return HotUpdateStepResult(); }
        bool IsSucceed() const { return !ErrMsg || ErrMsg->empty(); }

        std::optional<std::string> ErrMsg;
    };

    // What the gate answers for this client; the numbers are part of the gate protocol.
    enum class UpdateType : int32_t {
        NoUpdate = 0,
        ForceUpdateApp = 1,
        HotUpdateInBackGround = 2,
        HotUpdate = 3,
        PreDownloadOnly = 4,
    };

    // Download callbacks; each holds any number of targets, called in the order they were added.
    // (totalCount, currentCount, totalBytes, currentBytes), summed over every package downloading at once.
    using OnDownloadProgress = DownloadCallback<int32_t, int32_t, int64_t, int64_t>;
    // (fileName, sizeBytes) when a file's download begins.
    using OnStartDownloadFile = DownloadCallback<const std::string&, int64_t>;
    // (fileName, error) when a file failed after the downloader's own retries.
    using OnDownloadError = DownloadCallback<const std::string&, const std::string&>;

    virtual ~IHotUpdateService() = default;

    // The view, or null before CreateView.
    virtual std::shared_ptr<IHotUpdateView> HotUpdateView() = 0;
    // Creates the view and opens it; once a view exists, does nothing.
    virtual void CreateView() = 0;
    // Once a frame after the framework managers' update; passes both times to the view.
    virtual void OnUpdate(float elapseSeconds, float realElapseSeconds) = 0;
    virtual Engine::Task<HotUpdateStepResult> HotUpdateBegin() = 0;
    // Asks the gate for the update type and versions with at most max(1, autoRetryTimes) requests.
    virtual Engine::Task<HotUpdateStepResult> UpdateVersion(int autoRetryTimes) = 0;
    // The type read by the last successful check; NoUpdate before it and from the start of every check until it succeeds.
    virtual UpdateType GetUpdateType() = 0;
    // Brings the packages' manifests to `version` (absent: the remote version of the last check).
    virtual Engine::Task<HotUpdateStepResult> UpdateManifest(std::optional<std::string> version, int autoRetryTimes) = 0;
    // Downloads the launch's bundles of the current manifests that are not cached yet. The callbacks are taken by
    // value (an empty one is "null"), so they live as long as the step. A non-empty `version` fails the task with
    // "not supported yet.".
    virtual Engine::Task<HotUpdateStepResult> UpdateFiles(std::optional<std::string> version,
                                                          OnDownloadProgress onProgress,
                                                          OnStartDownloadFile onStartDownloadFile,
                                                          OnDownloadError onDownloadError, int autoRetryTimes) = 0;
    virtual Engine::Task<HotUpdateStepResult> ClearUselessCache() = 0;
    virtual Engine::Task<HotUpdateStepResult> HotUpdateComplete() = 0;
    // Downloads in the background the dynamic resources, the background-update and the pre-download versions.
    virtual Engine::Task<HotUpdateStepResult> DownloadNonUrgentRes() = 0;
    virtual Engine::Task<HotUpdateStepResult> StopDownloadNonUrgentRes() = 0;
};

}  // namespace ZK::Game
