#pragma once
// Shared pieces of the bundle-layer tests: a main-thread queue the test pumps, and a packed tree.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/Bundles/BundlePacker.h"
#include "Engine/Bundles/Downloader.h"
#include "Engine/Bundles/ManifestSignature.h"
#include "Engine/Bundles/PackageManifest.h"
#include "support/TempDir.h"

namespace BundleTest {

// Stands in for the player loop: callbacks posted from any thread run when the test pumps.
class MainQueue {
public:
    void Post(std::function<void()> fn);
    Engine::Bundles::Downloader::PostToMainThread Poster();
    // Runs queued work until `done` holds; false when `timeout` passes first.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    std::deque<std::function<void()>> m_Queue;
};

// A small packed tree in a temporary folder: package "main" (prefix 123) with bundles
// "common" (builtin), "ui" (builtin, needs common), "level1" and "level2" (needs ui, tag "dlc"),
// and a raw-file package "video".
// The folders of a packed test tree (assets, content network, app package, data), its signing keys, and
// look-ups into what was packed.
struct TreeLayout {
    ZKTest::TempDir dir;
    Engine::Bundles::ManifestSignature::KeyPair keys;
    std::filesystem::path assets, cdn, app, data;
    std::string version = "1.0.0";

    explicit TreeLayout(const std::string& prefix);
    std::filesystem::path NetworkFolder(const std::string& package = "main") const;
    std::filesystem::path CacheFolder(const std::string& package = "main") const;
    // The signed manifest of `version` on the content network, verified.
    Engine::Bundles::PackageManifest Manifest(const std::string& package = "main") const;
    std::string Url(int port, const std::string& package = "main") const;
};

struct PackedTree : TreeLayout {
    PackedTree();
    // Packs (again) with this version; `levelSize` sizes the level bundles' main asset.
    void Pack(const std::string& version, size_t levelSize = 300 * 1024, bool writeApp = true);
};

std::string RandomBytes(size_t size, unsigned seed);

// Names of the regular files in a folder (none when it does not exist), sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& folder);

}  // namespace BundleTest
