/*
 * Puts the hub's static fields back to empty, so that the next Main::Start fills them afresh.
 */
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"

#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateService.h"

namespace ZK::Game {

void AOTGameEntry::Reset() {
    baseMgr = nullptr;
    eventManager = nullptr;
    resourceManager = nullptr;
    fsmManager = nullptr;
    procedureManager = nullptr;
    webRequestManager = nullptr;
    dataNodeManager = nullptr;
    sceneMgr = nullptr;
    objectPoolMgr = nullptr;
    // Gives up only the hub's share; the service lives on while another shared_ptr holds it.
    HotUpdateService.reset();
}

}  // namespace ZK::Game
