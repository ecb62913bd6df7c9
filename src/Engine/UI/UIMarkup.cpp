/*
 * Doubles brackets to escape text, and splits markup into runs of one weight in a single scan from
 * left to right.
 */
#include "Engine/UI/UIMarkup.h"

namespace Engine::UI {

std::string UIMarkup::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '[') out += '[';
    }
    return out;
}

std::vector<UITextRun> UIMarkup::Parse(std::string_view markup, bool baseBold) {
    std::vector<UITextRun> runs;
    int depth = 0;
    std::string current;
    auto flush = [&](bool bold) {
        if (current.empty()) return;
        // With baseBold set, "a[b]b[/b]c" gives one bold run "abc", since no tag there changes the
        // weight.
        if (!runs.empty() && runs.back().bold == bold)
            runs.back().text += current;
        else
            runs.push_back({current, bold});
        current.clear();
    };
    size_t i = 0;
    while (i < markup.size()) {
        bool bold = baseBold || depth > 0;
        if (markup[i] == '[') {
            // Both brackets are consumed, so the second cannot open a tag: "[[b]" yields the text
            // "[b]".
            if (markup.compare(i, 2, "[[") == 0) {
                current += '[';
                i += 2;
                continue;
            }
            if (markup.compare(i, 3, "[b]") == 0) {
                flush(bold);
                ++depth;
                i += 3;
                continue;
            }
            if (markup.compare(i, 4, "[/b]") == 0) {
                flush(bold);
                // A stray "[/b]" must not take the depth below zero, or the next "[b]" would not
                // turn bold.
                if (depth > 0) --depth;
                i += 4;
                continue;
            }
        }
        current += markup[i++];
    }
    flush(baseBold || depth > 0);
    return runs;
}

}  // namespace Engine::UI
