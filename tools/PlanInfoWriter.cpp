#include "tools/PlanInfoWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <tuple>

#include "tools/ResourceWriter.h"

namespace tools {

int16_t PlanCoordinate(float v) {
  if (!(v > -32768.0f)) return -32768;
  if (v > 32767.0f) return 32767;
  return static_cast<int16_t>(std::lround(v));
}

namespace {

void WriteNodes(ResourceWriter& w, const PlanInfoImage& image) {
  w.BeginChunk("plannode", 1);
  w.WriteI16(image.usedHead);
  w.WriteI16(image.freeNodeHead);
  w.WriteI32(image.freeLinkHead);
  w.WriteU16(image.reservedWord);
  w.WriteU32(static_cast<uint32_t>(image.nodes.size()));
  for (const PlanNodeRecord& n : image.nodes) {
    w.WriteI16(n.x);
    w.WriteI16(n.y);
    w.WriteI16(n.z);
    w.WriteI16(n.next);
    w.WriteString(n.name);
    w.WriteBytes(n.extents, 4);
    for (int32_t c : n.carried) w.WriteI32(c);
    w.WriteI32(n.firstLink);
    w.WriteU16(n.flags);
    w.WriteU16(n.component);
  }
  w.WriteU32(static_cast<uint32_t>(image.links.size()));
  for (const PlanLinkRecord& l : image.links) {
    w.WriteI16(l.target);
    w.WriteI32(l.next);
    w.WriteU32(l.word);
  }
  w.WriteU32(static_cast<uint32_t>(image.shapes.size()));
  for (const auto& shape : image.shapes) {
    w.WriteU16(static_cast<uint16_t>(shape.size()));
    for (const PlanShapePointRecord& p : shape) {
      w.WriteI16(p.x);
      w.WriteI16(p.y);
      w.WriteI16(p.z);
      w.WriteU32(p.type);
      w.WriteU32(p.style);
      w.WriteString(p.action);
    }
  }
  w.WriteI32(image.carriedValue);
  w.Align(4);
  w.EndChunk();
}

void WriteBlocks(ResourceWriter& w, const PlanInfoImage& image) {
  w.BeginChunk("planblok", 1);
  w.WriteU32(static_cast<uint32_t>(image.blocks.size()));
  for (const PlanBlockRecord& b : image.blocks) {
    w.WriteI16(b.x);
    w.WriteI16(b.y);
    w.WriteI16(b.z);
    w.WriteU16(b.value);
    w.WriteU16(static_cast<uint16_t>(b.nodes.size()));
    for (int16_t n : b.nodes) w.WriteI16(n);
  }
  w.Align(4);
  w.EndChunk();
}

}  // namespace

std::vector<uint8_t> WritePlanInfo(const PlanInfoImage& image) {
  ResourceWriter w;
  w.BeginChunk("planinfo", image.version);
  if (image.withNodes) WriteNodes(w, image);
  if (image.withBlocks) WriteBlocks(w, image);
  w.EndChunk();
  return w.Take();
}

void AddPlanLink(PlanInfoImage& image, int32_t a, int32_t b, uint32_t word) {
  PlanLinkRecord link;
  link.target = static_cast<int16_t>(b);
  link.next = image.nodes[a].firstLink;
  link.word = word;
  image.nodes[a].firstLink = static_cast<int32_t>(image.links.size());
  image.links.push_back(link);
}

void RebuildPlanBlocks(PlanInfoImage& image) {
  std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<int16_t>> cells;
  for (size_t i = 0; i < image.nodes.size(); ++i) {
    const PlanNodeRecord& n = image.nodes[i];
    const auto key = std::make_tuple(static_cast<int32_t>(std::floor(n.x * 0.0027777778f)),
                                     static_cast<int32_t>(std::floor(n.y * 0.0027777778f)),
                                     static_cast<int32_t>(std::floor(n.z * 0.0055555557f)));
    cells[key].push_back(static_cast<int16_t>(i));
  }
  image.blocks.clear();
  for (const auto& [key, nodes] : cells) {
    PlanBlockRecord b;
    b.x = static_cast<int16_t>(std::get<0>(key));
    b.y = static_cast<int16_t>(std::get<1>(key));
    b.z = static_cast<int16_t>(std::get<2>(key));
    b.nodes = nodes;
    image.blocks.push_back(b);
  }
}

PlanInfoImage BuildPlanGrid(const PlanGridSpec& spec) {
  PlanInfoImage image;
  const uint8_t reach = static_cast<uint8_t>(std::min(255.0f, spec.spacing * 0.5f));
  const int32_t count = spec.columns * spec.rows;
  for (int32_t r = 0; r < spec.rows; ++r) {
    for (int32_t c = 0; c < spec.columns; ++c) {
      PlanNodeRecord n;
      n.x = PlanCoordinate(spec.originX + static_cast<float>(c) * spec.spacing);
      n.y = PlanCoordinate(spec.originY + static_cast<float>(r) * spec.spacing);
      n.z = PlanCoordinate(spec.z);
      const int32_t index = r * spec.columns + c;
      n.next = static_cast<int16_t>(index + 1 < count ? index + 1 : -1);
      std::fill(std::begin(n.extents), std::end(n.extents), reach);
      n.flags = kPlanNodeAllBodies;
      image.nodes.push_back(n);
    }
  }
  const uint32_t word = kPlanLinkAllBodies | kPlanLinkNoShape;
  for (int32_t r = 0; r < spec.rows; ++r) {
    for (int32_t c = 0; c < spec.columns; ++c) {
      const int32_t i = r * spec.columns + c;
      if (c + 1 < spec.columns) {
        AddPlanLink(image, i, i + 1, word);
        AddPlanLink(image, i + 1, i, word);
      }
      if (r + 1 < spec.rows) {
        AddPlanLink(image, i, i + spec.columns, word);
        AddPlanLink(image, i + spec.columns, i, word);
      }
    }
  }
  image.usedHead = count > 0 ? 0 : -1;
  RebuildPlanBlocks(image);
  return image;
}

namespace {

bool Inside2D(float x, float y, const float min[3], const float max[3]) {
  return x > min[0] && x < max[0] && y > min[1] && y < max[1];
}

// Whether the segment crosses the box, seen from above (slab clipping).
bool SegmentCrossesBox(float ax, float ay, float bx, float by, const float min[3], const float max[3]) {
  float t0 = 0.0f, t1 = 1.0f;
  const float d[2] = {bx - ax, by - ay};
  const float o[2] = {ax, ay};
  for (int k = 0; k < 2; ++k) {
    if (std::fabs(d[k]) < 1e-6f) {
      if (!(o[k] > min[k] && o[k] < max[k])) return false;
      continue;
    }
    float lo = (min[k] - o[k]) / d[k], hi = (max[k] - o[k]) / d[k];
    if (lo > hi) std::swap(lo, hi);
    t0 = std::max(t0, lo);
    t1 = std::min(t1, hi);
    if (t0 > t1) return false;
  }
  return true;
}

// The nearest usable node on the same level (within 1 unit of height):
// a link's end is never joined up or down a step.
int32_t NearestUsableNode(const PlanInfoImage& image, const float p[3], size_t limit) {
  int32_t best = -1;
  float bestD = 0.0f;
  for (size_t i = 0; i < limit; ++i) {
    const PlanNodeRecord& n = image.nodes[i];
    if ((n.flags & kPlanNodeAllBodies) == 0 || std::fabs(n.z - p[2]) > 1.0f) continue;
    const float dx = n.x - p[0], dy = n.y - p[1], dz = n.z - p[2];
    const float d = dx * dx + dy * dy + dz * dz;
    if (best < 0 || d < bestD) {
      best = static_cast<int32_t>(i);
      bestD = d;
    }
  }
  return best;
}

}  // namespace

void CutPlanWall(PlanInfoImage& image, const float min[3], const float max[3]) {
  for (PlanNodeRecord& n : image.nodes) {
    if (Inside2D(n.x, n.y, min, max)) {
      n.flags = static_cast<uint16_t>(n.flags & ~kPlanNodeAllBodies);
      continue;
    }
    // The free area stops at the wall: each side whose band the wall
    // crosses is cut back to the wall's face.
    const float x = n.x, y = n.y;
    const bool acrossY = max[1] > y - n.extents[1] && min[1] < y + n.extents[3];
    const bool acrossX = max[0] > x - n.extents[0] && min[0] < x + n.extents[2];
    auto clip = [](uint8_t& extent, float distance) {
      if (distance >= 0.0f && distance < extent) extent = static_cast<uint8_t>(distance);
    };
    if (acrossY && max[0] <= x) clip(n.extents[0], x - max[0]);
    if (acrossY && min[0] >= x) clip(n.extents[2], min[0] - x);
    if (acrossX && max[1] <= y) clip(n.extents[1], y - max[1]);
    if (acrossX && min[1] >= y) clip(n.extents[3], min[1] - y);
  }
  for (size_t a = 0; a < image.nodes.size(); ++a) {
    int32_t* link = &image.nodes[a].firstLink;
    while (*link >= 0) {
      PlanLinkRecord& l = image.links[static_cast<size_t>(*link)];
      const PlanNodeRecord& from = image.nodes[a];
      const PlanNodeRecord& to = image.nodes[static_cast<size_t>(l.target)];
      if (SegmentCrossesBox(from.x, from.y, to.x, to.y, min, max)) {
        *link = l.next;  // unlinked; the record stays unused
      } else {
        link = &l.next;
      }
    }
  }
}

namespace {

// The class of cover the walls give at (x, y, z) looking along angle.
uint32_t CoverAlong(const std::vector<PlanVolume>& walls, float x, float y, float z, float angle) {
  const float bx = x + kPlanCoverReach * std::cos(angle), by = y + kPlanCoverReach * std::sin(angle);
  float height = 0.0f;
  for (const PlanVolume& w : walls)
    if (SegmentCrossesBox(x, y, bx, by, w.min, w.max)) height = std::max(height, w.max[2] - z);
  // A standing soldier is about 70 tall, kneeling 45, ducking 25.
  return height >= 60.0f ? 3u : height >= 35.0f ? 2u : height >= 15.0f ? 1u : 0u;
}

bool InsideAnyWall(const std::vector<PlanVolume>& walls, float x, float y) {
  for (const PlanVolume& w : walls)
    if (Inside2D(x, y, w.min, w.max)) return true;
  return false;
}

}  // namespace

void AddPlanCover(PlanInfoImage& image, const std::vector<PlanVolume>& walls) {
  constexpr float kPi = 3.14159265f;
  for (PlanNodeRecord& n : image.nodes) {
    if ((n.flags & kPlanNodeAllBodies) == 0) continue;
    const float x = n.x, y = n.y, z = n.z;
    uint32_t cover = 0;
    for (uint32_t d = 0; d < 16; ++d) cover |= CoverAlong(walls, x, y, z, static_cast<float>(d) * kPi / 8.0f) << (2 * d);
    uint32_t left = 0, right = 0;
    for (uint32_t s = 0; s < 32; ++s) {
      const float a = static_cast<float>(s) * kPi / 16.0f;
      if (CoverAlong(walls, x, y, z, a) != 3) continue;
      for (int side = 0; side < 2; ++side) {
        const float across = a + (side == 0 ? kPi / 2.0f : -kPi / 2.0f);
        const float sx = x + kPlanStepOut * std::cos(across), sy = y + kPlanStepOut * std::sin(across);
        if (InsideAnyWall(walls, sx, sy) || CoverAlong(walls, sx, sy, z, a) != 0) continue;
        (side == 0 ? left : right) |= 1u << s;
      }
    }
    n.carried[0] = static_cast<int32_t>(cover);
    n.carried[1] = static_cast<int32_t>(left);
    n.carried[2] = static_cast<int32_t>(right);
  }
}

void AddPlanActionLink(PlanInfoImage& image, const float a[3], const float b[3], const std::string& name) {
  const size_t grid = image.nodes.size();
  const int32_t nearA = NearestUsableNode(image, a, grid);
  const int32_t nearB = NearestUsableNode(image, b, grid);
  for (int k = 0; k < 2; ++k) {
    const float* p = k == 0 ? a : b;
    PlanNodeRecord n;
    n.x = PlanCoordinate(p[0]);
    n.y = PlanCoordinate(p[1]);
    n.z = PlanCoordinate(p[2]);
    std::fill(std::begin(n.extents), std::end(n.extents), static_cast<uint8_t>(2));
    n.flags = kPlanNodeAllBodies;
    if (k == 0) n.name = name;
    if (!image.nodes.empty()) image.nodes.back().next = static_cast<int16_t>(image.nodes.size());
    image.nodes.push_back(n);
  }
  const int32_t from = static_cast<int32_t>(grid), to = static_cast<int32_t>(grid + 1);
  const uint32_t plain = kPlanLinkAllBodies | kPlanLinkNoShape;
  AddPlanLink(image, from, to, plain | kPlanLinkAction);
  if (nearA >= 0) {
    AddPlanLink(image, from, nearA, plain);
    AddPlanLink(image, nearA, from, plain);
  }
  if (nearB >= 0) {
    AddPlanLink(image, to, nearB, plain);
    AddPlanLink(image, nearB, to, plain);
  }
  if (image.usedHead < 0) image.usedHead = 0;
  RebuildPlanBlocks(image);
}

namespace {

bool ParsePoint(const std::string& word, float out[3]) {
  std::istringstream in(word);
  char c1 = 0, c2 = 0;
  return static_cast<bool>(in >> out[0] >> c1 >> out[1] >> c2 >> out[2]) && c1 == ',' && c2 == ',' &&
         in.peek() == EOF && std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

// A whole decimal word in 1..max; anything else (signs, junk, values that
// would overflow a product) is refused.
bool ParseCount(const std::string& word, long max, int& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (errno != 0 || end == word.c_str() || *end != '\0' || v < 1 || v > max) return false;
  out = static_cast<int>(v);
  return true;
}

// One statement; false with why when it cannot be read.
bool ParsePlanLine(const std::vector<std::string>& w, PlanText& out, int& grids, std::string& why) {
  float a[3];
  if (w[0] == "grid") {
    PlanGridSpec spec;
    if (w.size() != 5 || !ParsePoint(w[3], a)) {
      why = "a grid is COLUMNS ROWS X,Y,Z SPACING";
      return false;
    }
    spec.originX = a[0];
    spec.originY = a[1];
    spec.z = a[2];
    spec.spacing = std::strtof(w[4].c_str(), nullptr);
    if (!ParseCount(w[1], 30000, spec.columns) || !ParseCount(w[2], 30000, spec.rows) ||
        static_cast<long>(spec.columns) * spec.rows > 30000 || !(spec.spacing > 0.0f) ||
        !std::isfinite(spec.originX + spec.spacing * static_cast<float>(spec.columns)) ||
        !std::isfinite(spec.originY + spec.spacing * static_cast<float>(spec.rows))) {
      why = "a grid needs 1 to 30000 nodes and a spacing above 0";
      return false;
    }
    out.image = BuildPlanGrid(spec);
    ++grids;
    return true;
  }
  if (w[0] == "volume") {
    PlanVolume v;
    if (w.size() != 4 || !ParsePoint(w[1], v.min) || !ParsePoint(w[2], v.max)) {
      why = "a volume is X,Y,Z X,Y,Z KINDS";
      return false;
    }
    v.kinds = static_cast<uint32_t>(std::strtoul(w[3].c_str(), nullptr, 0));
    out.volumes.push_back(v);
    return true;
  }
  if (w[0] == "helperline" || w[0] == "route") {
    std::vector<float> points;
    for (size_t i = 1; i < w.size(); ++i) {
      if (!ParsePoint(w[i], a)) {
        why = w[0] + ": " + w[i] + " is not X,Y,Z";
        return false;
      }
      points.insert(points.end(), a, a + 3);
    }
    if (w[0] == "route" ? points.size() != 6 : points.empty()) {
      why = w[0] == "route" ? "a route is X,Y,Z X,Y,Z" : "a helper line needs a point";
      return false;
    }
    if (w[0] == "route") {
      out.route = points;
    } else {
      out.helperLines.push_back(points);
    }
    return true;
  }
  if (w[0] == "wall" || w[0] == "link") {
    PlanVolume v;
    if (w.size() != (w[0] == "wall" ? 3u : 4u) || !ParsePoint(w[1], v.min) || !ParsePoint(w[2], v.max) ||
        (w[0] == "link" && w[3].empty())) {
      why = w[0] == "wall" ? "a wall is X,Y,Z X,Y,Z" : "a link is X,Y,Z X,Y,Z NAME";
      return false;
    }
    if (grids != 1) {
      why = w[0] + " before the grid";
      return false;
    }
    if (w[0] == "wall") {
      float lo[3], hi[3];
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(v.min[k], v.max[k]);
        hi[k] = std::max(v.min[k], v.max[k]);
      }
      CutPlanWall(out.image, lo, hi);
      PlanVolume wall;
      std::copy(lo, lo + 3, wall.min);
      std::copy(hi, hi + 3, wall.max);
      out.walls.push_back(wall);
    } else {
      AddPlanActionLink(out.image, v.min, v.max, w[3]);
    }
    return true;
  }
  why = "unknown statement " + w[0];
  return false;
}

}  // namespace

bool ParsePlanText(const std::string& text, PlanText& out, std::string& why) {
  std::istringstream lines(text);
  std::string line;
  int number = 0, grids = 0;
  while (std::getline(lines, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (!ParsePlanLine(w, out, grids, why)) {
      why = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  if (grids != 1) {
    why = "a plan has exactly one grid";
    return false;
  }
  AddPlanCover(out.image, out.walls);
  return true;
}

}  // namespace tools
