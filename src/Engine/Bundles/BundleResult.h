#pragma once
// The outcome of a step of the bundle layer: success, or a failure with its kind and its reason, in place
// of "an empty text means success". Returned by value and never to be ignored; any thread.
#include <string>
#include <utility>

namespace Engine::Bundles {

enum class EBundleFailure {
    None,       // success
    Refused,    // an input breaks a rule (a name, a path, a mode)
    Signature,  // a signature or key does not check out
    Io,         // a file could not be read, written or removed
};

class [[nodiscard]] BundleResult {
public:
    BundleResult() = default;  // success
    static BundleResult Failure(EBundleFailure kind, std::string reason) {
        BundleResult r;
        r.m_Kind = kind == EBundleFailure::None ? EBundleFailure::Refused : kind;
        r.m_Reason = std::move(reason);
        return r;
    }

    bool Succeeded() const { return m_Kind == EBundleFailure::None; }
    bool Failed() const { return !Succeeded(); }
    EBundleFailure Kind() const { return m_Kind; }
    const std::string& Reason() const { return m_Reason; }  // empty on success

private:
    EBundleFailure m_Kind = EBundleFailure::None;
    std::string m_Reason;
};

}  // namespace Engine::Bundles
