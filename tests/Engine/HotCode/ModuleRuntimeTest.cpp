// The module runtime on real shared objects built by the test build (tests/modules/HotCode). Every test runs in
// a process of its own (modules never leave a process), so each test loads what it needs from scratch.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/Bundles/HashStream.h"
#include "Engine/HotCode/AotMetadata.h"
#include "Engine/HotCode/ElfDynamicInfo.h"
#include "Engine/HotCode/ModuleRuntime.h"
#include "Engine/HotCode/SealedMemoryFile.h"
#include "Engine/Type.h"

using namespace Engine::HotCode;

namespace {
// Atomic because a module's constructors run on whichever thread loads it.
std::atomic<int> g_Constructed{0};
}

// Called by the static constructor of ZKTest.Constructed: proof that the dynamic loader mapped it.
extern "C" void ZKTestHost_Constructed() { ++g_Constructed; }

namespace {

// A missing file gives an empty string and a recorded failure, but the test goes on with that
// string.
std::string Image(const std::string& name) {
    std::ifstream in(std::string(ZK_TEST_MODULE_DIR) + "/" + name + ".so", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << name;
    return s.str();
}

std::string Sha(const std::string& bytes) { return Engine::Bundles::HashStream::Sha256Hex(bytes); }

// Passes the digest of the very bytes it hands over, so a failure in tests that use this helper
// comes from a step other than the digest comparison.
ModuleLoadResult LoadModule(const std::string& name) {
    const std::string image = Image(name);
    return ModuleRuntime::Load(name, image, Sha(image));
}

int LoadedObjectCount() {
    int count = 0;
    // The callback runs once for each object mapped in the process; the comma expression counts it
    // and then returns 0, since any other value would stop the walk.
    dl_iterate_phdr([](dl_phdr_info*, size_t, void* c) { return ++*static_cast<int*>(c), 0; }, &count);
    return count;
}

bool InProcess(const std::string& soName) {
    // RTLD_NOLOAD gives a handle only if the object is already in the process and loads nothing
    // itself. A handle obtained this way adds a reference, which is why it is closed again.
    void* h = dlopen(soName.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// A failed assertion leaves only this helper, not the calling test, which goes on after the
// recorded failure.
void CallStatic(const std::string& type, const std::string& method) {
    const Engine::Type* t = Engine::TypeRegistry::Find(type);
    ASSERT_NE(t, nullptr) << type;
    const auto* m = t->GetStaticMethod(method);
    ASSERT_NE(m, nullptr) << method;
    (*m)();
}

}  // namespace

TEST(ModuleRuntime, LoadsInOrderAndRefusesAModuleWhoseNeededModuleIsNotLoaded) {
    // The dependent module comes first on purpose: its needed module is not loaded yet, and the
    // failure must leave neither of them in the process.
    auto early = LoadModule("ZKTest.Dependent");
    ASSERT_FALSE(early);
    EXPECT_EQ(early.Error().Kind(), EHotCodeError::MissingDependency);
    EXPECT_NE(early.Error().Message().find("ZKTest.Base.so"), std::string::npos) << early.Error().Message();
    EXPECT_EQ(ModuleRuntime::Find("ZKTest.Dependent"), nullptr);
    EXPECT_FALSE(InProcess("ZKTest.Dependent.so"));
    EXPECT_FALSE(InProcess("ZKTest.Base.so"));  // nothing searched the disk for it

    auto base = LoadModule("ZKTest.Base");
    ASSERT_TRUE(base) << base.Error().Message();
    auto dependent = LoadModule("ZKTest.Dependent");
    ASSERT_TRUE(dependent) << dependent.Error().Message();
    ASSERT_EQ(ModuleRuntime::Modules().size(), 2u);
    EXPECT_EQ(ModuleRuntime::Modules()[0]->FullName(), "ZKTest.Base");
    EXPECT_EQ(ModuleRuntime::Modules()[1]->FullName(), "ZKTest.Dependent");

    // Types are registered under their module, with their static methods; the dependent module calls the one
    // copy of the base module.
    const Engine::Type* user = Engine::TypeRegistry::Find("ZKTest.Dependent.User");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->AssemblyName(), "ZKTest.Dependent");
    CallStatic("ZKTest.Base.Counter", "Bump");
    CallStatic("ZKTest.Base.Counter", "Bump");
    CallStatic("ZKTest.Dependent.User", "Read");
    // The symbol comes back as an untyped address, so the cast has to match the signature of the
    // function in the module.
    auto seen = reinterpret_cast<int (*)()>(dependent.Get()->FindSymbol("ZKTestDependent_Seen"));
    ASSERT_NE(seen, nullptr);
    // The two calls to Bump went to the base module directly; reading 2 through the dependent
    // module shows that both use the same counter, as a private copy would not have seen them.
    EXPECT_EQ(seen(), 2);
    // A module's own symbols only: the base module's describe function is not the dependent module's.
    EXPECT_EQ(dependent.Get()->FindSymbol("ZKTestBase_Count"), nullptr);
}

TEST(ModuleRuntime, ATamperedImageNeverReachesTheDynamicLoader) {
    // This module calls back into the host from a static constructor, so the counter reveals a
    // mapping even when the load is later reported as failed.
    const std::string good = Image("ZKTest.Constructed");
    const std::string other = Image("ZKTest.Base");
    std::string flipped = good;
    // Flipping one bit keeps the size the same, so only the digest can tell the two images apart.
    flipped[flipped.size() / 2] ^= 0x01;
    struct Case {
        const char* what;
        std::string bytes;
        std::string digest;
    } cases[] = {
        {"one byte changed", flipped, Sha(good)},
        {"another image under this digest", other, Sha(good)},
        {"cut short", good.substr(0, good.size() - 1), Sha(good)},
        {"no valid digest", good, "not-a-digest"},
    };
    for (const auto& c : cases) {
        auto r = ModuleRuntime::Load("ZKTest.Constructed", c.bytes, c.digest);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.Error().Kind(), EHotCodeError::DigestMismatch) << c.what;
    }
    EXPECT_EQ(g_Constructed.load(), 0);
    EXPECT_EQ(ModuleRuntime::Find("ZKTest.Base"), nullptr);

    // The counterpart to the refusals: the untouched image loads under the same name, so the
    // earlier attempts did not block it, and the counter does move when the module is mapped.
    auto r = ModuleRuntime::Load("ZKTest.Constructed", good, Sha(good));
    ASSERT_TRUE(r) << r.Error().Message();
    EXPECT_EQ(g_Constructed.load(), 1);
}

TEST(ModuleRuntime, TheSealedMemoryFileCannotBeChangedAfterTheCheck) {
    auto r = LoadModule("ZKTest.Base");
    ASSERT_TRUE(r) << r.Error().Message();
    const int fd = r.Get()->MemoryFileDescriptor();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(r.Get()->Path(), "/proc/self/fd/" + std::to_string(fd));
    // Masking first allows the file to carry more seals than the required ones.
    EXPECT_EQ(fcntl(fd, F_GET_SEALS) & SealedMemoryFile::RequiredSeals(), SealedMemoryFile::RequiredSeals());
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);

