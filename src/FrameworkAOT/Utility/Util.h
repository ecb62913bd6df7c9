#pragma once
// The utility library's static helpers shared by the launcher, the hot-update code and the Lua scripts:
// stored preferences, the display language, the device id and device information, platform and time helpers,
// small conversions, GBK lengths, scene-object conveniences and a Lua call; gzip and zip, MD5 and the name hash,
// whole-file reads and writes, folder copies and the native byte transforms. Each group has its source file,
// Util<Group>.cpp beside this header (UtilPreferences.cpp, UtilLanguage.cpp, UtilDevice.cpp, UtilPlatform.cpp,
// UtilTime.cpp, UtilConversions.cpp, UtilGbk.cpp, UtilSceneObjects.cpp, UtilLua.cpp; UtilGzip.cpp, UtilZip.cpp,
// UtilEncodings.cpp, UtilDigests.cpp, UtilFiles.cpp, UtilByteTransforms.cpp); what several of them share is in
// UtilInternal.h.
//
// Failures: the preference, language and device helpers log and give a neutral value (a broken language table
// is the exception: its error reaches the caller); the file, compression and hash helpers throw. Main thread
// only unless said otherwise.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Engine/Lua.h"
#include "Engine/Object.h"
#include "Engine/Material.h"
#include "Engine/Physics.h"
#include "Engine/SceneObject.h"
#include "Engine/Sprite.h"

struct lua_State;

namespace Norvane {

using Bytes = std::vector<std::uint8_t>;

// A folder that must exist does not.
class DirectoryNotFoundException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Util {
public:
    // Name of the Lua runtime's native library ("lib<LUADLL>.so").
    static constexpr const char* LUADLL = "zknative";

    struct GameLanguageConfig {
        std::string name;  // the engine's name of a system language
        std::string code;  // the game's short language code
        bool i18n_ready = false;
    };
    using GetDeviceIDFunc = std::function<std::string()>;
    using ClickEvent = std::function<void(Engine::Object* uiObject, Engine::Object* displayObject)>;

    // The device-id provider; the game-side SDK component sets it once the publisher SDK is up.
    static inline GetDeviceIDFunc s_SDKGetDeviceIDFunc;
    // Settable; nothing in this library reads or calls it.
    static inline ClickEvent Click;

    // ---- Stored preferences (the running player's store) ----
    // The stored text, "" when absent.
    static std::string GetPlayerData(const std::string& key);
    // Stored at once (durable when it returns).
    static void SetPlayerData(const std::string& key, const std::string& value);
    static void FlushPlayerData();
    // An empty or absent key does nothing; otherwise deletes it, writing to disk at once when `saveNow`.
    static void DelPlayerData(const std::optional<std::string>& key, bool saveNow);
    static void CleanPlayerData();

    // ---- Language (the built-in table "language_code") ----
    // Loads the table once per process. A table that is not a JSON array of objects with text "name" and "code",
    // or that repeats a name, throws (std::runtime_error, nlohmann::json::exception) and is tried again next time.
    static void LoadLanguageConfig();
    // The code of the entry named `name` (exact), else `name` itself.
    static std::string GetLanguageShortName(const std::string& name);
    static bool I18NReady(const std::string& languageCode);
    // The stored "Language" (or the system language's code) when translation-ready, else "en".
    static std::string GetDisplayLanguage();
    // Stores `lan` under "Language" (an instance operation; the state is shared).
    void SetDisplayLanguage(const std::string& lan);
    // The system language as the engine names it ("English", "ChineseSimplified", "Unknown").
    static std::string GetLocalLanguage();
    // The two-letter region code of the current locale settings (LC_ALL, LC_MESSAGES, LANG; "US" when none).
    static std::string GetCountry();
    // The loaded table by name and the translation-ready codes (nullptr while not loaded or missing).
    static const std::map<std::string, GameLanguageConfig>* GameLanguageList();
    static const std::set<std::string>* DisplayLanguageList();

