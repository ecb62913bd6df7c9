// Util: lengths and cuts of texts measured in GBK (code page 936) bytes.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "FrameworkAOT/Utility/Util.h"

namespace Norvane {
namespace {

// GBK through iconv, one character at a time so that what GBK cannot hold becomes '?'.

class Iconv {
public:
    Iconv(const char* to, const char* from) : m_Cd(iconv_open(to, from)) {
        if (m_Cd == reinterpret_cast<iconv_t>(-1))
            throw std::system_error(errno, std::generic_category(), std::string("iconv ") + from + " -> " + to);
    }
    ~Iconv() { iconv_close(m_Cd); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts `in`; a sequence that cannot be converted (or is cut short) is skipped by `skip(remaining)` bytes
    // and gives one '?'.
    template <class Skip>
    std::string Convert(std::string_view in, Skip skip) {
        std::string out;
        char buffer[256];
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        iconv(m_Cd, nullptr, nullptr, nullptr, nullptr);
        while (left > 0) {
            char* dst = buffer;
            size_t room = sizeof buffer;
            size_t r = iconv(m_Cd, &src, &left, &dst, &room);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (r != static_cast<size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            size_t n = std::min(left, skip(std::string_view(src, left)));
            src += n;
            left -= n;
            out += '?';
            iconv(m_Cd, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t m_Cd;
};

// Length of the UTF-8 sequence at the start of `s` (1 for a byte that starts none).
size_t Utf8Length(std::string_view s) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (n > s.size()) return 1;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;
    return n;
}

std::string ToGbk(const std::string& utf8) {
    Iconv cd("GBK", "UTF-8");
    return cd.Convert(utf8, Utf8Length);
}

std::string FromGbk(std::string_view gbk) {
    Iconv cd("UTF-8", "GBK");
    return cd.Convert(gbk, [](std::string_view) { return size_t{1}; });
}

}  // namespace

int32_t Util::GetGBLength(const std::string& utf8String) { return static_cast<int32_t>(ToGbk(utf8String).size()); }

std::string Util::GetStringByLimit(const std::string& utf8String, int32_t limit) {
    if (limit < 0) throw std::invalid_argument("GetStringByLimit: the limit is negative");
    std::string gbk = ToGbk(utf8String);
    if (gbk.size() > static_cast<size_t>(limit)) gbk.resize(static_cast<size_t>(limit));
    return FromGbk(gbk);
}

}  // namespace Norvane