    EXPECT_EQ(pwrite(fd, "x", 1, 0), -1);
    EXPECT_EQ(errno, EPERM);
    // Shrinking to one byte and growing to 16 MiB are refused by separate seals, so both
    // directions are tried.
    EXPECT_EQ(ftruncate(fd, 1), -1);
    EXPECT_EQ(ftruncate(fd, 1 << 24), -1);
    // A shared writable mapping would change the file without any write call, so it has to fail as
    // well.
    EXPECT_EQ(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
    EXPECT_EQ(fcntl(fd, F_ADD_SEALS, 0), -1);  // F_SEAL_SEAL: no seal can be taken off or changed
    // Reopening the file for writing (as another process of the user could) does not help either.
    const int again = open(r.Get()->Path().c_str(), O_RDWR);
    // Opening may succeed or be refused, and either is accepted. Seals belong to the file and not
    // to a descriptor, so a write through the new one must still fail.
    if (again >= 0) {
        EXPECT_EQ(write(again, "x", 1), -1);
        EXPECT_EQ(errno, EPERM);
        close(again);
    }
    std::string now(64, '\0');
    // Compares the first bytes with the image on disk after all the attempts, to show that none of
    // them got through.
    ASSERT_EQ(pread(fd, now.data(), now.size(), 0), 64);
    EXPECT_EQ(now, Image("ZKTest.Base").substr(0, 64));
}

TEST(ModuleRuntime, LoadingANameAgainLoadsNothingNew) {
    auto first = LoadModule("ZKTest.Base");
    ASSERT_TRUE(first) << first.Error().Message();
    const int objects = LoadedObjectCount();

    auto second = LoadModule("ZKTest.Base");
    ASSERT_TRUE(second);
    EXPECT_EQ(second.Get(), first.Get());
    // Other bytes under a loaded name are refused, not loaded beside it.
    const std::string other = Image("ZKTest.Constructed");
    // The digest matches these bytes, so the refusal comes from the name already being taken and
    // not from the digest check.
    auto changed = ModuleRuntime::Load("ZKTest.Base", other, Sha(other));
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.Error().Kind(), EHotCodeError::AlreadyLoadedOther);
    EXPECT_EQ(g_Constructed.load(), 0);

