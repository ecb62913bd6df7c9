#pragma once
// Compression over the installed zip helper (gzip by default). Streams are standard streams: the input is
// read to its end, the output is written from its current position. The array forms give the output, or
// std::nullopt when the helper answered false. Main thread.
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

namespace ZK::FW::Utility {

class Zip {
public:
    class IZipHelper {
    public:
        virtual ~IZipHelper() = default;
        virtual bool Compress(std::span<const uint8_t> bytes, int offset, int length, std::ostream& compressedStream) = 0;
        virtual bool Compress(std::istream& stream, std::ostream& compressedStream) = 0;
        virtual bool Decompress(std::span<const uint8_t> bytes, int offset, int length, std::ostream& decompressedStream) = 0;
        virtual bool Decompress(std::istream& stream, std::ostream& decompressedStream) = 0;
    };

    static void SetZipHelper(std::shared_ptr<IZipHelper> zipHelper);
    static IZipHelper* GetZipHelper() { return s_ZipHelper.get(); }

    // Each throws "Zip helper is invalid." without a helper, and "Offset or length is invalid." for a negative
    // offset or length or a range past the end of the bytes.
    static std::optional<std::vector<uint8_t>> Compress(std::span<const uint8_t> bytes);
    static std::optional<std::vector<uint8_t>> Compress(std::span<const uint8_t> bytes, int offset, int length);
    static bool Compress(std::span<const uint8_t> bytes, std::ostream& compressedStream);
    static bool Compress(std::span<const uint8_t> bytes, int offset, int length, std::ostream& compressedStream);
    static std::optional<std::vector<uint8_t>> Compress(std::istream& stream);
    static bool Compress(std::istream& stream, std::ostream& compressedStream);

    static std::optional<std::vector<uint8_t>> Decompress(std::span<const uint8_t> bytes);
    static std::optional<std::vector<uint8_t>> Decompress(std::span<const uint8_t> bytes, int offset, int length);
    static bool Decompress(std::span<const uint8_t> bytes, std::ostream& decompressedStream);
    static bool Decompress(std::span<const uint8_t> bytes, int offset, int length, std::ostream& decompressedStream);
    static std::optional<std::vector<uint8_t>> Decompress(std::istream& stream);
    static bool Decompress(std::istream& stream, std::ostream& decompressedStream);

private:
    static std::shared_ptr<IZipHelper> s_ZipHelper;
};

}  // namespace ZK::FW::Utility
