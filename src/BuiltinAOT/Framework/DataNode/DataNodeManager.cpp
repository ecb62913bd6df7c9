/*
 * Keeps a tree of named nodes, each owning its children and at most one variable, and finds them
 * by paths split at separator characters. The manager walks a path part by part from a given node,
 * or from the root when none is given, and leaves the work at each level to the node. Nodes and
 * variables come from the reference pool and return to it when replaced, removed or cleared, so
 * pointers handed out earlier must not be used after that. The root exists from Awake until
 * shutdown or destruction; between those, clearing empties it but keeps it.
 */
#include "BuiltinAOT/Framework/DataNode/DataNodeManager.h"

#include <algorithm>

#include "BuiltinAOT/Framework/Base/FrameworkException.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"
#include "BuiltinAOT/Framework/Utility/Utility.Text.h"

namespace ZK::FW {
namespace {

bool IsSeparator(char c) {
    return std::find(DataNodeManager::PathSplitSeparator.begin(), DataNodeManager::PathSplitSeparator.end(), c) !=
           DataNodeManager::PathSplitSeparator.end();
}

// Calls `step(part)` for each non-empty part of the path, in order, until it answers false; false then.
template <class F>
bool ForEachPart(std::string_view path, F&& step) {
    // Runs of separators count as one, and those at either end are ignored: with '.' as separator,
    // "..a..b." gives a, then b. A path with no parts never calls `step` and answers true, so it
    // stands for the start node.
    size_t i = 0;
    const size_t n = path.size();
    while (i < n) {
        while (i < n && IsSeparator(path[i])) ++i;
        if (i == n) break;
        size_t end = i;
        while (end < n && !IsSeparator(path[end])) ++end;
        if (!step(path.substr(i, end - i))) return false;
        i = end;
    }
    return true;
}

void RequireValidName(std::string_view name) {
    if (!DataNodeManager::IsValidName(name)) throw FrameworkException("Name is invalid.");
}

// The IReference clear hook and the node's own Clear() share a signature; these two bases give each its own
// overrider.
class NodeReference : public IReference {
public:
    void Clear() final { OnReferenceClear(); }
    virtual void OnReferenceClear() = 0;
};

class NodeInterface : public IDataNode {
public:
    void Clear() final { ClearNode(); }
    virtual void ClearNode() = 0;
};

}  // namespace

class DataNodeManager::DataNode final : public NodeInterface, public NodeReference {
public:
    DataNode() = default;

    static DataNode* Create(std::string_view name, DataNode* parent) {
        // Checked before the pool is asked, so a bad name takes no node out of it.
        if (!IsValidName(name)) throw FrameworkException("Name of data node is invalid.");
        DataNode* node = ReferencePool::Acquire<DataNode>();
        node->m_Name.assign(name);
        // Sets only the upward link; GetOrAddChild adds the node to the parent's list.
        node->m_Parent = parent;
        return node;
    }
    static void Release(DataNode* node) { ReferencePool::Release(static_cast<NodeReference*>(node)); }

    const std::string& Name() const override { return m_Name; }
    // Built from the chain of parents in one pass, without recursion: a tree of any depth has a full name.
    std::string FullName() const override {
        size_t size = 0;
        // Counts one separator for each node that has a parent. For R, Ab and C nested in that
        // order: 1 + 3 + 2 = 6 characters. The text starts as six separators, and the names are
        // then written from the back: C at 5, Ab at 2, R at 0.
        for (const DataNode* n = this; n; n = n->m_Parent) size += n->m_Name.size() + (n->m_Parent ? 1 : 0);
        std::string full(size, PathSplitSeparator[0]);
        size_t end = size;
        for (const DataNode* n = this; n; n = n->m_Parent) {
            end -= n->m_Name.size();
            full.replace(end, n->m_Name.size(), n->m_Name);
            if (n->m_Parent) --end;  // the separator, already in place
        }
        return full;
    }
    IDataNode* Parent() const override { return m_Parent; }
    int32_t ChildCount() const override { return static_cast<int32_t>(m_Childs.size()); }

    Variable* GetData() const override { return m_Data; }
    void SetData(Variable* data) override {
        if (data == m_Data) return;  // the node keeps what it holds
        // The node owns its variable, so the old one goes back to the pool here; passing null just
        // empties the node.
        if (m_Data) ReferencePool::Release(m_Data);
        m_Data = data;
    }

    bool HasChild(int32_t index) const override { return index >= 0 && index < ChildCount(); }
    bool HasChild(std::string_view name) const override { return GetChild(name) != nullptr; }
    IDataNode* GetChild(int32_t index) const override {
        return HasChild(index) ? m_Childs[static_cast<size_t>(index)] : nullptr;
    }
    // A malformed name throws, while a valid name that is not found gives null. HasChild by name
    // goes through here and throws likewise.
    IDataNode* GetChild(std::string_view name) const override {
        RequireValidName(name);
        return Find(name);
    }
    IDataNode* GetOrAddChild(std::string_view name) override {
        RequireValidName(name);
        if (DataNode* child = Find(name)) return child;
        DataNode* child = Create(name, this);
        m_Childs.push_back(child);
        return child;
    }
    std::vector<IDataNode*> GetAllChild() const override { return {m_Childs.begin(), m_Childs.end()}; }
    void GetAllChild(std::vector<IDataNode*>* results) const override {
        if (!results) throw FrameworkException("Results is invalid.");
        results->assign(m_Childs.begin(), m_Childs.end());
    }
    void RemoveChild(int32_t index) override {
        if (HasChild(index)) RemoveAt(static_cast<size_t>(index));
    }
    // The first match is the only one, since GetOrAddChild adds a child only after Find has
    // failed. An unknown name is ignored.
    void RemoveChild(std::string_view name) override {
        RequireValidName(name);
        for (size_t i = 0; i < m_Childs.size(); ++i)
            if (m_Childs[i]->m_Name == name) return RemoveAt(i);
    }

