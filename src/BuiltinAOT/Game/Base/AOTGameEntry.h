#pragma once
// The launcher's hub: the framework managers of the launch scene and the one hot-update service, looked up once
// by Main when it starts and then only read (by the launch procedures, the hot-update service and view, the
// version service, the SDK component and the hot-update code). A manager missing from the launch scene leaves its
// field null.
//
// The managers are scene components owned by their scene objects; the fields do not own them. The hot-update
// service is owned here. Main thread only.
#include <memory>

namespace ZK::FW {
class BaseMgr;
class IEventManager;
class IResourceMgr;
class FsmManager;
class IProcedureManager;
class WebRequestMgr;
class IDataNodeManager;
class SceneMgr;
class ObjectPoolMgr;
}  // namespace ZK::FW

namespace ZK::Game {

class IHotUpdateService;

class AOTGameEntry {
public:
    AOTGameEntry() = delete;

    static inline ZK::FW::BaseMgr* baseMgr = nullptr;
    static inline ZK::FW::IEventManager* eventManager = nullptr;
    static inline ZK::FW::IResourceMgr* resourceManager = nullptr;
    static inline ZK::FW::FsmManager* fsmManager = nullptr;
    static inline ZK::FW::IProcedureManager* procedureManager = nullptr;
    static inline ZK::FW::WebRequestMgr* webRequestManager = nullptr;
    static inline ZK::FW::IDataNodeManager* dataNodeManager = nullptr;
    static inline ZK::FW::SceneMgr* sceneMgr = nullptr;
    static inline ZK::FW::ObjectPoolMgr* objectPoolMgr = nullptr;
    static inline std::shared_ptr<IHotUpdateService> HotUpdateService;

    // Empties every field. A process fills the hub once; tests that run several players in one process call this
    // between them.
    static void Reset();
};

}  // namespace ZK::Game
