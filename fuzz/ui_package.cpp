// UI package descriptions: any text read as a package's description and, when it is accepted, every item of it
// built as the toolkit builds it (its children, the items they hold, loaders asking for atlas textures). A
// creation past the description's limits (more objects, or deeper, than one creation may make) aborts, like a
// crash.
#include <cstdlib>
#include <memory>
#include <string>

#include "Engine/TextAsset.h"
#include "Engine/Texture.h"
#include "Engine/UI/UIComponent.h"
#include "Engine/UI/UIError.h"
#include "Engine/UI/UIPackageDescription.h"
#include "Engine/UI/UIToolkit.h"
#include "FuzzSupport.h"

using namespace Engine::UI;

namespace {

// Counts the objects of a built tree and its depth (at most the item nesting and a level of plain children).
void Measure(const UIObject& object, size_t level, size_t& objects, size_t& deepest) {
    ++objects;
    if (level > deepest) deepest = level;
    if (auto* component = dynamic_cast<const UIComponent*>(&object))
        for (const auto& child : component->Children()) Measure(*child, level + 1, objects, deepest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Engine::Player& player = ZKFuzz::FuzzPlayer();
    const std::string text(ZKFuzz::Text(data, size));
    UIPackageDescription description;
    try {
        description = UIPackageDescription::Parse(text, "fuzz_desc");
    } catch (const UIError&) {
        return 0;
    }
    UIToolkit& toolkit = player.UserInterface();
    const std::string name = description.name;
    std::shared_ptr<UIPackage> package;
    try {
        package = toolkit.AddPackage(name, [&](const std::string& asked, const std::string&, const Engine::Type*,
                                               UIDestroyMethod&) -> std::shared_ptr<Engine::Object> {
            if (asked == name + "_desc") return std::make_shared<Engine::TextAsset>(asked, text);
            return std::make_shared<Engine::Texture>(asked, 4, 4);
        });
    } catch (const UIError&) {
        return 0;
    }
    for (const auto& item : description.items) {
        if (item.type == UIItemType::Image) continue;
        std::shared_ptr<UIObject> built;
        try {
            built = package->CreateObject("ui://" + description.id + item.id);
        } catch (const UIError&) {
            continue;
        }
        size_t objects = 0, deepest = 0;
        Measure(*built, 1, objects, deepest);
        if (objects > kMaxUIObjectsPerCreation || deepest > kMaxUIItemNesting + 1) std::abort();
        built->Dispose();
    }
    toolkit.RemovePackage(name);
    return 0;
}
