#pragma once
// The provider behind SafeInputProxy: answers every touch, mouse and screen-bounds query of the game code. The
// default is EngineInputProvider; game code may install its own. Main thread only, as the engine's input is.
#include <string>

#include "Engine/Input.h"
#include "Engine/MathTypes.h"

namespace InputProxy {

class IInputProvider {
public:
    virtual ~IInputProvider() = default;

    // The provider's class name, as log lines and SafeInputProxy::GetProviderType show it.
    virtual std::string TypeName() const = 0;

    virtual bool FilterOutOfScreenClicks() const = 0;
    virtual void SetFilterOutOfScreenClicks(bool value) = 0;
    virtual Engine::Vector3 mousePosition() = 0;
    virtual int touchCount() = 0;
    virtual Engine::Vector2 mouseScrollDelta() = 0;
    virtual bool GetMouseButtonDown(int button) = 0;
    virtual bool GetMouseButton(int button) = 0;
    virtual bool GetMouseButtonUp(int button) = 0;
    // Throws ArgumentOutOfRangeException for an index outside [0, touchCount).
    virtual Engine::Touch GetTouch(int index) = 0;
    virtual bool IsPositionInScreen(Engine::Vector2 position) = 0;
    virtual Engine::Rect GetScreenBounds() = 0;
    virtual Engine::Rect GetSafeAreaBounds() = 0;
    virtual bool IsPositionInSafeArea(Engine::Vector2 position) = 0;
};

}  // namespace InputProxy
