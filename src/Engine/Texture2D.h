#pragma once
// A 2D texture with a pixel format and raw pixel bytes (RGBA half: 8 bytes a pixel; RGBA 32: 4), colour space,
// mipmaps, filter mode and whether the CPU side can still read it. Main thread only. Raw data of the wrong size
// throws std::invalid_argument, as the engine refuses it; reading pixels of an unreadable texture throws
// std::logic_error.
#include <cstdint>
#include <vector>

#include "Engine/Texture.h"
#include "Engine/TextureFormat.h"

namespace Engine {

enum class FilterMode : int { Point = 0, Bilinear = 1, Trilinear = 2 };

class Texture2D : public Texture {
public:
    Texture2D(int width, int height, TextureFormat format, bool mipChain, bool linear);

    TextureFormat Format() const { return m_Format; }
    bool MipChain() const { return m_MipChain; }
    bool Linear() const { return m_Linear; }
    FilterMode GetFilterMode() const { return m_FilterMode; }
    void SetFilterMode(FilterMode mode) { m_FilterMode = mode; }
    bool IsReadable() const { return m_Readable; }
    static int BytesPerPixel(TextureFormat format);

    void LoadRawTextureData(const std::vector<uint8_t>& data);
    // Uploads; with `makeNoLongerReadable` the CPU copy is dropped.
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
    const std::vector<uint8_t>& GetRawTextureData() const;
    // Bytes of the last upload (kept for checks; the GPU copy).
    const std::vector<uint8_t>& UploadedData() const { return m_Uploaded; }

private:
    TextureFormat m_Format;
    bool m_MipChain;
    bool m_Linear;
    FilterMode m_FilterMode = FilterMode::Bilinear;
    bool m_Readable = true;
    std::vector<uint8_t> m_Data;
    std::vector<uint8_t> m_Uploaded;
};

}  // namespace Engine
