/*
 * Parses a scene-file document once and builds scene objects from it on demand. FromText checks
 * the outer shape and keeps the JSON as a shared constant document, which Instantiate reads afresh
 * on each call without changing it. Building takes two passes: the first creates every top-level
 * object inactive, with its components and children, and the second applies the active flags the
 * entries ask for. An exception while one top-level entry is built is logged and costs that entry
 * alone.
 */
#include "Engine/PrefabAsset.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "Engine/Component.h"
#include "Engine/JsonFields.h"
#include "Engine/JsonValue.h"
#include "Engine/Log.h"
#include "Engine/SceneObject.h"

namespace Engine {

PrefabAsset::PrefabAsset() = default;
PrefabAsset::~PrefabAsset() = default;

std::shared_ptr<PrefabAsset> PrefabAsset::FromText(std::string name, const std::string& text) {
    // With exceptions turned off, bad text comes back as a discarded value, so the error thrown
    // here can carry the prefab's name.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw std::invalid_argument("prefab " + name + " is not valid JSON");
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        throw std::invalid_argument("prefab " + name + " has no list \"objects\"");
    // Instantiate recurses once per level of "children", so this limit also bounds its stack
    // depth.
    if (JsonNesting(doc) > kMaxJsonNesting)
        throw std::invalid_argument("prefab " + name + " nests deeper than " + std::to_string(kMaxJsonNesting) +
                                    " levels");
    for (const auto& entry : doc["objects"])
        if (!entry.is_object()) throw std::invalid_argument("prefab " + name + ": an object entry is not a JSON object");
    auto prefab = std::make_shared<PrefabAsset>();
    prefab->SetName(std::move(name));
    prefab->m_Document = std::make_shared<const nlohmann::json>(std::move(doc));
    return prefab;
}

// Counts entries in the document. Instantiate can return fewer objects, since entries that fail
// are left out.
size_t PrefabAsset::RootCount() const { return m_Document ? (*m_Document)["objects"].size() : 0; }

std::vector<SceneObject*> PrefabAsset::Instantiate(Transform* parent) const {
    std::vector<SceneObject*> roots;
    if (!m_Document || IsDestroyed()) {
        Debug::LogError("The prefab " + Name() + " you want to instantiate is null or destroyed.");
        return roots;
    }
    // Each top-level object is built inactive, so that no Awake runs before every object and field of it
    // exists, and then gets the active flag its entry asks for.
    SceneObject* current = nullptr;  // the top-level object being built
    // A std::function rather than a plain lambda, because the body calls itself by name for the
    // children.
    std::function<SceneObject*(const nlohmann::json&, Transform*, bool)> build =
        [&](const nlohmann::json& j, Transform* under, bool top) -> SceneObject* {
        // FromText has checked the top-level entries, so this concerns entries in "children". The
        // recursive call ignores the null result and goes on with the next sibling.
        if (!j.is_object()) {
            Debug::LogError("Prefab " + Name() + ": an object entry is not a JSON object.");
            return nullptr;
        }
        // value() falls back only when the key is absent. A key of the wrong type, such as "name":
        // 5, throws, and the loop below then gives up the whole top-level object.
        auto object = SceneObject::Create(j.value("name", std::string("New Game Object")));
        if (top) {
            // Recorded before the rest of the entry is read, so that the catch below can find a
            // half-built object.
            current = object.get();
            object->SetActive(false);
        }
        if (under) object->GetTransform().SetParent(under, false);
        // A child can take its own flag at once: the top-level object above it is still inactive.
        if (!top) object->SetActive(j.value("active", true));
        const std::string where = "Prefab " + Name() + ", object '" + object->Name() + "'";
        object->SetLayer(ReadJsonInt(j, "layer", 0, where));
        object->SetTag(j.value("tag", std::string("Untagged")));
        if (j.contains("position"))
            object->GetTransform().SetLocalPosition(ReadJsonVector3(j["position"], {}, where + ": \"position\""));
        if (j.contains("scale"))
            object->GetTransform().SetLocalScale(ReadJsonVector3(j["scale"], {1, 1, 1}, where + ": \"scale\""));
        if (auto it = j.find("components"); it != j.end() && it->is_array()) {
            for (const auto& cj : *it) {
                if (!cj.is_object()) continue;
                const std::string typeName = cj.value("type", std::string());
                const Type* type = TypeRegistry::Find(typeName);
                // An unknown type costs just this component; the others on the object are still
                // added.
                if (!type) {
                    Debug::LogWarning("The referenced script (" + typeName + ") on '" + object->Name() + "' is missing!");
                    continue;
                }
                Component* c = object->AddComponent(type);
                if (!c) continue;
                if (auto* s = dynamic_cast<ScriptComponent*>(c)) s->SetEnabled(cj.value("enabled", true));
                nlohmann::json fields = cj.value("fields", nlohmann::json::object());
                c->ApplyFields(fields);
            }
        }
        if (auto it = j.find("children"); it != j.end() && it->is_array())
            for (const auto& child : *it) build(child, &object->GetTransform(), false);
        return object.get();
    };
    // Points at the entries instead of copying them, which holds because the document is constant.
    std::vector<std::pair<SceneObject*, const nlohmann::json*>> built;
    for (const auto& entry : (*m_Document)["objects"]) {
        current = nullptr;
        try {
            if (SceneObject* o = build(entry, parent, true)) built.emplace_back(o, &entry);
        } catch (const std::exception& e) {
            Debug::LogError("Prefab " + Name() + " is not a valid prefab: " + e.what());
            if (current) Object::DestroyImmediate(current);
        }
    }
    for (auto& [object, entry] : built) {
        // Activating an earlier object can run script code that destroys a later one.
        if (object->IsDestroyed()) continue;
        // Read only for objects without a parent, and applied before activation so that the mark
        // is in place when scripts wake.
        if (!parent && entry->value("dontDestroyOnLoad", false)) object->MarkDontDestroyOnLoad();
        object->SetActive(entry->value("active", true));
        roots.push_back(object);
    }
    return roots;
}

}  // namespace Engine
