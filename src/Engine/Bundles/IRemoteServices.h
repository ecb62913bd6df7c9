#pragma once
#include <string>

namespace Engine::Bundles {

// The remote-address service a package in host mode asks for the address of every remote try of every file
// (manifests, hash files, signatures and bundles), on the main thread. `retryCount` is the number of earlier
// failed tries of that file in this package: 0 on its first try.
class IRemoteServices {
public:
    virtual ~IRemoteServices() = default;
    // The full URL to fetch `fileName` from on this try.
    virtual std::string GetRemoteURL(const std::string& fileName, int retryCount) = 0;
};

}  // namespace Engine::Bundles
