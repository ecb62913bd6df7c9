#pragma once
#include <optional>
#include <string>

#include "Engine/Bundles/HandleBase.h"

namespace Engine::Bundles {

// The handle of a raw-file load: a real local path of the file (in the cache, the app package or the
// simulated build), checked against the manifest's size and SHA-256.
class RawFileHandle : public HandleBase {
public:
    explicit RawFileHandle(PackageAssetInfo info) : HandleBase(std::move(info)) {}
    ~RawFileHandle() override;

    const char* TypeName() const override { return "RawFileHandle"; }
    // The local path; empty while loading, after a failure, after Release and once unloaded.
    std::string GetRawFilePath() const;
    // The file's bytes or text (through the file system's opener when it has one); nothing when the handle is
    // not valid or the file cannot be read.
    std::optional<std::string> GetRawFileData() const;
    std::optional<std::string> GetRawFileText() const;
    void Release();
};

}  // namespace Engine::Bundles
