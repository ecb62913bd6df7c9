#pragma once
// The callback record of a callback-style asset load: a success and a failure callable (each may be null),
// stored as given. `assetName` is always the asset path the caller passed; `userData` comes back unchanged.
#include <any>
#include <memory>
#include <string>

#include "Engine/Delegate.h"
#include "Engine/Object.h"

namespace ZK::FW {

// `duration`: seconds from the request to the completion.
using LoadAssetSuccessCallback =
    Engine::Delegate<void(const std::string& assetName, const std::shared_ptr<Engine::Object>& asset, float duration,
                          const std::any& userData)>;
using LoadAssetFailureCallback =
    Engine::Delegate<void(const std::string& assetName, const std::string& errorMessage, const std::any& userData)>;

class LoadAssetCallbacks {
public:
    LoadAssetCallbacks(::ZK::FW::LoadAssetSuccessCallback loadAssetSuccessCallback,
                       ::ZK::FW::LoadAssetFailureCallback loadAssetFailureCallback)
        : m_Success(std::move(loadAssetSuccessCallback)), m_Failure(std::move(loadAssetFailureCallback)) {}

    const ::ZK::FW::LoadAssetSuccessCallback& LoadAssetSuccessCallback() const { return m_Success; }
    const ::ZK::FW::LoadAssetFailureCallback& LoadAssetFailureCallback() const { return m_Failure; }

private:
    ::ZK::FW::LoadAssetSuccessCallback m_Success;
    ::ZK::FW::LoadAssetFailureCallback m_Failure;
};

}  // namespace ZK::FW
