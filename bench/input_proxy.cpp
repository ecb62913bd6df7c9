// The input proxy's per-frame rebuild over ten touches (three of them off the screen), against reading the same
// touches from the engine's input directly. Each iteration is a frame of an empty player plus the read, so the
// difference of the two is the proxy's cost. Fails if a warm read allocates.
//
//   build/default/bench/bench_input_proxy --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true   (one line)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "CountingAllocator.h"
#include "Engine/Input.h"
#include "Engine/Player.h"
#include "Scripts/InputProxy/EngineInputProvider.h"
#include "Scripts/InputProxy/SafeInputProxy.h"

namespace {

class InputFixture {
public:
    InputFixture() : m_Dir(std::filesystem::temp_directory_path() / "zk_bench_input_proxy") {
        Engine::PlayerConfig config;
        config.manualClock = true;
        config.screenWidth = 1080;
        config.screenHeight = 1920;
        config.dataPath = (m_Dir / "data").string();
        config.persistentDataPath = (m_Dir / "persistent").string();
        config.temporaryCachePath = (m_Dir / "cache").string();
        m_Player = std::make_unique<Engine::Player>(config);
        InputProxy::SafeInputProxy::RegisterProvider(std::make_shared<InputProxy::EngineInputProvider>());
    }
    ~InputFixture() {
        m_Player.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_Dir, ignored);
    }

    // Ten fingers moving; fingers 7-9 drift off the right edge and back.
    void Feed(int frame) {
        Engine::InputState& input = m_Player->GetInput();
        input.touches.resize(10);
        for (int f = 0; f < 10; ++f) {
            Engine::Touch& t = input.touches[static_cast<size_t>(f)];
            t.fingerId = f;
            float x = f >= 7 ? 1070.0f + static_cast<float>((frame + f) % 20) : 100.0f * static_cast<float>(f);
            t.position = Engine::Vector2(x, 500.0f + static_cast<float>(frame % 100));
            t.phase = frame % 30 == 0 ? Engine::TouchPhase::Began : Engine::TouchPhase::Moved;
        }
    }
    Engine::Player& Player() { return *m_Player; }

private:
    std::filesystem::path m_Dir;
    std::unique_ptr<Engine::Player> m_Player;
};

template <class Read>
void MeasureFrames(benchmark::State& state, Read&& read) {
    InputFixture fixture;
    int frame = 0;
    for (; frame < 64; ++frame) {
        fixture.Player().RunFrame(1.0 / 60);
        fixture.Feed(frame);
        read();
    }
    long long allocations = 0;
    for (auto _ : state) {
        fixture.Player().RunFrame(1.0 / 60);  // a new frame number, so every read rebuilds
        fixture.Feed(frame++);
        CountAllocations count;
        read();
        allocations += count.Count();
    }
    if (allocations != 0) state.SkipWithError("a warm frame allocated");
}

void BM_ProxyTouches(benchmark::State& state) {
    MeasureFrames(state, [] {
        int n = InputProxy::SafeInputProxy::touchCount();
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(InputProxy::SafeInputProxy::GetTouch(i));
    });
}

void BM_EngineTouches(benchmark::State& state) {
    MeasureFrames(state, [] {
        int n = Engine::Input::TouchCount();
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(Engine::Input::GetTouch(i));
    });
}

}  // namespace

BENCHMARK(BM_ProxyTouches);
BENCHMARK(BM_EngineTouches);
BENCHMARK_MAIN();
