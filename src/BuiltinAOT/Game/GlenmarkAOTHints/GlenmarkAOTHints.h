#pragma once
// Keeps the container code that the game's mesh building needs compiled into the app. Nothing calls these
// methods; they exist to be compiled (the source file instantiates the containers of the vertex and index
// types explicitly).

namespace ZK::Game {

class GlenmarkAOTHints {
public:
    GlenmarkAOTHints() = delete;
    static void EnsureNativeContainerAOT_LineVertex();
    static void EnsureNativeContainerAOT_PlaceVertex();
    static void EnsureNativeContainerAOT_Ushort();
    static void EnsureNativeContainerAOT_Int();
};

}  // namespace ZK::Game
