// The online flow: the front end's screens and session steps, one state
// number at a time; state 25 means a joined match is ready.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"

class OnlineFlow {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemLobby;
  static constexpr int32_t kStateIdle = 0;
  static constexpr int32_t kStateMenus = 1;
  static constexpr int32_t kStateMatchReady = 25;

  static void Create();
  static void Destroy();
  static OnlineFlow* Get() { return s_instance; }

  static void Update(float dt);
  // Starts the front end (LAN or online).
  static void Start(bool lan);
  // Back to the menus after a match.
  static void ReturnFromGame();
  // The state number; idle when there is no flow.
  static int32_t GetState();

  bool IsLan() const { return lan_; }

 private:
  static OnlineFlow* s_instance;
  int32_t state_ = kStateIdle;
  bool lan_ = true;
};

namespace NetUI {
// The front end's user interface.
void Load();
void Unload();
bool IsLoaded();
}  // namespace NetUI
