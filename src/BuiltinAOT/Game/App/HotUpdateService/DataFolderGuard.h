#pragma once
// The checks "Clean cache files" makes before it deletes the app's data folder with everything in it: the folder
// exactly as given (absolute, lexically normal, no trailing separator), and why it may not be deleted. Refused: a
// symbolic link at any component (each looked at with lstat, never followed), a component that is not a directory,
// a file-system root (`/`, a mount point, or a folder that holds a mount point: /proc/self/mountinfo), and a folder
// that is or holds the home folder ($HOME), the app package, the install folder or the folder of the stored
// preferences, each compared as given and as resolved.
//
// Main thread (it reads the running player's paths and opens its preference store). Nothing is changed on the
// disk; a folder that cannot be examined is refused with the reason.
#include <filesystem>
#include <string>

namespace ZK::Game {

class DataFolderGuard {
public:
    // `folder` absolute and lexically normal, without a trailing separator ("a/b/" is "a/b"): what is examined
    // is exactly what is deleted.
    static std::filesystem::path AsGiven(const std::string& folder);
    // Why `folder` (as AsGiven made it) may not be deleted as the app's own data folder, or "" when it may.
    static std::string RefusalToDelete(const std::filesystem::path& folder);
};

}  // namespace ZK::Game
