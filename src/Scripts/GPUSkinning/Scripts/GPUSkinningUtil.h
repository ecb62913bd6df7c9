#pragma once
// Small GPU-skinning utilities: the check of a baked animation's clips, frame index and normalized time of a
// clip (in 32-bit float), MD5 text, and bone hierarchy paths and trees. Pure functions; main thread like their
// callers. A clip of one frame (or none) maps every time to frame 0 and every frame to normalized time 0; a NaN
// time is frame 0. Bone paths and trees name each bone once, whatever cycles the parent and child indices form.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Texture2D.h"

#include "Scripts/GPUSkinning/Scripts/GPUSkinningAnimation.h"

class GPUSkinningUtil {
public:
    // Why the animation cannot be played, or nothing when every clip can: a clip needs a known wrap mode, a
    // positive frame rate and a finite length of at least 0 with at most 2^24 frames.
    static std::optional<std::string> CheckAnimation(const GPUSkinningAnimation& anim);
    // The matrix texture (RGBA half, linear, no mipmaps, point filtering, "GPUSkinningTextureMatrix"), filled
    // from the raw bytes and made unreadable; nullptr when either argument is absent. Raw data smaller than the
    // texture throws std::invalid_argument.
    static std::shared_ptr<Engine::Texture2D> CreateTexture2D(const std::vector<uint8_t>* textureRawData,
                                                              const GPUSkinningAnimation* anim);
    static int NormalizeTimeToFrameIndex(const GPUSkinningClip* clip, float normalizedTime);
    static float FrameIndexToNormalizedTime(const GPUSkinningClip* clip, int frameIndex);
    // 32 lower-case hex digits of the MD5 of the UTF-8 bytes.
    static std::string MD5(const std::string& input);
    static std::string BoneHierarchyPath(const std::vector<GPUSkinningBone>& bones, int boneIndex);
    static std::string BoneHierarchyPath(const GPUSkinningAnimation* anim, int boneIndex);
    static std::string BonesHierarchyTree(const GPUSkinningAnimation* anim);
    // The lines of `bone` and its descendants, depth first, each bone once (no recursion, so any depth).
    static void BonesHierarchy_Internal(const GPUSkinningAnimation* anim, const GPUSkinningBone& bone,
                                        const std::string& tabs, std::string& str);
    static void MarkAllScenesDirty() {}
};

namespace GPUSkinning::Editor {

// Editor helpers that set a transform's local placement and report success.
class GPUSkinningEditorHelper {
public:
    static bool SafeSetLocalPosition(Engine::Transform& transform, Engine::Vector3 localPosition);
    static bool SafeSetLocalRotation(Engine::Transform& transform, Engine::Quaternion localRotation);
};

}  // namespace GPUSkinning::Editor
