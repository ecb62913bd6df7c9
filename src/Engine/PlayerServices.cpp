// Services the player opens on first use and closes before its objects are freed.
#include "Engine/Player.h"

#include "Engine/JavaRuntime.h"

namespace Engine {

void Player::ShutdownServices() {
    detail::CloseJavaRuntime(m_Java);
    m_WebRequests.reset();
    m_Preferences.reset();
}

}  // namespace Engine
