// Services the player opens on first use and closes before its objects are freed.
#include "Engine/Player.h"
#include "Engine/PreferenceStore.h"
#include "Engine/JavaRuntime.h"
#include "Engine/UI/UIToolkit.h"
#include "Engine/WebRequestService.h"

namespace Engine {

WebRequestService& Player::WebRequests() {
    if (!m_WebRequests) {
        WebRequestSettings settings;
        if (!m_Config.extraCaFile.empty()) settings.extraCaFile = m_Config.extraCaFile;
        m_WebRequests = std::make_shared<WebRequestService>(
            [this](std::function<void()> work) { m_Scheduler.Post(std::move(work)); }, settings);
    }
    return *m_WebRequests;
}

void Player::ShutdownServices() {
    m_UserInterface.reset();  // UI screens and packages let go of their assets while the player still stands
    detail::CloseJavaRuntime(m_Java);
    // Requests still in flight complete as aborted; their completions run in the scheduler's shutdown.
    if (m_WebRequests) m_WebRequests->Shutdown();
    m_Preferences.reset();
}

}  // namespace Engine
