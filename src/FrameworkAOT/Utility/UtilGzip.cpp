// Util: gzip of texts and bytes (the Engine layer's implementation) and stream copies.
#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Engine/Gzip.h"
#include "FrameworkAOT/Utility/Util.h"

namespace Norvane {
namespace {

Bytes GzipCompress(const uint8_t* data, size_t size) { return Engine::Gzip::Compress(std::span(data, size)); }

// Inflates every gzip member of `data` in turn.
Bytes GzipDecompress(const Bytes& data) { return Engine::Gzip::Decompress(data); }

}  // namespace

Bytes Util::Zip(std::string_view str) { return GzipCompress(reinterpret_cast<const uint8_t*>(str.data()), str.size()); }
Bytes Util::Zip(const Bytes& bytes) { return GzipCompress(bytes.data(), bytes.size()); }

std::string Util::Unzip(const Bytes& bytes) {
    Bytes plain = GzipDecompress(bytes);
    return std::string(plain.begin(), plain.end());
}

Bytes Util::UnzipBytes(const Bytes& bytes) { return GzipDecompress(bytes); }

void Util::CopyTo(std::istream& src, std::ostream& dest) {
    char buffer[4096];
    while (true) {
        src.read(buffer, sizeof buffer);
        std::streamsize n = src.gcount();
        if (n <= 0) break;
        dest.write(buffer, n);
        if (!dest) throw std::runtime_error("CopyTo: the destination cannot be written");
    }
    if (src.bad()) throw std::runtime_error("CopyTo: the source cannot be read");
}

}  // namespace Norvane
