// Cells for the world's tests: boxes along x, 10 high and deep, and square
// portals in the plane x = const facing +x.
#pragma once
#include <string>

#include "tools/CellGroupWriter.h"

namespace worldtest {

inline tools::CellGroupCell BoxCell(const std::string& name, float x0, float x1) {
  tools::CellGroupCell c;
  c.name = name;
  c.min = {x0, 0.0f, 0.0f};
  c.max = {x1, 10.0f, 10.0f};
  return c;
}

inline tools::CellGroupPortal PortalTo(const std::string& name, const std::string& target, float x) {
  tools::CellGroupPortal p;
  p.name = name;
  p.target = target;
  p.points = {{x, 0.0f, 0.0f}, {x, 4.0f, 0.0f}, {x, 4.0f, 4.0f}, {x, 0.0f, 4.0f}};
  p.normal = {1.0f, 0.0f, 0.0f};
  return p;
}

}  // namespace worldtest
