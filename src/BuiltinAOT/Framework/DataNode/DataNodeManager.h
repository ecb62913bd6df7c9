#pragma once
// The data-node manager: the framework manager (priority 0, no per-frame work) that keeps the app's one
// data-node tree. The root "<Root>" is created when the player creates the component and released, with the
// whole tree, at shutdown; every operation after shutdown throws FrameworkException. Nodes and variables are
// recycled through the reference pool. Main thread.
//
//   auto* nodes = FrameworkManagerManager::GetManager<IDataNodeManager>();
//   nodes->SetData("EntryMainAssembly", VarAssembly::From(assembly));
//   auto* entry = nodes->GetData<VarAssembly>("EntryMainAssembly");
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkManagerBase.h"
#include "BuiltinAOT/Framework/DataNode/IDataNodeManager.h"
#include "BuiltinAOT/Framework/ReferencePool/IReference.h"

namespace ZK::FW {

class DataNodeManager final : public FrameworkManagerBase, public IDataNodeManager {
public:
    static constexpr std::string_view RootName = "<Root>";
    // The path separators; the first is also the one full names use.
    static constexpr std::array<char, 3> PathSplitSeparator = {'.', '/', '\\'};

    DataNodeManager();
    ~DataNodeManager() override;

    void Awake() override;
    void OnUpdate(float elapseSeconds, float realElapseSeconds) override;
    // Releases the whole tree; the manager is unusable afterwards.
    void Shutdown() override;

    IDataNode* Root() const override;
    using IDataNodeManager::GetData;
    using IDataNodeManager::GetNode;
    using IDataNodeManager::GetOrAddNode;
    using IDataNodeManager::RemoveNode;
    using IDataNodeManager::SetData;
    Variable* GetData(std::string_view path, IDataNode* node) const override;
    void SetData(std::string_view path, Variable* data, IDataNode* node) override;
    IDataNode* GetNode(std::string_view path, IDataNode* node) const override;
    IDataNode* GetOrAddNode(std::string_view path, IDataNode* node) override;
    void RemoveNode(std::string_view path, IDataNode* node) override;
    void Clear() override;
    void OnDestroy() override;

    // A name is valid when it is not empty and holds no separator.
    static bool IsValidName(std::string_view name);

private:
    class DataNode;
    // The node a path starts from: `node`, or the root for nullptr. (Not "Start": that is the component hook.)
    IDataNode* StartNode(IDataNode* node) const;
    void ReleaseRoot();

    DataNode* m_Root = nullptr;
};

}  // namespace ZK::FW
