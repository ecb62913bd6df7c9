#pragma once

namespace Engine::Bundles {

enum class EPlatform { Android, iOS, Windows, macOS, Linux, WebGL, Editor, Unknown };

// The folder name of a platform in bundle paths: "Android", "iOS", "Windows", "macOS", "Linux", "WebGL";
// "Unknown" for anything else, the editor included.
const char* PlatformName(EPlatform platform);

}  // namespace Engine::Bundles
