#pragma once
// Typed variables: small pooled objects that each hold one value of one declared type, so that values of any
// kind hang in one data-node tree under one base type and are recycled through the reference pool.
//
// Three levels: the abstract base Variable; the generic holder VariableOf<T> (the "Variable<T>" of the
// family), which works for any T; and one sealed class per value type (VarInt32, VarString, VarSceneObject,
// ...), which adds the conversion from the plain value:
//
//   VarInt32* v = VarInt32::From(42);      // taken from the reference pool
//   dataNodes->SetData("Player.Level", v); // the node owns it from now on
//
// Dynamically typed values are std::any. A value class (numbers, colours, vectors, dates) takes exactly its
// own type in SetValue; a reference class takes no value (an empty std::any or nullptr) or a value of its
// type (see VariableTraits for the forms each accepts). A mismatch throws InvalidCastException, a missing
// value on a value class Engine::NullReferenceException; either way the stored value is unchanged.
//
// Ownership: a variable belongs to the one holder it is handed to, which releases it to the reference pool;
// the release clears it to the type's default. The objects that reference classes point to are not owned.
// No lock: one thread at a time.
#include <any>
#include <string>
#include <typeindex>
#include <utility>

#include "BuiltinAOT/Framework/Base/Variable/VariableTraits.h"
#include "BuiltinAOT/Framework/ReferencePool/IReference.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"
#include "Engine/Type.h"

namespace ZK::FW {

// The declared value type of a variable: the C++ type and its simple name ("Int32", "String", "SceneObject").
class VariableType {
public:
    VariableType(std::type_index index, std::string name) : m_Index(index), m_Name(std::move(name)) {}
    std::type_index Index() const { return m_Index; }
    const std::string& Name() const { return m_Name; }
    bool operator==(const VariableType& other) const { return m_Index == other.m_Index; }

    template <class T>
    static const VariableType& Of() {
        static const VariableType type(std::type_index(typeid(T)), VariableTraits<T>::Name());
        return type;
    }

private:
    std::type_index m_Index;
    std::string m_Name;
};

class Variable : public Engine::Typed, public IReference {
public:
    // The declared value type, whatever the value held.
    virtual const VariableType& Type() const = 0;
    // The value as a dynamically typed value (a copy for value classes, the same reference for the others).
    virtual std::any GetValue() const = 0;
    virtual void SetValue(const std::any& value) = 0;
    // Resets the value to the type's default (also the reference pool's clear hook).
    void Clear() override = 0;
    // "<Null>" for a reference class holding none; otherwise the value's text form.
    virtual std::string ToString() const = 0;
};

// The generic holder of one value of type T.
template <class T>
class VariableOf : public Variable {
public:
    using ValueType = T;

    VariableOf() : m_Value(VariableTraits<T>::Default()) {}

    const T& Value() const { return m_Value; }
    // Writes the value, unchecked.
    void Set(T value) { m_Value = std::move(value); }

    const VariableType& Type() const override { return VariableType::Of<T>(); }
    std::any GetValue() const override { return VariableTraits<T>::ToAny(m_Value); }
    void SetValue(const std::any& value) override { m_Value = VariableTraits<T>::FromAny(value); }
    void Clear() override { m_Value = VariableTraits<T>::Default(); }
    std::string ToString() const override { return VariableTraits<T>::Text(m_Value); }

private:
    T m_Value;
};

// A variable of class V from the reference pool, holding `value`. The caller hands it to one holder.
template <class V>
V* AcquireVariable(typename V::ValueType value) {
    V* variable = ReferencePool::Acquire<V>();
    variable->Set(std::move(value));
    return variable;
}

}  // namespace ZK::FW
