#pragma once
// The local notifications of the other platform: nothing here, the app ships none there.
namespace ZK::Game {

class LocalNotificationIOS {};

}  // namespace ZK::Game
