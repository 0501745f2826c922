// The writer of path-planner data: one "planinfo" chunk (version 78)
// holding a "plannode" sub-chunk (the node database: nodes, links, link
// shapes) and a "planblok" sub-chunk (the block grid). Values are
// little-endian, 16-bit fields at even and 32-bit fields at multiple-of-4
// offsets, strings NUL-terminated without alignment.
//
// BuildPlanGrid makes a plan from a rectangular grid of nodes joined to
// their four neighbours, with the blocks of their positions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct PlanNodeRecord {
  int16_t x = 0, y = 0, z = 0;
  int16_t next = -1;
  std::string name;
  uint8_t extents[4] = {0, 0, 0, 0};  // -x, -y, +x, +y
  int32_t carried[4] = {0, 0, 0, 0};
  int32_t firstLink = -1;
  uint16_t flags = 0;
  uint16_t component = 0;
};

struct PlanLinkRecord {
  int16_t target = -1;
  int32_t next = -1;
  uint32_t word = 0;
};

struct PlanShapePointRecord {
  int16_t x = 0, y = 0, z = 0;
  uint32_t type = 0;
  uint32_t style = 0;
  std::string action;
};

struct PlanBlockRecord {
  int16_t x = 0, y = 0, z = 0;
  uint16_t value = 0x7FFF;
  std::vector<int16_t> nodes;
};

struct PlanInfoImage {
  uint32_t version = 78;
  int16_t usedHead = -1;
  int16_t freeNodeHead = -1;
  int32_t freeLinkHead = -1;
  uint16_t reservedWord = 0;
  std::vector<PlanNodeRecord> nodes;
  std::vector<PlanLinkRecord> links;
  std::vector<std::vector<PlanShapePointRecord>> shapes;
  int32_t carriedValue = 0;
  bool withNodes = true;
  bool withBlocks = true;
  std::vector<PlanBlockRecord> blocks;
};

// Link word pieces.
inline constexpr uint32_t kPlanLinkAllBodies = 0x7u << 6;
inline constexpr uint32_t kPlanLinkNoShape = 0x3FFFu << 18;
inline constexpr uint16_t kPlanNodeAllBodies = 0xF000;

// A world coordinate as a stored 16-bit one, clamped to the 16-bit range.
int16_t PlanCoordinate(float v);

std::vector<uint8_t> WritePlanInfo(const PlanInfoImage& image);

struct PlanGridSpec {
  int32_t columns = 2;
  int32_t rows = 2;
  float originX = 0.0f, originY = 0.0f, z = 0.0f;
  float spacing = 200.0f;
};
// Nodes row by row (index = row x columns + column), each usable by every
// body kind with a free area reaching halfway to its neighbours (at most
// 255), linked both ways to the neighbours along x then y; one component;
// the used list in index order; no free slots; the blocks of the nodes'
// cells listing them.
PlanInfoImage BuildPlanGrid(const PlanGridSpec& spec);
// Appends a link from a to b at the front of a's chain.
void AddPlanLink(PlanInfoImage& image, int32_t a, int32_t b, uint32_t word);
// Recomputes the blocks from the node positions.
void RebuildPlanBlocks(PlanInfoImage& image);

// A region's plan as text, one statement a line ('#' starts a comment):
//   grid COLUMNS ROWS X,Y,Z SPACING     the nodes (BuildPlanGrid)
//   volume X,Y,Z X,Y,Z KINDS            a blocking volume's box and kinds
//   helperline X,Y,Z [X,Y,Z ...]        the points of a "planhelperline"
//   route X,Y,Z X,Y,Z                   a path to plan, from and to
//   wall X,Y,Z X,Y,Z                    a box no grid link crosses; nodes
//                                       inside it are usable by no body, the
//                                       free areas of the others end at it
//   link X,Y,Z X,Y,Z NAME               a one-way action link between two
//                                       new nodes (the first named NAME,
//                                       the helper object that crosses
//                                       it), each joined both ways to its
//                                       nearest usable grid node
struct PlanVolume {
  float min[3] = {0, 0, 0};
  float max[3] = {0, 0, 0};
  uint32_t kinds = 0;
};
struct PlanText {
  PlanInfoImage image;
  std::vector<PlanVolume> walls;
  std::vector<PlanVolume> volumes;
  std::vector<std::vector<float>> helperLines;  // x, y, z per point
  std::vector<float> route;                     // from x, y, z, to x, y, z
};
inline constexpr uint32_t kPlanLinkAction = 0x1u;
// Takes every link that crosses the box (seen from above) out of its chain,
// makes the nodes inside it unusable and cuts the free areas of the others
// back to its faces.
void CutPlanWall(PlanInfoImage& image, const float min[3], const float max[3]);
// Adds the two nodes of an action link from a to b, the first named name.
void AddPlanActionLink(PlanInfoImage& image, const float a[3], const float b[3], const std::string& name);
// The cover a node's walls give, in three of its carried words: word 0 the
// cover class (0 none, 1 when ducking, 2 when kneeling, 3 full) in each of
// 16 directions (two bits each, direction d at angle d x pi/8), words 1
// and 2 the left and right step-out masks (bit s: standing in cover in the
// direction s x pi/16, a step to that side clears the line). A wall within
// kPlanCoverReach of the node in a direction covers it by its height above
// the node.
inline constexpr float kPlanCoverReach = 70.0f;
inline constexpr float kPlanStepOut = 40.0f;
void AddPlanCover(PlanInfoImage& image, const std::vector<PlanVolume>& walls);
// False, with the line and the reason in why, for a statement it cannot
// read or a text without exactly one grid. The walls' cover is added to the
// grid's nodes.
bool ParsePlanText(const std::string& text, PlanText& out, std::string& why);

}  // namespace tools
