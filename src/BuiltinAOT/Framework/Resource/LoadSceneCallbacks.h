#pragma once
// The callback record of a scene load (each callable may be null, stored as given).
#include <any>
#include <string>

#include "Engine/Delegate.h"

namespace ZK::FW {

// `duration`: seconds from the request to the completion.
using LoadSceneSuccessCallback =
    Engine::Delegate<void(const std::string& assetName, float duration, const std::any& userData)>;
using LoadSceneFailureCallback = Engine::Delegate<void(const std::string& assetName, const std::any& userData)>;

class LoadSceneCallbacks {
public:
    LoadSceneCallbacks(::ZK::FW::LoadSceneSuccessCallback loadSceneSuccessCallback,
                       ::ZK::FW::LoadSceneFailureCallback loadSceneFailureCallback)
        : m_Success(std::move(loadSceneSuccessCallback)), m_Failure(std::move(loadSceneFailureCallback)) {}

    const ::ZK::FW::LoadSceneSuccessCallback& LoadSceneSuccessCallback() const { return m_Success; }
    const ::ZK::FW::LoadSceneFailureCallback& LoadSceneFailureCallback() const { return m_Failure; }

private:
    ::ZK::FW::LoadSceneSuccessCallback m_Success;
    ::ZK::FW::LoadSceneFailureCallback m_Failure;
};

}  // namespace ZK::FW
