// The module runtime on real shared objects built by the test build (tests/modules/HotCode), and copies of them
// edited the way a broken build or a cut download would. Modules never leave a process, so every case that
// loads one runs in a process of its own (ZKTest::InOwnProcess), whatever ran before it in this one.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "Engine/Bundles/HashStream.h"
#include "Engine/HotCode/AotMetadata.h"
#include "Engine/HotCode/ElfDynamicInfo.h"
#include "Engine/HotCode/ModuleRuntime.h"
#include "Engine/HotCode/SealedMemoryFile.h"
#include "Engine/Type.h"
#include "support/OwnProcess.h"

using namespace Engine::HotCode;

namespace {
std::atomic<int> g_Constructed{0};
std::atomic<int> g_FilteeConstructed{0};
}

// Called by the static constructor of ZKTest.Constructed: proof that the dynamic loader mapped it.
extern "C" void ZKTestHost_Constructed() { ++g_Constructed; }
// Called by the static constructor of ZKTest.Filtee: proof that the dynamic loader mapped it from the disk.
extern "C" void ZKTestHost_FilteeConstructed() { ++g_FilteeConstructed; }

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

// True when an object of that library name is in the process (asked as the loader would match a needed name).
bool InProcess(const std::string& soName) {
    // RTLD_NOLOAD gives a handle only if the object is already in the process and loads nothing
    // itself. A handle obtained this way adds a reference, which is why it is closed again.
    void* h = dlopen(soName.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// The memory files of the module of that name that the process holds open.
int MemoryFilesOf(const std::string& name) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec).string() == "/memfd:" + name + " (deleted)") ++count;
    }
    return count;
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

// Reading and editing copies of well-formed images.
template <class T>
T Get(const std::string& image, size_t at) {
    T value;
    std::memcpy(&value, image.data() + at, sizeof(T));
    return value;
}

template <class T>
void Put(std::string& image, size_t at, const T& value) {
    std::memcpy(image.data() + at, &value, sizeof(T));
}

// The file offsets of the program headers of that type.
std::vector<size_t> Segments(const std::string& image, uint32_t type) {
    const auto eh = Get<Elf64_Ehdr>(image, 0);
    std::vector<size_t> out;
    for (size_t i = 0; i < eh.e_phnum; ++i) {
        const size_t at = eh.e_phoff + i * sizeof(Elf64_Phdr);
        if (Get<Elf64_Phdr>(image, at).p_type == type) out.push_back(at);
    }
    return out;
}

// The file offsets of the dynamic entries, the last one DT_NULL.
std::vector<size_t> DynamicEntries(const std::string& image) {
    const auto dynamic = Get<Elf64_Phdr>(image, Segments(image, PT_DYNAMIC).at(0));
    std::vector<size_t> out;
    for (size_t at = dynamic.p_offset;; at += sizeof(Elf64_Dyn)) {
        out.push_back(at);
        if (Get<Elf64_Dyn>(image, at).d_tag == DT_NULL) return out;
    }
}

// The image with its first dynamic entry of tag `from` given the tag `to`.
std::string Retagged(std::string image, int64_t from, int64_t to) {
    for (size_t at : DynamicEntries(image)) {
        auto d = Get<Elf64_Dyn>(image, at);
        if (d.d_tag != from) continue;
        d.d_tag = to;
        Put(image, at, d);
        return image;
    }
    ADD_FAILURE() << "no dynamic entry of tag " << from;
    return image;
}

// The end of the file bytes of the loadable segments.
size_t LoadEnd(const std::string& image) {
    size_t end = 0;
    for (size_t at : Segments(image, PT_LOAD)) {
        const auto ph = Get<Elf64_Phdr>(image, at);
        end = std::max<size_t>(end, ph.p_offset + ph.p_filesz);
    }
    return end;
}

// The image with every library name `from` in its texts replaced by `to` (of the same length).
std::string Renamed(std::string image, const std::string& from, const std::string& to) {
    EXPECT_EQ(from.size(), to.size());
    const std::string needle = std::string(1, '\0') + from + '\0';
    size_t replaced = 0;
    for (size_t at = image.find(needle); at != std::string::npos; at = image.find(needle, at + 1), ++replaced)
        image.replace(at + 1, from.size(), to);
    EXPECT_GT(replaced, 0u) << from;
    return image;
}