    // ---- Device id and device information ----
    static std::string GetDeviceId();
    static std::string GetUdid();
    static std::string GetDevice();
    static std::string GetDeviceOS();
    static std::string GetDeviceMemory();
    static int32_t GetSystemInfoProcessorFrequency();
    static int32_t GetProcessorCount();
    static std::string GetGraphicsDeviceName();
    static std::string GetOSVersion();
    static int32_t GetDeviceCode() { return 100; }
    // The last IPv4 (Addfam 0) or IPv6 (Addfam 1) unicast address over all interfaces, "" when none matches,
    // nullopt for IPv6 on a system without it. A failed interface enumeration throws std::system_error.
    static std::optional<std::string> GetLocalIP(int Addfam);
    // Asks for the advertising id; the answer goes to the Lua event "SetAdVertisingID" with the id (nil when absent).
    static void GetDeviceAdId();

    // ---- Platform and application ----
    static bool IsEditor();
    static bool IsAndroid();
    static bool IsWin();
    static bool IsIos();
    static std::string GetPlayformStr();
    static std::string GetPlatformUrl();
    static std::string ModeInfo() { return ""; }
    static void QuitApplication();
    static void OpenAppStore();
    static void ManagedGc();
    static void ResourcesUnloadUnusedAssets();
    static void SetMultiTouchEnabled(bool value);
    static float GetMouseDeltaY();

    // ---- Time ----
    static int64_t GetTime();       // Unix time in ms (UTC)
    static int64_t GetTimestamp();  // Unix time in s, rounded half to even
    static int64_t GetNowMS();      // wall-clock ms derived from the unscaled play time
    static int64_t GetNowS();

    // ---- Conversions and text ----
    // A number or numeric text as a 32-/64-bit integer: fractions round half to even; a text must be an integer
    // (std::invalid_argument otherwise); out of range throws std::overflow_error.
    template <class T>
    static int32_t Int(const T& o) {
        return static_cast<int32_t>(ToInteger(Convertible(o), INT32_MIN, INT32_MAX));
    }
    template <class T>
    static int64_t Long(const T& o) {
        return ToInteger(Convertible(o), INT64_MIN, INT64_MAX);
    }
    // The value as a float, rounded to 2 decimals (half to even).
    template <class T>
    static float Float(const T& o) {
        return ToFloat2(Convertible(o));
    }
    // A fresh generator each call; `min` inclusive, `max` exclusive (`min` when equal; min > max throws).
    static int32_t Random(int32_t min, int32_t max);
    // Both ends inclusive.
    static float Random(float min, float max);
    static std::string Uid(const std::string& uid);
    // Length in GBK bytes (a character GBK cannot hold counts as one '?').
    static int32_t GetGBLength(const std::string& utf8String);
    // The text's GBK bytes cut to at most `limit` and decoded back (a half character becomes '?').
    static std::string GetStringByLimit(const std::string& utf8String, int32_t limit);
    // "1.2.3" -> "1.2"; fewer than two parts throws std::out_of_range.
    static std::string GetBaseVersion(const std::string& version);
    static bool IsNull(const Engine::Object* o) { return Engine::IsNull(o); }
    static std::string GetCleanPath(std::string path);
    // Standard Base64 (whitespace ignored); malformed input throws std::invalid_argument.
    static Bytes FromBase64String(std::string_view str);

