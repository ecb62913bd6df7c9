#pragma once
// Local notifications of the device through the notification plugin that ships in the app package: schedule,
// repeat, cancel and clear notifications, create channels. Every operation makes a handle of the plugin's
// manager class and calls one of its static Java methods by name, with the arguments flattened into Java ints,
// longs, texts, a long array and an action object (docs/java-bridge.md lists the signatures).
//
//   LocalNotification::Action action("open", "Open", handler);
//   int id = LocalNotification::SendNotification(5, "Title", "Text", "", "", {255, 128, 0, 255}, true, true,
//                                                true, "big", "small", "", "default", &action);
//
// Milliseconds are computed in 64 bits. Where the plugin takes a value that the system limits to 32 bits (the
// delay of the id-less SendNotification, the timeout of the time-span SendRepeatingNotification) a value
// beyond that range throws std::out_of_range instead of wrapping. A missing action throws
// std::invalid_argument and schedules nothing. Failures of the Java calls (missing plugin, wrong class name)
// reach the caller as Engine::JavaException.
//
// Main thread (the Java calls are synchronous). Nothing is cached between calls.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Color32.h"
#include "Engine/JavaBridge.h"

namespace Engine {
class Component;
}

namespace ZK::Game {

class LocalNotification {
public:
    // One button of a notification.
    class Action {
    public:
        // With a live handler component, its scene object receives the action through "OnAction".
        Action(std::string identifier, std::string title, const Engine::Component* handler = nullptr);

        std::string Identifier;
        std::string Title;
        std::string Icon;
        bool Foreground = true;
        std::string ReceiverObject;
        std::string HandlerMethod;
    };

    // A channel's importance.
    enum class Importance { None = 0, Min = 1, Low = 2, Default = 3, High = 4, Max = 5 };

    // The plugin's class names (settings; the defaults are the plugin this app ships).
    static std::string fullClassName;
    static std::string actionClassName;
    // The app's package identifier as the engine reports it.
    static std::string bundleIdentifier();

    // Schedules one notification in `delayMs` milliseconds; returns `id`.
    static int SendNotification(int id, int64_t delayMs, const std::string& title, const std::string& message,
                                const std::string& subMsg, const std::string& img, Engine::Color32 bgColor,
                                bool sound, bool vibrate, bool lights, const std::string& bigIcon,
                                const std::string& minIcon, const std::string& soundName, const std::string& channel,
                                const Action* action);
    // The same in `delay` seconds with a fresh non-negative id; returns the id.
    static int SendNotification(int delay, const std::string& title, const std::string& message,
                                const std::string& subMsg, const std::string& img, Engine::Color32 bgColor,
                                bool sound, bool vibrate, bool lights, const std::string& bigIcon,
                                const std::string& minIcon, const std::string& soundName, const std::string& channel,
                                const Action* action);

    static int SendRepeatingNotification(int id, int64_t delayMs, int64_t timeoutMs, const std::string& title,
                                         const std::string& message, const std::string& subMsg, const std::string& img,
                                         Engine::Color32 bgColor, bool sound, bool vibrate, bool lights,
                                         const std::string& bigIcon, const std::string& minIcon,
                                         const std::string& soundName, const std::string& channel,
                                         const Action* action);
    // Time spans: whole seconds (the fraction dropped) times 1000.
    static int SendRepeatingNotification(int id, std::chrono::nanoseconds delay, std::chrono::nanoseconds timeout,
                                         const std::string& title, const std::string& message,
                                         const std::string& subMsg, const std::string& img, Engine::Color32 bgColor,
                                         bool sound, bool vibrate, bool lights, const std::string& bigIcon,
                                         const std::string& minIcon, const std::string& soundName,
                                         const std::string& channel, const Action* action);
    static int SendRepeatingNotification(std::chrono::nanoseconds delay, std::chrono::nanoseconds timeout,
                                         const std::string& title, const std::string& message,
                                         const std::string& subMsg, const std::string& img, Engine::Color32 bgColor,
                                         bool sound, bool vibrate, bool lights, const std::string& bigIcon,
                                         const std::string& minIcon, const std::string& soundName,
                                         const std::string& channel, const Action* action);

    static void CancelNotification(int id);
    static void ClearNotifications();
    static int GetImgId(const std::string& img);
    static void CreateChannel(const std::string& identifier, const std::string& name, const std::string& description,
                              Engine::Color32 lightColor, bool enableLights, const std::string& soundName,
                              Importance importance, bool vibrate, const std::vector<int64_t>& vibrationPattern);
    static void OpenPanelCallback();

    // A new plugin action object filled from `action`.
    static Engine::JavaObject PopulateActions(const Action& action);
    // red << 16 | green << 8 | blue; alpha is dropped.
    static int ToInt(Engine::Color32 color);

private:
    static Engine::JavaClass Manager();
    static int NextId();
};

}  // namespace ZK::Game
