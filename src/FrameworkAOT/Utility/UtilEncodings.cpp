// Util: the text encodings that the file and digest helpers read (UTF-16, UTF-32, ASCII bytes).
#include <cstdint>
#include <string>
#include <string_view>

#include "FrameworkAOT/Utility/Util.h"
#include "FrameworkAOT/Utility/UtilInternal.h"

namespace Norvane {
namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

namespace UtilDetail {

std::string FromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    auto unit = [&](size_t i) -> uint32_t {
        auto b0 = static_cast<uint8_t>(bytes[i]), b1 = static_cast<uint8_t>(bytes[i + 1]);
        return bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0;
    };
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, u);  // a lone surrogate becomes U+FFFD
    }
    if (i < bytes.size()) AppendUtf8(out, 0xFFFD);
    return out;
}

std::string FromUtf32(std::string_view bytes, bool bigEndian) {
    std::string out;
    size_t i = 0;
    for (; i + 3 < bytes.size(); i += 4) {
        uint32_t b[4];
        for (int k = 0; k < 4; ++k) b[k] = static_cast<uint8_t>(bytes[i + k]);
        AppendUtf8(out, bigEndian ? (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]
                                  : (b[3] << 24) | (b[2] << 16) | (b[1] << 8) | b[0]);
    }
    if (i < bytes.size()) AppendUtf8(out, 0xFFFD);
    return out;
}

Bytes AsciiBytes(std::string_view s) {
    Bytes out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool valid = n > 0 && i + n <= s.size();
        for (size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            out.push_back('?');
            ++i;
        } else if (n == 1) {
            out.push_back(c);
            ++i;
        } else {
            out.push_back('?');
            if (n == 4) out.push_back('?');
            i += n;
        }
    }
    return out;
}

}  // namespace UtilDetail

}  // namespace Norvane
