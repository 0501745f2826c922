// The two placeable helpers of the path planner that level designers put
// into regions: "planhelper" (a box of half sizes and a fourth value) and
// "planhelperline" (a line from the creature's place through a list of
// points). Both are never processed; the line answers two queries.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Vector.h"
#include "world/creatures/Behavior.h"

class PathRequest;

// A point list of a helper's parameters: a count and the points, three
// floats each.
struct PlanPoint {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct PlanPointList {
  int32_t count = 0;
  console::Ptr32<const PlanPoint> points;
};
static_assert(sizeof(PlanPointList) == 8, "a point list is a count and a reference");

// The reply of the line's point-list query (0x30011): the points in order.
struct PlanPointListReply {
  vrk::Array<vrk::Vector3> points{vrk::kMemCreatureGroups};
};

inline constexpr uint32_t kMsgPlanHelperValue = 0x3000D;  // int32: the parameter record's first word
inline constexpr uint32_t kMsgPlanHelperPoints = 0x30011;  // PlanPointListReply

class PlanHelper : public vrk::Behavior {
 public:
  // Parameters: four floats; a value not above 0 takes the class data's.
  void Initialise(const void* parameters) override;
  bool HandleMessage(const vrk::CreatureMessage&) override { return false; }

  const float* GetHalfSize() const { return halfSize_; }
  float GetExtra() const { return extra_; }

 private:
  float halfSize_[3] = {0, 0, 0};
  float extra_ = 0.0f;
};

class PlanHelperLine : public vrk::Behavior {
 public:
  ~PlanHelperLine() override;
  // Parameters: a PlanPointList.
  void Initialise(const void* parameters) override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;

  const vrk::Array<vrk::Vector3>& GetLine() const { return line_; }

 private:
  const PlanPointList* pointSource_ = nullptr;
  const void* paramsRecord_ = nullptr;
  vrk::Array<vrk::Vector3> line_{vrk::kMemCreatureGroups};
  uint32_t word_ = 0;
  PathRequest* request_ = nullptr;
};

// Registers "planhelper" and "planhelperline" in the behaviour registry.
void RegisterPlanHelpers();
