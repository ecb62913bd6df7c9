// Data-node paths: the input's lines are paths (up to the size libFuzzer gives: paths of any depth), each
// added, looked up, named, given data and removed in turn.
#include <exception>
#include <sstream>

#include "BuiltinAOT/Framework/Base/FrameworkException.h"
#include "BuiltinAOT/Framework/Base/Variable/VarInt32.h"
#include "BuiltinAOT/Framework/DataNode/DataNodeManager.h"
#include "Engine/SceneObject.h"
#include "FuzzSupport.h"

using namespace ZK::FW;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZKFuzz::FuzzPlayer();
    static DataNodeManager* nodes = Engine::SceneObject::Create("DataNodes")->AddComponent<DataNodeManager>();
    std::istringstream lines{std::string(ZKFuzz::Text(data, size))};
    int i = 0;
    for (std::string path; std::getline(lines, path); ++i) {
        try {
            switch (i % 4) {
                case 0: nodes->SetData(path, VarInt32::From(i)); break;
                case 1: nodes->GetOrAddNode(path); break;
                case 2: nodes->RemoveNode(path); break;
                default: break;
            }
            if (IDataNode* node = nodes->GetNode(path)) {
                std::string text = node->ToString();
                (void)text;
                if (node->ChildCount() > 0) (void)node->GetChild(0)->FullName();
            }
        } catch (const FrameworkException&) {
        }
    }
    nodes->Clear();
    return 0;
}