    // ---- Scene objects ----
    // Destroys the object's components of type T (at the end of the frame), adds a new T and gives it; nullptr
    // for an absent object.
    template <class T>
    static T* Add(Engine::SceneObject* go) {
        if (Engine::IsNull(go)) return nullptr;
        for (T* old : go->GetComponents<T>()) Engine::Object::Destroy(old);
        return go->AddComponent<T>();
    }
    template <class T>
    static T* Add(Engine::Transform* t) {
        return t ? Add<T>(&t->GetSceneObject()) : nullptr;
    }
    // The component T of the descendant at `subnode` ("a/b"); nullptr for an absent object or path.
    template <class T>
    static T* Get(Engine::SceneObject* go, const std::string& subnode) {
        if (Engine::IsNull(go)) return nullptr;
        Engine::Transform* d = go->GetTransform().Find(subnode);
        return d ? d->GetSceneObject().GetComponent<T>() : nullptr;
    }
    template <class T>
    static T* Get(Engine::Transform* t, const std::string& subnode) {
        return t ? Get<T>(&t->GetSceneObject(), subnode) : nullptr;
    }
    // The same lookup from a component, without the absence tests (Engine::NullReferenceException).
    template <class T>
    static T* Get(Engine::Component* c, const std::string& subnode) {
        if (Engine::IsNull(c)) throw Engine::NullReferenceException();
        Engine::Transform* d = c->GetTransform().Find(subnode);
        if (!d) throw Engine::NullReferenceException();
        return d->GetSceneObject().GetComponent<T>();
    }
    // The scene object at `subnode` below `go` (below its parent for Peer), or nullptr. An absent `go` (or, for
    // Peer, a root object) throws Engine::NullReferenceException.
    static Engine::SceneObject* Child(Engine::SceneObject* go, const std::string& subnode);
    static Engine::SceneObject* Peer(Engine::SceneObject* go, const std::string& subnode);
    // Destroys every child, last first; nothing for an absent object.
    static void ClearChild(Engine::SceneObject* go);
    // Sets the layer on the object and every descendant (inactive ones too); nothing for an absent object.
    static void SetObjLayer(Engine::SceneObject* obj, int layer);
    // A sprite over `rect` (pixels) of the texture with that pivot; the engine's refusals reach the caller.
    static std::shared_ptr<Engine::Sprite> SpriteCreate(Engine::Texture* texture, Engine::Rect rect, Engine::Vector2 pivot);
    // One physics ray of unbounded length from `worldPosition`; an empty record when nothing is hit.
    static std::optional<Engine::RaycastHit> RaycastLine(Engine::Vector3 worldPosition, Engine::Vector3 direction);
    // A new copy of the material (its own identity, the same name).
    static std::shared_ptr<Engine::Material> GetNewMat(Engine::Material* mat);

    // ---- Lua ----
    // Calls the function at the dotted path `func` inside the table at stack index `table` of `L` with `args`
    // and gives all its results (values of other kinds read as nil); nullopt when there is no such function. An
    // error raised in Lua throws Engine::LuaException with its message.
    static std::optional<std::vector<Engine::LuaValue>> CallMethod(lua_State* L, int table, const std::string& func,
                                                                   const std::vector<Engine::LuaValue>& args);
    // Not implemented: always throws std::runtime_error("TODO:").
    [[noreturn]] static void CallScriptMethod(const std::string& luaPath, const std::string& func,
                                              const std::vector<Engine::LuaValue>& args);

    // ---- Compression (gzip, deflate level 6) ----
    static Bytes Zip(std::string_view str);
    static Bytes Zip(const Bytes& bytes);
    // Data that is not gzip throws std::runtime_error.
    static std::string Unzip(const Bytes& bytes);
    static Bytes UnzipBytes(const Bytes& bytes);
    // Copies the rest of `src` into `dest` through a 4096-byte buffer.
    static void CopyTo(std::istream& src, std::ostream& dest);
    // Packs the folder into a zip archive (level 6): entries named by their path relative to the folder
    // ("/"-separated), files whose path holds "release.zip" or "develop.zip" (and the archive itself) left out.
    static void ZipFolder(const std::string& targetDir, const std::string& zipFile);
    // Packs every file below `source` that IsIgnoreFile keeps, entries named relative to `source`.
    static void PackZip(const std::string& source, const std::string& target);
    // Both write the archive to a temporary file beside the target and rename it over the target only when it is
    // complete. A failure (a file that cannot be read, a file name that is not UTF-8, a full disk) throws
    // std::runtime_error once and leaves the target as it was. A folder with nothing to pack leaves no archive
    // (libzip writes none): an old one under the target name is removed.

