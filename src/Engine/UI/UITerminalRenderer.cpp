/*
 * Writes a UI tree as indented text. Draw heads each visible child of the root and hands what lies
 * below to DrawTree, which recurses and takes each line from Describe. Nothing is changed in the
 * tree, and the text goes to the caller's stream or string.
 */
#include "Engine/UI/UITerminalRenderer.h"

#include <cmath>
#include <sstream>

#include "Engine/UI/UIButton.h"
#include "Engine/UI/UIGraph.h"
#include "Engine/UI/UIImage.h"
#include "Engine/UI/UILoader.h"
#include "Engine/UI/UIProgressBar.h"
#include "Engine/UI/UITextField.h"
#include "Engine/UI/UIToolkit.h"

namespace Engine::UI {

namespace {

std::string FormatNumber(double v) {
    std::ostringstream s;
    // Whole numbers go through an integer so that 1000000 does not print as 1e+06; the bound keeps
    // the cast in range and sends infinity to the other branch.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        s << static_cast<long long>(v);
    else
        s << v;
    return s.str();
}

void DrawTree(const UIObject& object, int depth, std::ostream& out) {
    // Returning before the children are reached leaves out the whole subtree.
    if (!object.Visible()) return;
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << UITerminalRenderer::Describe(object) << '\n';
    if (auto* c = dynamic_cast<const UIComponent*>(&object))
        for (auto& child : c->Children()) DrawTree(*child, depth + 1, out);
}

}  // namespace

std::string UITerminalRenderer::Describe(const UIObject& object) {
    std::ostringstream s;
    s << ToString(object.Kind()) << ' ' << object.Name();
    // The casts below are unchecked, so an object's kind must match its class.
    switch (object.Kind()) {
        case UIObjectKind::TextField:
        case UIObjectKind::RichTextField: {
            auto& field = static_cast<const UITextField&>(object);
            s << ": ";
            for (auto& run : field.Runs()) s << (run.bold ? "*" + run.text + "*" : run.text);
            break;
        }
        case UIObjectKind::ProgressBar: {
            auto& bar = static_cast<const UIProgressBar&>(object);
            // A value of 25 out of 100 gives 20 * 25 / 100 = 5 cells. Since the bar keeps its
            // value within [0, max], the count stays within 0 to 20 and the subtraction below
            // cannot go negative.
            int cells = bar.Max() > 0 ? static_cast<int>(std::lround(20 * bar.Value() / bar.Max())) : 0;
            s << " |" << std::string(static_cast<size_t>(cells), '#') << std::string(static_cast<size_t>(20 - cells), '-')
              << "| " << FormatNumber(bar.Value()) << '/' << FormatNumber(bar.Max());
            break;
        }
        case UIObjectKind::Button: {
            auto& button = static_cast<const UIButton&>(object);
            s << " [" << button.Title() << ']';
            if (!button.Enabled()) s << " (disabled)";
            break;
        }
        case UIObjectKind::Loader: {
            auto& loader = static_cast<const UILoader&>(object);
            s << ": " << (loader.ItemName().empty() ? "(empty)" : loader.ItemName());
            break;
        }
        case UIObjectKind::Image: {
            auto& image = static_cast<const UIImage&>(object);
            if (!image.ItemName().empty()) s << ": " << image.ItemName();
            break;
        }
        case UIObjectKind::Graph: {
            auto& graph = static_cast<const UIGraph&>(object);
            if (SceneObject* hosted = graph.HostedObject()) s << ": hosts " << hosted->Name();
            break;
        }
        default: break;
    }
    return s.str();
}

void UITerminalRenderer::Draw(const UIComponent& root, std::ostream& out) {
    for (auto& child : root.Children()) {
        if (!child->Visible()) continue;
        out << "== [" << child->SortingOrder() << "] " << child->Name() << " ==\n";
        // The heading already stands for a component, so its children start at depth 1; any other
        // object gets its own line instead.
        if (auto* c = dynamic_cast<const UIComponent*>(child.get()))
            for (auto& grandchild : c->Children()) DrawTree(*grandchild, 1, out);
        else
            DrawTree(*child, 1, out);
    }
}

std::string UITerminalRenderer::DrawToString(const UIComponent& root) {
    std::ostringstream s;
    Draw(root, s);
    return s.str();
}

void UITerminalRenderer::DrawCurrentRoot(std::ostream& out) {
    // TryCurrent may answer null, so this can be called with no toolkit present.
    UIToolkit* toolkit = UIToolkit::TryCurrent();
    if (!toolkit) {
        out << "(no UI)\n";
        return;
    }
    Draw(toolkit->Root(), out);
}

}  // namespace Engine::UI