// The position of the dynamic entry that names the needed library `name`, in DynamicEntries(image).
size_t NeededEntry(const std::string& image, const std::string& name) {
    const auto info = ElfDynamicInfo::Read(image);
    const auto& needed = std::get<ElfDynamicInfo>(info).Needed();
    const auto k = static_cast<size_t>(std::find(needed.begin(), needed.end(), name) - needed.begin());
    EXPECT_LT(k, needed.size()) << name;
    const auto entries = DynamicEntries(image);
    for (size_t i = 0, seen = 0; i < entries.size(); ++i)
        if (Get<Elf64_Dyn>(image, entries[i]).d_tag == DT_NEEDED && seen++ == k) return i;
    ADD_FAILURE() << "no DT_NEEDED entry " << k;
    return 0;
}

// The image with its dynamic segment's file offset moved by `entries` entries (its address left as it is).
std::string DynamicOffsetMoved(std::string image, size_t entries) {
    const size_t at = Segments(image, PT_DYNAMIC).at(0);
    auto ph = Get<Elf64_Phdr>(image, at);
    ph.p_offset += entries * sizeof(Elf64_Dyn);
    Put(image, at, ph);
    return image;
}

}  // namespace

TEST(ModuleRuntime, LoadsInOrderAndRefusesAModuleWhoseNeededModuleIsNotLoaded) {
    ZKTest::InOwnProcess([] {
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
        auto seen = reinterpret_cast<int (*)()>(dependent.Get()->FindSymbol("ZKTestDependent_Seen"));
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen(), 2);
        // A module's own symbols only: the base module's describe function is not the dependent module's.
        EXPECT_EQ(dependent.Get()->FindSymbol("ZKTestBase_Count"), nullptr);
    });
}

TEST(ModuleRuntime, ATamperedImageNeverReachesTheDynamicLoader) {
    ZKTest::InOwnProcess([] {
        const std::string good = Image("ZKTest.Constructed");
        const std::string other = Image("ZKTest.Base");
        std::string flipped = good;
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

        auto r = ModuleRuntime::Load("ZKTest.Constructed", good, Sha(good));
        ASSERT_TRUE(r) << r.Error().Message();
        EXPECT_EQ(g_Constructed.load(), 1);
    });
}

TEST(ModuleRuntime, TheSealedMemoryFileCannotBeChangedAfterTheCheck) {
    ZKTest::InOwnProcess([] {
        auto r = LoadModule("ZKTest.Base");
        ASSERT_TRUE(r) << r.Error().Message();
        const int fd = r.Get()->MemoryFileDescriptor();
        ASSERT_GE(fd, 0);
        EXPECT_EQ(r.Get()->Path(), "/proc/self/fd/" + std::to_string(fd));
        EXPECT_EQ(fcntl(fd, F_GET_SEALS) & SealedMemoryFile::RequiredSeals(), SealedMemoryFile::RequiredSeals());
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);

        EXPECT_EQ(pwrite(fd, "x", 1, 0), -1);
        EXPECT_EQ(errno, EPERM);
        EXPECT_EQ(ftruncate(fd, 1), -1);
        EXPECT_EQ(ftruncate(fd, 1 << 24), -1);
        EXPECT_EQ(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
        EXPECT_EQ(fcntl(fd, F_ADD_SEALS, 0), -1);  // F_SEAL_SEAL: no seal can be taken off or changed
        // Reopening the file for writing (as another process of the user could) does not help either.
        const int again = open(r.Get()->Path().c_str(), O_RDWR);
        if (again >= 0) {
            EXPECT_EQ(write(again, "x", 1), -1);
            EXPECT_EQ(errno, EPERM);
            close(again);
        }
        std::string now(64, '\0');
        ASSERT_EQ(pread(fd, now.data(), now.size(), 0), 64);
        EXPECT_EQ(now, Image("ZKTest.Base").substr(0, 64));
    });
}

