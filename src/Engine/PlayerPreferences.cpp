// The player's preference store, opened on first use (closed by ShutdownServices):
// <preferencesPath>/StoredPreferences.sqlite, a folder beside the data folder by default, so that deleting the data
// folder ("Clean cache files") keeps every preference. A store that an earlier build kept inside the data folder
// is moved (with its journal files) to the store's folder before the first open, when that folder has none yet;
// when both exist, the one in the store's folder is used and the other is left alone. A move that fails (another
// file system, no right to write) is an error line, and the store is opened where it is until a later start.
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/PreferenceStore.h"

namespace Engine {
namespace {
namespace fs = std::filesystem;

constexpr const char* kFileName = "StoredPreferences.sqlite";
std::mutex g_OpenMutex;  // the store itself is thread-safe; this guards opening it

// Renames the store file `from` and its journals to `to`, the journals first so that a main file that moved never
// lacks them; on a failure, whatever moved is moved back and the error is answered.
std::error_code MoveStore(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec) return ec;
    std::vector<std::pair<fs::path, fs::path>> moved;
    for (const char* suffix : {"-wal", "-shm", ""}) {
        fs::path source = from, target = to;
        source += suffix;
        target += suffix;
        if (*suffix && !fs::exists(fs::symlink_status(source, ec))) continue;
        fs::rename(source, target, ec);
        if (ec) {
            std::error_code ignored;
            for (auto it = moved.rbegin(); it != moved.rend(); ++it) fs::rename(it->second, it->first, ignored);
            return ec;
        }
        moved.emplace_back(source, target);
    }
    return {};
}

// Where the store opens: the store's folder, after taking over a store left in the data folder.
fs::path StoreFile(const PlayerConfig& config) {
    const fs::path file = fs::path(config.preferencesPath) / kFileName;
    if (config.persistentDataPath.empty()) return file;
    const fs::path old = fs::path(config.persistentDataPath) / kFileName;
    std::error_code ec;
    if (fs::equivalent(old, file, ec) || fs::exists(file, ec) || !fs::is_regular_file(old, ec)) return file;
    if (std::error_code failed = MoveStore(old, file)) {
        Debug::LogError("StoredPreferences: cannot move " + old.string() + " to " + file.parent_path().string() + ": " +
                        failed.message() + "; the store stays in the data folder for now");
        return old;
    }
    return file;
}
}  // namespace

PreferenceStore& Player::Preferences() {
    std::lock_guard lock(g_OpenMutex);
    if (!m_Preferences) m_Preferences = std::make_shared<PreferenceStore>(StoreFile(m_Config));
    return *m_Preferences;
}

}  // namespace Engine
