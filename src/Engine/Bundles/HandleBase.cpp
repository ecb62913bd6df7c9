/*
 * Answers questions about a load through a weak pointer to its provider, which does not keep the
 * provider alive; the text form uses only the handle's own information, status and error.
 */
#include "Engine/Bundles/HandleBase.h"

#include "Engine/Bundles/detail/AssetProvider.h"

namespace Engine::Bundles {

std::shared_ptr<AssetProvider> HandleBase::Provider() const { return m_Provider.lock(); }

bool HandleBase::IsValid() const {
    if (m_Released) return false;
    // The local shared pointer keeps the provider alive between the null check and IsLive.
    auto provider = Provider();
    return provider && provider->IsLive();
}

std::string HandleBase::ToString() const {
    const char* status = "processing";
    switch (Status()) {
        case EOperationStatus::None: status = "none"; break;
        case EOperationStatus::Processing: status = "processing"; break;
        case EOperationStatus::Succeeded: status = "succeeded"; break;
        case EOperationStatus::Failed: status = "failed"; break;
    }
    std::string text = std::string(TypeName()) + " " + m_Info.packageName + ":" + m_Info.location + " (" + status;
    if (Status() == EOperationStatus::Failed) text += ": " + Error();
    if (m_Released) text += ", released";
    return text + ")";
}

}  // namespace Engine::Bundles
