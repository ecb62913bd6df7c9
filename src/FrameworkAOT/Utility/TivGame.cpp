/*
 * Brings up the game's root object and reports the environment it runs in. Awake publishes the
 * instance before anything else, so code reached from the later steps can already use Instance();
 * the report, the scene-change protection and the atlas subscription follow in that order. The
 * report takes its write-permission values from HasWriteAccessToFolder, which tries the real
 * operation in a folder instead of reading permission bits. The shared state is the instance
 * reference and the engine's atlas event.
 */
#include "FrameworkAOT/Utility/TivGame.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "Engine/Application.h"
#include "Engine/EngineVersion.h"
#include "FrameworkAOT/Utility/Log.h"

namespace Norvane {

TivGame* TivGame::Instance() { return s_Instance.Get(); }

void TivGame::Awake() {
    s_Instance = Engine::Ref<TivGame>(this);
    PrintInfos();
    Engine::Object::DontDestroyOnLoad(this);
    AddComponents();
}

void TivGame::AddComponents() {
    // A free function: the subscription stays for the life of the process and never reaches a freed component.
    Engine::SpriteAtlasManager::AtlasRequested() += &TivGame::OnAtlasRequested;
}

void TivGame::OnAtlasRequested(const std::string&, Engine::SpriteAtlasManager::AtlasCallback) {}

void TivGame::PrintInfos() {
    // Leaving here in a release build also skips the folder probes below, so no temporary files
    // are made.
    if (!Engine::Application::IsDebugBuild()) return;
    using Engine::Application;
    using Engine::SystemInfo;
    const std::string rule(84, '=');
    Log::Info(rule);
    Log::Info("Application.platform = {0}", Engine::ToString(Application::Platform()));
    Log::Info("Application.dataPath = {0}", Application::DataPath());
    Log::Info("Application.streamingAssetsPath = {0} , WritePermission: {1}", Application::StreamingAssetsPath(),
              HasWriteAccessToFolder(Application::StreamingAssetsPath()));
    Log::Info("Application.persistentDataPath = {0} , WritePermission: {1}", Application::PersistentDataPath(),
              HasWriteAccessToFolder(Application::PersistentDataPath()));
    Log::Info("Application.temporaryCachePath = {0} , WritePermission: {1}", Application::TemporaryCachePath(),
              HasWriteAccessToFolder(Application::TemporaryCachePath()));
    Log::Info("Application.engineVersion = {0}", Engine::EngineVersion());
    Log::Info("SystemInfo.deviceModel = {0}", SystemInfo::DeviceModel());
    Log::Info("SystemInfo.deviceUniqueIdentifier = {0}", SystemInfo::DeviceUniqueIdentifier());
    Log::Info("SystemInfo.graphicsDeviceVersion = {0}", SystemInfo::GraphicsDeviceVersion());
    Log::Info(rule);
}

bool TivGame::HasWriteAccessToFolder(const std::string& folderPath) {
    try {
        static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device device;
        // Both ends are included, so 0 to 35 covers the 36 characters and never picks the
        // terminating zero.
        std::uniform_int_distribution<int> pick(0, 35);
        std::string name;
        for (int i = 0; i < 8; ++i) name += kChars[pick(device)];
        name += '.';
        for (int i = 0; i < 3; ++i) name += kChars[pick(device)];
        std::filesystem::path path = std::filesystem::path(folderPath) / name;
        // O_EXCL makes the open fail if the name already exists, so the probe cannot open, and
        // then delete, a file that belongs to someone else.
        int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        ::close(fd);
        // The folder counts as writable only if the file can be removed again as well.
        return ::unlink(path.c_str()) == 0;
    } catch (...) {
        return false;
    }
}

}  // namespace Norvane
