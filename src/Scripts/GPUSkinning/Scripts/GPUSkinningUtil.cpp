// GPU-skinning utilities.
#include "Scripts/GPUSkinning/Scripts/GPUSkinningUtil.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

#include "Engine/SceneObject.h"

// Turns baked animation data into forms the player and tools can use: a texture from raw bytes,
// frame numbers from clip time and back, and text from bone links. The functions keep no state and
// return a null, zero or empty result for a missing clip or animation. The two time conversions
// share the last frame index, length times fps minus one, as their scale. Both bone walks limit
// their steps by the bone count, so looping links cannot run forever.
std::shared_ptr<Engine::Texture2D> GPUSkinningUtil::CreateTexture2D(const std::vector<uint8_t>* textureRawData,
                                                                    const GPUSkinningAnimation* anim) {
    if (!textureRawData || !anim) return nullptr;
    auto texture = std::make_shared<Engine::Texture2D>(anim->textureWidth, anim->textureHeight,
                                                       Engine::TextureFormat::RGBAHalf, false, true);
    texture->SetName("GPUSkinningTextureMatrix");
    texture->SetFilterMode(Engine::FilterMode::Point);
    texture->LoadRawTextureData(*textureRawData);
    texture->Apply(false, true);
    return texture;
}

int GPUSkinningUtil::NormalizeTimeToFrameIndex(const GPUSkinningClip* clip, float normalizedTime) {
    if (!clip) return 0;
    // Time outside 0 to 1 is clamped, not wrapped, so looping callers must wrap it first.
    float t = std::clamp(normalizedTime, 0.0f, 1.0f);
    float last = clip->length * static_cast<float>(clip->fps) - 1.0f;
    // The cast rounds down. A 2 second clip at 30 fps has last index 59, so 0.5 gives 29.5 and
    // then frame 29, and only 1.0 reaches 59. The max keeps a clip shorter than one frame from
    // producing a negative index.
    return static_cast<int>(t * std::max(last, 0.0f));
}

float GPUSkinningUtil::FrameIndexToNormalizedTime(const GPUSkinningClip* clip, int frameIndex) {
    if (!clip) return 0;
    int n = static_cast<int>(clip->length * static_cast<float>(clip->fps)) - 1;
    // A clip of one frame has nowhere to go: its only frame is time 0 (no division by zero).
    if (n <= 0) return 0;
    // For the same 60-frame clip, frame 30 gives 30/59, about 0.508, and frame 70 is clamped to 59
    // and gives 1.
    return static_cast<float>(std::clamp(frameIndex, 0, n)) / static_cast<float>(n);
}

std::string GPUSkinningUtil::MD5(const std::string& input) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr);
    std::string out;
    // Two hex digits and the terminating zero that snprintf writes.
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

// Builds the path from the bone upwards by putting each parent's name in front, for example
// hips/spine/head for the head bone. An index outside the list gives an empty string, and a parent
// index outside it ends the walk.
std::string GPUSkinningUtil::BoneHierarchyPath(const std::vector<GPUSkinningBone>& bones, int boneIndex) {
    if (boneIndex < 0 || static_cast<size_t>(boneIndex) >= bones.size()) return {};
    std::string path = bones[static_cast<size_t>(boneIndex)].name;
    // Following parents; a broken chain that loops stops after as many steps as there are bones.
    int index = bones[static_cast<size_t>(boneIndex)].parentBoneIndex;
    for (size_t steps = 0; index >= 0 && static_cast<size_t>(index) < bones.size() && steps < bones.size(); ++steps) {
        path = bones[static_cast<size_t>(index)].name + "/" + path;
        index = bones[static_cast<size_t>(index)].parentBoneIndex;
    }
    return path;
}

std::string GPUSkinningUtil::BoneHierarchyPath(const GPUSkinningAnimation* anim, int boneIndex) {
    return anim ? BoneHierarchyPath(anim->bones, boneIndex) : std::string();
}

// Starts at the root bone, so bones that cannot be reached from it through child links do not
// appear.
std::string GPUSkinningUtil::BonesHierarchyTree(const GPUSkinningAnimation* anim) {
    std::string str;
    if (!anim || anim->rootBoneIndex < 0 || static_cast<size_t>(anim->rootBoneIndex) >= anim->bones.size())
        return str;
    BonesHierarchy_Internal(anim, anim->bones[static_cast<size_t>(anim->rootBoneIndex)], "", str);
    return str;
}

// Writes a bone before its children, one name per line. The indent doubles as the depth counter at
// four spaces a level, so changing its width means changing the division below too.
void GPUSkinningUtil::BonesHierarchy_Internal(const GPUSkinningAnimation* anim, const GPUSkinningBone& bone,
                                              const std::string& tabs, std::string& str) {
    str += tabs + bone.name + "\n";
    // A skeleton deeper than its bone count has a cycle: stop there.
    if (tabs.size() / 4 >= anim->bones.size()) return;
    for (int32_t child : bone.childrenBonesIndices)
        if (child >= 0 && static_cast<size_t>(child) < anim->bones.size())
            BonesHierarchy_Internal(anim, anim->bones[static_cast<size_t>(child)], tabs + "    ", str);
}

namespace GPUSkinning::Editor {

// Nothing is checked before the position is set, so the result is true on every return. The
// rotation helper behaves the same way.
bool GPUSkinningEditorHelper::SafeSetLocalPosition(Engine::Transform& transform, Engine::Vector3 localPosition) {
    transform.SetLocalPosition(localPosition);
    return true;
}

bool GPUSkinningEditorHelper::SafeSetLocalRotation(Engine::Transform& transform, Engine::Quaternion localRotation) {
    transform.SetLocalRotation(localRotation);
    return true;
}

}  // namespace GPUSkinning::Editor
