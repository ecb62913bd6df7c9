#include "BundleTestSupport.h"

#include <algorithm>
#include <random>

#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/FileNameRules.h"

namespace BundleTest {

using namespace Engine::Bundles;

// The lock ends before the notification, so the woken thread does not run straight into a mutex
// that is still held.
void MainQueue::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Queue.push_back(std::move(fn));
    }
    m_Cv.notify_one();
}

// The returned function keeps a plain pointer to this queue, so the queue must outlive every
// downloader that was given it.
Downloader::PostToMainThread MainQueue::Poster() {
    return [this](std::function<void()> fn) { Post(std::move(fn)); };
}

// Runs queued functions one at a time on the calling thread and asks done before each. Returns
// true once done holds. When the time is up and the queue is empty, the answer is whatever done
// says at that moment, so a condition met during the last wait still counts.
bool MainQueue::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        std::function<void()> fn;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // Short waits, so that conditions on files (not only on queued work) are seen too.
            const auto until = std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
            if (!m_Cv.wait_until(lock, until, [&] { return !m_Queue.empty(); })) {
                if (std::chrono::steady_clock::now() >= end) return done();
                continue;
            }
            // The function is taken out under the lock but called after it is released, so it may
            // post further work without blocking on the same mutex.
            fn = std::move(m_Queue.front());
            m_Queue.pop_front();
        }
        fn();
    }
    return true;
}

// The C++ standard fixes the sequence of mt19937, so a seed and size give the same bytes on every
// run and platform. The cast keeps the low eight bits of each number.
std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(rng());
    return out;
}

// A folder that does not exist gives an empty list, because the error goes into ec and is not
// thrown. The names are sorted since directory iteration has no defined order.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file()) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TreeLayout::TreeLayout(const std::string& prefix) : dir(prefix) {
    // One key pair per tree: packing another version signs with the same key, so the public key
    // held here fits every version.
    keys = ManifestSignature::GenerateKeyPair();
    assets = dir / "assets";
    cdn = dir / "cdn";
    app = dir / "app";
    data = dir / "data";
}

PackedTree::PackedTree() : TreeLayout("zk-bundles") { Pack(version); }

// Can be called again for a newer version. Only shared.txt carries the version; the other files
// depend on fixed seeds, so with an unchanged levelSize their content is identical from one
// version to the next.
void PackedTree::Pack(const std::string& v, size_t levelSize, bool writeApp) {
    version = v;
    dir.Write("assets/Assets/Common/shared.txt", "shared text " + v);
    dir.Write("assets/Assets/UI/Login.prefab", RandomBytes(20000, 1));
    dir.Write("assets/Assets/UI/Icon.png", RandomBytes(50000, 2));
    dir.Write("assets/Assets/Levels/1/map.bin", RandomBytes(levelSize, 3));
    dir.Write("assets/Assets/Levels/2/map.bin", RandomBytes(levelSize, 4));
    dir.Write("assets/Assets/Levels/2/notes.txt", "level two");
    dir.Write("assets/Video/intro.mp4", RandomBytes(40000, 5));
    // The raw string is closed and reopened around v, which puts the version into both packages.
    // Dependencies form a chain: level1 and level2 need ui, and ui needs common.
    const std::string description = R"({
      "platform": "Android",
      "types": {".txt": "TextAsset", ".prefab": "SceneObject", ".png": "Texture2D"},
      "packages": [
        {"name": "main", "version": ")" + v + R"(", "prefixSize": 123, "buildinTags": ["builtin"],
         "bundles": [
           {"name": "common", "assets": ["Assets/Common/**"], "tags": ["builtin"]},
           {"name": "ui", "assets": ["Assets/UI/*"], "tags": ["builtin"], "dependencies": ["common"]},
           {"name": "level1", "assets": ["Assets/Levels/1/**"], "dependencies": ["ui"]},
           {"name": "level2", "assets": ["Assets/Levels/2/**"], "tags": ["dlc"], "dependencies": ["ui"]}
         ]},
        {"name": "video", "version": ")" + v + R"(", "rawFiles": true, "appendFileExtension": true,
         "bundles": [{"name": "intro", "assets": ["Video/intro.mp4"], "tags": ["builtin"]}]}
      ]})";
    BundlePacker::Pack(BundlePacker::Description::FromJson(description),
                       BundlePacker::Options{assets, cdn, writeApp ? app : std::filesystem::path(), keys.privateKeyPem});
}

std::filesystem::path TreeLayout::NetworkFolder(const std::string& package) const {
    return cdn / "Bundles" / "Android" / package;
}

std::filesystem::path TreeLayout::CacheFolder(const std::string& package) const {
    return data / "Bundles" / "Android" / package;
}

// Dereferences all three reads without a check, so the manifest, hash and signature of this
// package must exist for the current version.
PackageManifest TreeLayout::Manifest(const std::string& package) const {
    const auto folder = NetworkFolder(package);
    return PackageManifest::Verify(*BundleFileIO::Read(folder / FileNameRules::ManifestFileName(package, version), 1 << 26),
                                   *BundleFileIO::Read(folder / FileNameRules::HashFileName(package, version), 4096),
                                   *BundleFileIO::Read(folder / FileNameRules::SignatureFileName(package, version), 4096),
                                   keys.publicKeyPem, package, version);
}

// The path repeats the layout of NetworkFolder below cdn, so it fits a local server whose root is
// cdn. The two have to change together.
std::string TreeLayout::Url(int port, const std::string& package) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/Bundles/Android/" + package;
}

}  // namespace BundleTest
