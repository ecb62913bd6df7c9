#pragma once
// A text or byte asset loaded from a bundle: the file's bytes, readable as text.
#include <string>

#include "Engine/Object.h"

namespace Engine {

class TextAsset : public Object {
public:
    TextAsset() = default;
    TextAsset(std::string name, std::string bytes) : Object(std::move(name)), m_Bytes(std::move(bytes)) {}

    // The bytes as UTF-8 text (as they are; no decoding).
    const std::string& text() const { return m_Bytes; }
    const std::string& bytes() const { return m_Bytes; }

private:
    std::string m_Bytes;
};

}  // namespace Engine
