/*
 * Loads one asset, scene or raw file out of its bundles and settles the handles waiting for it. A
 * load opens all loaders, finds the entry in the last one, reads its bytes and makes the object;
 * Succeed or Fail then stores the result and completes the handles. StartAsync and LoadSync share
 * these steps, and the generation number tells whose results still count. Each loader is counted
 * in the constructor and handed back through ReleaseLoaders, on failure or in Drop.
 */
#include "Engine/Bundles/detail/AssetProvider.h"

#include <filesystem>

#include "Engine/Bundles/BundleFile.h"
#include "Engine/Bundles/HandleBase.h"
#include "Engine/Bundles/UnloadSceneOperation.h"
#include "Engine/Bundles/detail/BundleLoader.h"
#include "Engine/Bundles/detail/PackageCore.h"
#include "Engine/Player.h"
#include "Engine/PrefabAsset.h"
#include "Engine/TextAsset.h"

namespace Engine::Bundles {

namespace {
// "Assets/UI/Panel.prefab" -> "Panel"
std::string Stem(const std::string& location) { return std::filesystem::path(location).stem().string(); }
}  // namespace

AssetProvider::AssetProvider(PackageCore& core, EKind kind, std::string key, PackageAssetInfo info,
                             std::vector<std::shared_ptr<BundleLoader>> loaders)
    : m_Core(&core), m_Kind(kind), m_Key(std::move(key)), m_Info(std::move(info)), m_Loaders(std::move(loaders)) {
    for (auto& l : m_Loaders) ++l->refCount;
}

AssetProvider::~AssetProvider() = default;

// A handle that comes before the load ends waits in m_Handles for CompleteHandles. One that comes
// later is settled here, at once for a synchronous request, otherwise in a posted task, which must
// check again because Drop may have run in between.
void AssetProvider::Attach(const std::shared_ptr<HandleBase>& handle, bool async) {
    handle->m_Provider = weak_from_this();
    ++m_RefCount;
    m_Handles.push_back(handle);
    if (!IsDone()) return;
    if (!async) {
        Settle(*handle);
        return;
    }
    PackageCore::Post([weakHandle = std::weak_ptr<HandleBase>(handle), weak = weak_from_this()] {
        auto h = weakHandle.lock();
        if (!h || h->IsDone()) return;
        if (auto self = weak.lock(); self && !self->m_Dropped)
            self->Settle(*h);
        else
            PackageCore::Complete(*h, false, "the asset was unloaded");
    });
}

// The type is checked for each handle, not for the load: asking for a TextAsset where the asset is
// a PrefabAsset fails that handle alone, and the asset stays for the others.
void AssetProvider::Settle(HandleBase& handle) {
    std::string error = m_Status == EOperationStatus::Succeeded ? std::string() : m_Error;
    const Type* wanted = handle.m_Info.requestedType;
    if (error.empty() && m_Kind == EKind::Asset && wanted && !wanted->IsInstanceOfType(m_Asset.get())) {
        const Type* actual = m_Asset->GetType();
        error = "asset " + m_Info.location + " is " + (actual ? actual->FullName() : std::string("another type")) +
                ", not " + wanted->FullName();
        // A handle that did not get its asset holds nothing.
        handle.m_Released = true;
        ReleaseHandle();
    }
    PackageCore::Complete(handle, error.empty(), error);
}

void AssetProvider::ReleaseHandle() {
    if (m_RefCount > 0) --m_RefCount;
}

void AssetProvider::StartAsync() {
    if (!IsQueued() || m_Dropped) return;
    m_Status = EOperationStatus::Processing;
    const uint64_t generation = ++m_Generation;
    // One more than the loaders, given back by the OnLoaderDone call at the end, so that loaders
    // that report at once cannot start the read before the rest were asked. With 2 loaders the
    // count is 3: two reports leave 1, the last call makes it 0.
    m_Waiting = static_cast<int>(m_Loaders.size()) + 1;
    auto loaders = m_Loaders;
    for (auto& loader : loaders)
        loader->LoadAsync([weak = weak_from_this(), generation] {
            if (auto self = weak.lock()) self->OnLoaderDone(generation);
        });
    OnLoaderDone(generation);
}

void AssetProvider::OnLoaderDone(uint64_t generation) {
    if (generation != m_Generation || m_Dropped) return;
    if (--m_Waiting > 0) return;
    // Fail empties m_Loaders, so each failing branch must return at once.
    for (auto& loader : m_Loaders) {
        if (loader->State() == BundleLoader::EState::Failed) {
            Fail(loader->Error());
            return;
        }
        if (loader->State() != BundleLoader::EState::Loaded) {
            Fail("bundle " + loader->Info().name + " was unloaded while it loaded");
            return;
        }
    }
    Read(generation);
}

// Null means the provider is already finished: a raw file succeeds with just its path, opener and
// checksum, and a missing entry fails. The asset's own bundle must be last in m_Loaders.
const BundleFile::Entry* AssetProvider::EntryOrFinish() {
    const auto& own = m_Loaders.back();
    if (m_Kind == EKind::RawFile) {
        m_RawPath = own->Path().string();
        m_RawOpener = own->Opener();
        m_RawCrc = own->Info().crc;
        Succeed();
        return nullptr;
    }
    const BundleFile::Entry* entry = own->Bundle() ? own->Bundle()->Find(m_Info.location) : nullptr;
    if (!entry) Fail("bundle " + own->Info().name + " holds no asset " + m_Info.location);
    return entry;
}

void AssetProvider::Read(uint64_t generation) {
    const BundleFile::Entry* entry = EntryOrFinish();
    if (!entry) return;
    auto bundle = m_Loaders.back()->Bundle();
    // Entries up to and including kInlineReadBytes are read right here; larger ones go to the
    // thread pool.
    if (entry->size <= kInlineReadBytes) {
        try {
            Make(bundle->Read(*entry));
        } catch (const std::exception& e) {
            Fail(e.what());
        }
        return;
    }
    Player* player = Player::Current();
    if (!player) {
        Fail("loading an asset asynchronously needs a running player");
        return;
    }
    // The task works on the bundle and a copy of the entry, so it leaves the provider alone off
    // the main thread; an exception travels back as text to the posted part.
    player->GetThreadPool().Queue([weak = weak_from_this(), generation, bundle, entry = *entry] {
        auto bytes = std::make_shared<std::string>();
        std::string error;
        try {
            *bytes = bundle->Read(entry);
        } catch (const std::exception& e) {
            error = e.what();
        }
        PackageCore::Post([weak, generation, bytes, error] {
            auto self = weak.lock();
            if (!self || generation != self->m_Generation || self->m_Dropped) return;
            if (!error.empty())
                self->Fail(error);
            else
                self->Make(*bytes);
        });
    });
}

// If the running load was generation 4, this one is 5, and loader reports or pool reads tagged 4
// are ignored when they arrive.
void AssetProvider::LoadSync() {
    if (IsDone() || m_Dropped) return;
    ++m_Generation;  // takes over the asynchronous work in progress
    m_Status = EOperationStatus::Processing;
    auto loaders = m_Loaders;
    for (auto& loader : loaders)
        if (auto e = loader->LoadSync(); e.Failed()) {
            Fail(e.Reason());
            return;
        }
    const BundleFile::Entry* entry = EntryOrFinish();
    if (!entry) return;
    const auto& own = m_Loaders.back();
    try {
        Make(own->Bundle()->Read(*entry));
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}

void AssetProvider::Make(const std::string& bytes) {
    if (m_Kind == EKind::Scene) {
        Scene scene = SceneManager::LoadSceneFromText(Stem(m_Info.location), m_Info.location, bytes, sceneMode);
        if (!scene.IsValid()) {
            Fail("scene " + m_Info.location + " is not a valid scene file");
            return;
        }
        m_Scene = scene;
        Succeed();
        return;
    }
    std::shared_ptr<Object> asset;
    if (m_Info.assetType == PackageManifest::kSceneObjectType) {
        try {
            asset = PrefabAsset::FromText(Stem(m_Info.location), bytes);
        } catch (const std::exception& e) {
            Fail(e.what());
            return;
        }
    } else {
        asset = MakeObject<TextAsset>(Stem(m_Info.location), bytes);
    }
    m_Asset = std::move(asset);
    Succeed();
}

// The loaders stay held after a success; they are handed back only in Drop.
void AssetProvider::Succeed() {
    m_Status = EOperationStatus::Succeeded;
    m_Error.clear();
    CompleteHandles();
}

void AssetProvider::Fail(std::string error) {
    m_Status = EOperationStatus::Failed;
    // Settle takes an empty error as success, so a failure must have a text.
    m_Error = error.empty() ? "the load failed" : std::move(error);
    ReleaseLoaders();
    CompleteHandles();
}

void AssetProvider::CompleteHandles() {
    // Completing a handle can lead to code that lets go of this provider or attaches another
    // handle, hence the reference to itself and the copied list. A handle attached now finds the
    // load done and is settled by Attach.
    auto keep = shared_from_this();
    auto handles = m_Handles;
    for (auto& weak : handles)
        if (auto h = weak.lock(); h && !h->IsDone()) Settle(*h);
    // Forget handles that are gone.
    std::erase_if(m_Handles, [](const std::weak_ptr<HandleBase>& w) { return w.expired(); });
}

void AssetProvider::ReleaseLoaders() {
    // Moved out first, so that a Drop after a Fail finds the list empty and no loader is handed
    // back twice.
    auto loaders = std::move(m_Loaders);
    m_Loaders.clear();
    if (!m_Core) return;
    for (auto& loader : loaders) m_Core->ReleaseLoader(loader);
}

void AssetProvider::Drop(const std::string& reason) {
    if (m_Dropped) return;
    m_Dropped = true;
    ++m_Generation;
    auto keep = shared_from_this();
    for (auto& weak : m_Handles)
        if (auto h = weak.lock(); h && !h->IsDone()) PackageCore::Complete(*h, false, reason);
    if (m_Asset) {
        // Destroyed now, freed after this frame, so that no pointer handed out dangles meanwhile.
        Object::DestroyImmediate(m_Asset.get());
        if (Player* player = Player::Current()) player->GetScheduler().PostNextFrame([asset = std::move(m_Asset)] {});
        // Already empty when the scheduler took the asset; without a player it is let go here.
        m_Asset.reset();
    }
    ReleaseLoaders();
}

std::shared_ptr<UnloadSceneOperation> AssetProvider::UnloadScene() {
    auto operation = std::make_shared<UnloadSceneOperation>();
    static_cast<AsyncOperationBase&>(*operation).SetProcessing();
    if (m_Kind != EKind::Scene || m_Dropped || m_Status != EOperationStatus::Succeeded || !m_Scene.IsLoaded()) {
        PackageCore::PostComplete(operation, false, "the scene " + m_Info.location + " is not loaded");
        return operation;
    }
    auto unload = SceneManager::UnloadSceneAsync(m_Scene);
    // The lambda holds the operation, so it lives until the scene manager is done even if the
    // caller drops it.
    unload->OnCompleted([operation](AsyncOperation& done) {
        PackageCore::PostComplete(operation, done.Succeeded(), done.Error());
    });
    return operation;
}

}  // namespace Engine::Bundles
