// Data-node path look-up and spawn/unspawn in an object pool of 10,000 objects.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/FrameworkTypes.h"
#include "BuiltinAOT/Framework/Base/Variable/VarInt32.h"
#include "BuiltinAOT/Framework/DataNode/DataNodeManager.h"
#include "BuiltinAOT/Framework/ObjectPool/ObjectPoolMgr.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"

namespace fs = std::filesystem;
using namespace ZK::FW;

namespace {

// A player with a manual clock in a temporary folder, for the components under test.
struct BenchPlayer {
    // The process id in the name keeps two runs at the same time out of each other's folder.
    // Declared before `player`, so the path is set when the constructor body derives the four
    // folders from it.
    fs::path root = fs::temp_directory_path() / ("zk-bench-services-" + std::to_string(::getpid()));
    std::unique_ptr<Engine::Player> player;

    BenchPlayer() {
        RegisterFrameworkTypes();
        Engine::PlayerConfig config;
        config.manualClock = true;
        config.dataPath = (root / "data").string();
        config.persistentDataPath = (root / "persistent").string();
        config.streamingAssetsPath = (root / "streaming").string();
        config.temporaryCachePath = (root / "cache").string();
        player = std::make_unique<Engine::Player>(config);
    }
    ~BenchPlayer() {
        // Members are destroyed only after this body, so without the explicit reset the folder
        // would be deleted while the player still exists. The error_code overload reports a failed
        // removal without throwing out of the destructor.
        player.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// A tree of 4 levels: 10 areas x 10 groups x 100 slots, each slot holding a variable.
void BM_DataNodePathLookup(benchmark::State& state) {
    BenchPlayer bench;
    auto* nodes = Engine::SceneObject::Create("Nodes")->AddComponent<DataNodeManager>();
    std::vector<std::string> paths;
    for (int a = 0; a < 10; ++a)
        for (int g = 0; g < 10; ++g)
            for (int s = 0; s < 100; ++s) {
                // Both separators occur in each path, for example "Area3.Group7/Slot42".
                std::string path = "Area" + std::to_string(a) + ".Group" + std::to_string(g) + "/Slot" + std::to_string(s);
                nodes->SetData(path, VarInt32::From(s));
                paths.push_back(std::move(path));
            }
    size_t i = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        sum += nodes->GetData<VarInt32>(paths[i])->Value();
        // 7919 shares no factor with the 10,000 paths, so each path is read once before any
        // repeats, in scattered order: 0, 7919, 5838 (15838 - 10000), and so on.
        i = (i + 7919) % paths.size();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataNodePathLookup);

struct Target {
    int id = 0;
};

class TargetObject final : public ObjectBase {
public:
    TargetObject(const std::string& name, Target* target) { Initialize(name, target); }
    // Nothing to free: the targets belong to the benchmark's vector.
    void Release() override {}
};

// 10,000 objects spread over names holding `state.range(0)` objects each; every iteration spawns an object of
// the next name and gives it back.
void BM_ObjectPoolSpawnUnSpawn(benchmark::State& state) {
    const int total = 10'000;
    const int perName = static_cast<int>(state.range(0));
    // Sized once and never grown, so the pointers handed to the pooled objects stay valid.
    // Declared before the pool, it also outlives it.
    std::vector<Target> targets(total);
    ObjectPoolMgr::ObjectPool<TargetObject> pool("bench", state.range(1) != 0, 1e9f, total, 1e9f);
    std::vector<std::string> names;
    for (int i = 0; i < total; ++i) {
        // A new name starts every `perName` objects: with 100, objects 0 to 99 share "object0" and
        // object 100 starts "object1", giving 100 names in all.
        if (i % perName == 0) names.push_back("object" + std::to_string(i / perName));
        pool.Register(std::make_unique<TargetObject>(names.back(), &targets[static_cast<size_t>(i)]), false);
    }
    size_t n = 0;
    for (auto _ : state) {
        TargetObject* object = pool.Spawn(names[n]);
        pool.UnSpawn(object);
        n = (n + 1) % names.size();
    }
    state.SetItemsProcessed(state.iterations());
}
// The pairs fill range(0) and range(1): 10,000 names of one object, then 100 names of 100 objects
// with the flag off and on.
BENCHMARK(BM_ObjectPoolSpawnUnSpawn)->ArgNames({"perName", "multi"})->Args({1, 0})->Args({100, 0})->Args({100, 1});

}  // namespace

BENCHMARK_MAIN();
