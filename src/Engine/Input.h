#pragma once
// Input of the running player: touches, mouse, keys and the gyroscope. The player takes a fresh state at the
// start of every frame from what was fed to it (tests, the terminal front end).
#include <set>
#include <vector>

#include "Engine/MathTypes.h"

namespace Engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    int fingerId = 0;
    Vector2 position{};
    Vector2 rawPosition{};
    Vector2 deltaPosition{};
    float deltaTime = 0;
    int tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode {
    None = 0, Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32,
    Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276,
    Mouse0 = 323, Mouse1 = 324, Mouse2 = 325,
};

struct Gyroscope {
    bool enabled = false;
    Quaternion attitude{};
    Vector3 rotationRate{};
    Vector3 gravity{0, -1, 0};
    Vector3 userAcceleration{};
};

// What the frame sees. `next*` is what was fed since the last frame.
struct InputState {
    std::vector<Touch> touches;
    Vector3 mousePosition{};
    Vector2 mouseScrollDelta{};
    bool mousePresent = true;
    bool touchSupported = true;
    bool multiTouchEnabled = true;
    std::set<int> buttons, buttonsPrev;
    std::set<KeyCode> keys, keysPrev;
    Gyroscope gyro;

    std::vector<Touch> nextTouches;
    Vector3 nextMousePosition{};
    Vector2 nextScroll{};
    std::set<int> nextButtons;
    std::set<KeyCode> nextKeys;
    std::vector<KeyCode> tappedKeys;  // pressed and released within one frame
    std::set<KeyCode> tappedThisFrame;

    void BeginFrame();
};

class Input {
public:
    static int TouchCount();
    static Touch GetTouch(int index);
    static const std::vector<Touch>& Touches();
    static bool TouchSupported();
    static bool MousePresent();
    static bool MultiTouchEnabled();
    static Vector3 MousePosition();
    static Vector2 MouseScrollDelta();
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static Gyroscope& Gyro();
};

// Feeds input to the running player; it takes effect at the next frame.
class InputSimulator {
public:
    static void SetTouches(std::vector<Touch> touches);
    static void SetMousePosition(Vector3 position);
    static void SetMouseButton(int button, bool pressed);
    static void SetScroll(Vector2 delta);
    static void SetKey(KeyCode key, bool pressed);
    // Pressed for one frame, then released.
    static void TapKey(KeyCode key);
    static void SetTouchSupported(bool value);
    static void SetMousePresent(bool value);
};

}  // namespace Engine
