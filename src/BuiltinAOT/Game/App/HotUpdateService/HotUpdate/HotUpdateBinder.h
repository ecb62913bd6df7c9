#pragma once
// Registers the launcher UI package's classes with the toolkit for their item addresses, so that the toolkit
// builds them whenever it creates those items (children included). Main thread, with a running player.
#include <memory>
#include <string>

#include "Engine/UI/UIError.h"
#include "Engine/UI/UIToolkit.h"

namespace HotUpdate {

class HotUpdateBinder {
public:
    static constexpr const char* PackageName = "HotUpdate";

    // Registers the fourteen classes in their fixed order; again on every call (the same pairs).
    static void BindAll();

    // The item of the package built as T; throws Engine::UI::UIError(WrongKind) when it was built as another class.
    template <class T>
    static std::shared_ptr<T> Create(const std::string& itemName) {
        auto object = Engine::UI::UIToolkit::Current().CreateObject(PackageName, itemName);
        if (auto typed = std::dynamic_pointer_cast<T>(object)) return typed;
        throw Engine::UI::UIError(Engine::UI::UIErrorKind::WrongKind,
                                  "item '" + itemName + "' of the package HotUpdate was not built as its own class");
    }
};

}  // namespace HotUpdate
