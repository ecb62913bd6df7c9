/*
 * Packs assets into one container file and reads them back. After an optional prefix come a
 * header, an index of locations, types, offsets and sizes, and then the asset data back to back.
 * Open checks the header and the index and keeps only the path, the start of the data and the
 * entries; Find picks an entry and Read fetches its bytes from disk. Write and Open spell out the
 * same layout by hand, so a change to one needs the same change in the other. Failures are thrown
 * as BundleError.
 */
#include "Engine/Bundles/BundleFile.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <system_error>

#include "Engine/Bundles/BundleTypes.h"

namespace Engine::Bundles {

namespace {

// Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void Put64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
// Starts at the highest byte, which is stored last, so 04 03 02 01 gives 0x01020304 again. At most
// 8 bytes fit the result.
uint64_t Get(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Shared by Write and Open, so a text that can be packed is also accepted when read.
constexpr uint32_t kMaxText = 4096;

}  // namespace

void BundleFile::Write(const std::filesystem::path& path, const std::string& prefix, const std::vector<Source>& assets) {
    std::string index;
    uint64_t dataSize = 0;
    std::vector<uint64_t> sizes;
    // The first pass only measures the files, because the index with all sizes stands before the
    // data.
    for (const auto& a : assets) {
        if (a.location.size() > kMaxText || a.type.size() > kMaxText)
            throw BundleError("asset location or type is longer than 4096 bytes: " + a.location.substr(0, 100));
        std::error_code ec;
        const uint64_t size = std::filesystem::file_size(a.file, ec);
        if (ec) throw BundleError("cannot read asset " + a.file.string() + ": " + ec.message());
        Put32(index, static_cast<uint32_t>(a.location.size()));
        index += a.location;
        Put32(index, static_cast<uint32_t>(a.type.size()));
        index += a.type;
        // Offsets count from the start of the data section, not of the file. Assets of 100 and 50
        // bytes get offsets 0 and 100, and dataSize ends at 150.
        Put64(index, dataSize);
        Put64(index, size);
        dataSize += size;
        sizes.push_back(size);
    }
    std::string header(kMagic, 4);
    Put32(header, kVersion);
    Put32(header, static_cast<uint32_t>(assets.size()));
    // Open does not look at these four bytes, but they place the index size at byte 16, where it
    // is read.
    Put32(header, 0);
    Put64(header, index.size());
    Put64(header, dataSize);

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw BundleError("cannot write " + path.string());
    // The length of the prefix is the offset that Open needs to find the header.
    out << prefix << header << index;
    std::vector<char> buffer(1 << 20);
    for (size_t i = 0; i < assets.size(); ++i) {
        std::ifstream in(assets[i].file, std::ios::binary);
        uint64_t copied = 0;
        // Whole buffers are read even when fewer bytes are due, so growth shows too: a file
        // measured at 100 bytes that now has 130 gives 130 copied and is refused, as is one that
        // shrank.
        while (in && copied < sizes[i]) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto n = static_cast<uint64_t>(in.gcount());
            out.write(buffer.data(), static_cast<std::streamsize>(n));
            copied += n;
        }
        if (copied != sizes[i]) throw BundleError("asset " + assets[i].file.string() + " changed while packing");
    }
    // Flushed before the check, so that a write error still held back in the buffer is noticed.
    out.flush();
    if (!out) throw BundleError("cannot write " + path.string());
}

std::unique_ptr<BundleFile> BundleFile::Open(const std::filesystem::path& path, uint64_t offset,
                                             std::optional<uint32_t> crc) {
    const std::string where = "bundle " + path.filename().string() + ": ";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BundleError(where + "cannot open the file");
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<uint64_t>(in.tellg());
    if (fileSize < offset + kHeaderSize) throw BundleError(where + "the file is too short");
    const uint64_t bundleSize = fileSize - offset;

    // The CRC covers everything from the offset to the end of the file, header and index included,
    // but not the prefix. Without an expected value this full read is skipped.
    if (crc) {
        in.seekg(static_cast<std::streamoff>(offset));
        uLong value = crc32(0, nullptr, 0);
        std::vector<char> buffer(1 << 20);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            value = crc32(value, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(in.gcount()));
        }
        // The loop ends when a read hits the end of the file, which leaves the stream failed;
        // uncleared, the header read below would fail as well.
        in.clear();
        if (static_cast<uint32_t>(value) != *crc) throw BundleError(where + "CRC mismatch");
    }

