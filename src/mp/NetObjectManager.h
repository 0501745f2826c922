// The networked-object manager: the objects shared between the stations of
// a session (their duplicas on the other stations), stepped only while a
// session runs.
#pragma once
#include <cstdint>

class NetObjectManager {
 public:
  // The frame's step of the objects' messages.
  static void Update();
  // Brings the duplicas of other stations' objects forward by dt.
  static void RefreshDuplicas(float dt);
  static void EndOfFrame();

  static uint32_t GetFrameCount();
  static float GetDuplicaTime();
};