    // ---- Digests ----
    static std::string md5(std::string_view source);
    static std::string md5ForBytes(const Bytes& data);
    // md5(source) through the caches; MD5ToPath gives back the text a digest came from (or the digest itself).
    static std::string MD5Path(const std::string& source);
    static std::string MD5ToPath(const std::string& md5);
    // The file opened read-only; failures throw std::runtime_error("md5file() fail, error:" + reason).
    static std::string md5file(const std::string& file);
    // FNV-1a with the final mixing of the modified FNV hash (32-bit, wrapping).
    static int32_t ComputeHash(const Bytes& data);
    static Bytes NameBytes(const std::string& name);
    static int32_t Offset(const std::string& name) { return static_cast<int32_t>(NameBytes(name).size()); }

    // ---- Files and folders (any path the caller gives; failures throw) ----
    // The whole file as UTF-8 text (a UTF-8, UTF-16 or UTF-32 byte-order mark is honoured).
    static std::string GetFileText(const std::string& path);
    static int64_t fileSize(const std::string& file);
    // Creates the folder part of a file path; a path without one throws std::invalid_argument.
    static void EnsureHaveDir(const std::string& path);
    // Both create the folder and replace the file whole (Engine::WriteFileAtomically): a failure throws
    // std::system_error and leaves the old content.
    static void WriteFile(const std::string& path, const Bytes& bytes, bool compress);
    static void WriteTextFile(const std::string& path, const std::string& content, bool compress);
    static void DeleteFile(const std::string& path);
    static void DeleteDir(const std::string& path);
    // Recursive copy; names holding any text of `ignores` are skipped; with `addMD5Extension` every file is copied
    // as "name.<md5>" and only when that target is missing or differs. A missing source throws
    // DirectoryNotFoundException.
    static void DirectoryCopy(const std::string& sourceDirName, const std::string& destDirName,
                              const std::optional<std::vector<std::string>>& ignores, bool addMD5Extension);
    // True when the file's own name starts with "." or the path holds ".idea", ".meta", ".vscode", ".rb" or
    // ".iml" anywhere.
    static bool IsIgnoreFile(const std::string& path);

    // ---- Native byte transforms (the Lua runtime's native library) ----
    // The input when it is empty or needs no change, else the transformed bytes. A native failure throws
    // std::runtime_error; a library without the entry point throws Norvane::EntryPointNotFoundException.
    static Bytes Escape(const Bytes& content);
    static Bytes Strip(const Bytes& content);

private:
    struct Convertible {
        enum class Kind { Integer, Unsigned, Real, Text } kind;
        int64_t i = 0;
        uint64_t u = 0;
        double d = 0;
        std::string text;
        template <class T>
        explicit Convertible(const T& o) {
            if constexpr (std::is_same_v<T, bool>) {
                kind = Kind::Integer;
                i = o ? 1 : 0;
            } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
                kind = Kind::Integer;
                i = o;
            } else if constexpr (std::is_integral_v<T>) {
                kind = Kind::Unsigned;
                u = o;
            } else if constexpr (std::is_floating_point_v<T>) {
                kind = Kind::Real;
                d = static_cast<double>(o);
            } else {
                static_assert(std::is_convertible_v<const T&, std::string_view>, "a number or a numeric text");
                kind = Kind::Text;
                text = std::string(std::string_view(o));
            }
        }
    };
    static int64_t ToInteger(const Convertible& o, int64_t min, int64_t max);
    static float ToFloat2(const Convertible& o);
};

namespace UtilDetail {
// Forgets the loaded language table (tests load several tables in one process).
void ResetLanguageState();
}  // namespace UtilDetail

}  // namespace Norvane
