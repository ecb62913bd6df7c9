#pragma once
// Late-bound sprite atlases: when content asks for an atlas that is not loaded, the engine raises a request
// that game code may answer by handing the atlas to the callback. Main thread only.
#include <string>

#include "Engine/Delegate.h"
#include "Engine/Object.h"

namespace Engine {

class SpriteAtlas : public Object {
public:
    using Object::Object;
};

class SpriteAtlasManager {
public:
    using AtlasCallback = Delegate<void(SpriteAtlas*)>;
    // Raised with the atlas tag and the callback that receives the atlas.
    static Event<const std::string&, AtlasCallback>& AtlasRequested();
    // Raises the request; false when nobody subscribed.
    static bool RequestAtlas(const std::string& tag, AtlasCallback callback);
};

}  // namespace Engine
