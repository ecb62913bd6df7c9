#pragma once
// The toolkit's bracket markup for text fields: "[b]" starts bold, "[/b]" ends it, "[[" is a literal "[".
// Any other bracket is shown as it stands. Escape() makes any text show literally; Parse() turns markup into
// runs of plain and bold text. Pure functions; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace Engine::UI {

struct UITextRun {
    std::string text;
    bool bold = false;
    bool operator==(const UITextRun&) const = default;
};

class UIMarkup {
public:
    // Doubles every "[", so the result parses back to exactly `text`.
    static std::string Escape(std::string_view text);
    // Runs in order; neighbouring runs of equal weight are merged, empty runs dropped. `baseBold` is the
    // weight outside any "[b]". Nested "[b]" count; a "[/b]" with none open is ignored.
    static std::vector<UITextRun> Parse(std::string_view markup, bool baseBold = false);
};

}  // namespace Engine::UI
