#pragma once
// Inside of the Java runtime, shared by the runtime and the bridge's handles (not for other code).
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/JavaHost.h"
#include "Engine/JavaRuntime.h"

namespace Engine {
class Player;

namespace detail {

struct PendingJavaMessage {
    std::string object;
    std::string method;
    std::string text;
    int extraFrames = 0;
    int dueFrame = -1;  // -1: stamped by the first delivery phase that sees it
};

// One generation of the Java side: registry, call log, host state and undelivered texts. Handles keep a weak
// reference; a reset or the player's end makes a new one (or none), and old handles fail.
struct JavaVm {
    Player* owner = nullptr;
    mutable std::mutex mutex;
    std::map<std::string, std::shared_ptr<JavaHostClass>, std::less<>> classes;
    std::vector<JavaCallRecord> calls;
    std::vector<PendingJavaMessage> messages;
    bool pumpPosted = false;
    std::unique_ptr<JavaHost> host;

    void Register(std::shared_ptr<JavaHostClass> cls);
    std::shared_ptr<const JavaHostClass> Find(std::string_view name) const;
    void Record(JavaCallRecord record);
    // Any thread.
    void Enqueue(PendingJavaMessage message, const std::shared_ptr<JavaVm>& self);
    // Main thread, in a phase that runs posted work.
    void Pump(const std::shared_ptr<JavaVm>& self);
};

// The running player's Java side for a new handle; throws JavaException when there is none (no player, or a
// platform without Java).
std::shared_ptr<JavaVm> CurrentVmForHandle();
// The Java side a handle is bound to; throws JavaException once it is gone.
std::shared_ptr<JavaVm> LockVm(const std::weak_ptr<JavaVm>& vm);
// Throws JavaException when `cls` does not belong to `vm` (a handle of an earlier generation).
void CheckOwned(const JavaVm& vm, const JavaHostClass& cls);

}  // namespace detail
}  // namespace Engine
