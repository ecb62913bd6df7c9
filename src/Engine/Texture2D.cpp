// Raw texture data.
#include "Engine/Texture2D.h"

#include <stdexcept>
#include <string>

namespace Engine {

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain, bool linear)
    : Texture("", width, height), m_Format(format), m_MipChain(mipChain), m_Linear(linear) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("Texture2D size must be positive");
}

int Texture2D::BytesPerPixel(TextureFormat format) { return format == TextureFormat::RGBAHalf ? 8 : 4; }

void Texture2D::LoadRawTextureData(const std::vector<uint8_t>& data) {
    if (!m_Readable) throw std::logic_error("Texture2D is not readable");
    // Widening to size_t before multiplying keeps a large size from overflowing int; a 4 by 2
    // RGBAHalf texture needs 4 * 2 * 8 = 64 bytes.
    size_t expected = static_cast<size_t>(Width()) * static_cast<size_t>(Height()) * BytesPerPixel(m_Format);
    if (data.size() < expected)
        throw std::invalid_argument("LoadRawTextureData: not enough data provided (" + std::to_string(data.size()) +
                                    " bytes, " + std::to_string(expected) + " needed)");
    // Bytes beyond the expected size are dropped, so 70 bytes given for a need of 64 store the
    // first 64.
    m_Data.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(expected));
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable) {
    (void)updateMipmaps;
    if (!m_Readable) throw std::logic_error("Texture2D is not readable");
    // The copy has to come before the clear below, or the upload would be empty.
    m_Uploaded = m_Data;
    if (makeNoLongerReadable) {
        // Nothing here sets this back to true, so later loads, applies and raw reads throw, while
        // UploadedData still answers.
        m_Readable = false;
        m_Data.clear();
        m_Data.shrink_to_fit();
    }
}

const std::vector<uint8_t>& Texture2D::GetRawTextureData() const {
    if (!m_Readable) throw std::logic_error("Texture2D is not readable");
    return m_Data;
}

}  // namespace Engine
