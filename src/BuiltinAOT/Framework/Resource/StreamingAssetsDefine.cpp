/*
 * Builds the bundle folder name on demand and hands out a reference to the one static string that
 * keeps it.
 */
#include "BuiltinAOT/Framework/Resource/StreamingAssetsDefine.h"

#include "Engine/Bundles/PackageSystem.h"

namespace ZK::FW {

std::string StreamingAssetsDefine::s_RootFolderName;

const std::string& StreamingAssetsDefine::RootFolderName() {
    if (s_RootFolderName.empty()) s_RootFolderName = "Bundles/" + Engine::Bundles::PackageSystem::PlatformName();
    return s_RootFolderName;
}

}  // namespace ZK::FW
