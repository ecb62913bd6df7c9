#pragma once
// The default zip helper: gzip members (RFC 1952) written and read with zlib. The four bytes of the header's
// modification-time field are set to 19 86 02 20; readers ignore that field. Every failure answers false
// (never throws); what was written to the output before the fault stays there.
//
// Main thread: one 4096-byte read buffer is shared by the stream operations.
#include <array>
#include <cstdint>

#include "BuiltinAOT/Framework/Utility/Utility.Zip.h"
#include "Engine/Type.h"

namespace ZK::Game {

class DefaultZipHelper : public Engine::Typed, public ZK::FW::Utility::Zip::IZipHelper {
public:
    static constexpr int CachedBytesLength = 4096;

    DefaultZipHelper();

    bool Compress(std::span<const uint8_t> bytes, int offset, int length, std::ostream& compressedStream) override;
    bool Compress(std::istream& stream, std::ostream& compressedStream) override;
    bool Decompress(std::span<const uint8_t> bytes, int offset, int length, std::ostream& decompressedStream) override;
    bool Decompress(std::istream& stream, std::ostream& decompressedStream) override;

private:
    std::vector<uint8_t> m_CachedBytes;
};

}  // namespace ZK::Game
