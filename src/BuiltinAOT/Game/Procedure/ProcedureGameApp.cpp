/*
 * Starts the game code by calling a static method found by name in the entry module, and stops it
 * again when a restart is requested. OnEnter fetches the module, subscribes to the restart event
 * and calls the entry method. The event handler calls the exit method and only notes the request;
 * the next OnUpdate, which has the procedure owner that ChangeState needs, picks the procedure to
 * go back to. _restartGameApp carries the request between the two and is reset on each entry.
 */
#include "BuiltinAOT/Game/Procedure/ProcedureGameApp.h"

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Base/Variable/VarAssembly.h"
#include "BuiltinAOT/Framework/DataNode/IDataNodeManager.h"
#include "BuiltinAOT/Framework/Event/IEventManager.h"
#include "BuiltinAOT/Game/App/AppConfig/HotUpdateAssemblyConfig.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/EventArgs/RestartHotfixGameAppEventArgs.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateService.h"
#include "BuiltinAOT/Game/Procedure/ProcedureHotUpdateCheckVersion.h"
#include "BuiltinAOT/Game/Procedure/ProcedureLoadAssembly.h"
#include "Engine/Assembly.h"
#include "Engine/Type.h"

namespace ZK::Game {

namespace {

// Subscribe and Unsubscribe both build their handler here, so the two always name the same object
// and method.
ZK::FW::IEventManager::EventHandler RestartHandler(ProcedureGameApp* self) {
    return ZK::FW::IEventManager::EventHandler(self, &ProcedureGameApp::OnRestartHotfixGameApp);
}

}  // namespace

void ProcedureGameApp::OnInit(ZK::FW::ProcedureOwner* procedureOwner) { ProcedureBase::OnInit(procedureOwner); }

void ProcedureGameApp::OnEnter(ZK::FW::ProcedureOwner* procedureOwner) {
    ProcedureBase::OnEnter(procedureOwner);
    // Reset on every entry: a flag left over from the restart that led back here would make the
    // first OnUpdate leave again.
    _restartGameApp = false;
    _checkVersion = false;

    // A missing node and a node without a module are the same answer: there is no entry module.
    _entryMainAssembly = nullptr;
    if (ZK::FW::IDataNodeManager* nodes = AOTGameEntry::dataNodeManager) {
        if (nodes->GetNode(ProcedureLoadAssembly::EntryMainAssemblyNode)) {
            if (auto* holder = nodes->GetData<ZK::FW::VarAssembly>(ProcedureLoadAssembly::EntryMainAssemblyNode))
                _entryMainAssembly = holder->Value();
        }
    }
    // Returns before subscribing, so without an entry module a restart request has no handler here
    // and _restartGameApp stays false.
    if (!_entryMainAssembly) {
        ZK::FW::Log::Error("热更主程序集为空");
        return;
    }

    _gameAppClassName = HotUpdateAssemblyConfig::DefaultEntryClass;
    _gameAppEntryMethodName = HotUpdateAssemblyConfig::DefaultEntryMethod;
    _gameAppExitMethodName = HotUpdateAssemblyConfig::DefaultDestroyMethod;

    // Subscribed before the entry method runs, so a restart fired from inside it is heard.
    if (AOTGameEntry::eventManager) {
        AOTGameEntry::eventManager->Subscribe(RestartHotfixGameAppEventArgs::EventId, RestartHandler(this));
        _subscribed = true;
    } else {
        ZK::FW::Log::Error("IEventManager is invalid: restart requests of the game app are not heard.");
    }
    BeginGameApp();
}

void ProcedureGameApp::BeginGameApp() { CallEntryMethod(_gameAppEntryMethodName, true); }

// No loading tip here, as the game code is ending.
void ProcedureGameApp::EndGameApp() { CallEntryMethod(_gameAppExitMethodName, false); }

void ProcedureGameApp::CallEntryMethod(const std::string& methodName, bool showTip) {
    if (!_entryMainAssembly) {
        ZK::FW::Log::Error("主程序集为空");
        return;
    }
    // The class must come from the entry module itself, not from some other code of that name.
    const Engine::Type* type = Engine::TypeRegistry::Find(_gameAppClassName);
    // Compares the module's full name as well: a class of the right name registered by another
    // module counts as not found.
    if (!type || type->AssemblyName() != _entryMainAssembly->FullName()) {
        ZK::FW::Log::Error("找不到" + _gameAppClassName);
        return;
    }
    const Engine::Type::StaticMethod* method = type->GetStaticMethod(methodName);
    // Two cases: no method of that name, or an entry whose callable is empty. Calling the latter
    // would fail.
    if (!method || !*method) {
        ZK::FW::Log::Error("找不到" + methodName);
        return;
    }
    // The tip is set first because the call below runs the game's start-up to its end before
    // returning. A missing service or view skips only the tip.
    if (showTip && AOTGameEntry::HotUpdateService)
        if (auto view = AOTGameEntry::HotUpdateService->HotUpdateView()) view->SetLoadingTip("login_game");
    (*method)();
}

void ProcedureGameApp::OnRestartHotfixGameApp(Engine::Typed*, ZK::FW::GameEventArgs* e) {
    auto* restart = dynamic_cast<RestartHotfixGameAppEventArgs*>(e);
    if (!restart || _restartGameApp) return;
    // Set before the exit method runs, so a request raised during it is ignored. Of two requests,
    // the first with CheckVersion true and the second with false, the first decides and the
    // version check runs. The flag also stands if the exit method is missing, so the restart goes
    // ahead after the error line.
    _restartGameApp = true;
    // Copied out because event arguments are pooled and must not be kept past the handler.
    _checkVersion = restart->CheckVersion;
    EndGameApp();
}

void ProcedureGameApp::OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds, float realElapseSeconds) {
    ProcedureBase::OnUpdate(procedureOwner, elapseSeconds, realElapseSeconds);
    if (!_restartGameApp) return;
    // All three conditions must hold for the version check; a missing base manager, hot update off
    // or a request without a check leads to the assembly load.
    if (AOTGameEntry::baseMgr && AOTGameEntry::baseMgr->EnableHotUpdate && _checkVersion)
        ChangeState<ProcedureHotUpdateCheckVersion>(procedureOwner);
    else
        ChangeState<ProcedureLoadAssembly>(procedureOwner);
}

void ProcedureGameApp::OnLeave(ZK::FW::ProcedureOwner* procedureOwner, bool isShutdown) {
    // Only an entry that subscribed may unsubscribe; one that found no module skips this.
    if (_subscribed) {
        _subscribed = false;
        if (AOTGameEntry::eventManager)
            AOTGameEntry::eventManager->Unsubscribe(RestartHotfixGameAppEventArgs::EventId, RestartHandler(this));
    }
    ProcedureBase::OnLeave(procedureOwner, isShutdown);
}

void ProcedureGameApp::OnDestroy(ZK::FW::ProcedureOwner* procedureOwner) { ProcedureBase::OnDestroy(procedureOwner); }

}  // namespace ZK::Game
