#include "BuiltinAOT/Framework/Resource/StreamingAssetsDefine.h"

#include "BuiltinAOT/Framework/Resource/ResourcePlatform.h"

namespace ZK::FW {

std::string StreamingAssetsDefine::s_RootFolderName;

const std::string& StreamingAssetsDefine::RootFolderName() {
    if (s_RootFolderName.empty()) s_RootFolderName = std::string("Bundles/") + PackagePlatformName();
    return s_RootFolderName;
}

}  // namespace ZK::FW
