#pragma once
// Resources built into the app package (not in bundles), loaded by name: the files below
// "<Application::DataPath()>/Resources/". A name is a relative path without extension ("language_code",
// "Fonts/Roboto-Regular"); a text resource's file may carry the extension .txt, .json or .bytes (looked for in
// that order), a texture's is a PNG file with the extension .png.
#include <memory>
#include <optional>
#include <string>

namespace Engine {

class BuiltinResources {
public:
    // The whole content of the resource; nullopt when there is none. A name that is empty, absolute or that
    // leaves the resources folder ("..") finds nothing.
    static std::optional<std::string> LoadText(const std::string& name);
    // The texture "<name>.png" (named `name`, its size read from the PNG header); nullptr when there is none, the
    // name is refused as above, or the file is not a PNG image.
    static std::shared_ptr<class Texture> LoadTexture(const std::string& name);
};

}  // namespace Engine
