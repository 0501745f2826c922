// One update of a car's drive controller on a flat floor, driving and
// steering (four suspension rays, the axle solve, skid and creak detectors),
// at 60 and at 10 updates a second (an update longer than 1/60 s runs as
// steps of at most 1/60 s).
#include <benchmark/benchmark.h>

#include "game/vehicles/drive/WheeledController.h"

namespace {

using namespace vrk::drive;
using vrk::Matrix;
using vrk::Vector3;

class Floor : public DriveWorld {
 public:
  bool LineTest(const Vector3& from, const Vector3& to, uint32_t, DriveHit& hit) override {
    if (!(from.z >= 0.0f && to.z <= 0.0f) || from.z == to.z) return false;
    const float t = from.z / (from.z - to.z);
    hit.point = Vector3(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, 0.0f);
    hit.normal = Vector3(0, 0, 1);
    return true;
  }
};

class Car : public DriveVehicle {
 public:
  Matrix transform = Matrix::kIdentity;
  Matrix GetTransform() const override { return transform; }
  void SetTransform(const Matrix& t) override { transform = t; }
  std::vector<Vector3> WheelNodes() const override {
    return {{40, 20, 0}, {40, -20, 0}, {-40, 20, 0}, {-40, -20, 0}};
  }
  void SetSkid(bool, float) override {}
  void PlaySound(const char*) override {}
  void PlayAnimation(const char*) override {}
  void AdvanceAnimation(float) override {}
  void SetTrackOffsets(float, float) override {}
  void DamageSelf(int, float) override {}
  bool IsTank(uint32_t) override { return false; }
  void DamageCreature(uint32_t, int, float, const Vector3&) override {}
  void PushCreature(uint32_t, const Vector3&, const Vector3&) override {}
};

WheeledRecord SampleCar() {
  WheeledRecord r{};
  r.acceleration = 0.5f, r.topSpeedMph = 40.0f, r.maxSteer = 0.5f, r.steerRate = 2.0f, r.travel = 8.0f;
  r.grip = 1.0f, r.slideGrip = 0.8f, r.frontShare = 0.5f, r.additional = 0.1f, r.wheelRadius = 4.0f;
  r.damping = 0.05f, r.creakThreshold = 1.5f, r.rollReduction = 0.5f;
  r.body.mass = 1000.0f, r.body.halfSize[0] = 40.0f, r.body.halfSize[1] = 20.0f, r.body.halfSize[2] = 10.0f;
  return r;
}

void BM_CarControllerUpdate(benchmark::State& state) {
  Floor floor;
  Car car;
  car.transform.m[3][2] = 30.0f;
  const WheeledRecord record = SampleCar();
  auto controller = WheeledController::Create(car, floor, record);
  DriveInputs in;
  in.accelerate = 1.0f, in.steer = 0.4f;
  controller->SetDriverActive(true);
  controller->SetInputs(in);
  const float dt = 1.0f / static_cast<float>(state.range(0));
  for (auto _ : state) {
    controller->Update(dt, true);
    benchmark::DoNotOptimize(car.transform);
  }
}
BENCHMARK(BM_CarControllerUpdate)->Arg(60)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
