// Util: MD5 digests of texts, bytes and files, the path cache, and the name hash.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "Engine/Digest.h"
#include "FrameworkAOT/Utility/Util.h"
#include "FrameworkAOT/Utility/UtilInternal.h"

namespace Norvane {
namespace {

class Md5 {
public:
    void Update(const void* data, size_t size) {
        m_Digest.Update(std::span(static_cast<const uint8_t*>(data), size));
    }
    std::string Hex() { return m_Digest.FinalHex(); }

private:
    Engine::Digest m_Digest{Engine::Digest::Algorithm::Md5};
};

struct Md5Caches {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> cachedMD5;
    std::unordered_map<std::string, std::string> md5ToPath;
};

Md5Caches& Caches() {
    static Md5Caches caches;
    return caches;
}

}  // namespace

using UtilDetail::AsciiBytes;

std::string Util::md5(std::string_view source) {
    Md5 m;
    m.Update(source.data(), source.size());
    return m.Hex();
}

std::string Util::md5ForBytes(const Bytes& data) {
    Md5 m;
    m.Update(data.data(), data.size());
    std::string hex = m.Hex();
    if (hex.size() < 32) hex.insert(0, 32 - hex.size(), '0');
    return hex;
}

std::string Util::MD5Path(const std::string& source) {
    Md5Caches& c = Caches();
    {
        std::lock_guard lock(c.mutex);
        auto it = c.cachedMD5.find(source);
        if (it != c.cachedMD5.end()) return it->second;
    }
    std::string digest = md5(source);
    std::lock_guard lock(c.mutex);
    c.cachedMD5.emplace(source, digest);
    c.md5ToPath.emplace(digest, source);
    return digest;
}

std::string Util::MD5ToPath(const std::string& md5) {
    Md5Caches& c = Caches();
    std::lock_guard lock(c.mutex);
    auto it = c.md5ToPath.find(md5);
    return it == c.md5ToPath.end() ? md5 : it->second;
}

std::string Util::md5file(const std::string& file) {
    try {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::system_error(errno, std::generic_category(), file);
        std::unique_ptr<int, void (*)(int*)> guard(&fd, [](int* f) { ::close(*f); });
        Md5 m;
        std::unique_ptr<char[]> buffer(new char[1 << 20]);
        while (true) {
            ssize_t n = ::read(fd, buffer.get(), 1 << 20);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), file);
            }
            if (n == 0) break;
            m.Update(buffer.get(), static_cast<size_t>(n));
        }
        return m.Hex();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("md5file() fail, error:") + e.what());
    }
}

int32_t Util::ComputeHash(const Bytes& data) {
    uint32_t h = 2166136261u;
    for (uint8_t b : data) h = (h ^ b) * 16777619u;
    h += h << 13;
    h ^= static_cast<uint32_t>(static_cast<int32_t>(h) >> 7);
    h += h << 3;
    h ^= static_cast<uint32_t>(static_cast<int32_t>(h) >> 17);
    h += h << 5;
    return static_cast<int32_t>(h);
}

Bytes Util::NameBytes(const std::string& name) {
    std::string_view file(name);
    size_t slash = file.rfind('/');
    if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
    size_t dot = file.rfind('.');
    if (dot != std::string_view::npos) file = file.substr(0, dot);
    Bytes e = Escape(AsciiBytes(file));
    int32_t h = ComputeHash(e);
    if (h < 0) h = static_cast<int32_t>(0u - static_cast<uint32_t>(h));  // the most negative value stays negative
    int64_t count = e.empty() ? h : h % static_cast<int64_t>(e.size());
    if (count <= 0) return {};
    if (count >= static_cast<int64_t>(e.size())) return e;
    return Bytes(e.begin(), e.begin() + count);
}

}  // namespace Norvane
