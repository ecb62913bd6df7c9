// GPU-skinning utilities.
#include "Scripts/GPUSkinning/Scripts/GPUSkinningUtil.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Engine/JsonValue.h"
#include "Engine/SceneObject.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningFrameCount.h"

namespace {

// Formats a number for the refusal messages. %g rounds to six significant digits, so a float such
// as 0.1f, which widens to slightly more than 0.1, still reads 0.1.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

// Reports the first fault of the first faulty clip, in list order; later clips are not looked at.
// An animation without clips passes.
std::optional<std::string> GPUSkinningUtil::CheckAnimation(const GPUSkinningAnimation& anim) {
    for (const GPUSkinningClip& clip : anim.clips) {
        std::string fault;
        // The order of the tests matters: the frame rate and the length are known to be positive
        // and finite, or zero for the length, before they are multiplied. The product is then
        // never NaN, and one that overflows to infinity still exceeds the frame limit.
        if (clip.wrapMode != GPUSkinningWrapMode::Once && clip.wrapMode != GPUSkinningWrapMode::Loop)
            fault = "an unknown wrap mode " + std::to_string(static_cast<int>(clip.wrapMode));
        else if (clip.fps <= 0)
            fault = std::to_string(clip.fps) + " frames a second";
        else if (!std::isfinite(clip.length) || clip.length < 0)
            fault = "a length of " + Number(clip.length) + " seconds";
        else if (clip.length * static_cast<float>(clip.fps) > GPUSkinningFrameCount::kMaxFrames)
            fault = "more than " + Number(GPUSkinningFrameCount::kMaxFrames) + " frames";
        if (!fault.empty())
            return "the animation \"" + Engine::QuoteOutside(anim.Name()) + "\" is refused: its clip \"" +
                   Engine::QuoteOutside(clip.name) + "\" has " + fault;
    }
    return std::nullopt;
}

std::shared_ptr<Engine::Texture2D> GPUSkinningUtil::CreateTexture2D(const std::vector<uint8_t>* textureRawData,
                                                                    const GPUSkinningAnimation* anim) {
    if (!textureRawData || !anim) return nullptr;
    auto texture = std::make_shared<Engine::Texture2D>(anim->textureWidth, anim->textureHeight,
                                                       Engine::TextureFormat::RGBAHalf, false, true);
    texture->SetName("GPUSkinningTextureMatrix");
    texture->SetFilterMode(Engine::FilterMode::Point);
    texture->LoadRawTextureData(*textureRawData);
    // Apply must come last, because its second argument makes the texture unreadable and the raw
    // bytes have to be in place by then.
    texture->Apply(false, true);
    return texture;
}

// Scales the time over the index of the last frame, not over the frame count. A clip of 2 seconds
// at 30 frames a second has last = 59, so time 1 gives frame 59 and not 60, and time 0.5 hands
// 29.5 to Trunc.
int GPUSkinningUtil::NormalizeTimeToFrameIndex(const GPUSkinningClip* clip, float normalizedTime) {
    if (!clip) return 0;
    // NaN needs its own test, since std::clamp would hand it back unchanged.
    float t = std::isnan(normalizedTime) ? 0.0f : std::clamp(normalizedTime, 0.0f, 1.0f);
    // Falls below 0 for a clip shorter than one frame; the max in the return raises it to 0.
    float last = clip->length * static_cast<float>(clip->fps) - 1.0f;
    return GPUSkinningFrameCount::Trunc(t * std::min(std::max(last, 0.0f), GPUSkinningFrameCount::kMaxFrames));
}

// The way back from a frame to a time: 2 seconds at 30 frames a second give n = 59, so frame 0 is
// 0, frame 59 is 1 and frame 29 is about 0.49. Frames outside the clip are clamped to its ends.
float GPUSkinningUtil::FrameIndexToNormalizedTime(const GPUSkinningClip* clip, int frameIndex) {
    if (!clip) return 0;
    int n = GPUSkinningFrameCount::Trunc(clip->length * static_cast<float>(clip->fps)) - 1;
    // A clip of one frame has nowhere to go: its only frame is time 0 (no division by zero).
    if (n <= 0) return 0;
    return static_cast<float>(std::clamp(frameIndex, 0, n)) / static_cast<float>(n);
}

std::string GPUSkinningUtil::MD5(const std::string& input) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr);
    std::string out;
    // Two hex digits and the terminating zero.
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

