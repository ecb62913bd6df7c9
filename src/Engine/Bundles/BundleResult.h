#pragma once
// The outcome of a step of the bundle layer: success, or a failure with its kind and its reason, in place
// of "an empty text means success" and of `std::string*` out-parameters. `BundleResult` says only whether
// the step worked; `BundleValue<T>` also carries what a successful step produced. Both are returned by
// value and never to be ignored; any thread.
#include <optional>
#include <string>
#include <utility>

namespace Engine::Bundles {

enum class EBundleFailure {
    None,        // success
    Refused,     // an input breaks a rule (a name, a path, a mode)
    Signature,   // a signature or key does not check out
    Io,          // a file could not be read, written or removed
    Format,      // a file or an answer is there but does not parse
    Missing,     // what was asked for is not there
    Network,     // the connection failed, timed out or was reset
    HttpStatus,  // the server answered with an error status
    Size,        // a file's size is not the one its manifest names
    Hash,        // a file's SHA-256 is not the one its manifest names
    Cancelled,   // the step was cancelled
};

const char* BundleFailureName(EBundleFailure kind);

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

// A value, or the failure that kept the step from producing it.
template <class T>
class [[nodiscard]] BundleValue {
public:
    BundleValue(T value) : m_Value(std::move(value)) {}  // NOLINT: a value converts to its success
    BundleValue(BundleResult failure) : m_Result(std::move(failure)) {  // NOLINT: so does a failure
        if (m_Result.Succeeded()) m_Result = BundleResult::Failure(EBundleFailure::Refused, "no value");
    }

    bool Succeeded() const { return m_Value.has_value(); }
    bool Failed() const { return !Succeeded(); }
    EBundleFailure Kind() const { return m_Result.Kind(); }
    const std::string& Reason() const { return m_Result.Reason(); }
    const BundleResult& Result() const { return m_Result; }

    // The value; only on success.
    T& Value() & { return *m_Value; }
    const T& Value() const& { return *m_Value; }
    T&& Value() && { return std::move(*m_Value); }

private:
    std::optional<T> m_Value;
    BundleResult m_Result;
};

}  // namespace Engine::Bundles