    // Releases the whole subtree without recursion (a tree of any depth): each node is emptied of its children
    // before it is released, so its own clear hook finds nothing below it.
    void ClearNode() override {
        // The node's own name and parent are kept, so it stays in the tree, empty.
        SetData(nullptr);
        // Detach the list first, so that a release cannot see a half-emptied list.
        std::vector<DataNode*> children;
        children.swap(m_Childs);
        // Reversed so that the first child is at the back and is taken first. With children A
        // (holding A1) and B, the release order is A, A1, B.
        std::vector<DataNode*> pending(children.rbegin(), children.rend());
        while (!pending.empty()) {
            DataNode* node = pending.back();
            pending.pop_back();
            // The grandchildren have to be queued before the release, which wipes the node's own
            // list.
            pending.insert(pending.end(), node->m_Childs.rbegin(), node->m_Childs.rend());
            node->m_Childs.clear();
            Release(node);
        }
        children.clear();
        m_Childs.swap(children);  // keep the storage
    }
    void OnReferenceClear() override {
        m_Name.clear();
        m_Parent = nullptr;
        ClearNode();
    }

    std::string ToString() const override { return FullName() + ": " + ToDataString(); }
    std::string ToDataString() const override {
        if (!m_Data) return "<Null>";
        return "[" + m_Data->Type().Name() + "] " + m_Data->ToString();
    }

private:
    DataNode* Find(std::string_view name) const {
        for (DataNode* child : m_Childs)
            if (child->m_Name == name) return child;
        return nullptr;
    }
    void RemoveAt(size_t index) {
        DataNode* child = m_Childs[index];
        // Taken off the list before the release, so the list never holds a node that is already
        // back in the pool.
        m_Childs.erase(m_Childs.begin() + static_cast<std::ptrdiff_t>(index));
        Release(child);
    }

    std::string m_Name;
    // Owned; released when replaced or cleared.
    Variable* m_Data = nullptr;
    // Not owned: the parent owns this node through m_Childs. Null for the root.
    DataNode* m_Parent = nullptr;
    std::vector<DataNode*> m_Childs;
};

DataNodeManager::DataNodeManager() = default;

DataNodeManager::~DataNodeManager() { ReleaseRoot(); }

bool DataNodeManager::IsValidName(std::string_view name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), IsSeparator);
}

void DataNodeManager::Awake() {
    FrameworkManagerBase::Awake();
    // A second Awake keeps the existing tree.
    if (!m_Root) m_Root = DataNode::Create(RootName, nullptr);
}

void DataNodeManager::OnUpdate(float, float) {}

void DataNodeManager::Shutdown() { ReleaseRoot(); }

void DataNodeManager::OnDestroy() { ReleaseRoot(); }

// Called from Shutdown, OnDestroy and the destructor, so repeated calls do nothing. The member is
// reset first, so that during the release the manager already has no root.
void DataNodeManager::ReleaseRoot() {
    if (!m_Root) return;
    DataNode* root = m_Root;
    m_Root = nullptr;
    DataNode::Release(root);
}

IDataNode* DataNodeManager::Root() const { return m_Root; }

// A node passed in is used without looking at the root; only the default start needs a live
// manager.
IDataNode* DataNodeManager::StartNode(IDataNode* node) const {
    if (node) return node;
    if (!m_Root) throw FrameworkException("The data node manager is shut down.");
    return m_Root;
}

IDataNode* DataNodeManager::GetNode(std::string_view path, IDataNode* node) const {
    IDataNode* current = StartNode(node);
    ForEachPart(path, [&](std::string_view part) {
        // A missing part sets `current` to null and stops the walk, so the result is null.
        current = current->GetChild(part);
        return current != nullptr;
    });
    return current;
}

IDataNode* DataNodeManager::GetOrAddNode(std::string_view path, IDataNode* node) {
    IDataNode* current = StartNode(node);
    ForEachPart(path, [&](std::string_view part) {
        current = current->GetOrAddChild(part);
        return true;
    });
    return current;
}

// A missing node throws, but a node that exists without a variable gives null.
Variable* DataNodeManager::GetData(std::string_view path, IDataNode* node) const {
    IDataNode* found = GetNode(path, node);
    if (!found)
        throw FrameworkException(Utility::Text::Format("Data node is not exist, path '{0}', node '{1}'.", path,
                                                       node ? node->FullName() : std::string()));
    return found->GetData();
}

void DataNodeManager::SetData(std::string_view path, Variable* data, IDataNode* node) {
    // Missing nodes along the path are created, and the last one takes ownership of the variable.
    GetOrAddNode(path, node)->SetData(data);
}

void DataNodeManager::RemoveNode(std::string_view path, IDataNode* node) {
    IDataNode* current = StartNode(node);
    // Starting from the node's own parent lets a path with no parts remove the start node itself;
    // for the root this is null and nothing happens. For a path of A then B, the loop ends with A
    // as parent and B as current.
    IDataNode* parent = current->Parent();
    bool found = ForEachPart(path, [&](std::string_view part) {
        parent = current;
        current = current->GetChild(part);
        return current != nullptr;
    });
    // When a part was not found `current` is null, so this has to return before the name is read.
    if (!found || !parent) return;
    // The name refers to the child's own text, which RemoveChild reads only before it releases the
    // child.
    parent->RemoveChild(current->Name());
}

void DataNodeManager::Clear() {
    if (!m_Root) throw FrameworkException("The data node manager is shut down.");
    m_Root->ClearNode();
}

}  // namespace ZK::FW
