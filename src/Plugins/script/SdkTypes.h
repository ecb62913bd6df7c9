#pragma once

namespace norvanesdk {
// Registers the SDK bridge's types (the listener base) with the type registry; idempotent.
void RegisterSdkTypes();
}  // namespace norvanesdk
