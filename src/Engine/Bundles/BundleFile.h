#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Engine::Bundles {

// The bundle container: header, index of assets by location and type, data. A bundle file may start with
// an opaque prefix; the container is then opened at that byte offset. All numbers are little-endian.
class BundleFile {
public:
    static constexpr char kMagic[4] = {'Z', 'K', 'A', 'B'};
    static constexpr uint32_t kVersion = 1;
    static constexpr size_t kHeaderSize = 32;

    struct Entry {
        std::string location;
        std::string type;
        uint64_t offset = 0;  // from the start of the data section
        uint64_t size = 0;
    };
    struct Source {
        std::string location;
        std::string type;
        std::filesystem::path file;  // where the asset's bytes are read from
    };

    // Writes `prefix` and then a container of the sources to `path` (replacing it). Throws BundleError.
    static void Write(const std::filesystem::path& path, const std::string& prefix, const std::vector<Source>& assets);

    // Opens the container that starts `offset` bytes into the file. When `crc` is given, the CRC-32 of the
    // bytes from `offset` to the end must equal it. Throws BundleError with the reason on any fault:
    // missing file, short file, bad magic or version, an index that does not fit, a CRC mismatch.
    static std::unique_ptr<BundleFile> Open(const std::filesystem::path& path, uint64_t offset,
                                            std::optional<uint32_t> crc);

    const std::vector<Entry>& Entries() const { return m_Entries; }
    const Entry* Find(const std::string& location) const;
    // The bytes of an asset, read from the file. Throws BundleError when the file cannot be read.
    std::string Read(const Entry& entry) const;

private:
    BundleFile() = default;
    std::filesystem::path m_Path;
    uint64_t m_DataStart = 0;
    std::vector<Entry> m_Entries;
};

}  // namespace Engine::Bundles