    unsigned char header[kHeaderSize];
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(header), kHeaderSize);
    if (!in) throw BundleError(where + "cannot read the header");
    if (std::memcmp(header, kMagic, 4) != 0) throw BundleError(where + "not a bundle (bad magic)");
    if (Get(header + 4, 4) != kVersion) throw BundleError(where + "unsupported container version");
    const uint64_t count = Get(header + 8, 4);
    const uint64_t indexSize = Get(header + 16, 8);
    const uint64_t dataSize = Get(header + 24, 8);
    // The sections must fill the file exactly: with 100 bytes after the header and an index of 40,
    // the data must be 60. Subtracting instead of adding keeps huge stored sizes from wrapping
    // around. It also bounds the index before memory is taken for it.
    if (indexSize > bundleSize - kHeaderSize || dataSize != bundleSize - kHeaderSize - indexSize)
        throw BundleError(where + "the section sizes do not match the file size");

    std::string index(indexSize, '\0');
    in.read(index.data(), static_cast<std::streamsize>(indexSize));
    if (!in) throw BundleError(where + "cannot read the index");
    auto bundle = std::unique_ptr<BundleFile>(new BundleFile());
    bundle->m_Path = path;
    bundle->m_DataStart = offset + kHeaderSize + indexSize;
    size_t pos = 0;
    auto need = [&](uint64_t n) {
        // Each advance of pos is preceded by this check, so pos stays within the index and the
        // subtraction cannot wrap.
        if (n > index.size() - pos) throw BundleError(where + "the index is cut short");
    };
    auto text = [&]() {
        need(4);
        const uint64_t len = Get(reinterpret_cast<const unsigned char*>(index.data() + pos), 4);
        pos += 4;
        if (len > kMaxText) throw BundleError(where + "an index text is too long");
        need(len);
        std::string s = index.substr(pos, len);
        pos += len;
        return s;
    };
    // The count is not trusted for reserving memory. One that is too high runs into the end of the
    // index, one that is too low leaves bytes that the check after the loop refuses.
    for (uint64_t i = 0; i < count; ++i) {
        Entry e;
        e.location = text();
        e.type = text();
        need(16);
        e.offset = Get(reinterpret_cast<const unsigned char*>(index.data() + pos), 8);
        e.size = Get(reinterpret_cast<const unsigned char*>(index.data() + pos + 8), 8);
        pos += 16;
        // Tested in two steps so that offset plus size cannot overflow. With 150 bytes of data,
        // offset 100 and size 60 fail because only 50 remain.
        if (e.offset > dataSize || e.size > dataSize - e.offset)
            throw BundleError(where + "asset " + e.location + " lies outside the data section");
        bundle->m_Entries.push_back(std::move(e));
    }
    if (pos != index.size()) throw BundleError(where + "the index has trailing bytes");
    return bundle;
}

// Searches in index order, so the first of two equal locations wins. The pointer leads into
// m_Entries and is valid only while the bundle lives.
const BundleFile::Entry* BundleFile::Find(const std::string& location) const {
    for (const auto& e : m_Entries)
        if (e.location == location) return &e;
    return nullptr;
}

std::string BundleFile::Read(const Entry& entry) const {
    // Each read opens its own stream, so reads on different threads share no file position. A
    // failed open, seek or short read all end in the one check below.
    std::ifstream in(m_Path, std::ios::binary);
    std::string out(entry.size, '\0');
    in.seekg(static_cast<std::streamoff>(m_DataStart + entry.offset));
    in.read(out.data(), static_cast<std::streamsize>(entry.size));
    if (!in) throw BundleError("bundle " + m_Path.filename().string() + ": cannot read asset " + entry.location);
    return out;
}

}  // namespace Engine::Bundles
