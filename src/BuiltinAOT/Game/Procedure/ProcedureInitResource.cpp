/*
 * Starts the resource manager in a detached coroutine and moves the launch on once that has
 * worked. OnEnter clears the success flag and launches InitResource, which loops over start,
 * alert, tear-down and pause until a start succeeds, then sets the flag. OnUpdate polls the flag
 * and is the one place that picks the next procedure, so the coroutine never touches the FSM.
 */
#include "BuiltinAOT/Game/Procedure/ProcedureInitResource.h"

#include <exception>
#include <string>
#include <system_error>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Resource/IResourceMgr.h"
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgr.h"
#include "BuiltinAOT/Game/Procedure/LaunchProcedureSupport.h"
#include "BuiltinAOT/Game/Procedure/ProcedureHotUpdateCheckVersion.h"
#include "Engine/Cancellation.h"
#include "Engine/Log.h"
#include "Engine/Time.h"
#include "FrameworkAOT/Utility/Util.h"

namespace ZK::Game {

using EVerifyLevel = ZK::FW::IResourceMgr::EVerifyLevel;

void ProcedureInitResource::OnEnter(ZK::FW::ProcedureOwner* procedureOwner) {
    ProcedureBase::OnEnter(procedureOwner);
    // Cleared before the task starts, because a success left from an earlier entry would let the
    // next update move on before this start-up is done.
    _initResourceSuccess = false;
    InitResource().Forget();
}

Engine::Task<> ProcedureInitResource::InitResource() {
    ZK::FW::Log::Info("InitResourceManager...");
    _stopwatch = std::chrono::steady_clock::now();

    bool needFixCache = false;
    if (!Norvane::Util::GetPlayerData(NeedValidateCacheFileKey).empty()) {
        // Gone before the check starts, so that a run killed during it does not check again.
        Norvane::Util::DelPlayerData(std::string(NeedValidateCacheFileKey), true);
        needFixCache = true;
    }
    Engine::Debug::Log(std::string("need fix cache file: ") + (needFixCache ? "true" : "false"));

    ZK::FW::IResourceMgr* resourceManager = AOTGameEntry::resourceManager;
    if (!resourceManager) {
        Engine::Debug::LogError("InitResourceManager: no resource manager, the launch cannot go on.");
        // The success flag stays false on this path, so OnUpdate returns early at every update and
        // the procedure remains current.
        co_return;
    }
    if (auto* bundleMgr = dynamic_cast<BundleResourceMgr*>(resourceManager))
        bundleMgr->SetHotUpdateView(LaunchProcedureSupport::View());

    for (;;) {
        bool ok = false;
        std::string cause;  // of a start-up that threw (a version file that cannot be written: a full disk)
        try {
            // needFixCache is not cleared in the loop, so each retry begins at High again, even
            // when the High pass worked and only the Middle pass after it failed.
            ok = co_await resourceManager->Init(needFixCache ? EVerifyLevel::High : EVerifyLevel::Middle);
            if (ok && needFixCache) {
                Engine::Debug::Log("ReInit resourceManager with verifyLevel : Middle");
                // The High pass serves only as the cache check; the manager is shut down and
                // started again so that it ends up running at Middle, as in a launch without the
                // check.
                resourceManager->DeInit();
                ok = co_await resourceManager->Init(EVerifyLevel::Middle);
            }
        } catch (const Engine::OperationCanceledException&) {
            // This handler must stay ahead of the std::exception one, which could otherwise
            // swallow a cancellation and turn it into a retry.
            throw;  // the manager or the player is gone: nothing to start again
        } catch (const std::system_error& e) {
            // Caught before std::exception, its base, so that the alert gets just the error code's
            // message while the log keeps the full what() text.
            Engine::Debug::LogError(std::string("InitResourceManager init failed: ") + e.what());
            cause = e.code().message();
        } catch (const std::exception& e) {
            Engine::Debug::LogError(std::string("InitResourceManager init failed: ") + e.what());
            cause = e.what();
        }
        if (ok) break;
        // Never go on against packages that did not start: ask, tidy up, and start again.
        Engine::Debug::LogError("InitResourceManager init failed, retry.");
        std::string tip = BuiltinI18N::GetTip("tips_init_resource_failed", "Init resource failed");
        if (!cause.empty()) tip += " : " + cause + ".";
        // The alert is awaited here because a coroutine cannot co_await inside a catch handler;
        // cause carries the reason out. Without a view the alert is skipped and the loop retries
        // unattended.
        if (auto view = LaunchProcedureSupport::View()) co_await view->AlertRetry(tip);
        resourceManager->DeInit();
        // Keeps a start-up that fails at once from spinning when no alert holds the loop back.
        co_await Engine::Delay(1.0);
    }

    // The time covers the whole loop, including failed attempts, pauses and the wait for the
    // player to answer.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               _stopwatch);
    ZK::FW::Log::Info("InitResourceManager init OK. use time(ms): {0}", static_cast<int64_t>(elapsed.count()));
    _initResourceSuccess = true;
}

void ProcedureInitResource::OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds,
                                     float realElapseSeconds) {
    ProcedureBase::OnUpdate(procedureOwner, elapseSeconds, realElapseSeconds);
    if (!_initResourceSuccess) return;
    if (auto view = LaunchProcedureSupport::View()) view->SetLoadingProgress(0.05f);
    // Stored before the change of procedure, so the value is already in the FSM data when the next
    // procedure is entered.
    procedureOwner->SetData(ShowUiBeginTimeKey, Engine::Time::RealtimeSinceStartup());
    if (AOTGameEntry::baseMgr && AOTGameEntry::baseMgr->EnableHotUpdate)
        ChangeState<ProcedureHotUpdateCheckVersion>(procedureOwner);
    else
        LaunchProcedureSupport::ChangeProcedure(*this, procedureOwner, LaunchProcedureSupport::ProcedureLoadAssemblyName);
}

}  // namespace ZK::Game
