// Per-frame cost of the framework core: one registry update over ten managers, Fire plus dispatch of queued
// events, and reference-pool acquire/release against plain new/delete. A counting global allocator checks
// that a warm frame allocates nothing: the count is reported as a counter, and a warm frame that allocates
// fails the benchmark. Each measure has its plain peer here (new/delete, a mutex-guarded deque of std::function
// calls); run them interleaved and repeated, and compare medians:
//   bench_framework_frame --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/FrameworkTypes.h"
#include "BuiltinAOT/Framework/Event/EventManager.h"
#include "BuiltinAOT/Framework/Fsm/FsmManager.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultLogHelper.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"

#include "CountingAllocator.h"

// ---- The framework under load ----------------------------------------------------------------------------------

namespace {

using namespace ZK::FW;

class TickEventArgs final : public GameEventArgs {
public:
    inline static const int EventId = EventIdOf<TickEventArgs>();
    int Id() const override { return EventId; }
    static TickEventArgs* Create(int frame) {
        auto* e = ReferencePool::Acquire<TickEventArgs>();
        e->frame = frame;
        return e;
    }
    void Clear() override { frame = 0; }
    int frame = 0;
};

struct Sink {
    long long sum = 0;
    void OnTick(Engine::Typed*, GameEventArgs* e) { sum += static_cast<TickEventArgs*>(e)->frame; }
};

// A priority-0 manager with a little per-frame work of its own.
template <int N>
class WorkManager : public FrameworkManagerBase {
public:
    void OnUpdate(float elapseSeconds, float) override { m_Time += elapseSeconds * N; }
    void Shutdown() override {}

private:
    float m_Time = 0;
};

class BenchProcedure : public ProcedureBase {
public:
    void OnUpdate(ProcedureOwner* owner, float elapseSeconds, float realElapseSeconds) override {
        ProcedureBase::OnUpdate(owner, elapseSeconds, realElapseSeconds);
        ++updates;
    }
    long long updates = 0;
};

class Ticker : public FsmState<Sink> {
public:
    void OnUpdate(Fsm<Sink>*, float, float) override { ++ticks; }
    long long ticks = 0;
};

// A player with the event, FSM and procedure managers and seven more, the procedure FSM running.
class Framework {
public:
    Framework() {
        RegisterFrameworkTypes();
        Engine::RegisterType<BenchProcedure>("Bench.BenchProcedure").Base<ProcedureBase>();
        Engine::RegisterType<WorkManager<1>>("Bench.Work1").Base<FrameworkManagerBase>();
        Engine::RegisterType<WorkManager<2>>("Bench.Work2").Base<FrameworkManagerBase>();
        Engine::RegisterType<WorkManager<3>>("Bench.Work3").Base<FrameworkManagerBase>();
        Engine::RegisterType<WorkManager<4>>("Bench.Work4").Base<FrameworkManagerBase>();
        Engine::RegisterType<WorkManager<5>>("Bench.Work5").Base<FrameworkManagerBase>();
        Engine::RegisterType<WorkManager<6>>("Bench.Work6").Base<FrameworkManagerBase>();
        Engine::RegisterType<WorkManager<7>>("Bench.Work7").Base<FrameworkManagerBase>();
        m_Dir = std::filesystem::temp_directory_path() / ("zk-bench-" + std::to_string(std::random_device{}()));
        Engine::PlayerConfig config;
        config.manualClock = true;
        config.PlaceFoldersIn(m_Dir.string());
        Engine::Debug::SetDefaultSinkEnabled(false);
        m_Player = std::make_unique<Engine::Player>(config);

        auto object = Engine::SceneObject::Create("Framework");
        object->SetActive(false);
        events = object->AddComponent<EventManager>();
        fsms = object->AddComponent<FsmManager>();
        auto* procedures = object->AddComponent<ProcedureManager>();
        procedures->SetAvailableProcedureTypeNames({"Bench.BenchProcedure"});
        procedures->SetEntranceProcedureTypeName("Bench.BenchProcedure");
        object->AddComponent<WorkManager<1>>();
        object->AddComponent<WorkManager<2>>();
        object->AddComponent<WorkManager<3>>();
        object->AddComponent<WorkManager<4>>();
        object->AddComponent<WorkManager<5>>();
        object->AddComponent<WorkManager<6>>();
        object->AddComponent<WorkManager<7>>();
        object->SetActive(true);
        m_Player->RunFrames(2);  // start hooks, the procedure FSM built and its entrance entered

        fsms->CreateFsm<Sink>(&sink, "Ticker", std::make_unique<Ticker>())->Start<Ticker>();
        handlerA = IEventManager::EventHandler(&sink, &Sink::OnTick);
        handlerB = IEventManager::EventHandler(&other, &Sink::OnTick);
        events->Subscribe(TickEventArgs::EventId, handlerA);
        events->Subscribe(TickEventArgs::EventId, handlerB);
    }
    ~Framework() {
        m_Player.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }
    size_t ManagerCount() const { return FrameworkManagerManager::GetManagers().size(); }

