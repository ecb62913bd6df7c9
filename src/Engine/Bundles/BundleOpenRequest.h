#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "Engine/Bundles/AsyncOperationBase.h"

namespace Engine::Bundles {

class BundleFile;

// Opens a bundle file on the player's thread pool (BundleFile::Open: the container at a byte offset, the CRC
// checked) and completes on the main thread. Needs a running player.
class BundleOpenRequest : public AsyncOperationBase {
public:
    static std::shared_ptr<BundleOpenRequest> Open(std::filesystem::path path, uint64_t offset,
                                                   std::optional<uint32_t> crc);

    const char* TypeName() const override { return "BundleOpenRequest"; }
    // The opened bundle once the request succeeded.
    const std::shared_ptr<BundleFile>& Bundle() const { return m_Bundle; }

private:
    std::shared_ptr<BundleFile> m_Bundle;
};

}  // namespace Engine::Bundles
