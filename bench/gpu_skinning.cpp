// The GPU-skinning players' per-frame update over 1,000 players of one baked animation (a looping clip with
// cross-fades done, so every frame sends new frame data), against a frame of the same player with the same
// 1,000 objects whose skinning components are switched off. The difference of the two is the players' cost.
// A counting allocator fails the benchmark if a warm frame allocates.
//
//   build/default/bench/bench_gpu_skinning --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true   (one line)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "CountingAllocator.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "FrameworkAOT/UtilityTypes.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerMono.h"

namespace {

constexpr int kPlayers = 1000;
constexpr int kWarmupFrames = 64;

class Crowd {
public:
    explicit Crowd(bool skinningOn) {
        Norvane::RegisterUtilityTypes();
        m_Dir = std::filesystem::temp_directory_path() / ("zk-bench-skin-" + std::to_string(std::random_device{}()));
        Engine::PlayerConfig config;
        config.manualClock = true;
        config.PlaceFoldersIn(m_Dir.string());
        Engine::Debug::SetDefaultSinkEnabled(false);
        m_Player = std::make_unique<Engine::Player>(config);

        m_Anim = std::make_shared<GPUSkinningAnimation>("crowd");
        m_Anim->guid = "crowd";
        m_Anim->bones.resize(20);
        for (size_t i = 1; i < m_Anim->bones.size(); ++i) m_Anim->bones[i].parentBoneIndex = 0;
        m_Anim->textureWidth = 64;
        m_Anim->textureHeight = 64;
        for (const char* name : {"idle", "run"}) {
            GPUSkinningClip clip;
            clip.name = name;
            clip.length = 1;
            clip.fps = 30;
            clip.wrapMode = GPUSkinningWrapMode::Loop;
            clip.frames.resize(31);
            for (auto& f : clip.frames) f.matrices.assign(m_Anim->bones.size(), Engine::Matrix4x4::Identity());
            clip.events = {{10, 1}, {20, 2}};
            m_Anim->clips.push_back(std::move(clip));
        }
        m_Mesh = std::make_shared<Engine::Mesh>("crowd");
        m_Material = std::make_shared<Engine::Material>("crowd");
        std::vector<uint8_t> raw(64 * 64 * 8, 0);
        for (int i = 0; i < kPlayers; ++i) {
            std::string name = "p";  // appended, not "p" + text: GCC 12 -O3 misreads that as an overlapping copy
            name += std::to_string(i);
            auto o = Engine::SceneObject::Create(name);
            auto* mono = o->AddComponent<GPUSkinningPlayerMono>();
            mono->Init(m_Anim.get(), m_Mesh.get(), m_Material.get(), raw);
            mono->Player()->SetVisible(true);
            mono->Player()->onAnimEvent = [this](GPUSkinningPlayer&, int id) { m_EventSum += id; };
            mono->Player()->CrossFade("run", 0.2f);
            mono->SetEnabled(skinningOn);
        }
    }
    ~Crowd() {
        m_Player.reset();
        GPUSkinningPlayerMono::playerManager.items.clear();
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }
    void Frame() { m_Player->RunFrame(1.0 / 60.0); }
    long long EventSum() const { return m_EventSum; }

private:
    std::filesystem::path m_Dir;
    std::unique_ptr<Engine::Player> m_Player;
    std::shared_ptr<GPUSkinningAnimation> m_Anim;
    std::shared_ptr<Engine::Mesh> m_Mesh;
    std::shared_ptr<Engine::Material> m_Material;
    long long m_EventSum = 0;
};

void MeasureFrames(benchmark::State& state, bool skinningOn) {
    Crowd crowd(skinningOn);
    for (int i = 0; i < kWarmupFrames; ++i) crowd.Frame();
    long long allocations = 0;
    for (auto _ : state) {
        CountAllocations count;
        crowd.Frame();
        long long got = count.Count();
        if (got != 0) {
            allocations += got;
            state.SkipWithError("a warm frame allocated");
            break;
        }
    }
    benchmark::DoNotOptimize(crowd.EventSum());
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_SkinningFrame1000(benchmark::State& state) { MeasureFrames(state, true); }
void BM_EmptyFrame1000(benchmark::State& state) { MeasureFrames(state, false); }

}  // namespace

BENCHMARK(BM_SkinningFrame1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyFrame1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
