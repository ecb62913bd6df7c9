/*
 * Turns typed C++ notification requests into positional calls on the plugin's Java manager. The
 * overloads form a chain: those without an id draw one from NextId, those taking seconds or time
 * spans convert to milliseconds, and all end in the overload that takes an id and milliseconds,
 * which makes the Java call. Conversions and the action check run before that call, so a rejected
 * argument leaves nothing scheduled. The state kept here is the two class-name settings and the
 * random generator behind NextId.
 */
#include "BuiltinAOT/Game/App/LocalNotification.h"

#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>

#include "Engine/Application.h"
#include "Engine/Component.h"
#include "Engine/Log.h"
#include "Engine/SceneObject.h"

namespace ZK::Game {

namespace {

// The plugin's sound, vibrate and lights switches are Java ints, so a bool is turned into 1 or 0
// before it crosses the bridge.
int Flag(bool v) {
    return v ? 1 : 0;
}

// Seconds (or any count) times 1000 as a 32-bit Java int's range allows.
int64_t MillisWithin32Bits(int64_t seconds, const char* what) {
    // The product cannot overflow: callers pass an int or the whole seconds of a nanosecond span,
    // at most about 9.2 billion, which gives about 9.2e12.
    const int64_t ms = seconds * 1000;
    // 2147483 s gives 2147483000 and passes; 2147484 s gives 2147484000, above 2147483647, and
    // throws. Negative values are held to the matching lower bound, not rejected as such.
    if (ms > std::numeric_limits<int32_t>::max() || ms < std::numeric_limits<int32_t>::min())
        throw std::out_of_range(std::string("LocalNotification: ") + what + " of " + std::to_string(seconds) +
                                " s does not fit 32-bit milliseconds (at most 2147483 s)");
    return ms;
}

// Must run before PopulateActions(*action), which would otherwise dereference a null pointer.
void RequireAction(const LocalNotification::Action* action) {
    if (!action) throw std::invalid_argument("LocalNotification: a notification needs an action");
}

// duration_cast truncates toward zero: 1.9 s becomes 1, 0.9 s becomes 0 and -1.9 s becomes -1.
int64_t WholeSeconds(std::chrono::nanoseconds span) {
    return std::chrono::duration_cast<std::chrono::seconds>(span).count();
}

}  // namespace

// Both names are read anew whenever a handle or an action object is made, so a changed value takes
// effect from the next call.
std::string LocalNotification::fullClassName = "com.zk.notification.NotificationManager";
std::string LocalNotification::actionClassName = "com.zk.notification.NotificationAction";

LocalNotification::Action::Action(std::string identifier, std::string title, const Engine::Component* handler)
    : Identifier(std::move(identifier)), Title(std::move(title)) {
    // A null or destroyed handler, or one without a scene object, leaves ReceiverObject and
    // HandlerMethod empty. The object's name is taken once, here, so renaming the object later
    // does not update the action.
    if (handler && !handler->IsDestroyed() && handler->GetSceneObject()) {
        ReceiverObject = handler->GetSceneObject()->Name();
        HandlerMethod = "OnAction";
    }
}

std::string LocalNotification::bundleIdentifier() {
    return Engine::Application::Identifier();
}

Engine::JavaClass LocalNotification::Manager() {
    return Engine::JavaClass(fullClassName);
}

// Draws uniformly from 0 to 2147483647 instead of counting, so no counter has to survive a
// restart. Ids are very unlikely to repeat, but they are not compared with ids already in use.
int LocalNotification::NextId() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    // The generator changes its state on each draw, so concurrent callers must take turns. The
    // lock is held until the value has been drawn.
    std::lock_guard lock(mutex);
    return std::uniform_int_distribution<int>(0, std::numeric_limits<int>::max())(generator);
}

int LocalNotification::SendNotification(int id, int64_t delayMs, const std::string& title, const std::string& message,
                                        const std::string& subMsg, const std::string& img, Engine::Color32 bgColor,
                                        bool sound, bool vibrate, bool lights, const std::string& bigIcon,
                                        const std::string& minIcon, const std::string& soundName,
                                        const std::string& channel, const Action* action) {
    Engine::Debug::Log("SendNotification: " + message);
    RequireAction(action);
    // Arguments match the Java method by position and type. Java treats int and long as different
    // parameter types, hence the explicit widths, and swapping two neighbouring texts would still
    // compile but reach the wrong parameter. The text after img is sent empty because no parameter
    // here feeds it.
    Manager().CallStatic("SetNotification", int32_t{id}, int64_t{delayMs}, title, message, subMsg, img,
                         std::string(), int32_t{Flag(sound)}, soundName, int32_t{Flag(vibrate)},
                         int32_t{Flag(lights)}, bigIcon, minIcon, int32_t{ToInt(bgColor)}, bundleIdentifier(),
                         channel, PopulateActions(*action));
    return id;
}

int LocalNotification::SendNotification(int delay, const std::string& title, const std::string& message,
                                        const std::string& subMsg, const std::string& img, Engine::Color32 bgColor,
                                        bool sound, bool vibrate, bool lights, const std::string& bigIcon,
                                        const std::string& minIcon, const std::string& soundName,
                                        const std::string& channel, const Action* action) {
    // Converted before an id is drawn or Java is called. A delay of 5 becomes 5000.
    const int64_t delayMs = MillisWithin32Bits(delay, "a delay");
    // The int64_t second argument selects the overload with an id; passing a text there would
    // select this one again.
    return SendNotification(NextId(), delayMs, title, message, subMsg, img, bgColor, sound, vibrate, lights, bigIcon,
                            minIcon, soundName, channel, action);
}