TEST(ModuleRuntime, LoadingANameAgainLoadsNothingNew) {
    ZKTest::InOwnProcess([] {
        auto first = LoadModule("ZKTest.Base");
        ASSERT_TRUE(first) << first.Error().Message();
        const int objects = LoadedObjectCount();

        auto second = LoadModule("ZKTest.Base");
        ASSERT_TRUE(second);
        EXPECT_EQ(second.Get(), first.Get());
        // Other bytes under a loaded name are refused, not loaded beside it.
        const std::string other = Image("ZKTest.Constructed");
        auto changed = ModuleRuntime::Load("ZKTest.Base", other, Sha(other));
        ASSERT_FALSE(changed);
        EXPECT_EQ(changed.Error().Kind(), EHotCodeError::AlreadyLoadedOther);
        EXPECT_EQ(g_Constructed.load(), 0);
        // The bytes are checked first: tampered bytes under the loaded name and its digest are no success.
        std::string tampered = Image("ZKTest.Base");
        tampered[tampered.size() / 2] ^= 0x01;
        auto forged = ModuleRuntime::Load("ZKTest.Base", tampered, first.Get()->Sha256());
        ASSERT_FALSE(forged);
        EXPECT_EQ(forged.Error().Kind(), EHotCodeError::DigestMismatch);

        // A module that reached the process but failed its description is never opened a second time.
        auto misnamed = LoadModule("ZKTest.Misnamed");
        ASSERT_FALSE(misnamed);
        EXPECT_EQ(misnamed.Error().Kind(), EHotCodeError::BadDescription);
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
    });
}

TEST(ModuleRuntime, ConcurrentLoadsOfOneNameLoadOneCopy) {
    ZKTest::InOwnProcess([] {
        const int objects = LoadedObjectCount();
        std::shared_ptr<Module> got[4];
        std::vector<std::thread> threads;
        for (auto& g : got) threads.emplace_back([&g] { g = LoadModule("ZKTest.Base").Get(); });
        for (auto& t : threads) t.join();
        ASSERT_NE(got[0], nullptr);
        for (const auto& g : got) EXPECT_EQ(g, got[0]);
        EXPECT_EQ(LoadedObjectCount(), objects + 1);
    });
}

TEST(ModuleRuntime, AMissingHostSymbolFailsTheLoadOnTheWorker) {
    ZKTest::InOwnProcess([] {
        ModuleLoadResult result = HotCodeError(EHotCodeError::OpenFailed, "not run");
        std::thread worker([&] { result = LoadModule("ZKTest.MissingSymbol"); });
        worker.join();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.Error().Kind(), EHotCodeError::OpenFailed);
        EXPECT_NE(result.Error().Message().find("ZKTestHost_NotThere"), std::string::npos) << result.Error().Message();
        EXPECT_EQ(ModuleRuntime::Find("ZKTest.MissingSymbol"), nullptr);
        EXPECT_EQ(Engine::TypeRegistry::Find("ZKTest.MissingSymbol.Caller"), nullptr);
        // The loader's refusal stands for the process: a retry answers it and keeps no second copy of the image.
        auto again = LoadModule("ZKTest.MissingSymbol");
        ASSERT_FALSE(again);
        EXPECT_EQ(again.Error().Kind(), EHotCodeError::OpenFailed);
        EXPECT_EQ(MemoryFilesOf("ZKTest.MissingSymbol"), 1);
    });
}

TEST(ModuleRuntime, AnImageTheLoaderWouldReadOtherwiseThanItsReaderNeverReachesTheLoader) {
    ZKTest::InOwnProcess([] {
        const std::string base = Image("ZKTest.Base");
        const size_t end = LoadEnd(base);
        const auto dynamic = Get<Elf64_Phdr>(base, Segments(base, PT_DYNAMIC).at(0));
        const size_t dynamicEnd = dynamic.p_offset + dynamic.p_filesz;
        ASSERT_LT(dynamicEnd, end);
        // Read at its file offset, the moved section no longer names ZKTest.Base.so; the loader reads it at its
        // address and would search the disk for it.
        const std::string dependent = Image("ZKTest.Dependent");
        const std::string moved = DynamicOffsetMoved(dependent, NeededEntry(dependent, "ZKTest.Base.so") + 1);
        struct Case {
            const char* what;
            const char* name;
            std::string bytes;
        } cases[] = {
            {"one byte short of its last loadable segment", "ZKTest.Base", base.substr(0, end - 1)},
            {"cut after its dynamic section, inside its last loadable segment", "ZKTest.Base",
             base.substr(0, dynamicEnd + (end - dynamicEnd) / 2)},
            {"its dynamic segment's file offset moved past a needed library", "ZKTest.Dependent", moved},
        };
        const int objects = LoadedObjectCount();
        for (const auto& c : cases) {
            // The digest of the edited bytes: the manifest vouched for them.
            auto r = ModuleRuntime::Load(c.name, c.bytes, Sha(c.bytes));
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.Error().Kind(), EHotCodeError::NotSharedObject) << c.what << ": " << r.Error().Message();
        }
        EXPECT_EQ(LoadedObjectCount(), objects);
        EXPECT_TRUE(ModuleRuntime::Modules().empty());
        // Nothing of the refused images sticks to their names.
        auto whole = LoadModule("ZKTest.Base");
        EXPECT_TRUE(whole) << whole.Error().Message();
    });
}

