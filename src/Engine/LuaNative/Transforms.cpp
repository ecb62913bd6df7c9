// The byte transforms of the native library.
//
// escape: percent-encoding. Every byte outside the unreserved set A-Z a-z 0-9 '-' '.' '_' '~' becomes '%'
// followed by two upper-case hexadecimal digits.
// strip: the reverse. Each '%' followed by two hexadecimal digits (either case) becomes that byte; any other
// byte, including a '%' without two digits after it, is kept as it is.
//
// Both take `len` bytes at `content` and return a buffer from malloc that the caller releases with free(),
// with its length in *outlen. When the input needs no change they return NULL with *outlen = 0, and the
// caller keeps its input. Bad arguments (a negative length, a null pointer with a length, null outlen) or a
// failed allocation return NULL with *outlen = -1.
#include "Engine/LuaNative/Exports.h"

#include <climits>
#include <cstdlib>

namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool EscapeAt(const unsigned char* content, int i, int len) {
    return content[i] == '%' && i + 2 < len && HexValue(content[i + 1]) >= 0 && HexValue(content[i + 2]) >= 0;
}

bool BadArguments(const unsigned char* content, int len, int* outlen) {
    if (!outlen) return true;
    *outlen = -1;
    return len < 0 || (len > 0 && !content);
}

}  // namespace

extern "C" ZK_NATIVE_EXPORT unsigned char* escape(const unsigned char* content, int len, int* outlen) {
    if (BadArguments(content, len, outlen)) return nullptr;
    long long size = 0;
    for (int i = 0; i < len; ++i) size += Unreserved(content[i]) ? 1 : 3;
    if (size == len) {
        *outlen = 0;
        return nullptr;
    }
    if (size > INT_MAX) return nullptr;
    auto* out = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    if (!out) return nullptr;
    static const char kDigits[] = "0123456789ABCDEF";
    size_t o = 0;
    for (int i = 0; i < len; ++i) {
        unsigned char c = content[i];
        if (Unreserved(c)) {
            out[o++] = c;
        } else {
            out[o++] = '%';
            out[o++] = static_cast<unsigned char>(kDigits[c >> 4]);
            out[o++] = static_cast<unsigned char>(kDigits[c & 15]);
        }
    }
    *outlen = static_cast<int>(size);
    return out;
}

extern "C" ZK_NATIVE_EXPORT unsigned char* strip(const unsigned char* content, int len, int* outlen) {
    if (BadArguments(content, len, outlen)) return nullptr;
    int size = 0;
    for (int i = 0; i < len; ++i) {
        if (EscapeAt(content, i, len)) i += 2;
        ++size;
    }
    if (size == len) {
        *outlen = 0;
        return nullptr;
    }
    auto* out = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    if (!out) return nullptr;
    int o = 0;
    for (int i = 0; i < len; ++i) {
        if (EscapeAt(content, i, len)) {
            out[o++] = static_cast<unsigned char>(HexValue(content[i + 1]) * 16 + HexValue(content[i + 2]));
            i += 2;
        } else {
            out[o++] = content[i];
        }
    }
    *outlen = size;
    return out;
}
