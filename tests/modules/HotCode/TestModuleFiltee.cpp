// Test library "ZKTest.Filtee": the auxiliary library ZKTest.Auxiliary names, lying on the disk beside it. It
// tells the host when its static constructor runs, i.e. when the dynamic loader mapped it from the disk.
extern "C" void ZKTestHost_FilteeConstructed();

namespace {
struct Announce {
    Announce() { ZKTestHost_FilteeConstructed(); }
} g_Announce;
}  // namespace
