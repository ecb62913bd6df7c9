#include "Engine/BuiltinResources.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Engine/Application.h"

namespace Engine {

std::optional<std::string> BuiltinResources::LoadText(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path relative(name);
    if (name.empty() || relative.is_absolute() || relative.has_root_name()) return std::nullopt;
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    fs::path folder = fs::path(Application::DataPath()) / "Resources";
    for (const char* extension : {".txt", ".json", ".bytes"}) {
        fs::path file = folder / relative;
        file += extension;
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
