/*
 * Fetches the answer at request time, from the installed provider or as a default error, and posts
 * it to the current player, so the callback later sees that captured answer even if the provider
 * has changed since.
 */
#include "Engine/AdvertisingIdentifier.h"

#include <mutex>

#include "Engine/Player.h"

namespace Engine {
namespace {
std::mutex g_Mutex;
AdvertisingIdentifier::Provider g_Provider;
}  // namespace

bool AdvertisingIdentifier::Request(Callback callback) {
    Player* player = Player::Current();
    if (!player || !callback) return false;
    AdvertisingIdentifierAnswer answer;
    {
        // The provider runs with the mutex held, so it must not call Request or SetProvider
        // itself.
        std::lock_guard lock(g_Mutex);
        if (g_Provider)
            answer = g_Provider();
        else
            answer.errorMsg = "Advertising identifier is not available on this device";
    }
    player->Post([callback = std::move(callback), answer = std::move(answer)] {
        callback(answer.advertisingId, answer.trackingEnabled, answer.errorMsg);
    });
    return true;
}

void AdvertisingIdentifier::SetProvider(Provider provider) {
    std::lock_guard lock(g_Mutex);
    g_Provider = std::move(provider);
}

}  // namespace Engine
