#pragma once
// The bundle folder name inside the app package: "Bundles/" + the asset-bundle package system's platform name.
#include <string>

namespace ZK::FW {

class StreamingAssetsDefine {
public:
    // Computed on first read (or while empty) and kept. Main thread.
    static const std::string& RootFolderName();

private:
    static std::string s_RootFolderName;
};

}  // namespace ZK::FW
