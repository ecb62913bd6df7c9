/*
 * Translates the engine's runtime platform into the bundle system's platform value, and that value
 * into its name. Both functions ask the engine on each call and keep nothing.
 */
#include "BuiltinAOT/Framework/Resource/ResourcePlatform.h"

#include "Engine/Application.h"

namespace ZK::FW {

Engine::Bundles::EPlatform PackagePlatform() {
    using Engine::Bundles::EPlatform;
    using Engine::RuntimePlatform;
    // Tested ahead of the switch, so an editor gives Editor whatever platform value it reports.
    if (Engine::Application::IsEditor()) return EPlatform::Editor;
    switch (Engine::Application::Platform()) {
        case RuntimePlatform::Android: return EPlatform::Android;
        case RuntimePlatform::IPhonePlayer: return EPlatform::iOS;
        case RuntimePlatform::WindowsPlayer: return EPlatform::Windows;
        case RuntimePlatform::OSXPlayer: return EPlatform::macOS;
        case RuntimePlatform::LinuxPlayer: return EPlatform::Linux;
        case RuntimePlatform::WebGLPlayer: return EPlatform::WebGL;
        default: return EPlatform::Unknown;
    }
}

const char* PackagePlatformName() {
    return Engine::Bundles::PlatformName(PackagePlatform());
}

}  // namespace ZK::FW