int LocalNotification::SendRepeatingNotification(int id, int64_t delayMs, int64_t timeoutMs, const std::string& title,
                                                 const std::string& message, const std::string& subMsg,
                                                 const std::string& img, Engine::Color32 bgColor, bool sound,
                                                 bool vibrate, bool lights, const std::string& bigIcon,
                                                 const std::string& minIcon, const std::string& soundName,
                                                 const std::string& channel, const Action* action) {
    RequireAction(action);
    // The order differs from SetNotification: the timeout sits between the empty text and the
    // sound flag, and as a Java long.
    Manager().CallStatic("SetRepeatingNotification", int32_t{id}, int64_t{delayMs}, title, message, subMsg, img,
                         std::string(), int64_t{timeoutMs}, int32_t{Flag(sound)}, soundName, int32_t{Flag(vibrate)},
                         int32_t{Flag(lights)}, bigIcon, minIcon, int32_t{ToInt(bgColor)}, bundleIdentifier(),
                         channel, PopulateActions(*action));
    return id;
}

int LocalNotification::SendRepeatingNotification(int id, std::chrono::nanoseconds delay,
                                                 std::chrono::nanoseconds timeout, const std::string& title,
                                                 const std::string& message, const std::string& subMsg,
                                                 const std::string& img, Engine::Color32 bgColor, bool sound,
                                                 bool vibrate, bool lights, const std::string& bigIcon,
                                                 const std::string& minIcon, const std::string& soundName,
                                                 const std::string& channel, const Action* action) {
    // The delay skips the 32-bit check that the timeout gets on the next line, so spans beyond
    // 2147483 s are accepted here. For example, 90.7 s becomes 90 and then 90000.
    const int64_t delayMs = WholeSeconds(delay) * 1000;
    const int64_t timeoutMs = MillisWithin32Bits(WholeSeconds(timeout), "a timeout");
    return SendRepeatingNotification(id, delayMs, timeoutMs, title, message, subMsg, img, bgColor, sound, vibrate,
                                     lights, bigIcon, minIcon, soundName, channel, action);
}

int LocalNotification::SendRepeatingNotification(std::chrono::nanoseconds delay, std::chrono::nanoseconds timeout,
                                                 const std::string& title, const std::string& message,
                                                 const std::string& subMsg, const std::string& img,
                                                 Engine::Color32 bgColor, bool sound, bool vibrate, bool lights,
                                                 const std::string& bigIcon, const std::string& minIcon,
                                                 const std::string& soundName, const std::string& channel,
                                                 const Action* action) {
    // Returns the id drawn here, passed back through both inner overloads; the caller needs it for
    // CancelNotification.
    return SendRepeatingNotification(NextId(), delay, timeout, title, message, subMsg, img, bgColor, sound, vibrate,
                                     lights, bigIcon, minIcon, soundName, channel, action);
}

void LocalNotification::CancelNotification(int id) {
    // Takes the id that a Send method returned or was given.
    Manager().CallStatic("CancelPendingNotification", int32_t{id});
}

void LocalNotification::ClearNotifications() {
    Manager().CallStatic("ClearShowingNotifications");
}

int LocalNotification::GetImgId(const std::string& img) {
    return Manager().CallStatic<int32_t>("GetImgId", img);
}

void LocalNotification::CreateChannel(const std::string& identifier, const std::string& name,
                                      const std::string& description, Engine::Color32 lightColor, bool enableLights,
                                      const std::string& soundName, Importance importance, bool vibrate,
                                      const std::vector<int64_t>& vibrationPattern) {
    // The Java order is not the order of this method's parameters: importance and sound come
    // before the light settings. The enum travels as its number, so High is sent as 4.
    Manager().CallStatic("CreateChannel", identifier, name, description, int32_t{static_cast<int32_t>(importance)},
                         soundName, int32_t{Flag(enableLights)}, int32_t{ToInt(lightColor)}, int32_t{Flag(vibrate)},
                         std::vector<int64_t>(vibrationPattern), bundleIdentifier());
}

void LocalNotification::OpenPanelCallback() {
    Manager().CallStatic("CallLuaFun");
}

// Builds a new Java object per call, so changing the C++ action after sending does not alter what
// was handed over.
Engine::JavaObject LocalNotification::PopulateActions(const Action& action) {
    Engine::JavaObject a(actionClassName);
    a.Call("setIdentifier", action.Identifier);
    a.Call("setTitle", action.Title);
    a.Call("setIcon", action.Icon);
    // Goes over as a bool, unlike the manager's switches, which pass through Flag.
    a.Call("setForeground", action.Foreground);
    a.Call("setReceiverObject", action.ReceiverObject);
    a.Call("setHandlerMethod", action.HandlerMethod);
    return a;
}

int LocalNotification::ToInt(Engine::Color32 color) {
    // {255, 128, 0} gives 16711680 + 32768 + 0 = 16744448. The result stays within 24 bits, so it
    // is not negative.
    return color.r << 16 | color.g << 8 | color.b;
}

}  // namespace ZK::Game