    EventManager* events = nullptr;
    FsmManager* fsms = nullptr;
    Sink sink, other;
    IEventManager::EventHandler handlerA, handlerB;

private:
    std::filesystem::path m_Dir;
    std::unique_ptr<Engine::Player> m_Player;
};

constexpr int kWarmupFrames = 16;

// Runs `frame` for warm-up, then counts the allocations of every measured frame.
template <class F>
void MeasureFrames(benchmark::State& state, F&& frame) {
    for (int i = 0; i < kWarmupFrames; ++i) frame(i);
    long long allocations = 0;
    int n = 0;
    for (auto _ : state) {
        CountAllocations count;
        frame(n++);
        long long got = count.Count();
        if (got != 0) {
            allocations += got;
            state.SkipWithError("a warm frame allocated");
            break;
        }
    }
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_RegistryUpdateTenManagers(benchmark::State& state) {
    Framework fw;
    if (fw.ManagerCount() != 10) {
        state.SkipWithError("expected ten managers");
        return;
    }
    MeasureFrames(state, [&](int) { FrameworkManagerManager::OnUpdate(1.0f / 60, 1.0f / 60); });
    state.counters["managers"] = static_cast<double>(fw.ManagerCount());
}
BENCHMARK(BM_RegistryUpdateTenManagers);

void BM_FireAndDispatch(benchmark::State& state) {
    Framework fw;
    const int perFrame = static_cast<int>(state.range(0));
    MeasureFrames(state, [&](int frame) {
        for (int i = 0; i < perFrame; ++i) fw.events->Fire(nullptr, TickEventArgs::Create(frame));
        FrameworkManagerManager::OnUpdate(1.0f / 60, 1.0f / 60);
    });
    benchmark::DoNotOptimize(fw.sink.sum);
    state.SetItemsProcessed(state.iterations() * perFrame);
}
BENCHMARK(BM_FireAndDispatch)->Arg(1)->Arg(16);

// The plain peer of Fire + dispatch: events made with new, queued under a std::mutex in a std::deque, and
// handed to two std::function handlers, then deleted.
void BM_PlainQueueAndCall(benchmark::State& state) {
    const int perFrame = static_cast<int>(state.range(0));
    std::mutex lock;
    std::deque<TickEventArgs*> queue;
    Sink a, b;
    std::vector<std::function<void(Engine::Typed*, GameEventArgs*)>> handlers{
        [&a](Engine::Typed* s, GameEventArgs* e) { a.OnTick(s, e); },
        [&b](Engine::Typed* s, GameEventArgs* e) { b.OnTick(s, e); }};
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < perFrame; ++i) {
            auto* e = new TickEventArgs();
            e->frame = frame;
            std::lock_guard guard(lock);
            queue.push_back(e);
        }
        for (;;) {
            std::lock_guard guard(lock);
            if (queue.empty()) break;
            TickEventArgs* e = queue.front();
            queue.pop_front();
            for (auto& h : handlers) h(nullptr, e);
            delete e;
        }
        ++frame;
    }
    benchmark::DoNotOptimize(a.sum);
    state.SetItemsProcessed(state.iterations() * perFrame);
}
BENCHMARK(BM_PlainQueueAndCall)->Arg(16);

