#pragma once
// What more than one of InitSdk's source files needs: the publisher SDK's one instance. Internal to InitSdk: only
// the InitSdk*.cpp files beside this header include it. Main thread only, like InitSdk; the instance belongs to
// NorvaneSDK, which creates it on first use and keeps it for the process.
#include "Plugins/script/SDK/NorvaneSDK.h"

namespace ZK::Game::InitSdkDetail {

inline norvanesdk::NorvaneSDK& Sdk() {
    return *norvanesdk::NorvaneSDK::GetInstance();
}

}  // namespace ZK::Game::InitSdkDetail
