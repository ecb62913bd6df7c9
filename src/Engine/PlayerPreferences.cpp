// The player's preference store, opened on first use (closed by ShutdownServices).
#include <filesystem>
#include <mutex>

#include "Engine/Player.h"
#include "Engine/PreferenceStore.h"

namespace Engine {
namespace {
std::mutex g_OpenMutex;  // the store itself is thread-safe; this guards opening it
}

PreferenceStore& Player::Preferences() {
    std::lock_guard lock(g_OpenMutex);
    if (!m_Preferences)
        m_Preferences = std::make_shared<PreferenceStore>(std::filesystem::path(m_Config.persistentDataPath) /
                                                          "PlayerPrefs.sqlite");
    return *m_Preferences;
}

}  // namespace Engine
