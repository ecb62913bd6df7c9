// BundleResourceMgr: dynamic resources, pre-download, background download and the cache.
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgr.h"


#include <atomic>
#include <climits>
#include <filesystem>
#include <stdexcept>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Resource/SimpleRawFileAccess.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "Engine/Application.h"
#include "Engine/Bundles/AssetHandle.h"
#include "Engine/Bundles/BundleFile.h"
#include "Engine/Bundles/BundleOpenRequest.h"
#include "Engine/Bundles/FileSystemParameters.h"
#include "Engine/Bundles/InitializeParameters.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Bundles/RawFileHandle.h"
#include "Engine/Bundles/ResourceDownloader.h"
#include "Engine/Bundles/ResourcePackage.h"
#include "Engine/Bundles/SceneHandle.h"
#include "Engine/Bundles/UnloadSceneOperation.h"
#include "Engine/Format.h"
#include "Engine/Log.h"
#include "Engine/NetworkReachability.h"
#include "Engine/Player.h"
#include "Engine/TextAsset.h"
#include "Engine/Time.h"
#include "Engine/WebRequest.h"
#include "FrameworkAOT/Utility/Log.h"
#include "FrameworkAOT/Utility/Util.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgrSupport.h"

namespace ZK::Game {

using namespace BundleResourceMgrDetail;

// ---- Dynamic resources, pre-download, background download and cache ---------------------------------------------

Engine::Task<std::string> BundleResourceMgr::DownloadNonUrgentRes(
    std::optional<std::string> dynamicResVersion, std::optional<std::string> backGroundUpdateVersion,
    std::optional<std::vector<std::string>> preDownloadVersion) {
    (void)dynamicResVersion;
    std::weak_ptr<Engine::Object> self = weak_from_this();
    try {
        // The returned text is not looked at: a missing "main" package ("package is null") does
        // not keep the later steps from running, whereas a cancellation arrives as an exception
        // and skips them all.
        Engine::Task<std::string> dynamicRes = DownloadDynamicResAsync();
        co_await dynamicRes;
        if (!Alive(self)) throw OperationCanceledException();
        // Same order as the names array in PreDownloadVersionAsync. Either entry may be null; it
        // is skipped there.
        std::vector<ResourcePackagePtr> packages{_package, _videoPackage};
        if (backGroundUpdateVersion) {
            const double begin = Engine::Time::RealtimeSinceStartupAsDouble();
            NativeLog("HotUpdateInBackGround begin");
            // Retries until every package present has the version, and leaves early only by
            // exception. The preference below is therefore not written for a background update
            // that was cancelled halfway.
            Engine::Task<> download = PreDownloadVersionAsync(packages, {*backGroundUpdateVersion});
            co_await download;
            NativeLog(Engine::Format("HotUpdateInBackGround end, use time:{0} seconds.",
                                     static_cast<float>(Engine::Time::RealtimeSinceStartupAsDouble() - begin)));
            // Stored at once: the next launch reads it, whatever happens to this one.
            Norvane::Util::SetPlayerData(IGameVersionService::BackGroundUpdateVersionKey, *backGroundUpdateVersion);
            Norvane::Util::FlushPlayerData();
        }
        if (preDownloadVersion) {
            const double begin = Engine::Time::RealtimeSinceStartupAsDouble();
            NativeLog("PreDownload begin");
            Engine::Task<> download = PreDownloadVersionAsync(packages, *preDownloadVersion);
            co_await download;
            NativeLog(Engine::Format("PreDownload end, use time:{0} seconds.",
                                     static_cast<float>(Engine::Time::RealtimeSinceStartupAsDouble() - begin)));
        }
        co_return SCompleteStatus;
    } catch (const OperationCanceledException& e) {
        // Only a cancellation is turned into a text; any other exception passes on to whoever
        // awaits the task.
        co_return Engine::Format("DownloadNonUrgentRes Operation Canceled. {0}",
                                 std::string("OperationCanceledException: ") + e.what());
    }
}

Engine::Task<std::string> BundleResourceMgr::DownloadDynamicResAsync() {
    if (!_package) co_return "package is null";
    std::weak_ptr<Engine::Object> self = weak_from_this();
    // Taken before the first wait, so this run stays tied to the source it started with, even if a
    // later Init puts a new one in place.
    CancellationToken token = _cancellation.Token();
    // From this assignment on, EnsureHaveAssets reorders this downloader directly and no longer
    // queues its requests.
    _dynamicResDownloader =
        _package->CreateResourceDownloader(_downloadDynamicResMaxThread, kTriesPerFile, kTimeoutSeconds);
    if (_videoPackage) {
        _dynamicResVideoDownloader =
            _videoPackage->CreateResourceDownloader(_downloadDynamicResMaxThread, kTriesPerFile, kTimeoutSeconds);
    } else {
        _dynamicResVideoDownloader = nullptr;
        Engine::Debug::Log(std::string("DownloadDynamicResAsync: no package \"") + SVideoPackage + "\", skipped.");
    }
    // AbortDownloadingTask clears the members during the waits below. These copies keep the
    // downloaders alive until the routine is done with them.
    std::shared_ptr<Bundles::ResourceDownloader> mainDownloader = _dynamicResDownloader;
    std::shared_ptr<Bundles::ResourceDownloader> videoDownloader = _dynamicResVideoDownloader;

    // Shared by the coroutine and the pool job, so it outlives whichever ends first. The names
    // belong to the job until done is set, and to the coroutine afterwards.
    struct ParseState {
        std::vector<std::string> names;
        std::atomic<bool> done{false};
    };
    auto state = std::make_shared<ParseState>();
    std::shared_ptr<Engine::TextAsset> priority = LoadAsset<Engine::TextAsset>(SDynamicResPriorityPath);
    std::string text;
    if (priority) {
        text = priority->text();
        // Gives back the one load made above. The text has been stored in its own string by then,
        // so the job does not depend on the asset.
        RemoveAndReleaseAssetHandle(priority.get());
    }
    if (!text.empty()) {
        Engine::Player::Current()->GetThreadPool().Queue([state, text = std::move(text)] {
            try {
                size_t start = 0;
                // With "a\r\nbb\n" the starts are 0, 3 and 6. They give "a" without its carriage
                // return, then "bb", then an empty rest that adds nothing; the next start, 7, ends
                // the loop. Blank lines are dropped in the same way.
                while (start <= text.size()) {
                    size_t end = text.find('\n', start);
                    if (end == std::string::npos) end = text.size();
                    size_t stop = end;
                    if (stop > start && text[stop - 1] == '\r') --stop;
                    if (stop > start) state->names.emplace_back(text, start, stop - start);
                    start = end + 1;
                }
            } catch (...) {
                // The names read before the failure are kept and done is still set below;
                // otherwise the coroutine would wait until it is cancelled.
                Engine::Debug::LogError("Parse DynamicResPriority.txt failed.");
            }
            // The release pairs with the acquire in the wait below: once the coroutine sees done,
            // it also sees all the names.
            state->done.store(true, std::memory_order_release);
        });
    } else {
        // Without a text there is nothing to parse. The wait below then passes with an empty list
        // of names.
        state->done.store(true, std::memory_order_release);
    }
    auto wait = Engine::WaitUntil([state] { return state->done.load(std::memory_order_acquire); }, token);
    co_await wait;
    if (!Alive(self)) throw OperationCanceledException();

    // Done before Begin, so the order holds from the first file on. The queued requests are moved
    // afterwards and so end up ahead of the names in the priority file.
    mainDownloader->MoveToFront(state->names);
    if (_highPriorityAssetsPendingList.Count() > 0) {
        // Oldest request first, so that the newest ends in front of all.
        for (auto* node = _highPriorityAssetsPendingList.Last(); node; node = node->Previous())
            IncreaseDownloadPriority(node->Value());
        _highPriorityAssetsPendingList.Clear();
    }
    mainDownloader->Begin();
    co_await mainDownloader->WithCancellation(token);
    if (videoDownloader) {
        // Begun only when the wait for "main" is over, so this routine does not run both
        // downloaders side by side and the thread limit applies to one at a time.
        videoDownloader->Begin();
        co_await videoDownloader->WithCancellation(token);
    }
    co_return SCompleteStatus;
}

// Requests made before the downloader exists are put at the head of the pending list: "a" and then
// "b" are stored as b, a. DownloadDynamicResAsync reads the list from its tail.
void BundleResourceMgr::EnsureHaveAssets(const std::string& assetPath) {
    if (!_package || !IsNeedDownloadFromRemote(assetPath)) return;
    if (_dynamicResDownloader)
        IncreaseDownloadPriority(assetPath);
    else
        _highPriorityAssetsPendingList.AddFirst(assetPath);
}

void BundleResourceMgr::IncreaseDownloadPriority(const std::string& assetPath) {
    if (!_dynamicResDownloader) return;
    if (_dynamicResDownloader->IsDone()) {
        Engine::Debug::LogError("EnsureHaveAssets downloader is already done : " + assetPath + " ");
        return;
    }
    if (!_package) return;
    // A location without bundle names is passed over silently. Otherwise all the bundles of the
    // location move together, since the asset may need more than one.
    if (std::optional<std::vector<std::string>> names = _package->GetBundleNamesOfLocation(assetPath))
        _dynamicResDownloader->MoveToFront(*names);
}

// Stops only the on-demand downloaders; background updates and pre-downloads depend on the
// cancellation token. With the members cleared, new EnsureHaveAssets requests are queued again for
// the next run, provided the package is still there.
void BundleResourceMgr::AbortDownloadingTask() {
    if (_dynamicResDownloader) {
        _dynamicResDownloader->Cancel();
        _dynamicResDownloader = nullptr;
    }
    if (_dynamicResVideoDownloader) {
        _dynamicResVideoDownloader->Cancel();
        _dynamicResVideoDownloader = nullptr;
    }
    _highPriorityAssetsPendingList.Clear();
}

Engine::Task<> BundleResourceMgr::PreDownloadVersionAsync(std::vector<ResourcePackagePtr> packages,
                                                          std::vector<std::string> versions) {
    // The token and the thread count are copied before the first wait; after that the loop reads
    // no member of the manager.
    CancellationToken token = _cancellation.Token();
    const int maxThread = _downloadPreVersionMaxThread;
    const char* names[] = {SDefaultPackage, SVideoPackage};
    for (size_t p = 0; p < packages.size(); ++p) {
        ResourcePackagePtr package = packages[p];
        if (!package) {
            Engine::Debug::Log(std::string("PreDownload: no package \"") + (p < 2 ? names[p] : "?") + "\", skipped.");
            continue;
        }
        for (const std::string& version : versions) {
            int tryCount = 0;
            // Ends only on success or through the exception of a cancelled wait. The try count
            // starts again for each version and serves the log lines only.
            while (true) {
                ++tryCount;
                auto content = package->PreDownloadContentAsync(version, kTimeoutSeconds);
                co_await content->WithCancellation(token);
                if (content->Status() != Bundles::EOperationStatus::Succeeded) {
                    Norvane::Log::Error("PreDownload package {0} Version {1} Manifest(try times:{2}) failed: {3}",
                                        package->PackageName(), version, tryCount, content->Error());
                    // The token is passed to the pause too, so that a cancellation need not sit
                    // out the 10 seconds.
                    auto wait = Engine::Delay(10, token);
                    co_await wait;
                    continue;
                }
                auto downloader = content->CreateResourceDownloader(maxThread, kTriesPerFile, kTimeoutSeconds);
                downloader->Begin();
                co_await downloader->WithCancellation(token);
                if (downloader->Status() != Bundles::EOperationStatus::Succeeded) {
                    Norvane::Log::Error("PreDownload package {0} Version {1}(try times:{2}) failed: {3}",
                                        package->PackageName(), version, tryCount, downloader->Error());
                    auto wait = Engine::Delay(10, token);
                    co_await wait;
                    // A failed download starts over from the manifest step and asks for the
                    // version's content again, so one failure of either step costs one try.
                    continue;
                }
                break;
            }
        }
    }
}

Engine::Task<std::string> BundleResourceMgr::ClearExpiredCacheFileAsync() {
    CancellationToken token = _cancellation.Token();
    // Holds both packages for the length of the waits, even if DeInit clears the members
    // meanwhile.
    std::vector<ResourcePackagePtr> packages{_package, _videoPackage};
    try {
        for (const ResourcePackagePtr& package : packages) {
            if (!package) continue;
            Engine::Debug::Log(Engine::Format("Clear expired file in package: {0}", package->PackageName()));
            auto manifests = package->ClearCacheFilesAsync(Bundles::EFileClearMode::ClearUnusedManifestFiles);
            co_await manifests->WithCancellation(token);
            auto bundles = package->ClearCacheFilesAsync(Bundles::EFileClearMode::ClearUnusedBundleFiles);
            co_await bundles->WithCancellation(token);
        }
        // Also the answer when neither package exists, as both are then skipped.
        co_return SCompleteStatus;
    } catch (const OperationCanceledException&) {
        co_return "canceled";
    }
}

}  // namespace ZK::Game
