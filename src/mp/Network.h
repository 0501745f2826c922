// The network singleton of the multiplayer game: whether the game runs the
// online front end, and whether a network session is running.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"

class Network {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemNetwork;
  // The arena lent to the networking kit.
  static constexpr uint32_t kKitArenaBytes = 1331200;

  static void Create(bool frontEnd);
  static void Destroy();
  static Network* Get() { return s_instance; }

  void Update(float dt);
  void DrawOverlay();

  bool HasFrontEnd() const { return frontEnd_ != 0; }
  bool InSession() const { return session_ != 0; }

 private:
  explicit Network(bool frontEnd) : frontEnd_(frontEnd ? 1 : 0) {}
  // Brings the networking kit up; the game runs without it when it fails.
  static void StartKit();

  static Network* s_instance;
  uint8_t frontEnd_;  // first byte: the front-end flag
  uint8_t session_ = 0;
};
