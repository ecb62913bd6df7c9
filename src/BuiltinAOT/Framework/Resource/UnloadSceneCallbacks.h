/*
 * Pairs the two callables through which the outcome of a scene unload is reported, so that they
 * travel as one argument.
 */
#pragma once
// The callback record of a scene unload (each callable may be null, stored as given).
#include <any>
#include <string>

#include "Engine/Delegate.h"

namespace ZK::FW {

using UnloadSceneSuccessCallback = Engine::Delegate<void(const std::string& assetName, const std::any& userData)>;
using UnloadSceneFailureCallback = Engine::Delegate<void(const std::string& assetName, const std::any& userData)>;

// The accessors bear the same names as the callable types, so inside the class the types need
// their full ::ZK::FW:: spelling.
class UnloadSceneCallbacks {
public:
    UnloadSceneCallbacks(::ZK::FW::UnloadSceneSuccessCallback unloadSceneSuccessCallback,
                         ::ZK::FW::UnloadSceneFailureCallback unloadSceneFailureCallback)
        : m_Success(std::move(unloadSceneSuccessCallback)), m_Failure(std::move(unloadSceneFailureCallback)) {}

    // Gives a reference into this record, valid only while the record lives.
    const ::ZK::FW::UnloadSceneSuccessCallback& UnloadSceneSuccessCallback() const { return m_Success; }
    const ::ZK::FW::UnloadSceneFailureCallback& UnloadSceneFailureCallback() const { return m_Failure; }

private:
    ::ZK::FW::UnloadSceneSuccessCallback m_Success;
    ::ZK::FW::UnloadSceneFailureCallback m_Failure;
};

}  // namespace ZK::FW