// Two states that hand over to each other at every update: one "Change State" info line per frame, written
// through the default log helper to the engine's log.
class Pong;
class Ping : public FsmState<Sink> {
public:
    void OnUpdate(Fsm<Sink>* fsm, float, float) override;
};
class Pong : public FsmState<Sink> {
public:
    void OnUpdate(Fsm<Sink>* fsm, float, float) override { ChangeState<Ping>(fsm); }
};
void Ping::OnUpdate(Fsm<Sink>* fsm, float, float) { ChangeState<Pong>(fsm); }

void BM_FsmChangeStateWithInfoLine(benchmark::State& state) {
    Framework fw;
    Log::SetLogHelper(std::make_shared<ZK::Game::DefaultLogHelper>());
    Log::SetLogLevel(Log::ELogLevel::Info);
    Sink owner;
    fw.fsms->CreateFsm<Sink>(&owner, "PingPong", std::make_unique<Ping>(), std::make_unique<Pong>())->Start<Ping>();
    MeasureFrames(state, [&](int) { FrameworkManagerManager::OnUpdate(1.0f / 60, 1.0f / 60); });
    Log::SetLogHelper(nullptr);
}
BENCHMARK(BM_FsmChangeStateWithInfoLine);

struct Payload : IReference {
    long long a = 0, b = 0, c = 0;
    void Clear() override { a = b = c = 0; }
};

// One round: inline in each loop below, as the peer's new and delete are in its loop.
__attribute__((always_inline)) inline void PoolRound(long long i) {
    Payload* p = ReferencePool::Acquire<Payload>();
    p->a = i;
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
    ReferencePool::Release(p);
}

// Acquire + release of one pooled object. The allocation check runs before the timed loop (after 1000 warm-up
// rounds, 1000 more must allocate nothing), so the timed loop is the same bare loop as its peer's below.
void BM_ReferencePoolAcquireRelease(benchmark::State& state) {
    for (int i = 0; i < 1000; ++i) PoolRound(i);  // warm: this thread's cache and the shared queue have grown
    {
        CountAllocations count;
        for (int i = 0; i < 1000; ++i) PoolRound(i);
        if (count.Count() != 0) {
            state.SkipWithError("a warm acquire and release allocated");
            return;
        }
    }
    long long i = 0;
    for (auto _ : state) PoolRound(++i);
    state.counters["allocations_per_frame"] = 0;
}
// Each run starts with no instance queued, so that each of its threads works on the one instance it made
// itself, as the peer's threads reuse memory of their own. The harness starts new threads for every run; without
// this, the instances that the threads of earlier runs left behind (an ended thread's cache goes to the shared
// queue) pile up run after run and spread over the new threads: a thread then cycles through dozens of them,
// first in first out, and neighbours in memory that two threads use at once share a cache line, so the figure
// measures the harness's leftovers and where the allocator happened to put them.
void EmptyPayloadPool(const benchmark::State&) { ReferencePool::RemoveAll<Payload>(); }
BENCHMARK(BM_ReferencePoolAcquireRelease)->Setup(EmptyPayloadPool)->Threads(1)->Threads(4)->UseRealTime();

// The plain peer: new and delete of the same object, in the same bare loop.
void BM_PlainNewDelete(benchmark::State& state) {
    long long i = 0;
    for (auto _ : state) {
        auto* p = new Payload();
        p->a = ++i;
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        delete p;
    }
}
BENCHMARK(BM_PlainNewDelete)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
