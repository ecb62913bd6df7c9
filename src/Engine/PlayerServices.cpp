// Services the player opens on first use and closes before its objects are freed.
#include "Engine/Player.h"

namespace Engine {

void Player::ShutdownServices() {
    m_WebRequests.reset();
    m_Preferences.reset();
}

}  // namespace Engine
