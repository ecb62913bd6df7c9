// The player's preference store, opened on first use (closed by ShutdownServices):
// <persistent data>/StoredPreferences.sqlite. A store left by an older build under the name
// "PlayerPrefs.sqlite" is moved to the new name (with its journal files) before the first open, so nothing
// stored is lost; when both exist, the new one is used and the old one is left alone.
#include <filesystem>
#include <mutex>
#include <system_error>

#include "Engine/Player.h"
#include "Engine/PreferenceStore.h"

namespace Engine {
namespace {
std::mutex g_OpenMutex;  // the store itself is thread-safe; this guards opening it

void MoveOlderStore(const std::filesystem::path& folder, const std::filesystem::path& file) {
    const std::filesystem::path old = folder / "PlayerPrefs.sqlite";
    std::error_code ec;
    if (std::filesystem::exists(file, ec) || !std::filesystem::exists(old, ec)) return;
    // The journals first, so that a store whose main file moved never lacks them.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path journal = old;
        journal += suffix;
        std::filesystem::path target = file;
        target += suffix;
        if (std::filesystem::exists(journal, ec)) std::filesystem::rename(journal, target, ec);
    }
    std::filesystem::rename(old, file, ec);
}
}  // namespace

PreferenceStore& Player::Preferences() {
    std::lock_guard lock(g_OpenMutex);
    if (!m_Preferences) {
        const std::filesystem::path folder(m_Config.persistentDataPath);
        const std::filesystem::path file = folder / "StoredPreferences.sqlite";
        MoveOlderStore(folder, file);
        m_Preferences = std::make_shared<PreferenceStore>(file);
    }
    return *m_Preferences;
}

}  // namespace Engine