    // A module that reached the process but failed its description is never opened a second time.
    auto misnamed = LoadModule("ZKTest.Misnamed");
    ASSERT_FALSE(misnamed);
    EXPECT_EQ(misnamed.Error().Kind(), EHotCodeError::BadDescription);
    // Counted after the first refusal, because the misnamed module stays mapped: its description
    // can only be read once it is open. The second attempt must leave this number alone.
    const int afterMisnamed = LoadedObjectCount();
    auto misnamedAgain = LoadModule("ZKTest.Misnamed");
    ASSERT_FALSE(misnamedAgain);
    EXPECT_EQ(misnamedAgain.Error().Kind(), EHotCodeError::BadDescription);

    EXPECT_EQ(LoadedObjectCount(), afterMisnamed);
    EXPECT_EQ(afterMisnamed, objects + 1);
    // Nor does anything link against it.
    auto onMisnamed = LoadModule("ZKTest.OnMisnamed");
    ASSERT_FALSE(onMisnamed);
    EXPECT_EQ(onMisnamed.Error().Kind(), EHotCodeError::MissingDependency);
    EXPECT_EQ(ModuleRuntime::Modules().size(), 1u);
}

TEST(ModuleRuntime, ConcurrentLoadsOfOneNameLoadOneCopy) {
    const int objects = LoadedObjectCount();
    std::shared_ptr<Module> got[4];
    std::vector<std::thread> threads;
    // Each thread writes a slot of its own, so the results need no lock; joining all threads comes
    // before the first read.
    for (auto& g : got) threads.emplace_back([&g] { g = LoadModule("ZKTest.Base").Get(); });
    for (auto& t : threads) t.join();
    // Without this check four null pointers would pass as equal.
    ASSERT_NE(got[0], nullptr);
    for (const auto& g : got) EXPECT_EQ(g, got[0]);
    EXPECT_EQ(LoadedObjectCount(), objects + 1);
}

TEST(ModuleRuntime, AMissingHostSymbolFailsTheLoadOnTheWorker) {
    // The starting value has the same error kind as the expected failure, so it is the symbol name
    // in the message that proves the load ran.
    ModuleLoadResult result = HotCodeError(EHotCodeError::OpenFailed, "not run");
    std::thread worker([&] { result = LoadModule("ZKTest.MissingSymbol"); });
    worker.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.Error().Kind(), EHotCodeError::OpenFailed);
    EXPECT_NE(result.Error().Message().find("ZKTestHost_NotThere"), std::string::npos) << result.Error().Message();
    EXPECT_EQ(ModuleRuntime::Find("ZKTest.MissingSymbol"), nullptr);
    EXPECT_EQ(Engine::TypeRegistry::Find("ZKTest.MissingSymbol.Caller"), nullptr);
}

namespace StaticGame {
class Entry {};
int g_Inits = 0;
void Init() { ++g_Inits; }
// The tables hold plain pointers with separate counts, the 1 in each of the two lines below; a
// count has to change together with its array.
const ModuleStaticMethod kMethods[] = {{"Init", &Init}};
const ModuleType kTypes[] = {{"ZKTest.Static.Entry", &typeid(Entry), kMethods, 1}};
const ModuleDescription kDescription{kModuleAbiVersion, "ZKTest.Static", kTypes, 1};
}  // namespace StaticGame

TEST(ModuleRuntime, AStaticallyLinkedModuleRegistersUnderItsName) {
    auto r = ModuleRuntime::RegisterStatic(StaticGame::kDescription);
    ASSERT_TRUE(r) << r.Error().Message();
    EXPECT_TRUE(r.Get()->IsStatic());
    // Registering the same description again returns the module that is already there.
    EXPECT_EQ(ModuleRuntime::RegisterStatic(StaticGame::kDescription).Get(), r.Get());
    const Engine::Type* t = Engine::TypeRegistry::Find("ZKTest.Static.Entry");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->AssemblyName(), "ZKTest.Static");
    CallStatic("ZKTest.Static.Entry", "Init");
    EXPECT_EQ(StaticGame::g_Inits, 1);
    // An image of that name loads nothing: the linked module is the one.
    const std::string image = Image("ZKTest.Base");
    // The bytes belong to a different module and would load under their own name; here they are
    // ignored and the linked module is returned.
    EXPECT_EQ(ModuleRuntime::Load("ZKTest.Static", image, Sha(image)).Get(), r.Get());
    EXPECT_FALSE(InProcess("ZKTest.Base.so"));

    // Only the version is off by one, and that alone is enough for a refusal.
    ModuleDescription wrongAbi{kModuleAbiVersion + 1, "ZKTest.WrongAbi", nullptr, 0};
    auto refused = ModuleRuntime::RegisterStatic(wrongAbi);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error().Kind(), EHotCodeError::BadDescription);
}

