#pragma once
// The static input facade that game code reads instead of the engine's input: touches, mouse buttons, the pointer,
// the scroll wheel and the screen bounds, all forwarded to one provider. A provider is always present: an
// EngineInputProvider until another is registered. Main thread only.
#include <memory>
#include <string>

#include "Scripts/InputProxy/IInputProvider.h"

namespace InputProxy {

class SafeInputProxy {
public:
    // Replaces the provider and logs the change; a null provider is an error log and the current one stays.
    static void RegisterProvider(std::shared_ptr<IInputProvider> provider);
    static std::string GetProviderType();

    static bool FilterOutOfScreenClicks();
    static void SetFilterOutOfScreenClicks(bool value);
    static void EnableOutOfScreenClickFilter();
    static void DisableOutOfScreenClickFilter();

    static Engine::Vector3 mousePosition();
    static int touchCount();
    static Engine::Vector2 mouseScrollDelta();
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    static Engine::Touch GetTouch(int index);
    static bool IsPositionInScreen(Engine::Vector2 position);
    static Engine::Rect GetScreenBounds();
    static Engine::Rect GetSafeAreaBounds();
    static bool IsPositionInSafeArea(Engine::Vector2 position);

private:
    static IInputProvider& Provider();
    static inline std::shared_ptr<IInputProvider> _provider;
};

}  // namespace InputProxy
