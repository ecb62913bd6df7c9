// lsqlite3: the input drives the module's API as a series of operations (statements prepared from input text,
// values bound, steps, resets, finalizing, closing a database with statements open, collections).
#include <sqlite3.h>

#include <cctype>
#include <string>

#include "FuzzSupport.h"
#include "LuaFuzz.h"

namespace {

const char* const kDriver = R"lua(
local sqlite = require 'lsqlite3'
local db = sqlite.open_memory()
db:exec('CREATE TABLE t(a, b, c); INSERT INTO t VALUES (1, 2.5, "x"), (NULL, x\'00ff\', -7)')
local stmts = {}
local pos = 1
local function byte() local b = input:byte(pos) or 0; pos = pos + 1; return b end
while pos <= #input do
    local op = byte() % 14
    local n = byte() % 48
    local arg = input:sub(pos, pos + n - 1)
    pos = pos + n
    local s = stmts[#stmts]
    pcall(function()
        if op == 0 then db:exec(arg)
        elseif op == 1 then stmts[#stmts + 1] = db:prepare(arg)
        elseif op == 2 then if s then s:bind_values(arg, #arg, #arg + 0.5, nil, true, math.mininteger) end
        elseif op == 3 then if s then s:bind_names({a = arg, b = #arg, [1] = arg, [2] = 0.25}) end
        elseif op == 4 then if s then s:step() end
        elseif op == 5 then if s then s:reset() end
        elseif op == 6 then if s then s:finalize(); stmts[#stmts] = nil end
        elseif op == 7 then for row in db:nrows(arg) do local _ = row end
        elseif op == 8 then for a, b in db:urows(arg) do local _ = {a, b} end
        elseif op == 9 then for row in db:rows(arg) do local _ = row end
        elseif op == 10 then if s then for row in s:nrows() do local _ = row end end
        elseif op == 11 then db:close(); db = sqlite.open_memory()
        elseif op == 12 then stmts = {}; collectgarbage()
        else local _ = db:errmsg() .. tostring(db:last_insert_rowid()) end
    end)
end
stmts = nil
pcall(db.close, db)
collectgarbage()
)lua";

// SQL whose running time or effects the input cannot bound is not the module's concern: recursive common
// table expressions (the only unbounded loops of SQL), and files made by ATTACH or VACUUM INTO. Memory is
// bounded by SQLite's heap limit (64 MiB) instead.
bool Unbounded(std::string_view text) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"with", "attach", "vacuum"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool limited = (sqlite3_hard_heap_limit64(64 << 20), true);
    (void)limited;
    std::string_view input = ZKFuzz::Text(data, size);
    if (Unbounded(input)) return 0;
    ZKFuzz::LuaFuzzState lua("lsqlite3", luaopen_lsqlite3);
    lua.SetGlobal("input", input);
    lua.Run(kDriver);
    return 0;
}