TEST(ModuleRuntime, EntriesThatSendTheLoaderToTheDiskAreRefusedBeforeAnythingIsOpened) {
    ZKTest::InOwnProcess([] {
        // DT_AUXILIARY ZKTest.Filtee.so and a DT_RUNPATH to the folder where that library lies.
        const std::string auxiliary = Image("ZKTest.Auxiliary");
        const std::string runpathOnly = Retagged(auxiliary, DT_AUXILIARY, DT_DEBUG);
        const std::string dependent = Image("ZKTest.Dependent");
        // A needed library given by path: a FIFO holding a few bytes, which whatever opened it would read (and
        // would wait on, were it empty).
        char fifo[] = "/tmp/zkfXXXXXX";  // as long as "ZKTest.Base.so", the name it replaces
        const int made = mkstemp(fifo);
        ASSERT_GE(made, 0);
        close(made);
        unlink(fifo);
        ASSERT_EQ(mkfifo(fifo, 0600), 0);
        const int pipeEnd = open(fifo, O_RDWR | O_NONBLOCK);
        ASSERT_GE(pipeEnd, 0);
        ASSERT_EQ(write(pipeEnd, "not an ELF image", 16), 16);
        struct Case {
            const char* what;
            const char* name;
            std::string bytes;
        } cases[] = {
            {"an auxiliary library and a search path", "ZKTest.Auxiliary", auxiliary},
            {"a filter library", "ZKTest.Auxiliary", Retagged(auxiliary, DT_AUXILIARY, DT_FILTER)},
            {"an audit library", "ZKTest.Auxiliary", Retagged(auxiliary, DT_AUXILIARY, DT_DEPAUDIT)},
            {"a search path (DT_RUNPATH)", "ZKTest.Auxiliary", runpathOnly},
            {"a search path (DT_RPATH)", "ZKTest.Auxiliary", Retagged(runpathOnly, DT_RUNPATH, DT_RPATH)},
            {"a needed library by path", "ZKTest.Dependent", Renamed(dependent, "ZKTest.Base.so", fifo)},
            {"a needed name the loader expands into a path", "ZKTest.Dependent",
             Renamed(dependent, "ZKTest.Base.so", "ZKTest.$LIB.so")},
        };
        for (const auto& c : cases) {
            auto r = ModuleRuntime::Load(c.name, c.bytes, Sha(c.bytes));
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.Error().Kind(), EHotCodeError::LinksToDisk) << c.what << ": " << r.Error().Message();
        }
        EXPECT_EQ(g_FilteeConstructed.load(), 0);
        EXPECT_FALSE(InProcess("ZKTest.Filtee.so"));
        char left[32];
        EXPECT_EQ(read(pipeEnd, left, sizeof left), 16);  // nobody opened the FIFO and read from it
        close(pipeEnd);
        unlink(fifo);
    });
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
    ZKTest::InOwnProcess([] {
        auto r = ModuleRuntime::RegisterStatic(StaticGame::kDescription);
        ASSERT_TRUE(r) << r.Error().Message();
        EXPECT_TRUE(r.Get()->IsStatic());
        EXPECT_EQ(ModuleRuntime::RegisterStatic(StaticGame::kDescription).Get(), r.Get());
        const Engine::Type* t = Engine::TypeRegistry::Find("ZKTest.Static.Entry");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->AssemblyName(), "ZKTest.Static");
        CallStatic("ZKTest.Static.Entry", "Init");
        EXPECT_EQ(StaticGame::g_Inits, 1);
        // An image of that name loads nothing: the linked module is the one.
        const std::string image = Image("ZKTest.Base");
        EXPECT_EQ(ModuleRuntime::Load("ZKTest.Static", image, Sha(image)).Get(), r.Get());
        EXPECT_FALSE(InProcess("ZKTest.Base.so"));

        ModuleDescription wrongAbi{kModuleAbiVersion + 1, "ZKTest.WrongAbi", nullptr, 0};
        auto refused = ModuleRuntime::RegisterStatic(wrongAbi);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.Error().Kind(), EHotCodeError::BadDescription);
    });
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

