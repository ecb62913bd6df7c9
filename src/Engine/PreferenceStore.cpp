/*
 * Stores typed settings as rows of one SQLite table, using statements prepared once at opening.
 * Getters go through Find, which compares the stored kind before handing over the row; setters go
 * through Put, which replaces the whole row. The connection and its statements are shared, so
 * public reads and writes take the mutex first, and each use of a prepared statement ends with a
 * reset. SQLite failures turn into exceptions in Fail.
 */
#include "Engine/PreferenceStore.h"

#include <sqlite3.h>

#include <bit>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace Engine {

namespace {

// How long SQLite keeps retrying a locked database before it reports busy: 5 seconds.
constexpr int kBusyTimeoutMs = 5000;

// Resets a statement and drops its bindings when the scope ends, whatever happened.
class StatementScope {
public:
    // Create it after taking the mutex: locals are destroyed in reverse order, so the reset then
    // still happens under the lock.
    explicit StatementScope(sqlite3_stmt* statement) : m_Statement(statement) {}
    ~StatementScope() {
        // A select that stopped on a row keeps its read transaction open until it is reset. The
        // return value only repeats the error of the last step, which the caller has already
        // checked.
        sqlite3_reset(m_Statement);
        sqlite3_clear_bindings(m_Statement);
    }
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;

private:
    sqlite3_stmt* m_Statement;
};

// Binds bytes as text; an empty view may carry no pointer, which SQLite would take for NULL.
int BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call. The
    // explicit length keeps embedded zero bytes.
    return sqlite3_bind_text64(statement, index, text.empty() ? "" : text.data(),
                               static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

PreferenceStore::PreferenceStore(const std::filesystem::path& path) : m_Path(path) {
    try {
        Open();
    } catch (...) {
        // The destructor does not run when a constructor throws, so whatever Open had acquired is
        // released here.
        Close();
        throw;
    }
}

PreferenceStore::~PreferenceStore() { Close(); }

void PreferenceStore::Open() {
    if (m_Path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(m_Path.parent_path(), ec);
        if (ec) {
            throw std::runtime_error("PreferenceStore: cannot create the folder of '" + m_Path.string() +
                                     "': " + ec.message());
        }
    }

    // NOMUTEX drops SQLite's own locking of the connection; m_Mutex takes its place, so no call
    // may use m_Db without it once the store is built.
    int rc = sqlite3_open_v2(m_Path.c_str(), &m_Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the detailed message and must
        // be closed. It is null when SQLite could not allocate one.
        std::string reason = m_Db ? sqlite3_errmsg(m_Db) : sqlite3_errstr(rc);
        throw std::runtime_error("PreferenceStore: cannot open '" + m_Path.string() + "': " + reason);
    }
    // SQLite may fall back to read-only access when the file is write-protected, so a successful
    // open does not prove that writing works.
    if (sqlite3_db_readonly(m_Db, "main") == 1) {
        throw std::runtime_error("PreferenceStore: cannot open '" + m_Path.string() + "' for writing");
    }
    sqlite3_extended_result_codes(m_Db, 1);
    sqlite3_busy_timeout(m_Db, kBusyTimeoutMs);

    // The first statement reads the header: a file that is not a database fails here.
    Execute("PRAGMA journal_mode=WAL", "opening");
    // FULL syncs the log at each commit. With NORMAL, a power loss could drop the latest commits
    // in this journal mode.
    Execute("PRAGMA synchronous=FULL", "opening");

    sqlite3_stmt* check = nullptr;
    // quick_check leaves out the comparison of indexes with their tables, which makes it faster
    // than integrity_check. It answers a single row "ok" when it finds nothing wrong.
    if (sqlite3_prepare_v2(m_Db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) Fail("checking");
    rc = sqlite3_step(check);
    std::string verdict;
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(check, 0);
        verdict = text ? reinterpret_cast<const char*>(text) : "";
    }
    // This statement is not a member, so Close would not release it. It is finalized before any of
    // the throws below, after the verdict has been copied out.
    sqlite3_finalize(check);
    if (rc != SQLITE_ROW) Fail("checking");
    if (verdict != "ok") {
        throw std::runtime_error("PreferenceStore: the database '" + m_Path.string() + "' is corrupt: " + verdict);
    }

    // `value` has no declared type, so each value keeps the storage class it was bound with. Floats are kept
    // as their 32-bit pattern in an integer: exact, and SQLite would turn a NaN real into NULL.
    Execute("CREATE TABLE IF NOT EXISTS prefs ("
            "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)",
            "creating the table");

    struct {
        sqlite3_stmt** target;
        const char* sql;
    } const statements[] = {
        {&m_Select, "SELECT kind, value FROM prefs WHERE key = ?1"},
        {&m_Upsert, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)"},
        {&m_Exists, "SELECT 1 FROM prefs WHERE key = ?1"},
        {&m_Delete, "DELETE FROM prefs WHERE key = ?1"},
        {&m_DeleteAll, "DELETE FROM prefs"},
    };
    // Preparing compiles against the schema, so the table has to exist by now. If one statement
    // fails, the later targets are still null and Close can handle them.
    for (const auto& s : statements) {
        if (sqlite3_prepare_v3(m_Db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.target, nullptr) != SQLITE_OK) {
            Fail("preparing statements");
        }
    }
}

// Statements go before the connection, because sqlite3_close refuses while any are left.
// Finalizing null does nothing, so this also works on a half-opened store and when called twice.
void PreferenceStore::Close() noexcept {
    for (sqlite3_stmt** s : {&m_Select, &m_Upsert, &m_Exists, &m_Delete, &m_DeleteAll}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    if (m_Db) {
        sqlite3_close(m_Db);
        m_Db = nullptr;
    }
}

void PreferenceStore::Fail(const char* what) const {
    // The message is built before the exception unwinds, and so before StatementScope resets the
    // statement.
    throw std::runtime_error(std::string("PreferenceStore: ") + what + " '" + m_Path.string() +
                             "' failed: " + sqlite3_errmsg(m_Db));
}

void PreferenceStore::Execute(const char* sql, const char* what) {
    if (sqlite3_exec(m_Db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(what);
}

// The caller must hold m_Mutex. False covers an absent key, another kind and a value that `read`
// rejects: after SetInt, GetString finds kind 1 where it wants 0 and gives its default. `read`
// must copy what it needs, since the row is gone once the scope ends.
template <typename Read>
bool PreferenceStore::Find(std::string_view key, Kind kind, Read&& read) const {
    StatementScope scope(m_Select);
    if (BindText(m_Select, 1, key) != SQLITE_OK) Fail("reading");
    int rc = sqlite3_step(m_Select);
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) Fail("reading");
    if (sqlite3_column_int(m_Select, 0) != static_cast<int>(kind)) return false;
    return read(m_Select);
}

// The caller must hold m_Mutex; `bindValue` fills parameter 3. The key is the primary key, so
// REPLACE swaps kind and value together. Outside an explicit transaction the statement commits by
// itself, so SQLITE_DONE means the change is committed.
template <typename Bind>
void PreferenceStore::Put(std::string_view key, Kind kind, Bind&& bindValue) {
    StatementScope scope(m_Upsert);
    if (BindText(m_Upsert, 1, key) != SQLITE_OK || sqlite3_bind_int(m_Upsert, 2, static_cast<int>(kind)) != SQLITE_OK ||
        bindValue(m_Upsert) != SQLITE_OK) {
        Fail("writing");
    }
    if (sqlite3_step(m_Upsert) != SQLITE_DONE) Fail("writing");
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    std::lock_guard lock(m_Mutex);
    std::string result;
    bool found = Find(key, Kind::String, [&](sqlite3_stmt* row) {
        // The column has no declared type, so a row marked as text can still hold something else;
        // that counts as not found.
        if (sqlite3_column_type(row, 1) != SQLITE_TEXT) return false;
        const unsigned char* text = sqlite3_column_text(row, 1);
        // Asked for after the text, so that it measures the form just returned. It counts bytes,
        // so embedded zeros survive.
        int size = sqlite3_column_bytes(row, 1);
        if (text) result.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
        return true;
    });
    return found ? result : std::string(defaultValue);
}

std::int32_t PreferenceStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
    std::lock_guard lock(m_Mutex);
    std::int32_t result = defaultValue;
    Find(key, Kind::Int, [&](sqlite3_stmt* row) {
        if (sqlite3_column_type(row, 1) != SQLITE_INTEGER) return false;
        sqlite3_int64 v = sqlite3_column_int64(row, 1);
        // A stored 3000000000 is above 2147483647, so it gives the default instead of a wrapped
        // number.
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
        result = static_cast<std::int32_t>(v);
        return true;
    });
    return result;
}

float PreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
    std::lock_guard lock(m_Mutex);
    float result = defaultValue;
    Find(key, Kind::Float, [&](sqlite3_stmt* row) {
        if (sqlite3_column_type(row, 1) != SQLITE_INTEGER) return false;
        sqlite3_int64 v = sqlite3_column_int64(row, 1);
        if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) return false;
        // Reverses SetFloat: a stored 1065353216 is 0x3F800000, the pattern of 1.0f.
        result = std::bit_cast<float>(static_cast<std::uint32_t>(v));
        return true;
    });
    return result;
}

void PreferenceStore::SetString(std::string_view key, std::string_view value) {
    std::lock_guard lock(m_Mutex);
    Put(key, Kind::String, [&](sqlite3_stmt* s) { return BindText(s, 3, value); });
}

void PreferenceStore::SetInt(std::string_view key, std::int32_t value) {
    std::lock_guard lock(m_Mutex);
    Put(key, Kind::Int, [&](sqlite3_stmt* s) { return sqlite3_bind_int64(s, 3, value); });
}

void PreferenceStore::SetFloat(std::string_view key, float value) {
    std::lock_guard lock(m_Mutex);
    // The pattern is unsigned before it widens to 64 bits: -1.0f is 0xBF800000 and is stored as
    // 3212836864, which passes GetFloat's check for negatives.
    Put(key, Kind::Float,
        [&](sqlite3_stmt* s) { return sqlite3_bind_int64(s, 3, std::bit_cast<std::uint32_t>(value)); });
}

// Ignores the kind, so it can answer true for a key whose value a getter of another kind will not
// return.
bool PreferenceStore::HasKey(std::string_view key) const {
    std::lock_guard lock(m_Mutex);
    StatementScope scope(m_Exists);
    if (BindText(m_Exists, 1, key) != SQLITE_OK) Fail("reading");
    int rc = sqlite3_step(m_Exists);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail("reading");
    return rc == SQLITE_ROW;
}

void PreferenceStore::DeleteKey(std::string_view key) {
    std::lock_guard lock(m_Mutex);
    StatementScope scope(m_Delete);
    if (BindText(m_Delete, 1, key) != SQLITE_OK) Fail("deleting from");
    // Deleting an absent key also ends in SQLITE_DONE and is no error.
    if (sqlite3_step(m_Delete) != SQLITE_DONE) Fail("deleting from");
}

void PreferenceStore::DeleteAll() {
    std::lock_guard lock(m_Mutex);
    StatementScope scope(m_DeleteAll);
    if (sqlite3_step(m_DeleteAll) != SQLITE_DONE) Fail("clearing");
}

// Passive mode moves what it can without waiting for readers or writers, so part of the log may
// remain after a normal return.
void PreferenceStore::Save() {
    std::lock_guard lock(m_Mutex);
    // A busy checkpoint (another connection reading) is not a failure: the log stays and is moved later.
    int rc = sqlite3_wal_checkpoint_v2(m_Db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) Fail("saving");
}

}  // namespace Engine
