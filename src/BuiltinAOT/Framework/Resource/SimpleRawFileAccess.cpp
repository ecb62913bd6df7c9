/*
 * Moves raw bytes between the caller and the app package, the data folder or a web address. Data
 * folder calls pass IsSafeRelativePath before the path is joined to the folder, while package
 * calls go straight to the Java helper. The two file reads turn failures into a log line and
 * nullopt, but the write throws, so callers have to handle both styles. The web read runs a
 * request service of its own and executes its completions on the calling thread.
 */
#include "BuiltinAOT/Framework/Resource/SimpleRawFileAccess.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Resource/KEngineAndroidPlugin.h"
#include "Engine/Application.h"
#include "Engine/FileWrite.h"
#include "Engine/Player.h"
#include "Engine/WebRequest.h"
#include "Engine/WebRequestService.h"

namespace ZK::FW {

namespace fs = std::filesystem;

namespace {

// Joining with an absolute right-hand path would drop the data folder altogether, so callers check
// the path first.
fs::path InDataFolder(const std::string& path) {
    return fs::path(Engine::Application::PersistentDataPath()) / fs::path(path);
}

}  // namespace

// Works on the text alone, so the file need not exist. Only a whole ".." segment is refused:
// "a..b" passes, and so does an empty path.
bool SimpleRawFileAccess::IsSafeRelativePath(const std::string& path) {
    // On POSIX systems std::filesystem takes a backslash as an ordinary character, so the leading
    // one is tested by hand.
    if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return false;
    fs::path p(path);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    if (path.size() >= 2 && path[1] == ':') return false;  // a drive letter ("C:/x")
    size_t start = 0;
    // Walks the segments between separators. In "a/../b" the first pass sees "a", the second
    // starts at 2, finds ".." and refuses. A final segment sets start to size + 1, which ends the
    // loop.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

bool SimpleRawFileAccess::CheckFileExistsInStreamingAssetPath(const std::string& path) {
    return KEngineAndroidPlugin::IsAssetExists(path);
}

std::optional<SimpleRawFileAccess::Bytes> SimpleRawFileAccess::ReadFromStreamingAssetPath(const std::string& path) {
    try {
        // Existence is asked first because GetAssetBytes reads a null array as empty, which could
        // not be told from a file of zero length.
        if (KEngineAndroidPlugin::IsAssetExists(path)) return KEngineAndroidPlugin::GetAssetBytes(path);
    } catch (const std::exception& e) {
        Log::Error("ReadFromStreamingAssetPath Exception: {0}", std::string(e.what()));
    }
    return std::nullopt;
}

std::optional<SimpleRawFileAccess::Bytes> SimpleRawFileAccess::ReadFromPersistentDataPath(const std::string& path) {
    if (!IsSafeRelativePath(path)) {
        Log::Error("ReadFromPersistentDataPath refused a path that leaves the data folder: {0}", path);
        return std::nullopt;
    }
    try {
        fs::path file = InDataFolder(path);
        // A missing file and a folder both end here, with no error line.
        if (!fs::is_regular_file(file)) return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open " + file.string());
        Bytes bytes;
        char buffer[64 * 1024];
        // The last read normally comes up short: it fails but leaves its count in gcount, and the
        // second test keeps that tail. A file of 102400 bytes arrives as 65536, then 36864, then
        // 0, which stops the loop.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        // Reaching the end sets the eof and fail bits but not the bad bit, so a normal finish
        // passes.
        if (in.bad()) throw std::runtime_error("cannot read " + file.string());
        return bytes;
    } catch (const std::exception& e) {
        Log::Error("ReadFromPersistentDataPath Exception: {0}", std::string(e.what()));
        return std::nullopt;
    }
}

void SimpleRawFileAccess::WriteToPersistentDataPath(const std::string& path, const Bytes& bytes) {
    if (!IsSafeRelativePath(path)) {
        std::string message = "WriteToPersistentDataPath refused a path that leaves the data folder: " + path;
        Log::Error(message);
        throw std::invalid_argument(message);
    }
    fs::path file = InDataFolder(path);
    try {
        Engine::WriteFileAtomically(file, bytes.data(), bytes.size());
    } catch (const std::system_error& e) {
        // Keeps the error code and adds the file path. Exceptions of other kinds pass through
        // unchanged.
        throw fs::filesystem_error("cannot write the file", file, e.code());
    }
}

std::string SimpleRawFileAccess::GetStreamingAssetFullPath(const std::string& path) {
    return "jar:file://" + Engine::Application::DataPath() + "!/assets/" + path;
}

SimpleRawFileAccess::Bytes SimpleRawFileAccess::ReadByWebRequestSync(const std::string& url) {
    // A service of its own whose completions run on this thread, in the polling loop below, so that the
    // wait does not depend on the player's loop (which the caller may be blocking).
    struct Inbox {
        std::mutex mutex;
        std::deque<std::function<void()>> work;
    };
    // Shared ownership keeps the queue alive for as long as the service's callback holds its copy.
    auto inbox = std::make_shared<Inbox>();
    Engine::WebRequestSettings settings;
    if (Engine::Player* player = Engine::Player::Current(); player && !player->Config().extraCaFile.empty())
        settings.extraCaFile = player->Config().extraCaFile;
    Engine::WebRequestService service(
        [inbox](std::function<void()> f) {
            std::lock_guard lock(inbox->mutex);
            inbox->work.push_back(std::move(f));
        },
        settings);
    auto request = Engine::WebRequest::Get(url);
    service.Send(request);
    while (!request->IsDone()) {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard lock(inbox->mutex);
            // Takes the whole queue under the lock and runs it after release, so work that posts
            // more work can lock the mutex again.
            work.swap(inbox->work);
        }
        for (auto& f : work) f();
        // Asked again because the work just run may have finished the request.
        if (!request->IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(0));
    }
    return request->Data();
}

}  // namespace ZK::FW
