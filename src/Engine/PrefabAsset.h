#pragma once
// A prefab loaded from a bundle: a scene-file document (docs/architecture.md, "Scene files") whose objects
// are created in the active scene each time it is instantiated.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Engine/Object.h"

namespace Engine {

class SceneObject;
class Transform;

class PrefabAsset : public Object {
public:
    PrefabAsset();
    ~PrefabAsset() override;

    // Reads a scene-file document: a JSON object with a list "objects" of object entries. Throws
    // std::invalid_argument with the reason when the text is not one, or when it nests deeper than
    // kMaxJsonNesting levels (JsonValue.h). A number of the wrong kind or out of range ("layer": 1e30) is an
    // error line at instantiation, the default kept.
    static std::shared_ptr<PrefabAsset> FromText(std::string name, const std::string& text);

    // Number of top-level objects an instantiation creates.
    size_t RootCount() const;
    // Creates the objects in the active scene (under `parent` when given), in file order, with their
    // components and editor-set fields; Awake and OnEnable run once every object of the prefab exists,
    // for the active ones. Answers the top-level objects created. Main thread, with a running player.
    std::vector<SceneObject*> Instantiate(Transform* parent = nullptr) const;

private:
    std::shared_ptr<const nlohmann::json> m_Document;
};

}  // namespace Engine
