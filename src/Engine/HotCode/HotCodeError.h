#pragma once
// A failure of the hot-code runtime: a kind to branch on and a text for the log. Value type, any thread.
#include <string>
#include <utility>

namespace Engine::HotCode {

enum class EHotCodeError {
    InvalidName,          // a module name outside letters, digits, '.', '_' and '-'
    DigestMismatch,       // the bytes are not the ones the signed manifest vouched for
    NotSharedObject,      // the bytes are no ELF shared object this host can read
    MissingDependency,    // a needed library is neither a loaded module nor already in the process
    LinksToDisk,          // the image would have the dynamic loader open files: a needed path, a search path,
                          // an auxiliary, filter or audit library
    MemoryFile,           // the sealed memory file could not be made
    OpenFailed,           // the dynamic loader refused the module (a missing symbol, a bad image)
    NoDescription,        // no describe function, or it answered nothing
    BadDescription,       // wrong ABI version, another name, a malformed type list
    TypeConflict,         // a type name of the module is registered already
    AlreadyLoadedOther,   // this name is loaded from other bytes; only a new process can load them
};

const char* ToString(EHotCodeError kind);

class HotCodeError {
public:
    HotCodeError(EHotCodeError kind, std::string message) : m_Kind(kind), m_Message(std::move(message)) {}
    EHotCodeError Kind() const { return m_Kind; }
    const std::string& Message() const { return m_Message; }

private:
    EHotCodeError m_Kind;
    std::string m_Message;
};

}  // namespace Engine::HotCode
