// Util: the platform and the application (platform names, quitting, the store, memory, input switches).
#include <malloc.h>

#include <chrono>
#include <string>

#include "Engine/Application.h"
#include "Engine/Format.h"
#include "Engine/Input.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "FrameworkAOT/Utility/Util.h"

namespace Norvane {

bool Util::IsEditor() { return Engine::Application::IsEditor(); }
bool Util::IsAndroid() { return Engine::Application::Platform() == Engine::RuntimePlatform::Android; }
bool Util::IsWin() {
    auto p = Engine::Application::Platform();
    return p == Engine::RuntimePlatform::WindowsPlayer || p == Engine::RuntimePlatform::WindowsEditor;
}
bool Util::IsIos() { return Engine::Application::Platform() == Engine::RuntimePlatform::IPhonePlayer; }

std::string Util::GetPlayformStr() {
    switch (Engine::Application::Platform()) {
        case Engine::RuntimePlatform::WindowsPlayer: return "WINDOWS";
        case Engine::RuntimePlatform::WindowsEditor: return "ENGINEEDITOR";
        case Engine::RuntimePlatform::IPhonePlayer: return "IPHONE";
        case Engine::RuntimePlatform::Android: return "ANDROID";
        default: return "";
    }
}

std::string Util::GetPlatformUrl() { return Engine::Application::PersistentDataPath(); }

void Util::QuitApplication() { Engine::Application::Quit(0); }

void Util::OpenAppStore() {
    Engine::Application::OpenURL("https://play.google.com/store/apps/details?id=" + Engine::Application::Identifier());
}

void Util::ManagedGc() {
    auto start = std::chrono::system_clock::now();
    // Native code has no collector; hand freed heap memory back to the system instead.
    ::malloc_trim(0);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now() - start).count();
    Engine::Debug::Log("ManagedGc! use " + Engine::ToString(ms) + " ms");
}

void Util::ResourcesUnloadUnusedAssets() {
    auto start = std::chrono::steady_clock::now();
    // The player frees an asset as soon as its last owner lets it go, so there is nothing left to unload.
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Engine::Debug::Log("ResourcesUnloadUnusedAssets! use " + Engine::ToString(ms) + " ms");
}

void Util::SetMultiTouchEnabled(bool value) {
    if (Engine::Player* p = Engine::Player::Current()) p->GetInput().multiTouchEnabled = value;
}

float Util::GetMouseDeltaY() { return Engine::Input::MouseScrollDelta().y; }

}  // namespace Norvane
