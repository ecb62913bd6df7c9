#pragma once
// A node of the data-node tree: a name, an optional typed variable that the node owns, and an ordered list of
// child nodes that it owns. Names are non-empty and hold none of ".", "/" and "\"; they compare exactly.
// Failures throw FrameworkException ("Name is invalid." for a bad child name). Main thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BuiltinAOT/Framework/Base/InvalidCastException.h"
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class IDataNode {
public:
    virtual ~IDataNode() = default;

    virtual const std::string& Name() const = 0;
    // The names from the root down to this node joined by "." ("<Root>.a.b").
    virtual std::string FullName() const = 0;
    // nullptr for the root.
    virtual IDataNode* Parent() const = 0;
    virtual int32_t ChildCount() const = 0;

    // The node's variable, or nullptr.
    virtual Variable* GetData() const = 0;
    // The node's variable as a T; nullptr stays nullptr, a variable of another class throws InvalidCastException.
    template <class T>
    T* GetData() const {
        Variable* data = GetData();
        if (!data) return nullptr;
        if (T* typed = dynamic_cast<T*>(data)) return typed;
        throw InvalidCastException("The data of data node '" + FullName() + "' is a " + data->Type().Name() +
                                   " variable, not the class asked for.");
    }
    // Releases the variable held (if any, and unless it is `data` itself) to the reference pool, then holds
    // `data` (which may be nullptr). The node owns `data` from then on.
    virtual void SetData(Variable* data) = 0;
    template <class T>
    void SetData(T* data) {
        SetData(static_cast<Variable*>(data));
    }

    // True exactly when 0 <= index < ChildCount().
    virtual bool HasChild(int32_t index) const = 0;
    virtual bool HasChild(std::string_view name) const = 0;
    // nullptr when the index is out of range or no child has the name.
    virtual IDataNode* GetChild(int32_t index) const = 0;
    virtual IDataNode* GetChild(std::string_view name) const = 0;
    // The child of that name, created (from the reference pool) and appended when there is none.
    virtual IDataNode* GetOrAddChild(std::string_view name) = 0;
    // The children in the order they were added.
    virtual std::vector<IDataNode*> GetAllChild() const = 0;
    // Empties `results`, then appends the children; a null list throws "Results is invalid.".
    virtual void GetAllChild(std::vector<IDataNode*>* results) const = 0;
    // Takes the child out and releases it, with its variable and its whole subtree; nothing when not found.
    virtual void RemoveChild(int32_t index) = 0;
    virtual void RemoveChild(std::string_view name) = 0;
    // Releases the variable and every child; the name and the parent stay.
    virtual void Clear() = 0;

    // "{FullName}: {ToDataString}".
    virtual std::string ToString() const = 0;
    // "<Null>" without a variable, else "[{simple name of the value type}] {the variable's text}".
    virtual std::string ToDataString() const = 0;
};

}  // namespace ZK::FW
