// The stream form of a "waypoints" constant (a list of named points) as a
// compiled class stores it among its initial values: int32 count, then per
// point x, y, z (floats), name A, name B (zero-terminated texts), value A
// (int32), value B, value C (floats), name C, name D (texts), value D
// (int32), the sound name (text), value E (float) and the flag (u8); every
// value aligned to its size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ResourceWriter.h"

namespace tools {

struct WaypointRecord {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  std::string nameA;
  std::string nameB;
  int32_t valueA = 0;
  float valueB = 0.0f;
  float valueC = 0.0f;
  std::string nameC;
  std::string nameD;
  int32_t valueD = 0;
  std::string sound;
  float valueE = 100.0f;
  bool flag = false;
};

// Writes the count and the points. The texts hold no NUL character.
void WriteWaypoints(ResourceWriter& w, const std::vector<WaypointRecord>& points);

// The same as bytes of a constant, which starts 4-aligned in its stream.
std::vector<uint8_t> WaypointsConstant(const std::vector<WaypointRecord>& points);

}  // namespace tools
