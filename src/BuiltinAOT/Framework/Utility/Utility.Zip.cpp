/*
 * Checks arguments and forwards compression and decompression to the installed helper. The forms
 * that return bytes run the matching stream-writing form on a memory stream and hand back what it
 * collected; whole-array forms are the ranged ones from offset 0. A missing helper or a bad range
 * throws, while a helper that reports failure gives false or an empty optional. SetZipHelper
 * therefore has to come before the first operation.
 */
#include "BuiltinAOT/Framework/Utility/Utility.Zip.h"

#include <sstream>
#include <stdexcept>

namespace ZK::FW::Utility {
namespace {

Zip::IZipHelper& RequireHelper(Zip::IZipHelper* helper) {
    if (!helper) throw std::runtime_error("Zip helper is invalid.");
    return *helper;
}

void CheckRange(std::span<const uint8_t> bytes, int offset, int length) {
    // Negative values are refused before the casts, which would turn them into huge sizes. An
    // empty range at the end of the array passes.
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > bytes.size())
        throw std::runtime_error("Offset or length is invalid.");
}

std::optional<std::vector<uint8_t>> Contents(bool ok, const std::stringstream& memory) {
    // Output written before a failure is dropped, so callers get no partial result. An empty
    // vector is different: success with nothing written.
    if (!ok) return std::nullopt;
    // The string carries its own length, so zero bytes in the data do not cut it short.
    std::string s = memory.str();
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::stringstream MemoryStream() {
    return std::stringstream(std::ios::in | std::ios::out | std::ios::binary);
}

}  // namespace

std::shared_ptr<Zip::IZipHelper> Zip::s_ZipHelper;

// A null pointer uninstalls the helper, and later operations throw.
void Zip::SetZipHelper(std::shared_ptr<IZipHelper> zipHelper) { s_ZipHelper = std::move(zipHelper); }

std::optional<std::vector<uint8_t>> Zip::Compress(std::span<const uint8_t> bytes) {
    return Compress(bytes, 0, static_cast<int>(bytes.size()));
}

std::optional<std::vector<uint8_t>> Zip::Compress(std::span<const uint8_t> bytes, int offset, int length) {
    // Testing the helper before the range means a missing helper is the error reported when both
    // are wrong.
    RequireHelper(s_ZipHelper.get());
    CheckRange(bytes, offset, length);
    auto memory = MemoryStream();
    bool ok = Compress(bytes, offset, length, memory);
    return Contents(ok, memory);
}

bool Zip::Compress(std::span<const uint8_t> bytes, std::ostream& compressedStream) {
    return Compress(bytes, 0, static_cast<int>(bytes.size()), compressedStream);
}

bool Zip::Compress(std::span<const uint8_t> bytes, int offset, int length, std::ostream& compressedStream) {
    IZipHelper& helper = RequireHelper(s_ZipHelper.get());
    CheckRange(bytes, offset, length);
    // The helper gets the whole array with the offset and length, not a cut-down span, so it has
    // to apply the offset itself.
    return helper.Compress(bytes, offset, length, compressedStream);
}

std::optional<std::vector<uint8_t>> Zip::Compress(std::istream& stream) {
    RequireHelper(s_ZipHelper.get());
    auto memory = MemoryStream();
    // The memory stream as second argument selects the stream-to-stream overload.
    bool ok = Compress(stream, memory);
    return Contents(ok, memory);
}

bool Zip::Compress(std::istream& stream, std::ostream& compressedStream) {
    return RequireHelper(s_ZipHelper.get()).Compress(stream, compressedStream);
}

std::optional<std::vector<uint8_t>> Zip::Decompress(std::span<const uint8_t> bytes) {
    return Decompress(bytes, 0, static_cast<int>(bytes.size()));
}

std::optional<std::vector<uint8_t>> Zip::Decompress(std::span<const uint8_t> bytes, int offset, int length) {
    // Same order of checks as in Compress: helper, then range, then the work.
    RequireHelper(s_ZipHelper.get());
    CheckRange(bytes, offset, length);
    auto memory = MemoryStream();
    bool ok = Decompress(bytes, offset, length, memory);
    return Contents(ok, memory);
}

bool Zip::Decompress(std::span<const uint8_t> bytes, std::ostream& decompressedStream) {
    return Decompress(bytes, 0, static_cast<int>(bytes.size()), decompressedStream);
}

bool Zip::Decompress(std::span<const uint8_t> bytes, int offset, int length, std::ostream& decompressedStream) {
    IZipHelper& helper = RequireHelper(s_ZipHelper.get());
    CheckRange(bytes, offset, length);
    // Nothing here takes back output already in the caller's stream when the helper returns false;
    // only the forms returning bytes discard it.
    return helper.Decompress(bytes, offset, length, decompressedStream);
}

std::optional<std::vector<uint8_t>> Zip::Decompress(std::istream& stream) {
    RequireHelper(s_ZipHelper.get());
    auto memory = MemoryStream();
    bool ok = Decompress(stream, memory);
    return Contents(ok, memory);
}

bool Zip::Decompress(std::istream& stream, std::ostream& decompressedStream) {
    // Neither stream is examined here, and exceptions from the helper reach the caller.
    return RequireHelper(s_ZipHelper.get()).Decompress(stream, decompressedStream);
}

}  // namespace ZK::FW::Utility
