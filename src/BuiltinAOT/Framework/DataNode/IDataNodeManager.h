#pragma once
// One tree of named nodes for the whole app, under the root "<Root>". Nodes are addressed by paths measured
// from the root or from a given start node (nullptr: the root): a path is split on ".", "/" and "\" with the
// empty parts dropped, so "a/b", "a.b", "a\b" and "/a//b/" all name the child b of the child a, and a path
// without parts names the start node itself. Main thread.
#include <string>
#include <string_view>

#include "BuiltinAOT/Framework/DataNode/IDataNode.h"

namespace ZK::FW {

class IDataNodeManager {
public:
    virtual ~IDataNodeManager() = default;

    virtual IDataNode* Root() const = 0;

    // The variable of the node at the path (nullptr for a node without one). A path that names no node
    // throws FrameworkException "Data node is not exist, path '{path}', node '{start node's full name}'.".
    virtual Variable* GetData(std::string_view path, IDataNode* node) const = 0;
    Variable* GetData(std::string_view path) const { return GetData(path, nullptr); }
    template <class T>
    T* GetData(std::string_view path, IDataNode* node = nullptr) const {
        Variable* data = GetData(path, node);
        if (!data) return nullptr;
        if (T* typed = dynamic_cast<T*>(data)) return typed;
        throw InvalidCastException("The data at path '" + std::string(path) + "' is a " + data->Type().Name() +
                                   " variable, not the class asked for.");
    }

    // Creates the missing nodes of the path, then hands `data` to the last one.
    virtual void SetData(std::string_view path, Variable* data, IDataNode* node) = 0;
    void SetData(std::string_view path, Variable* data) { SetData(path, data, nullptr); }
    template <class T>
    void SetData(std::string_view path, T* data, IDataNode* node = nullptr) {
        SetData(path, static_cast<Variable*>(data), node);
    }

    // nullptr as soon as a part has no child of that name; creates nothing.
    virtual IDataNode* GetNode(std::string_view path, IDataNode* node) const = 0;
    IDataNode* GetNode(std::string_view path) const { return GetNode(path, nullptr); }
    // As GetNode, creating each missing node; never nullptr.
    virtual IDataNode* GetOrAddNode(std::string_view path, IDataNode* node) = 0;
    IDataNode* GetOrAddNode(std::string_view path) { return GetOrAddNode(path, nullptr); }
    // Removes the node at the path with its whole subtree; a path without parts removes the start node itself
    // (nothing for the root). Nothing when the path names no node.
    virtual void RemoveNode(std::string_view path, IDataNode* node) = 0;
    void RemoveNode(std::string_view path) { RemoveNode(path, nullptr); }

    // The root loses its variable and all its children and stays in place.
    virtual void Clear() = 0;
};

}  // namespace ZK::FW
