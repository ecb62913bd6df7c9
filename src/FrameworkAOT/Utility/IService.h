#pragma once
// The contract that the game code's services follow (implemented by the hot-update code).
namespace ZKEngine::Runtime::Meta {

// A service: something that can be disposed of.
class IService {
public:
    virtual ~IService() = default;
    virtual void Dispose() = 0;
};

}  // namespace ZKEngine::Runtime::Meta
