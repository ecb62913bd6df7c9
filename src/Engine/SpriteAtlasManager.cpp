/*
 * Keeps the atlas request event in a function-local static, built on first use, and raises it only
 * when it has subscribers.
 */
#include "Engine/SpriteAtlasManager.h"

namespace Engine {

Event<const std::string&, SpriteAtlasManager::AtlasCallback>& SpriteAtlasManager::AtlasRequested() {
    static Event<const std::string&, AtlasCallback> event;
    return event;
}

bool SpriteAtlasManager::RequestAtlas(const std::string& tag, AtlasCallback callback) {
    auto& event = AtlasRequested();
    if (event.Empty()) return false;
    event.Invoke(tag, std::move(callback));
    // True means that the event was raised, not that an atlas was delivered.
    return true;
}

}  // namespace Engine
