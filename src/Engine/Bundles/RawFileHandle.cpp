/*
 * Hands out the path and contents of a loaded raw file, and gives its hold on the provider back
 * once. Both content getters start from GetRawFilePath, whose empty result stands for every state
 * without a file, and then read through the provider's opener or, without one, straight from the
 * path.
 */
#include "Engine/Bundles/RawFileHandle.h"

#include <cstdint>

#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/IBundleFileOpener.h"
#include "Engine/Bundles/detail/AssetProvider.h"

namespace Engine::Bundles {

RawFileHandle::~RawFileHandle() { Release(); }

std::string RawFileHandle::GetRawFilePath() const {
    if (!IsValid()) return {};
    auto provider = Provider();
    return provider->Status() == EOperationStatus::Succeeded ? provider->RawPath() : std::string();
}

std::optional<std::string> RawFileHandle::GetRawFileData() const {
    const std::string path = GetRawFilePath();
    if (path.empty()) return std::nullopt;
    auto provider = Provider();
    if (const auto& opener = provider->RawOpener()) {
        try {
            return opener->ReadFileData({m_Info.bundleName, path, provider->RawCrc()});
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return BundleFileIO::Read(path, UINT64_MAX);
}

// Without an opener the text is the same bytes that GetRawFileData returns; nothing is decoded
// here.
std::optional<std::string> RawFileHandle::GetRawFileText() const {
    const std::string path = GetRawFilePath();
    if (path.empty()) return std::nullopt;
    auto provider = Provider();
    if (const auto& opener = provider->RawOpener()) {
        try {
            return opener->ReadFileText({m_Info.bundleName, path, provider->RawCrc()});
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return BundleFileIO::Read(path, UINT64_MAX);
}

// The flag keeps the count right: an explicit Release followed by the destructor lowers it by one,
// not two.
void RawFileHandle::Release() {
    if (m_Released) return;
    m_Released = true;
    if (auto provider = Provider()) provider->ReleaseHandle();
}

}  // namespace Engine::Bundles
