/*
 * Polls the framework for the current procedure and prints a line when its name differs from the
 * last one seen, among the log lines that a subscription brings in. The check runs in Update, in
 * LateUpdate and at the end of the frame, so a change is noticed soon after it happens. All three
 * share m_Procedure, which keeps one change from printing twice.
 */
#include "launch/LaunchTrace.h"

#include <sys/resource.h>

#include <cstdio>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/Task.h"
#include "Engine/Time.h"
#include "Engine/Type.h"

namespace Samples {

namespace {

double CpuMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // User and system time are added over all threads of the process; 2 s and 500000 us give 2500
    // ms.
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

LaunchTrace::LaunchTrace() {
    m_Start = Engine::Time::RealtimeSinceStartupAsDouble();
    m_LogToken = Engine::Debug::Subscribe([this](const std::string& condition, const std::string&, Engine::LogType) {
        if (!Engine::Player::IsMainThread()) return;
        const size_t end = condition.find('\n');
        Trace("log " + condition.substr(0, end == std::string::npos ? condition.size() : end));
    });
}

// The subscribed callback captures this, so it must not outlive the object.
LaunchTrace::~LaunchTrace() { Engine::Debug::Unsubscribe(m_LogToken); }

void LaunchTrace::Start() { WatchEndOfFrame().Forget(); }

void LaunchTrace::Update() { CheckProcedure(); }

void LaunchTrace::LateUpdate() { CheckProcedure(); }

Engine::Task<> LaunchTrace::WatchEndOfFrame() {
    // The entrance procedure starts at the end of the first frame.
    for (;;) {
        // The loop has no exit of its own: the destroy cancellation token ends the wait.
        co_await Engine::WaitForEndOfFrame(DestroyCancellationToken());
        CheckProcedure();
    }
}

void LaunchTrace::Trace(const std::string& what) const {
    const double ms = (Engine::Time::RealtimeSinceStartupAsDouble() - m_Start) * 1e3;
    std::printf("[trace] frame %d ms %.1f %s\n", Engine::Time::FrameCount(), ms, what.c_str());
    std::fflush(stdout);
}

void LaunchTrace::CheckProcedure() {
    auto* procedures = ZK::FW::FrameworkManagerManager::GetManager<ZK::FW::ProcedureManager>();
    auto* current = procedures ? procedures->CurrentProcedure() : nullptr;
    // No manager or no procedure gives an empty name, equal to the initial m_Procedure, so nothing
    // prints before the first procedure.
    const std::string name = current ? current->GetType()->FullName() : std::string();
    if (name == m_Procedure) return;
    m_Procedure = name;
    Trace("procedure " + name);
    if (name == "ZK.Game.ProcedureGameApp") Trace("cpu " + std::to_string(CpuMilliseconds()));
}

}  // namespace Samples
