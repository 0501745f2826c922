#include "cinematics/CinematicEval.h"

#include <cmath>

#include "anim/AnimController.h"
#include "anim/AnimationInst.h"
#include "cinematics/Cinematic.h"
#include "cinematics/CinematicCamera.h"
#include "cinematics/CinematicHost.h"
#include "cinematics/CinematicPlayer.h"
#include "cinematics/CommandTrack.h"
#include "platform/InputMap.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundNode.h"
#include "world/creatures/Creature.h"

namespace vrk {
namespace {

constexpr float kTwoPi = 6.2831855f;
// Below this a speed counts as no speed when converting animation time.
constexpr float kMinSpeed = 0.001f;

Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A track's (time, list) pairs in time order: an actor's path keys and
// events merged (an event before a key of the same time); the events of the
// director and command tracks; nothing for the others.
void CollectPairs(CinematicTrack& track, Array<CinematicTimedList>& out) {
  if (CinematicActorTrack* actor = track.AsActorTrack()) {
    const Array<CinematicPathKey>& keys = actor->GetPathKeys();
    const Array<CinematicEvent>& events = actor->GetEvents();
    int32_t k = 0;
    int32_t e = 0;
    while (k < keys.GetCount() || e < events.GetCount()) {
      const bool takeEvent =
          e < events.GetCount() && (k >= keys.GetCount() || events.Data()[e].time <= keys.Data()[k].time);
      if (takeEvent) {
        out.Add({events.Data()[e].time, &events.Data()[e].commands});
        ++e;
      } else {
        out.Add({keys.Data()[k].time, &keys.Data()[k].commands});
        ++k;
      }
    }
    return;
  }
  CinematicEventTrack* events = track.AsCommandTrack();
  if (events == nullptr) events = track.AsDirectorTrack();
  if (events == nullptr) return;
  for (const CinematicEvent& event : events->GetEvents()) out.Add({event.time, &event.commands});
}

void ExecuteCinematicCommands(CinematicPlayer& player, const CinematicCommandList& list, CinematicTrack& track,
                              int32_t mode, Cinematic& cinematic, float time) {
  CinematicCommandArgs args;
  args.mode = mode;
  args.time = time;
  args.cinematic = &cinematic;
  args.host = player.GetHost();
  args.active = (player.IsActive() || player.IsStartPending()) ? 1 : 0;
  args.selectedCamera = &player.SelectedCamera();
  args.endRequest = &player.EndRequest();
  list.Execute(track, args);
}

void Step(CinematicActorTrack* actor, Cinematic& cinematic, float from, float to) {
  if (actor != nullptr) StepCinematicActor(*actor, cinematic, from, to);
}

// Advances the controller by the animation time that the path's speed
// gives the remaining window time, and converts what is left back.
struct MoveAdvance {
  AnimController* controller;
  float ratio;  // animation seconds per window second; 0: one to one
  static uint32_t Run(void* context, float* remaining) {
    auto* self = static_cast<MoveAdvance*>(context);
    if (self->ratio <= 0.0f) return self->controller->Update(remaining);
    float a = *remaining * self->ratio;
    const uint32_t events = self->controller->Update(&a);
    *remaining = a / self->ratio;
    return events;
  }
};

template <class Key, class Value, class Eval>
bool EvaluateKeys(const Key* keys, int32_t count, float t, Value& value, Value& slope, const Value& zero,
                  const Value& (*first)(const Key&), Eval eval) {
  if (count <= 0) return false;
  if (count == 1) {
    value = first(keys[0]);
    slope = zero;
    return true;
  }
  const bool outside = t < keys[0].time || t > keys[count - 1].time;
  const float x = std::fmin(std::fmax(t, keys[0].time), keys[count - 1].time);
  const int32_t i = CinematicKey::FindSegment(keys, count, x);
  eval(keys[i], keys[i + 1], x, value, slope);
  if (outside) slope = zero;
  return true;
}

const float& ScalarValue(const CinematicScalarKey& key) { return key.value; }
const Vector3& PathValue(const CinematicPathKey& key) { return key.position; }

// Yaw and pitch facing along d, with roll: (roll, -atan2(z, h), atan2(y, x));
// false when d has no horizontal part.
bool FacingAngles(const Vector3& d, float roll, Vector3& angles) {
  const float h = std::sqrt(d.x * d.x + d.y * d.y);
  if (!(h > 0.0f)) return false;
  angles = Vector3(roll, -std::atan2(d.z, h), std::atan2(d.y, d.x));
  return true;
}

bool HasSoundOrEffect(const CinematicActorTrack& actor) {
  for (int32_t i = 0; i < kCinematicSlots; ++i) {
    if (actor.soundSlots[i] != nullptr || actor.effectSlots[i].GetRaw() != nullptr) return true;
  }
  return false;
}

// The actor's creature stands at position with angles (its own angles
// stay while the path stands still and nothing is faced). A creature pinned
// to another's bone is placed by its constraint instead: position and
// angles are then read back from where the constraint put it.
void PlaceActorCreature(Creature& creature, const CinematicActorTrack& actor, Vector3& position, Vector3& angles,
                        const Vector3& scale, const Vector3& velocity, bool hasTarget, float step) {
  if (!actor.boneConstrained) {
    Vector4 orientation = creature.GetOrientation();
    if (!Vector3::IsZero(velocity) || hasTarget) orientation = Vector4(angles.x, angles.y, angles.z, 0.0f);
    creature.SetPositionOrientation(Vector4(position.x, position.y, position.z, 1.0f), orientation);
  }
  creature.SetScale(scale);
  creature.UpdateTransform();  // the skeleton takes the new world matrix as its root
  if (AnimationInst* skeleton = creature.GetSkeletonInstance()) {
    skeleton->InvalidateBones(-1);
    if (actor.boneConstrained && skeleton->HasBoneConstraint()) {
      const Matrix pinned = skeleton->GetBoneMatrix({0, 0});  // applies the constraint to the root
      creature.SetMatrixFromModel(pinned);
      const Vector4& at = creature.GetPosition();
      const Vector4& turned = creature.GetOrientation();
      position = Vector3(at.x, at.y, at.z);
      angles = Vector3(turned.x, turned.y, turned.z);
    }
  }
  creature.TickTimedTracks(step);
}

float WrapAngle(float v) { return (v / kTwoPi - std::floor(v / kTwoPi)) * kTwoPi; }

// The camera actor: while the cinematic is interactive the look input turns
// the path's angles. When the interactive section has ended, the actor's
// target continues from the point the player looked at.
void MoveCameraActor(CinematicPlayer& player, Cinematic& cinematic, CinematicActorTrack& actor, float t,
                     const Vector3& position, Vector3& angles) {
  if (!cinematic.interactive && !cinematic.interactiveEnded) return;
  float a = 0.0f;
  float b = 0.0f;
  if (InputMap* input = player.GetSkipInput()) {
    a = input->GetAxis(1);
    b = input->GetAxis(0);
  }
  CinematicHost* host = player.GetHost();
  StepInteractiveCamera(cinematic, a, b, player.GetInteractiveParams(cinematic.interactiveValue),
                        host != nullptr && !host->GetLookSetting());
  angles.x += cinematic.angleOffset.x;
  angles.y += cinematic.angleOffset.y;
  angles.z += cinematic.angleOffset.z;
  if (!cinematic.interactiveEnded) return;
  CinematicActorTrack* target = cinematic.FindActorTrack(actor.GetTargetName());
  if (target != nullptr && target->GetPathKeys().GetCount() > 0) {
    Vector3 at;
    Vector3 ignored;
    GetActorPathPosition(*target, t, at, ignored, cinematic.origin);
    Matrix view;
    Matrix::Compose(Vector3::kOne, angles, position, view);
    CinematicPathKey key;
    Matrix::TransformPoint(key.position, view, Vector3(Length(Sub(at, position)), 0.0f, 0.0f));
    key.handle = key.position;
    key.time = t;
    Array<CinematicPathKey>& keys = target->GetPathKeys();
    target->InsertKey(CinematicKey::FindSegment(keys.Data(), keys.GetCount(), t), key);
  }
  cinematic.interactiveEnded = 0;
}

}  // namespace

void EvaluateCinematic(CinematicPlayer& player, Cinematic& cinematic, float t, bool replay) {
  const float at = std::fmin(std::fmax(t, 0.0f), cinematic.duration);
  if (at > cinematic.currentTime) {
    UpdateCinematicTracks(player, cinematic, CinematicCommandArgs::kModePlay, at);
    cinematic.presentPlayed = 1;
  } else if (at < cinematic.currentTime) {
    RewindCinematic(player, cinematic, at);
  } else {
    UpdateCinematicTracks(player, cinematic,
                          replay ? CinematicCommandArgs::kModePlay : CinematicCommandArgs::kModeReevaluate, at);
    if (replay) cinematic.presentPlayed = 1;
  }
  cinematic.currentTime = at;
  PlaceCinematicActors(player, cinematic, at);
  ApplyCinematicFov(player, cinematic);
}

void UpdateCinematicTracks(CinematicPlayer& player, Cinematic& cinematic, int32_t mode, float t) {
  const float from = cinematic.currentTime;
  for (int32_t i = 0; i < cinematic.GetTrackCount(); ++i) {
    CinematicTrack& track = *cinematic.GetTrack(i);
    Array<CinematicTimedList> pairs(kMemCinematic);
    CollectPairs(track, pairs);
    RunCinematicWindow(pairs.Data(), pairs.GetCount(), track, mode, player, cinematic, from, t);
  }
}

void RewindCinematic(CinematicPlayer& player, Cinematic& cinematic, float t) {
  cinematic.currentTime = 0.0f;
  cinematic.presentPlayed = 0;  // replayed in mode 0 only
  for (int32_t i = 0; i < cinematic.GetTrackCount(); ++i) {
    CinematicTrack& track = *cinematic.GetTrack(i);
    if (CinematicActorTrack* actor = track.AsActorTrack()) {
      actor->Reset();
      Creature* creature = actor->GetCreature();
      if (AnimController* controller = creature ? creature->GetAnimationInstance() : nullptr) {
        controller->PlayAnimationIndex(0, creature, 0);
      }
    }
    if (track.AsCommandTrack() != nullptr) track.End();
    Array<CinematicTimedList> pairs(kMemCinematic);
    CollectPairs(track, pairs);
    RunCinematicWindow(pairs.Data(), pairs.GetCount(), track, CinematicCommandArgs::kModeReevaluate, player, cinematic,
                       0.0f, t);
  }
}

void RunCinematicWindow(const CinematicTimedList* pairs, int32_t count, CinematicTrack& track, int32_t mode,
                        CinematicPlayer& player, Cinematic& cinematic, float from, float to) {
  CinematicActorTrack* actor = track.AsActorTrack();
  if (CinematicCommandTrack* commands = track.AsCommandTrack()) commands->UpdateRamps(to - from);
  if (count == 0) {
    Step(actor, cinematic, from, to);
    return;
  }
  const float first = pairs[0].time;
  // The first pair runs when the window begins at or before it, but not a
  // second time in play mode at the time it already played at.
  const bool firstDue = from < first || (from == first && !(to > from && cinematic.presentPlayed));
  if (count == 1) {
    if (firstDue && first <= to) ExecuteCinematicCommands(player, *pairs[0].commands, track, mode, cinematic, first);
    Step(actor, cinematic, from, to);
    return;
  }
  if (to < first || from > pairs[count - 1].time) {
    Step(actor, cinematic, from, to);
    return;
  }
  if (firstDue) ExecuteCinematicCommands(player, *pairs[0].commands, track, mode, cinematic, first);
  // The last pair at or before from: a pair exactly at from ran with the
  // window that ended there (the first pair excepted, above).
  int32_t i = 0;
  while (i + 1 < count && pairs[i + 1].time <= from) ++i;
  float c = from;
  while (i < count - 1) {
    const float g = pairs[i + 1].time;
    if (to < g) {
      Step(actor, cinematic, c, to);
      c = to;
      break;
    }
    Step(actor, cinematic, c, g);
    c = g;
    ExecuteCinematicCommands(player, *pairs[i + 1].commands, track, mode, cinematic, g);
    ++i;
  }
  if (to > c) Step(actor, cinematic, c, to);
}

void StepCinematicActor(CinematicActorTrack& actor, Cinematic& cinematic, float from, float to) {
  const float dt = to - from;
  if (!(dt > 0.0f)) return;
  Creature* creature = actor.GetCreature();
  AnimController* controller = creature ? creature->GetAnimationInstance() : nullptr;
  if (controller != nullptr && actor.playingAnimation) {
    MoveAdvance advance{controller, 0.0f};
    if (actor.move) {
      Vector3 position;
      Vector3 velocity;
      GetActorPathPosition(actor, from, position, velocity, cinematic.origin);
      const float v = Length(velocity);
      if (actor.moveSpeed > kMinSpeed && v > kMinSpeed) advance.ratio = v / actor.moveSpeed;
    }
    actor.StepAnimation(dt, &MoveAdvance::Run, &advance);
  }
  for (int32_t i = 0; i < kCinematicSlots; ++i) {
    SoundInst* sound = actor.soundSlots[i];
    if (sound == nullptr) continue;
    if (!actor.volumeRamps[i].done) sound->SetVolume(actor.volumeRamps[i].Advance(dt));
    if (!actor.pitchRamps[i].done) sound->SetPitch(actor.pitchRamps[i].Advance(dt));
  }
  actor.StepModels(dt);  // colour modulation and texture animations
}

bool EvaluateScalarKeys(const CinematicScalarKey* keys, int32_t count, float t, float& value, float& slope) {
  return EvaluateKeys(keys, count, t, value, slope, 0.0f, &ScalarValue,
                      [](const CinematicScalarKey& a, const CinematicScalarKey& b, float x, float& v, float& s) {
                        CinematicKey::Hermite(a, b, x, v, s);
                      });
}

bool EvaluateVectorKeys(const CinematicPathKey* keys, int32_t count, float t, Vector3& value, Vector3& derivative) {
  return EvaluateKeys(keys, count, t, value, derivative, Vector3::kZero, &PathValue,
                      [](const CinematicPathKey& a, const CinematicPathKey& b, float x, Vector3& v, Vector3& d) {
                        CinematicKey::Interpolate(a, b, x, v, d);
                      });
}

bool GetActorPathPosition(const CinematicActorTrack& actor, float t, Vector3& position, Vector3& velocity,
                          const Matrix& placement) {
  auto& track = const_cast<CinematicActorTrack&>(actor);
  Vector3 local;
  if (!EvaluateVectorKeys(track.GetPathKeys().Data(), track.GetPathKeys().GetCount(), t, local, velocity)) return false;
  Matrix::TransformPoint(position, placement, local);
  return true;
}

void PlaceCinematicActors(CinematicPlayer& player, Cinematic& cinematic, float t) {
  const bool current = player.GetCurrent() == &cinematic;
  for (int32_t i = 0; i < cinematic.GetTrackCount(); ++i) {
    CinematicActorTrack* actor = cinematic.GetTrack(i)->AsActorTrack();
    if (actor == nullptr || actor->GetPathKeys().GetCount() == 0) continue;
    Creature* creature = actor->GetCreature();
    const bool camera = !actor->GetName().IsEmpty() && actor->GetName() == player.SelectedCamera();
    if (creature == nullptr && !HasSoundOrEffect(*actor) && !camera) continue;

    Vector3 position;
    Vector3 velocity;
    GetActorPathPosition(*actor, t, position, velocity, cinematic.origin);
    float roll = 0.0f;
    float rollSlope = 0.0f;
    EvaluateScalarKeys(actor->GetRollKeys().Data(), actor->GetRollKeys().GetCount(), t, roll, rollSlope);
    Vector3 scale = Vector3::kOne;
    Vector3 scaleSlope;
    EvaluateVectorKeys(actor->GetScaleKeys().Data(), actor->GetScaleKeys().GetCount(), t, scale, scaleSlope);

    Vector3 angles;
    CinematicActorTrack* target = cinematic.FindActorTrack(actor->GetTargetName());
    const bool hasTarget = target != nullptr && target->GetPathKeys().GetCount() > 0;
    if (hasTarget) {
      Vector3 at;
      Vector3 ignored;
      GetActorPathPosition(*target, t, at, ignored, cinematic.origin);
      FacingAngles(Sub(at, position), roll, angles);
    } else {
      FacingAngles(velocity, roll, angles);
    }

    if (creature != nullptr) PlaceActorCreature(*creature, *actor, position, angles, scale, velocity, hasTarget,
                                                cinematic.lastStep);
    if (camera && current) {
      MoveCameraActor(player, cinematic, *actor, t, position, angles);
      if (Creature* view = player.GetCamera()) {
        view->SetPositionOrientation(Vector4(position.x, position.y, position.z, 1.0f),
                                     Vector4(angles.x, angles.y, angles.z, 0.0f));
        view->UpdateTransform();
      }
    }
    for (SoundInst* sound : actor->soundSlots) {
      if (sound != nullptr) sound->SetPosition(Vector4(position.x, position.y, position.z, 1.0f));
    }
  }
}

void ApplyCinematicFov(CinematicPlayer& player, Cinematic& cinematic) {
  if (player.GetCurrent() != &cinematic || cinematic.GetTrackCount() < 2) return;
  CinematicFovTrack* track = cinematic.GetTrack(1)->AsFovTrack();
  if (track == nullptr) return;
  float fov = kCinematicDefaultFov;
  float slope = 0.0f;
  EvaluateScalarKeys(track->GetKeys().Data(), track->GetKeys().GetCount(), cinematic.currentTime, fov, slope);
  SetCinematicCameraFov(player.GetCamera(), fov);
}

float InteractiveResponse(float x, const InteractiveParams& q) {
  if (x <= 0.0f) return 0.0f;
  if (x <= q.x1) return q.y1 / q.x1 * x;
  if (x < q.x2) return q.y1 + (x - q.x1) * (q.y2 - q.y1) / (q.x2 - q.x1);
  if (x < 1.0f) return q.y2 + (x - q.x2) * (1.0f - q.y2) / (1.0f - q.x2);
  return 1.0f;
}

void StepInteractiveCamera(Cinematic& c, float a, float b, const InteractiveParams* q, bool invertPitch) {
  const float step = c.lastStep;
  Vector3& velocity = c.angularVelocityOffset;
  if (q != nullptr && (c.interactive || c.interactiveEnded)) {
    float yawSign = -1.0f;
    float pitchSign = -1.0f;
    if (a < 0.0f) {
      a = -a;
      yawSign = 1.0f;
    }
    if (b < 0.0f) {
      b = -b;
      pitchSign = 1.0f;
    }
    float pitchRate = pitchSign * q->pitchSpeed * InteractiveResponse(b, *q);
    const float yawRate = yawSign * q->yawSpeed * InteractiveResponse(a, *q);
    if (invertPitch) pitchRate = -pitchRate;
    // The return rate pulls the offset back to rest, never past it.
    const float speed = Length(velocity);
    // A return that would overshoot stops at rest exactly.
    const float k = speed > 0.0f ? -(2.0f / 3.0f) * q->yawSpeed / speed : 0.0f;
    if (std::fabs(k) * speed * step > speed) velocity = Vector3::kZero;
    velocity.x += velocity.x * k * step;
    velocity.y += (pitchRate + velocity.y * k) * step;
    velocity.z += (yawRate + velocity.z * k) * step;
    velocity.z = std::fmin(std::fmax(velocity.z, -q->yawLimit), q->yawLimit);
    velocity.y = std::fmin(std::fmax(velocity.y, -q->pitchLimit), q->pitchLimit);
  }
  Vector3& offset = c.angleOffset;
  offset.x += velocity.x * step;
  offset.y += velocity.y * step;
  offset.z += velocity.z * step;
  if (c.wrap) {
    offset.x = WrapAngle(offset.x);
    offset.z = WrapAngle(offset.z);
  } else {
    offset.x = std::fmin(std::fmax(offset.x, c.lowerLimit.x), c.upperLimit.x);
    offset.y = std::fmin(std::fmax(offset.y, c.lowerLimit.y), c.upperLimit.y);
    offset.z = std::fmin(std::fmax(offset.z, c.lowerLimit.z), c.upperLimit.z);
  }
}

void ComputeCinematicOrigin(const Cinematic& cinematic, const Matrix& placement, Matrix& origin) {
  Matrix::SetIdentity(origin);
  for (int32_t i = 0; i < cinematic.GetTrackCount(); ++i) {
    CinematicActorTrack* actor = cinematic.GetTrack(i)->AsActorTrack();
    if (actor == nullptr || actor->GetName() != Symbol("origin") || actor->GetPathKeys().GetCount() == 0) continue;
    const CinematicPathKey& key = actor->GetPathKeys().Data()[0];
    const Vector3 d = Sub(key.handle, key.position);
    Matrix frame;
    Matrix::FromEuler(frame, Vector3(0.0f, 0.0f, std::atan2(d.y, d.x)));
    frame.m[3][0] = key.position.x;
    frame.m[3][1] = key.position.y;
    frame.m[3][2] = key.position.z;
    Matrix inverse;
    Matrix::InverseRigid(frame, inverse);
    Matrix::Multiply(origin, placement, inverse);
  }
}

}  // namespace vrk
