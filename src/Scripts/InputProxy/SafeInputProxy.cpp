/*
 * Answers the game's input calls by passing each one straight to a shared provider object. The
 * public queries reach it through Provider(), which builds the default lazily, so no start-up call
 * is needed before the first query. RegisterProvider swaps the object, and later calls go to the
 * new one. The out-of-screen filter flag lives in the provider, not here, so a setting made before
 * a swap does not carry over to the new provider.
 */
#include "Scripts/InputProxy/SafeInputProxy.h"

#include "Engine/Log.h"
#include "Scripts/InputProxy/EngineInputProvider.h"

namespace InputProxy {

// The reference stays valid only while _provider holds that object. RegisterProvider can release
// it, so callers use it at once and do not keep it.
IInputProvider& SafeInputProxy::Provider() {
    if (!_provider) _provider = std::make_shared<EngineInputProvider>();
    return *_provider;
}

void SafeInputProxy::RegisterProvider(std::shared_ptr<IInputProvider> provider) {
    if (!provider) {
        Engine::Debug::LogError("[SafeInputProxy] Provider cannot be null");
        return;
    }
    // The name is copied before the assignment, which may destroy the old provider. If nothing has
    // been used yet, this call creates the default just so that the log can name it.
    std::string old = Provider().TypeName();
    _provider = std::move(provider);
    Engine::Debug::Log("[SafeInputProxy] Provider changed from " + old + " to " + _provider->TypeName());
}

std::string SafeInputProxy::GetProviderType() { return Provider().TypeName(); }

bool SafeInputProxy::FilterOutOfScreenClicks() { return Provider().FilterOutOfScreenClicks(); }
void SafeInputProxy::SetFilterOutOfScreenClicks(bool value) { Provider().SetFilterOutOfScreenClicks(value); }
void SafeInputProxy::EnableOutOfScreenClickFilter() { Provider().SetFilterOutOfScreenClicks(true); }
void SafeInputProxy::DisableOutOfScreenClickFilter() { Provider().SetFilterOutOfScreenClicks(false); }

Engine::Vector3 SafeInputProxy::mousePosition() { return Provider().mousePosition(); }
int SafeInputProxy::touchCount() { return Provider().touchCount(); }
Engine::Vector2 SafeInputProxy::mouseScrollDelta() { return Provider().mouseScrollDelta(); }
bool SafeInputProxy::GetMouseButtonDown(int button) { return Provider().GetMouseButtonDown(button); }
bool SafeInputProxy::GetMouseButton(int button) { return Provider().GetMouseButton(button); }
bool SafeInputProxy::GetMouseButtonUp(int button) { return Provider().GetMouseButtonUp(button); }
Engine::Touch SafeInputProxy::GetTouch(int index) { return Provider().GetTouch(index); }
bool SafeInputProxy::IsPositionInScreen(Engine::Vector2 position) { return Provider().IsPositionInScreen(position); }
Engine::Rect SafeInputProxy::GetScreenBounds() { return Provider().GetScreenBounds(); }
Engine::Rect SafeInputProxy::GetSafeAreaBounds() { return Provider().GetSafeAreaBounds(); }
bool SafeInputProxy::IsPositionInSafeArea(Engine::Vector2 position) {
    return Provider().IsPositionInSafeArea(position);
}

}  // namespace InputProxy