// Collects the indices from the bone up to its root, then writes the names in reverse. With hips
// as parent of spine and spine as parent of head, the chain of head is head, spine, hips and the
// path is "hips/spine/head". A start index outside the list gives an empty path.
std::string GPUSkinningUtil::BoneHierarchyPath(const std::vector<GPUSkinningBone>& bones, int boneIndex) {
    // Up the parents, each bone once: a chain that comes back to a bone stops there.
    std::vector<bool> seen(bones.size());
    std::vector<size_t> chain;
    // The range tests stand before the lookup in seen, which they guard. A negative parent index
    // ends the walk as a root does.
    for (int i = boneIndex; i >= 0 && static_cast<size_t>(i) < bones.size() && !seen[static_cast<size_t>(i)];
         i = bones[static_cast<size_t>(i)].parentBoneIndex) {
        seen[static_cast<size_t>(i)] = true;
        chain.push_back(static_cast<size_t>(i));
    }
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += bones[*it].name;
    }
    return path;
}

std::string GPUSkinningUtil::BoneHierarchyPath(const GPUSkinningAnimation* anim, int boneIndex) {
    return anim ? BoneHierarchyPath(anim->bones, boneIndex) : std::string();
}

// Starts at the root bone, so bones that cannot be reached from it through child indices are left
// out. A null animation or a root index outside the list gives an empty string.
std::string GPUSkinningUtil::BonesHierarchyTree(const GPUSkinningAnimation* anim) {
    std::string str;
    if (!anim || anim->rootBoneIndex < 0 || static_cast<size_t>(anim->rootBoneIndex) >= anim->bones.size())
        return str;
    BonesHierarchy_Internal(anim, anim->bones[static_cast<size_t>(anim->rootBoneIndex)], "", str);
    return str;
}

void GPUSkinningUtil::BonesHierarchy_Internal(const GPUSkinningAnimation* anim, const GPUSkinningBone& bone,
                                              const std::string& tabs, std::string& str) {
    const std::vector<GPUSkinningBone>& bones = anim->bones;
    // Depth first with a stack of its own; a bone is written when it is first taken off the stack, and a bone
    // listed again (a cycle, or a second parent) is passed over, so each bone costs one line and one visit.
    std::vector<bool> written(bones.size());
    // The depth travels with the bone, as there is no call nesting to tell the indentation from.
    struct Pending {
        const GPUSkinningBone* bone;
        size_t depth;
    };
    std::vector<Pending> stack{{&bone, 0}};
    while (!stack.empty()) {
        Pending next = stack.back();
        stack.pop_back();
        // The start bone may be an object outside the animation's own list. It then has no index
        // to mark and is written unmarked; its children always come from the list.
        bool listed = next.bone >= bones.data() && next.bone < bones.data() + bones.size();
        if (listed) {
            size_t index = static_cast<size_t>(next.bone - bones.data());
            // Checked here as well as before the push: two parents can both push a bone before it
            // is first written.
            if (written[index]) continue;
            written[index] = true;
        }
        str += tabs;
        str.append(next.depth * 4, ' ');
        str += next.bone->name;
        str += '\n';
        const auto& children = next.bone->childrenBonesIndices;
        // Pushed in reverse, so that the first child is on top of the stack and is written, with
        // its whole subtree, before the second.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it >= 0 && static_cast<size_t>(*it) < bones.size() && !written[static_cast<size_t>(*it)])
                stack.push_back({&bones[static_cast<size_t>(*it)], next.depth + 1});
    }
}

namespace GPUSkinning::Editor {

bool GPUSkinningEditorHelper::SafeSetLocalPosition(Engine::Transform& transform, Engine::Vector3 localPosition) {
    transform.SetLocalPosition(localPosition);
    return true;
}

bool GPUSkinningEditorHelper::SafeSetLocalRotation(Engine::Transform& transform, Engine::Quaternion localRotation) {
    transform.SetLocalRotation(localRotation);
    return true;
}

}  // namespace GPUSkinning::Editor
