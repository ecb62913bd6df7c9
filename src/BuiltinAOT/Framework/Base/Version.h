#pragma once
// The game's version, as the installed version helper reports it. Nothing of the system installs one; it is
// offered to the game code. Main thread.
#include <memory>
#include <string>

namespace ZK::FW {

class Version {
public:
    class IVersionHelper {
    public:
        virtual ~IVersionHelper() = default;
        virtual std::string GameVersion() const = 0;
        virtual int InternalGameVersion() const = 0;
    };

    // The helper's game version, or the empty text without a helper.
    static std::string GameVersion();
    // The helper's internal version, or 0 without a helper.
    static int InternalGameVersion();
    static void SetVersionHelper(std::shared_ptr<IVersionHelper> versionHelper);

private:
    static std::shared_ptr<IVersionHelper> s_VersionHelper;
};

}  // namespace ZK::FW
