// Util: the byte transforms of the Lua runtime's native library (escape, strip).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "FrameworkAOT/Utility/NativeLuaLibrary.h"
#include "FrameworkAOT/Utility/Util.h"

namespace Norvane {
namespace {

using Transform = unsigned char* (*)(const unsigned char*, int, int*);

Bytes RunTransform(const char* name, const Bytes& content) {
    if (content.empty()) return content;
    if (content.size() > static_cast<size_t>(INT32_MAX))
        throw std::length_error(std::string(name) + ": the input is too long");
    auto transform = reinterpret_cast<Transform>(NativeLuaLibrary::Symbol(name));
    std::unique_ptr<unsigned char, void (*)(void*)> copy(static_cast<unsigned char*>(std::malloc(content.size())),
                                                         std::free);
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy.get(), content.data(), content.size());
    int outlen = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> result(
        transform(copy.get(), static_cast<int>(content.size()), &outlen), std::free);
    copy.reset();
    if (outlen > 0) {
        if (!result) throw std::runtime_error(std::string(name) + ": the native transform gave no buffer");
        return Bytes(result.get(), result.get() + outlen);
    }
    if (outlen == 0) return content;
    throw std::runtime_error(std::string(name) + ": the native transform failed");
}

}  // namespace

Bytes Util::Escape(const Bytes& content) { return RunTransform("escape", content); }
Bytes Util::Strip(const Bytes& content) { return RunTransform("strip", content); }

}  // namespace Norvane
