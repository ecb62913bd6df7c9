/*
 * Runs BundleFile::Open on a pool thread and posts the outcome to the player, where the request is
 * finished. Both steps capture the request, so it stays alive even if the caller lets go of it.
 */
#include "Engine/Bundles/BundleOpenRequest.h"

#include <stdexcept>

#include "Engine/Bundles/BundleFile.h"
#include "Engine/Player.h"

namespace Engine::Bundles {

std::shared_ptr<BundleOpenRequest> BundleOpenRequest::Open(std::filesystem::path path, uint64_t offset,
                                                           std::optional<uint32_t> crc) {
    Player* player = Player::Current();
    if (!player) throw std::logic_error("opening a bundle asynchronously needs a running player");
    auto request = std::make_shared<BundleOpenRequest>();
    request->SetProcessing();
    player->GetThreadPool().Queue([request, path = std::move(path), offset, crc] {
        std::shared_ptr<BundleFile> bundle;
        std::string error;
        try {
            bundle = BundleFile::Open(path, offset, crc);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (Player* p = Player::Current())
            p->Post([request, bundle = std::move(bundle), error = std::move(error)]() mutable {
                // Stored before Finish, so that the bundle is in place when the status changes.
                // After an exception the pointer is null, which makes the request fail with the
                // text.
                request->m_Bundle = std::move(bundle);
                request->Finish(request->m_Bundle != nullptr, std::move(error));
            });
    });
    return request;
}

}  // namespace Engine::Bundles
