/*
 * Reaches the loaded asset through the handle's provider and gives the handle's hold back to that
 * provider once.
 */
#include "Engine/Bundles/AssetHandle.h"

#include "Engine/Bundles/detail/AssetProvider.h"

namespace Engine::Bundles {

AssetHandle::~AssetHandle() { Release(); }

Engine::Object* AssetHandle::AssetObject() const {
    if (!IsValid()) return nullptr;
    auto provider = Provider();
    return provider->Status() == EOperationStatus::Succeeded ? provider->Asset() : nullptr;
}

void AssetHandle::Release() {
    // The destructor also calls Release, so an earlier explicit call must not count twice.
    if (m_Released) return;
    m_Released = true;
    if (auto provider = Provider()) provider->ReleaseHandle();
}

}  // namespace Engine::Bundles
