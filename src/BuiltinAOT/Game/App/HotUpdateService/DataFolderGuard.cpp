#include "BuiltinAOT/Game/App/HotUpdateService/DataFolderGuard.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Engine/Application.h"
#include "Engine/Player.h"
#include "Engine/StoredPreferences.h"

namespace ZK::Game {

namespace fs = std::filesystem;

namespace {

// Whether `folder` is `other` or holds it, component by component.
bool Holds(const fs::path& folder, const fs::path& other) {
    return std::mismatch(folder.begin(), folder.end(), other.begin(), other.end()).first == folder.end();
}

// The mount points of the running system (none known where /proc/self/mountinfo cannot be read).
std::vector<fs::path> MountPoints() {
    std::vector<fs::path> points;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (!(fields >> id >> parent >> device >> root >> point)) continue;
        std::string unescaped;  // blanks and the like are written as \ooo (three octal digits)
        for (size_t i = 0; i < point.size(); ++i) {
            auto octal = [&](size_t at) { return at < point.size() && point[at] >= '0' && point[at] <= '7'; };
            if (point[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
                unescaped += static_cast<char>((point[i + 1] - '0') * 64 + (point[i + 2] - '0') * 8 +
                                               (point[i + 3] - '0'));
                i += 3;
            } else {
                unescaped += point[i];
            }
        }
        points.push_back(DataFolderGuard::AsGiven(unescaped));
    }
    return points;
}

}  // namespace

fs::path DataFolderGuard::AsGiven(const std::string& folder) {
    fs::path path(folder);
    std::error_code ec;
    if (!path.is_absolute()) path = fs::current_path(ec) / path;
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

std::string DataFolderGuard::RefusalToDelete(const fs::path& folder) {
    if (folder == folder.root_path()) return "it is a file-system root";
    std::error_code ec;
    fs::path prefix = folder.root_path();
    for (const fs::path& part : folder.relative_path()) {
        prefix /= part;
        const fs::file_status status = fs::symlink_status(prefix, ec);  // lstat: a link is seen, not followed
        if (ec) return prefix.string() + " cannot be examined: " + ec.message();
        if (fs::is_symlink(status)) return prefix.string() + " is a symbolic link";
        if (!fs::is_directory(status)) return prefix.string() + " is not a directory";
    }
    struct stat own {}, parent {};
    if (::stat(folder.c_str(), &own) == 0 && ::stat(folder.parent_path().c_str(), &parent) == 0 &&
        own.st_dev != parent.st_dev)
        return "it is the root of a file system";
    for (const fs::path& point : MountPoints())
        if (Holds(folder, point)) return "it holds the file system mounted at " + point.string();

    std::string store;
    try {
        store = Engine::StoredPreferences::Path().parent_path().string();
    } catch (const std::exception&) {
        // The store does not open (a full disk): its folder as configured.
        if (Engine::Player* player = Engine::Player::Current()) store = player->Config().preferencesPath;
    }
    const char* home = std::getenv("HOME");
    const std::pair<const char*, std::string> kept[] = {
        {"the home folder", home ? home : ""},
        {"the app package", Engine::Application::StreamingAssetsPath()},
        {"the install folder", Engine::Application::DataPath()},
        {"the preference store", store},
    };
    for (const auto& [what, path] : kept) {
        if (path.empty()) continue;
        const fs::path given = AsGiven(path);
        const fs::path real = fs::weakly_canonical(given, ec);
        for (const fs::path& other : {given, ec ? given : AsGiven(real.string())})
            if (Holds(folder, other)) return std::string(folder == other ? "it is " : "it holds ") + what + " " + path;
    }
    return "";
}

}  // namespace ZK::Game
