/*
 * Keeps one process-wide list of resource packages, a default package and a loading flag, and
 * derives the platform name and the simulation path. All functions that touch this state reach it
 * through State(). Initialize must come before CreatePackage, and Destroy puts everything back to
 * the starting values. No lock guards the state, so calls that change it must not overlap with
 * others.
 */
#include "Engine/Bundles/PackageSystem.h"

#include <stdexcept>

#include "Engine/Application.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/PlatformName.h"
#include "Engine/Bundles/ResourcePackage.h"
#include "Engine/Bundles/detail/PackageCore.h"
#include "Engine/Player.h"

namespace Engine::Bundles {

namespace {

struct SystemState {
    bool initialized = false;
    bool forceSyncLoadBundle = false;
    std::vector<std::shared_ptr<ResourcePackage>> packages;  // in creation order
    std::shared_ptr<ResourcePackage> defaultPackage;
};

// Created on the first call, so it does not depend on the initialization order of other static
// objects.
SystemState& State() {
    static SystemState state;
    return state;
}

}  // namespace

// Calling it again keeps the existing packages, as only the flag is set.
void PackageSystem::Initialize() {
    if (!Player::Current()) throw std::logic_error("the package system needs a running player");
    State().initialized = true;
}

bool PackageSystem::IsInitialized() { return State().initialized; }

void PackageSystem::Destroy() {
    SystemState& s = State();
    // The list is moved out and the state reset before any core is destroyed, so code that runs
    // during a core's Destroy already finds the system stopped and empty. The local list keeps the
    // packages alive until the loop ends.
    auto packages = std::move(s.packages);
    s = SystemState{};
    for (auto& p : packages) p->Core()->Destroy();
}

void PackageSystem::SetForceSyncLoadBundle(bool value) { State().forceSyncLoadBundle = value; }
bool PackageSystem::ForceSyncLoadBundle() { return State().forceSyncLoadBundle; }

std::shared_ptr<ResourcePackage> PackageSystem::CreatePackage(const std::string& packageName) {
    SystemState& s = State();
    if (!s.initialized) throw BundleError("the package system is not started");
    if (auto e = FileNameRules::CheckNameToken("package name", packageName); e.Failed()) throw BundleError(e.Reason());
    // Names are compared exactly, so "Main" and "main" are two packages.
    if (GetPackage(packageName)) throw BundleError("package " + packageName + " exists already");
    auto package = std::make_shared<ResourcePackage>(std::make_shared<PackageCore>(packageName));
    s.packages.push_back(package);
    return package;
}

// Gives null for an unknown name, and for every name before the first CreatePackage or after
// Destroy.
std::shared_ptr<ResourcePackage> PackageSystem::GetPackage(const std::string& packageName) {
    for (auto& p : State().packages)
        if (p->PackageName() == packageName) return p;
    return nullptr;
}

// Takes the pointer as given; null clears the default.
void PackageSystem::SetDefaultPackage(const std::shared_ptr<ResourcePackage>& package) {
    State().defaultPackage = package;
}

std::shared_ptr<ResourcePackage> PackageSystem::DefaultPackage() { return State().defaultPackage; }

std::string PackageSystem::PlatformName() {
    // Asked before the switch, so in the editor the name is the editor's, whatever platform is
    // reported.
    if (Application::IsEditor()) return Bundles::PlatformName(EPlatform::Editor);
    switch (Application::Platform()) {
        case RuntimePlatform::Android: return Bundles::PlatformName(EPlatform::Android);
        case RuntimePlatform::IPhonePlayer: return Bundles::PlatformName(EPlatform::iOS);
        case RuntimePlatform::WindowsPlayer: return Bundles::PlatformName(EPlatform::Windows);
        case RuntimePlatform::OSXPlayer: return Bundles::PlatformName(EPlatform::macOS);
        case RuntimePlatform::LinuxPlayer: return Bundles::PlatformName(EPlatform::Linux);
        case RuntimePlatform::WebGLPlayer: return Bundles::PlatformName(EPlatform::WebGL);
        default: return Bundles::PlatformName(EPlatform::Unknown);
    }
}

// Only composes the path; nothing is created or looked up on disk. For "Main" it ends in
// BundleSimulation/Bundles, the platform name, then Main.
std::filesystem::path PackageSystem::SimulateBuildRoot(const std::string& packageName) {
    return std::filesystem::path(Application::DataPath()) / "BundleSimulation" / "Bundles" / PlatformName() /
           packageName;
}

}  // namespace Engine::Bundles
