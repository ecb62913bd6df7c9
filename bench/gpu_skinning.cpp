// The GPU-skinning players' frame over 1,000 players of one baked animation, with culling evaluated by the
// player: a main camera at the centre of a ring of players turns 3 degrees a frame and sways sideways, so that
// players leave and enter its view and change distance band (two level-of-detail meshes) every frame, and 31
// players start a cross-fade every frame (each fade lasts 12 frames). It is measured against a frame of the same
// player with the same 1,000 objects whose skinning components are switched off (their culling group is still
// evaluated); the difference of the two is the players' cost. A counting allocator fails the benchmark if a warm
// frame allocates.
//
//   build/default/bench/bench_gpu_skinning --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true   (one line)
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "CountingAllocator.h"
#include "Engine/Camera.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "FrameworkAOT/UtilityTypes.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerMono.h"

namespace {

constexpr int kPlayers = 1000;
constexpr int kFadesPerFrame = 31;
// Long enough for every player to have shown a fade while in view (the first one fills its property slots).
constexpr int kWarmupFrames = 720;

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

        m_Camera = Engine::SceneObject::Create("Main Camera");
        m_Camera->SetTag("MainCamera");
        m_Camera->AddComponent<Engine::Camera>();

        m_Anim = std::make_shared<GPUSkinningAnimation>("crowd");
        m_Anim->guid = "crowd";
        m_Anim->bones.resize(20);
        for (size_t i = 1; i < m_Anim->bones.size(); ++i) m_Anim->bones[i].parentBoneIndex = 0;
        m_Anim->textureWidth = 64;
        m_Anim->textureHeight = 64;
        m_Anim->sphereRadius = 1;
        m_Anim->lodDistances = {15, 30};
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
        for (const char* name : {"crowd-lod1", "crowd-lod2"}) {
            m_LodMeshes.push_back(std::make_shared<Engine::Mesh>(name));
            m_Anim->lodMeshes.emplace_back(m_LodMeshes.back());
        }
        m_Material = std::make_shared<Engine::Material>("crowd");
        std::vector<uint8_t> raw(64 * 64 * 8, 0);
        for (int i = 0; i < kPlayers; ++i) {
            std::string name = "p";  // appended, not "p" + text: GCC 12 -O3 misreads that as an overlapping copy
            name += std::to_string(i);
            auto o = Engine::SceneObject::Create(name);
            // A ring 5 to 45 away, so that the bands 0, 1 and 2 all hold players.
            float angle = 6.2831853f * static_cast<float>(i) / kPlayers;
            float radius = 5.0f + static_cast<float>(i % 41);
            o->GetTransform().SetPosition({radius * std::sin(angle), 0, radius * std::cos(angle)});
            auto* mono = o->AddComponent<GPUSkinningPlayerMono>();
            mono->cullingMode = GPUSKinningCullingMode::CullUpdateTransforms;
            mono->Init(m_Anim.get(), m_Mesh.get(), m_Material.get(), raw);
            mono->Player()->onAnimEvent = [this](GPUSkinningPlayer&, int id) { m_EventSum += id; };
            mono->SetEnabled(skinningOn);
            m_Players.push_back(mono->Player());
        }
    }
    ~Crowd() {
        m_Player.reset();
        GPUSkinningPlayerMono::playerManager.items.clear();
        GPUSkinningPlayerMono::playerManager.camera = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }
    void Frame() {
        ++m_Frame;
        Engine::Transform& camera = m_Camera->GetTransform();
        camera.SetEulerAngles({0, static_cast<float>(m_Frame % 120) * 3.0f, 0});
        camera.SetPosition({10.0f * std::sin(static_cast<float>(m_Frame) * 0.05f), 0, 0});
        for (int i = 0; i < kFadesPerFrame; ++i) {
            GPUSkinningPlayer* p = m_Players[static_cast<size_t>(m_NextFade)];
            m_NextFade = (m_NextFade + 1) % kPlayers;
            p->CrossFade(p->GetCurrentClip() == &m_Anim->clips[0] ? 1 : 0, 0.2f);
        }
        m_Player->RunFrame(1.0 / 60.0);
    }
    long long EventSum() const { return m_EventSum; }
    int Visible() const {
        int n = 0;
        for (GPUSkinningPlayer* p : m_Players) n += p->Visible() ? 1 : 0;
        return n;
    }

private:
    std::filesystem::path m_Dir;
    std::unique_ptr<Engine::Player> m_Player;
    std::shared_ptr<Engine::SceneObject> m_Camera;
    std::shared_ptr<GPUSkinningAnimation> m_Anim;
    std::shared_ptr<Engine::Mesh> m_Mesh;
    std::vector<std::shared_ptr<Engine::Mesh>> m_LodMeshes;
    std::shared_ptr<Engine::Material> m_Material;
    std::vector<GPUSkinningPlayer*> m_Players;
    long long m_EventSum = 0;
    int m_Frame = 0;
    int m_NextFade = 0;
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
    state.counters["players_in_view"] = crowd.Visible();
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_SkinningFrame1000(benchmark::State& state) { MeasureFrames(state, true); }
void BM_EmptyFrame1000(benchmark::State& state) { MeasureFrames(state, false); }

}  // namespace

BENCHMARK(BM_SkinningFrame1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyFrame1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
