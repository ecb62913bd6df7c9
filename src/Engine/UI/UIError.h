#pragma once
// The failures of the UI toolkit, as one exception type with a kind: a package description that is missing or
// malformed, an unknown package or item, a child or controller index out of range, and a child of another kind
// than a bound field expects. The message names the package, item and index concerned. Any thread.
#include <stdexcept>
#include <string>

namespace Engine::UI {

enum class UIErrorKind {
    MissingDescription,  // the loader had no description for a package being added
    BadDescription,      // the description is not one of ours (docs/formats.md, "UI package description")
    UnknownPackage,      // no package of that name or id is added
    UnknownItem,         // the package has no item of that name or id
    IndexOutOfRange,     // no child, controller or transition at that index
    WrongKind,           // a checked cast found an object of another kind
    NoToolkit,           // no player runs, so there is no toolkit to use
};

const char* ToString(UIErrorKind kind);

class UIError : public std::runtime_error {
public:
    UIError(UIErrorKind kind, const std::string& message) : std::runtime_error(message), m_Kind(kind) {}
    UIErrorKind Kind() const { return m_Kind; }

private:
    UIErrorKind m_Kind;
};

}  // namespace Engine::UI
