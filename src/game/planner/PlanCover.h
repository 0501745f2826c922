// The cover a planner node gives: the cover class towards a point (the
// node's walls as the plan data gives them, with the cover that blocking
// volumes add at run time) and the node's step-out masks. The plan data
// keeps them in the node's carried words: word 0 two bits of cover class
// for each of 16 directions (direction d at d x pi/8), words 1 and 2 the
// left and right step-out masks, one bit for each sector of pi/16.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

class PlanNodeDatabase;

inline constexpr float kCoverNearDistance = 120.0f;

// 0 none, 1 cover when ducking, 2 when kneeling, 3 full; 0 for a point
// within kCoverNearDistance of the node, and for no node.
int32_t GetCoverClass(const PlanNodeDatabase& db, int32_t node, const vrk::Vector3& point);

struct StepOutMasks {
  uint32_t left = 0;
  uint32_t right = 0;
};
StepOutMasks GetStepOutMasks(const PlanNodeDatabase& db, int32_t node);
// The sector (0-31) of the heading from the node to the point.
uint32_t StepOutSector(const PlanNodeDatabase& db, int32_t node, const vrk::Vector3& point);
