/*
 * Maps a resource name to a file below the app's Resources folder and reads it. Both loaders first
 * pass the name through ResourcePath, then append the extension themselves. LoadText returns the
 * file's bytes unchanged, while LoadTexture looks only at the PNG header and builds a Texture from
 * name and size, without decoding pixels.
 */
#include "Engine/BuiltinResources.h"

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstdint>
#include <sstream>

#include "Engine/Application.h"
#include "Engine/Texture.h"

namespace Engine {

namespace {

// The resources folder joined with a name that stays inside it; nullopt for a refused name.
std::optional<std::filesystem::path> ResourcePath(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path relative(name);
    // The root-name test also catches Windows names such as "C:file", which are not absolute but
    // could replace the base folder in the join below.
    if (name.empty() || relative.is_absolute() || relative.has_root_name()) return std::nullopt;
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    return fs::path(Application::DataPath()) / "Resources" / relative;
}

}  // namespace

std::shared_ptr<Texture> BuiltinResources::LoadTexture(const std::string& name) {
    auto path = ResourcePath(name);
    if (!path) return nullptr;
    std::filesystem::path file = *path;
    // Appending, unlike replace_extension, keeps a dot in the name: "icon.v2" becomes
    // "icon.v2.png".
    file += ".png";
    std::ifstream in(file, std::ios::binary);
    // Covers the signature (bytes 0-7), the first chunk's length and type (8-15) and the width and
    // height (16-23).
    unsigned char header[24];
    if (!in || !in.read(reinterpret_cast<char*>(header), sizeof header)) return nullptr;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!std::equal(kSignature, kSignature + 8, header) || !std::equal(header + 12, header + 16, "IHDR")) return nullptr;
    // PNG stores integers with the highest byte first: 00 00 02 00 reads as 512.
    auto be32 = [&](int at) {
        return (static_cast<uint32_t>(header[at]) << 24) | (static_cast<uint32_t>(header[at + 1]) << 16) |
               (static_cast<uint32_t>(header[at + 2]) << 8) | static_cast<uint32_t>(header[at + 3]);
    };
    uint32_t width = be32(16), height = be32(20);
    // The cap of 65536 per side, itself still accepted, keeps the casts to int below in range.
    if (width == 0 || height == 0 || width > 1u << 16 || height > 1u << 16) return nullptr;
    std::string objectName = std::filesystem::path(name).filename().string();
    return std::make_shared<Texture>(objectName, static_cast<int>(width), static_cast<int>(height));
}

std::optional<std::string> BuiltinResources::LoadText(const std::string& name) {
    namespace fs = std::filesystem;
    auto base = ResourcePath(name);
    if (!base) return std::nullopt;
    for (const char* extension : {".txt", ".json", ".bytes"}) {
        fs::path file = *base;
        file += extension;
        // With an error code, a failed check counts as a missing file and the next extension is
        // tried, where the other overload would throw.
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) continue;
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    return std::nullopt;
}

}  // namespace Engine
