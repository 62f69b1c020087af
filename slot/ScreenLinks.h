#pragma once

namespace engine {
class Node;
class Scene;
} // namespace engine

// The screens of other folders that the machine opens: the lobby it returns to, the shop and the
// settings overlay.
namespace ScreenLinks {

engine::Scene* lobbyScene();
engine::Node* shopLayer(int tab); // 2001 coins, 2002 gems
engine::Node* settingLayer();
// The lobby's gallery moved to machine tile `index` and that tile pressed, on a lobby scene made by
// lobbyScene(); false when the scene holds no lobby.
bool openMachineFromLobby(engine::Scene* lobby, int index);

} // namespace ScreenLinks
