#pragma once
// A store of text values by text key.
#include <string>

namespace ZK::FW {

class IKeyValueDataProvider {
public:
    virtual ~IKeyValueDataProvider() = default;
    virtual std::string Get(const std::string& key) = 0;
    virtual void Set(const std::string& key, const std::string& value) = 0;
};

}  // namespace ZK::FW
