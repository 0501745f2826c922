// The drive tests' stage: a flat floor (with an optional hole and a surface
// traction), a vehicle that records what the controllers tell it, a body
// that lists the contacts a test gives it, and records loaded from the
// writers' bytes.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/vehicles/drive/DriveController.h"
#include "game/vehicles/drive/RigidBody.h"
#include "tests/game/GameFixture.h"
#include "tools/DriveRecordWriter.h"

namespace drivetest {

using vrk::Matrix;
using vrk::Vector3;
using namespace vrk::drive;

// The plane z = height, with square holes (no ground) around given points,
// and optionally another creature's body: the plane x = bodyX, met only
// from the -x side, which a ground test passes.
class FlatFloor : public DriveWorld {
 public:
  float height = 0.0f;
  float traction = 1.0f;
  std::vector<Vector3> holes;
  float holeHalf = 6.0f;
  bool body = false;
  float bodyX = 0.0f;

  bool LineTest(const Vector3& from, const Vector3& to, uint32_t, DriveHit& hit) override {
    const bool crosses = body && from.x < bodyX && to.x >= bodyX;
    float tFloor = 0.0f;
    if (FloorHit(from, to, hit, tFloor) && (!crosses || tFloor <= (bodyX - from.x) / (to.x - from.x))) return true;
    if (!crosses) return false;
    const float t = (bodyX - from.x) / (to.x - from.x);
    hit.point = Vector3(bodyX, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t);
    hit.normal = Vector3(-1, 0, 0);
    hit.traction = 1.0f;
    return true;
  }
  bool GroundTest(const Vector3& from, const Vector3& to, uint32_t, DriveHit& hit) override {
    float t = 0.0f;
    return FloorHit(from, to, hit, t);
  }

 private:
  bool FloorHit(const Vector3& from, const Vector3& to, DriveHit& hit, float& t) const {
    if (!(from.z >= height && to.z <= height) || from.z == to.z) return false;
    t = (from.z - height) / (from.z - to.z);
    const Vector3 p(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, height);
    for (const Vector3& h : holes) {
      if (std::fabs(p.x - h.x) < holeHalf && std::fabs(p.y - h.y) < holeHalf) return false;
    }
    hit.point = p;
    hit.normal = Vector3(0, 0, 1);
    hit.traction = traction;
    return true;
  }
};

struct Damage {
  uint32_t creature;
  int type;
  float amount;
};

class RecordingVehicle : public DriveVehicle {
 public:
  Matrix transform = Matrix::kIdentity;
  std::vector<Vector3> wheels{{40, 20, 0}, {40, -20, 0}, {-40, 20, 0}, {-40, -20, 0}};
  std::vector<std::string> animations, sounds;
  std::vector<Damage> damage;
  std::vector<uint32_t> tanks;
  int selfDamage = 0;
  float selfAmount = 0.0f;
  bool skid = false;

  Matrix GetTransform() const override { return transform; }
  void SetTransform(const Matrix& t) override { transform = t; }
  std::vector<Vector3> WheelNodes() const override { return wheels; }
  void SetSkid(bool playing, float) override { skid = playing; }
  void PlaySound(const char* name) override { sounds.emplace_back(name); }
  void PlayAnimation(const char* name) override { animations.emplace_back(name); }
  void AdvanceAnimation(float) override {}
  void SetTrackOffsets(float, float) override {}
  void DamageSelf(int type, float amount) override {
    ++selfDamage;
    selfAmount = amount;
    EXPECT_EQ(type, kDamageImpact);
  }
  bool IsTank(uint32_t c) override { return std::find(tanks.begin(), tanks.end(), c) != tanks.end(); }
  void DamageCreature(uint32_t c, int type, float amount, const Vector3&) override {
    damage.push_back({c, type, amount});
  }
  void PushCreature(uint32_t c, const Vector3& impulse, const Vector3&) override {
    pushes.push_back({c, 0, impulse.x});
  }
  std::vector<Damage> pushes;  // creature and the impulse's x
};

// A rigid body whose set-matrix lists the contacts the test put in `next`,
// or, with none put there, those it was handed.
class ContactBody : public RigidBody {
 public:
  using RigidBody::RigidBody;
  std::vector<DriveContact> next;
  void SetMatrix(const Matrix& t, const std::vector<DriveContact>& touched,
                 std::vector<DriveContact>* contacts) override {
    RigidBody::SetMatrix(t, touched, contacts);
    if (contacts != nullptr && !next.empty()) *contacts = next;
  }
};

inline Matrix At(float x, float y, float z) {
  Matrix m = Matrix::kIdentity;
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}

// Loaded records stay alive as long as the rig.
class Records {
 public:
  template <class T, class Put, class Def>
  const T* Load(uint32_t size, Put put, const Def& def, const T* (*check)(const void*, const vrk::RecordExtent&,
                                                                          const char*)) {
    tools::TuneBlockBuilder block;
    put(block, block.Reserve(size), def);
    loaded_.push_back(gametest::LoadRecord(block.Record()));
    return check(loaded_.back()->GetData(), vrk::RecordExtent(loaded_.back().Get()), "test");
  }

 private:
  std::vector<vrk::RefPtr<vrk::TuneData>> loaded_;
};

}  // namespace drivetest
