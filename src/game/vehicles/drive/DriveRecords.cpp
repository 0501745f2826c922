#include "game/vehicles/drive/DriveRecords.h"

#include <cmath>

#include "foundation/DebugOutput.h"

namespace vrk::drive {
namespace {

constexpr float kHalfPi = 1.5707963f;

// A positive, finite value; else reported.
bool Positive(float v, const char* reader, const char* what) {
  if (std::isfinite(v) && v > 0.0f) return true;
  ReportError("%s: %s %g must be above 0\n", reader, what, static_cast<double>(v));
  return false;
}

// A finite value (any sign).
bool Finite(float v, const char* reader, const char* what) {
  if (std::isfinite(v)) return true;
  ReportError("%s: %s is not a finite number\n", reader, what);
  return false;
}

bool BodyUsable(const BodyRecord& b, const char* reader) {
  return Positive(b.mass, reader, "body mass") && Finite(b.hullGrip, reader, "hull grip") &&
         Positive(b.halfSize[0], reader, "body length") && Positive(b.halfSize[1], reader, "body width") &&
         Positive(b.halfSize[2], reader, "body height");
}

}  // namespace

const WheeledRecord* CheckWheeledRecord(const void* p, const RecordExtent& extent, const char* reader) {
  const auto* r = CheckedRecord<WheeledRecord>(p, extent, reader);
  if (r == nullptr) return nullptr;
  bool ok = Positive(r->topSpeedMph, reader, "top speed") && Positive(r->travel, reader, "suspension travel") &&
            Positive(r->wheelRadius, reader, "wheel radius") && Finite(r->acceleration, reader, "acceleration") &&
            Finite(r->steerRate, reader, "steering rate") && Finite(r->grip, reader, "grip") &&
            Finite(r->slideGrip, reader, "sliding grip") && Finite(r->frontShare, reader, "front share") &&
            Finite(r->additional, reader, "additional acceleration") && Finite(r->damping, reader, "damping") &&
            Finite(r->creakThreshold, reader, "creak threshold") && Finite(r->rollReduction, reader, "roll reduction") &&
            BodyUsable(r->body, reader) && NameFits(r->creakSound, extent, reader);
  if (ok && !(r->maxSteer >= 0.0f && r->maxSteer < kHalfPi)) {
    ReportError("%s: steering angle %g is not below pi/2\n", reader, static_cast<double>(r->maxSteer));
    ok = false;
  }
  return ok ? r : nullptr;
}

const TrackedRecord* CheckTrackedRecord(const void* p, const RecordExtent& extent, const char* reader) {
  const auto* r = CheckedRecord<TrackedRecord>(p, extent, reader);
  if (r == nullptr) return nullptr;
  const bool ok = Positive(r->topSpeedMph, reader, "top speed") && Positive(r->travel, reader, "suspension travel") &&
                  Finite(r->turnFactor, reader, "turn factor") && Finite(r->rollReduction, reader, "roll reduction") &&
                  Finite(r->damping, reader, "damping") && BodyUsable(r->body, reader);
  return ok ? r : nullptr;
}

const HoverRecord* CheckHoverRecord(const void* p, const RecordExtent& extent, const char* reader) {
  const auto* r = CheckedRecord<HoverRecord>(p, extent, reader);
  if (r == nullptr) return nullptr;
  const bool ok = Finite(r->forwardSpeed, reader, "forward speed") && Finite(r->sidewaysSpeed, reader, "sideways speed") &&
                  Finite(r->maxAccel, reader, "acceleration") && Finite(r->maxYawRate, reader, "yaw rate") &&
                  Finite(r->maxYawAccel, reader, "yaw acceleration") && Finite(r->probeHeight, reader, "probe height") &&
                  Positive(r->hoverHeight, reader, "hover height") && Finite(r->maxAirTime, reader, "air time") &&
                  BodyUsable(r->body, reader);
  return ok ? r : nullptr;
}

const LeggedRecord* CheckLeggedRecord(const void* p, const RecordExtent& extent, const char* reader) {
  const auto* r = CheckedRecord<LeggedRecord>(p, extent, reader);
  if (r == nullptr) return nullptr;
  const bool ok = Finite(r->forwardSpeed, reader, "forward speed") && Finite(r->backwardSpeed, reader, "backward speed") &&
                  Finite(r->sidewaysSpeed, reader, "sideways speed") && Finite(r->rateForward, reader, "forward rate") &&
                  Finite(r->rateBackward, reader, "backward rate") && Finite(r->rateSideways, reader, "sideways rate") &&
                  Finite(r->turnRate, reader, "turn rate") && Finite(r->pushFactor, reader, "push factor") &&
                  Finite(r->maxAirTime, reader, "air time") && BodyUsable(r->body, reader);
  return ok ? r : nullptr;
}

}  // namespace vrk::drive