TEST(ElfDynamicInfo, ReadsTheLinksAndRefusesEveryCutIntoTheLoadableSegments) {
    const std::string image = Image("ZKTest.Dependent");
    auto info = ElfDynamicInfo::Read(image);
    ASSERT_TRUE(std::holds_alternative<ElfDynamicInfo>(info));
    const auto& links = std::get<ElfDynamicInfo>(info);
    EXPECT_EQ(links.SoName().value_or(""), "ZKTest.Dependent.so");
    EXPECT_NE(std::find(links.Needed().begin(), links.Needed().end(), "ZKTest.Base.so"), links.Needed().end());
    EXPECT_TRUE(links.DiskLinks().empty());
    // Cut anywhere, the reader answers and never reads past the end; it accepts the image only while every
    // loadable segment is whole (what follows them, the section headers, the loader never reads).
    const size_t end = LoadEnd(image);
    std::vector<size_t> cuts;
    for (size_t size = 0; size < image.size(); size += (size < 4096 ? 7 : 997)) cuts.push_back(size);
    for (size_t at : Segments(image, PT_LOAD)) {  // and around the end of each segment
        const auto ph = Get<Elf64_Phdr>(image, at);
        for (size_t size = ph.p_offset + ph.p_filesz - 3; size <= ph.p_offset + ph.p_filesz + 1; ++size)
            cuts.push_back(size);
    }
    for (size_t size : cuts) {
        auto r = ElfDynamicInfo::Read(image.substr(0, size));
        EXPECT_EQ(std::holds_alternative<ElfDynamicInfo>(r), size >= end) << size << " of " << image.size();
    }
}

TEST(ElfDynamicInfo, ReadsTheDynamicSectionWhereTheLoaderFindsIt) {
    const std::string image = Image("ZKTest.Dependent");
    const auto entries = DynamicEntries(image);
    std::string unended = image;  // its size ends before its DT_NULL: the loader would read on past it
    {
        const size_t at = Segments(unended, PT_DYNAMIC).at(0);
        auto ph = Get<Elf64_Phdr>(unended, at);
        ph.p_filesz = (entries.size() - 1) * sizeof(Elf64_Dyn);
        Put(unended, at, ph);
    }
    std::string twice = image;  // a second dynamic segment in place of another segment
    {
        const auto eh = Get<Elf64_Ehdr>(twice, 0);
        const size_t dynamicAt = Segments(twice, PT_DYNAMIC).at(0);
        for (size_t i = 0; i < eh.e_phnum; ++i) {
            const size_t at = eh.e_phoff + i * sizeof(Elf64_Phdr);
            const auto type = Get<Elf64_Phdr>(twice, at).p_type;
            if (type == PT_LOAD || type == PT_DYNAMIC) continue;
            Put(twice, at, Get<Elf64_Phdr>(twice, dynamicAt));
            break;
        }
    }
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"the file offset moved by one entry", DynamicOffsetMoved(image, 1)},
        {"the file offset moved past the needed library",
         DynamicOffsetMoved(image, NeededEntry(image, "ZKTest.Base.so") + 1)},
        {"no DT_NULL within its size", unended},
        {"two dynamic segments", twice},
    };
    for (const auto& c : refused) {
        auto r = ElfDynamicInfo::Read(c.bytes);
        ASSERT_TRUE(std::holds_alternative<HotCodeError>(r)) << c.what;
        EXPECT_EQ(std::get<HotCodeError>(r).Kind(), EHotCodeError::NotSharedObject) << c.what;
    }

    // The entries that would have the loader open files are named, in the order of the section.
    auto auxiliary = ElfDynamicInfo::Read(Image("ZKTest.Auxiliary"));
    ASSERT_TRUE(std::holds_alternative<ElfDynamicInfo>(auxiliary));
    const auto& disk = std::get<ElfDynamicInfo>(auxiliary).DiskLinks();
    ASSERT_EQ(disk.size(), 2u);
    EXPECT_EQ(disk[0].rfind("search path DT_RUNPATH \"", 0), 0u) << disk[0];
    EXPECT_EQ(disk[1], "auxiliary library DT_AUXILIARY \"ZKTest.Filtee.so\"");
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
