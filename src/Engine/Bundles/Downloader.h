#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Bundles/BundleResult.h"
#include "Engine/Bundles/BundleTypes.h"

namespace Engine::Bundles {

// One file to fetch. `fileName` is what the remote-address function is asked about and the base of the
// temporary name; `bundleName` is what MoveToFront matches (the file name when empty).
struct DownloadFile {
    std::string fileName;
    std::string bundleName;
    std::filesystem::path destination;  // final path; written only once the file is complete and verified
    int64_t size = -1;                  // exact size the file must have (-1: not known)
    std::string sha256;                 // lowercase hex the file must have (empty: not known)
    int64_t maxSize = -1;               // when the size is not known: the most bytes accepted (-1: no cap)
};

struct DownloaderOptions {
    int maxConcurrency = 8;               // files in flight at once (asking for an address or transferring)
    int64_t failedTryAgain = 3;           // further tries of a file after a failed try (total = 1 + this)
    std::chrono::milliseconds timeout{60000};        // a try that receives no byte for this long fails
    std::chrono::milliseconds connectTimeout{0};     // time-out of connecting (0: the same as `timeout`)
    std::chrono::milliseconds retryDelay{1000};      // pause before the next try of a failed file
    std::filesystem::path tempFolder;     // where partial files live; on the destinations' file system
    bool resume = true;                   // continue a partial file of a known size and hash with a Range
    bool syncBeforeRename = false;        // fsync a finished file before it gets its final name
    // Earlier failures by file name, read at Begin and counted up on every failed try (main thread only);
    // lets failures carry over from one downloader to the next for the address rotation.
    std::shared_ptr<std::map<std::string, int>> failureCounts;
    // Run on the download's own thread once every file is in place, before the completion is posted, so that
    // work on the files that belongs off the main thread needs no trip through it first (a manifest update
    // checks and stores what it fetched there). It must not throw.
    std::function<void()> onFilesInPlace;
};

// Downloads a list of files over HTTP(S) with a curl multi handle on one worker thread: up to
// `maxConcurrency` transfers at once over reused keep-alive connections, tries per file, a no-data
// time-out per try, and a new address for every try. Each file is written to "<tempFolder>/<file>.part"
// while it arrives and renamed to its destination only when its size and SHA-256 match; a body running
// past the size is cut off and fails the try; nothing unverified ever gets a final name.
//
// Main thread only: every method, and every callback, which arrive through `postToMainThread` (the
// remote-address function included, so asking for an address never holds up the other transfers); the
// addresses of the first files are asked inside Begin itself.
class Downloader {
public:
    using PostToMainThread = std::function<void(std::function<void()>)>;
    // Answers the full URL of a file for a try, given the number of earlier failed tries of that file.
    using RemoteAddress = std::function<std::string(const std::string& fileName, int failedTries)>;

    Downloader(std::vector<DownloadFile> files, DownloaderOptions options, RemoteAddress remoteAddress,
               PostToMainThread postToMainThread);
    // Cancels a running download and waits for the worker; callbacks still queued are dropped.
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    std::function<void(int totalCount, int currentCount, int64_t totalBytes, int64_t currentBytes)> OnProgress;
    std::function<void(const std::string& fileName, int64_t size)> OnFileBegin;  // at the start of every try
    // Every failed try, with its kind: Network (no connection, reset, time-out, no data), HttpStatus
    // ("HTTP status <code>"), Size, Hash, Io (the errno reason), Missing (no address for the try).
    std::function<void(const std::string& fileName, const BundleResult& failure)> OnFileError;
    std::function<void()> OnCompleted;  // once, when the status becomes succeeded or failed

    void Begin();
    // Stops the download; the status becomes failed, kind Cancelled, "download canceled". Partial files stay
    // under their temporary names so that a later download resumes them.
    void Cancel();
    // Moves the waiting files of these bundles to the front of the queue, walking the list from its last
    // name to its first so that the first name ends in front. Unknown names and files already in flight
    // or done are left as they are.
    void MoveToFront(const std::vector<std::string>& bundleNames);

    EOperationStatus Status() const;
    bool IsDone() const;
    // Success until the download failed; then the kind of the try that ended it (its file ran out of tries;
    // the reason is "<file>: <the try's reason>"), Refused for a list or options it cannot start with, Io
    // for a folder it cannot create, or Cancelled.
    const BundleResult& Failure() const;
    const std::string& Error() const { return Failure().Reason(); }  // the failure's reason; empty on success
    int TotalDownloadCount() const;
    int CurrentDownloadCount() const;
    int64_t TotalDownloadBytes() const;
    int64_t CurrentDownloadBytes() const;

    struct Core;

private:
    std::shared_ptr<Core> m_Core;
};

}  // namespace Engine::Bundles
