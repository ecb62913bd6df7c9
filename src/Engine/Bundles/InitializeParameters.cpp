/*
 * Fills in the parameters for one play mode: each function sets the mode and just the file systems
 * that mode takes, and leaves the others nullopt. Version, verify level, key and retry values keep
 * their defaults, so a caller that wants others sets them on the returned value.
 */
#include "Engine/Bundles/InitializeParameters.h"

namespace Engine::Bundles {

InitializeParameters InitializeParameters::EditorSimulateMode(FileSystemParameters editorFileSystem) {
    InitializeParameters p;
    p.playMode = EPlayMode::EditorSimulateMode;
    p.editorFileSystem = std::move(editorFileSystem);
    return p;
}

InitializeParameters InitializeParameters::OfflinePlayMode(FileSystemParameters buildinFileSystem) {
    InitializeParameters p;
    p.playMode = EPlayMode::OfflinePlayMode;
    p.buildinFileSystem = std::move(buildinFileSystem);
    return p;
}

InitializeParameters InitializeParameters::HostPlayMode(std::optional<FileSystemParameters> buildinFileSystem,
                                                        FileSystemParameters cacheFileSystem) {
    InitializeParameters p;
    p.playMode = EPlayMode::HostPlayMode;
    p.buildinFileSystem = std::move(buildinFileSystem);
    p.cacheFileSystem = std::move(cacheFileSystem);
    return p;
}

}  // namespace Engine::Bundles