TEST(ModuleRuntime, RefusesBadNamesAndImagesThatAreNoSharedObject) {
    for (const char* name : {"", "..", "a/b", "Assembly Game", "x\n", "../lib"}) {
        // The digest is right for the bytes, so only the name can be the cause; path separators,
        // spaces and line breaks are not allowed in it.
        auto r = ModuleRuntime::Load(name, "x", Sha("x"));
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.Error().Kind(), EHotCodeError::InvalidName) << name;
    }
    for (const char* name : {"Assembly-Game", "ZK.Game_2"}) EXPECT_TRUE(ModuleRuntime::IsValidModuleName(name));
    const std::string notElf = "this is no shared object";
    // The digest matches, so the load gets past that check and fails on the content not being a
    // shared object.
    auto r = ModuleRuntime::Load("NotElf", notElf, Sha(notElf));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.Error().Kind(), EHotCodeError::NotSharedObject);
}

TEST(ElfDynamicInfo, ReadsNeededLibrariesAndSurvivesEveryTruncation) {
    const std::string image = Image("ZKTest.Dependent");
    auto info = ElfDynamicInfo::Read(image);
    ASSERT_TRUE(std::holds_alternative<ElfDynamicInfo>(info));
    const auto& links = std::get<ElfDynamicInfo>(info);
    EXPECT_EQ(links.SoName().value_or(""), "ZKTest.Dependent.so");
    EXPECT_NE(std::find(links.Needed().begin(), links.Needed().end(), "ZKTest.Base.so"), links.Needed().end());
    // Cut anywhere, the reader answers (an error or what it could read) and never reads past the end.
    for (size_t size = 0; size < image.size(); size += (size < 4096 ? 7 : 997)) {
        const std::string cut = image.substr(0, size);
        auto r = ElfDynamicInfo::Read(cut);
        // A 64-bit ELF header is 64 bytes long, so a shorter cut must give an error; for longer
        // ones either answer is accepted.
        if (size < 64) {
            EXPECT_TRUE(std::holds_alternative<HotCodeError>(r)) << size;
        }
    }
}

// The one symbol that counts as exported is the extern "C" function near the top, so the test
// binary must export its symbols dynamically.
TEST(AotMetadata, AnswersZeroOnlyWhenTheHostExportsEveryListedSymbol) {
    struct Case {
        const char* what;
        std::string image;
        int code;
    } cases[] = {
        {"exported", R"({"format":"zk-aot-metadata","version":1,"assembly":"Test","symbols":["ZKTestHost_Constructed"]})", 0},
        {"empty list", R"({"format":"zk-aot-metadata","version":1,"assembly":"Test","symbols":[]})", 0},
        {"not exported", R"({"format":"zk-aot-metadata","version":1,"assembly":"Test","symbols":["ZKTestHost_Constructed","ZKTestHost_NotThere"]})", AotMetadata::kMissingSymbol},
        {"not JSON", "\x7f" "ELF", AotMetadata::kMalformed},
        {"another format", R"({"format":"other","version":1,"assembly":"Test","symbols":[]})", AotMetadata::kMalformed},
        {"no symbols", R"({"format":"zk-aot-metadata","version":1,"assembly":"Test"})", AotMetadata::kMalformed},
        {"a symbol not a text", R"({"format":"zk-aot-metadata","version":1,"assembly":"Test","symbols":[1]})", AotMetadata::kMalformed},
        {"newer version", R"({"format":"zk-aot-metadata","version":2,"assembly":"Test","symbols":[]})", AotMetadata::kUnsupportedVersion},
    };
    for (const auto& c : cases) EXPECT_EQ(AotMetadata::Patch(c.image), c.code) << c.what;
    // Picks the third row by position, so the order of the table matters here. Of its two symbols
    // only the one the host lacks may be listed.
    const auto r = AotMetadata::Check(cases[2].image);
    ASSERT_EQ(r.missing.size(), 1u);
    EXPECT_EQ(r.missing[0], "ZKTestHost_NotThere");
    EXPECT_EQ(r.assembly, "Test");
}
