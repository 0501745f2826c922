// Bone-dynamics tuning read back from its writer, refused when damaged, and
// the simulation it drives: sub-steps, links, impulses and the bones it
// hands to bone evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "anim/AnimationInst.h"
#include "anim/BoneDynamics.h"
#include "anim/BsdFileType.h"
#include "anim/Skeleton.h"
#include "foundation/ResourceInput.h"
#include "platform/StreamManager.h"
#include "tools/BoneDynamicsWriter.h"

namespace {

using vrk::BoneDynamics;
using vrk::BoneDynamicsData;
using vrk::BoneDynamicsResource;
using vrk::Vector3;

// The stream manager and the "bsdfile " type for one test.
class TypeScope {
 public:
  TypeScope() {
    if (GetStreamManager() == nullptr) {
      CreateStreamManager();
      ownsStreams_ = true;
    }
    vrk::CreateBsdFileType();
  }
  ~TypeScope() {
    vrk::DestroyBsdFileType();
    if (ownsStreams_) DestroyStreamManager();
  }

 private:
  bool ownsStreams_ = false;
};

vrk::RefPtr<BoneDynamicsData> Load(const tools::BsdImage& image, const char* name = "tail") {
  const std::vector<uint8_t> bytes = tools::WriteBsdFile(image);
  vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return static_cast<BoneDynamicsData*>(BoneDynamicsResource::Get()->Read(input, vrk::Symbol(name)));
}

// A pinned particle on bone id 2 and a free one on bone id 3, 10 below it,
// held together by one link.
tools::BsdImage Pendulum() {
  tools::BsdImage image;
  image.hasStep = 1;
  image.step = 0.004f;
  image.retention = 0.98f;
  image.iterations = 4;
  image.gravity[2] = -100.0f;
  image.particles = {{2, vrk::BoneDynamicsParticle::kPinned, 1.0f, {0, 0, 0}}, {3, 0, 0.0f, {0, 0, 0}}};
  image.links = {{0, 1, 0, vrk::BoneDynamicsLink::kMeasureRest, 0.0f, 0.0f}};
  image.spheres = {{2, 1.5f, {0, 0, 0}}};
  image.colliders = {{1, 0.5f}};
  return image;
}

TEST(BoneDynamicsData, WriterImagesReadBackFieldByField) {
  TypeScope scope;
  vrk::RefPtr<BoneDynamicsData> data = Load(Pendulum());
  ASSERT_TRUE(data);
  EXPECT_EQ(data->step, 0.004f);
  EXPECT_EQ(data->retention, 0.98f);
  EXPECT_EQ(data->iterations, 4);
  EXPECT_EQ(data->gravity.z, -100.0f);
  ASSERT_EQ(data->particles.GetCount(), 2);
  EXPECT_EQ(data->particles[0].node, 2);
  EXPECT_EQ(data->particles[0].inverseMass, 1.0f);
  EXPECT_EQ(data->particles[1].inverseMass, 1e6f) << "a mass of 0 weighs nothing";
  ASSERT_EQ(data->links.GetCount(), 1);
  EXPECT_EQ(data->links[0].flags, vrk::BoneDynamicsLink::kMeasureRest);
  ASSERT_EQ(data->spheres.GetCount(), 1);
  EXPECT_EQ(data->spheres[0].radius2, 2.25f);
  ASSERT_EQ(data->colliders.GetCount(), 1);
  EXPECT_EQ(data->colliders[0].radius2, 0.25f);

  // Entered under its name: a second read of the name gives the same
  // record, and the lookup reads '\' as '/'.
  tools::BsdImage other;
  const std::vector<uint8_t> bytes = tools::WriteBsdFile(other);
  vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(BoneDynamicsResource::Get()->Read(input, vrk::Symbol("tail")), data.Get());
  vrk::RefPtr<BoneDynamicsData> named = Load(Pendulum(), "fx/tail");
  EXPECT_EQ(BoneDynamicsResource::Get(vrk::Symbol("fx\\tail")).Get(), named.Get());
  EXPECT_FALSE(BoneDynamicsResource::Get(vrk::Symbol("fx\\none")));

  // Without has-step the sub-step is the default; empty arrays read none.
  vrk::RefPtr<BoneDynamicsData> plain = Load(other, "plain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->step, BoneDynamicsData::kDefaultStep);
  EXPECT_EQ(plain->particles.GetCount(), 0);
}

TEST(BoneDynamicsData, DamagedTuningIsReportedAndRefused) {
  struct Case {
    const char* name;
    void (*damage)(tools::BsdImage&);
    const char* report;
  };
  const Case cases[] = {
      {"link past the particles", [](tools::BsdImage& i) { i.links[0].b = 2; }, "a link joins particles 0 and 2"},
      {"collider past the particles", [](tools::BsdImage& i) { i.colliders[0].particle = 5; }, "collider names particle 5"},
      {"negative collider", [](tools::BsdImage& i) { i.colliders[0].particle = -1; }, "collider names particle -1"},
      {"step not a number", [](tools::BsdImage& i) { i.step = std::nanf(""); }, "out of range"},
      {"step too short to finish", [](tools::BsdImage& i) { i.step = 1e-9f; }, "out of range"},
      {"endless relaxation", [](tools::BsdImage& i) { i.iterations = 1 << 30; }, "relaxation passes"},
      {"mass not a number", [](tools::BsdImage& i) { i.particles[0].mass = INFINITY; }, "not a number"},
  };
  TypeScope scope;
  for (const Case& c : cases) {
    tools::BsdImage image = Pendulum();
    c.damage(image);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Load(image, c.name)) << c.name;
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.report), std::string::npos) << c.name;
    EXPECT_EQ(BoneDynamicsResource::Get()->Find(vrk::Symbol(c.name)), nullptr) << c.name;
  }

  // Counts that the chunk cannot hold, and bodies cut anywhere.
  const std::vector<uint8_t> whole = tools::WriteBsdFile(Pendulum());
  for (size_t cut = 0; cut < whole.size(); cut += 3) {
    vrk::MemoryInputStream input(whole.data(), static_cast<uint32_t>(cut));
    testing::internal::CaptureStderr();
    EXPECT_EQ(BoneDynamicsResource::Get()->Read(input, vrk::Symbol("cut")), nullptr) << cut;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("bsdfile cut"), std::string::npos) << cut;
  }
  tools::ResourceWriter w;
  tools::BsdImage huge;
  tools::AppendBsdFile(w, huge);
  w.PatchU32(36, 0x7FFFFFFF);  // the particle count
  vrk::MemoryInputStream input(w.Data().data(), static_cast<uint32_t>(w.Size()));
  testing::internal::CaptureStderr();
  EXPECT_EQ(BoneDynamicsResource::Get()->Read(input, vrk::Symbol("huge")), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("particles do not fit"), std::string::npos);
}

// A hanging chain: root id 1 at the origin, bone id 2 at z 10 (carrying the
// pinned particle) and bone id 3 at z 0 (the free one).
struct Rig {
  Rig() {
    const std::vector<vrk::SkeletonNode> nodes = {
        {Vector3(0, 0, 0), 1, 0, -1}, {Vector3(0, 0, 10), 2, 1, 0}, {Vector3(0, 0, 0), 3, 2, 1}};
    skeleton.reset(vrk::Skeleton::Build(nodes.data(), 3));
    inst.reset(vrk::AnimationInst::Create(skeleton.get(), nullptr));
  }
  Vector3 Joint(uint16_t id) {
    Vector3 p;
    inst->GetBonePosition(p, inst->GetBoneRef(id));
    return p;
  }
  // One frame: the layer's step, then the post-update.
  int32_t Frame(vrk::CharScaleHandle& handle, float dt) {
    float step = dt;
    handle.Update(step, nullptr);
    EXPECT_EQ(step, 0.0f) << "the handle consumes the layer's time";
    const int32_t moving = handle.PostUpdate();
    inst->InvalidateBones(-1);
    return moving;
  }

  std::unique_ptr<vrk::Skeleton> skeleton;
  std::unique_ptr<vrk::AnimationInst> inst;
};

float Distance(const Vector3& a, const Vector3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST(BoneDynamics, FramesAreCutIntoSubStepsThatAddUpToTheFrame) {
  TypeScope scope;
  tools::BsdImage image = Pendulum();
  image.iterations = 1;  // one pass, one callback per sub-step
  struct Case {
    int32_t hasStep;
    float step;
    float frame;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {0, 0.0f, 1.0f / 60.0f, {0.004f, 0.004f, 0.004f, 0.004f, 1.0f / 60.0f - 0.016f}},
      {1, 0.004f, 0.005f, {0.005f}},  // below 1.5 sub-steps: one
      {1, 0.0f, 0.02f, {0.02f}},      // no sub-step length: the whole frame
      // A stall is cut into at most kMaxSubSteps equal sub-steps.
      {1, 0.004f, 10.0f, std::vector<float>(BoneDynamics::kMaxSubSteps, 10.0f / BoneDynamics::kMaxSubSteps)},
  };
  for (const Case& c : cases) {
    image.hasStep = c.hasStep;
    image.step = c.step;
    vrk::RefPtr<BoneDynamicsData> data = Load(image, ("steps" + std::to_string(c.frame)).c_str());
    ASSERT_TRUE(data);
    Rig rig;
    BoneDynamics sim;
    sim.Build(*data, *rig.skeleton);
    sim.Reset(*rig.inst);
    std::vector<float> steps;
    sim.SetPassCallback([](BoneDynamics& s, void* user) {
      static_cast<std::vector<float>*>(user)->push_back(s.GetLastSubStep());
    }, &steps);
    EXPECT_EQ(sim.Step(*rig.inst, 0.0f), 0) << "no time, no step";
    EXPECT_EQ(sim.Step(*rig.inst, 0.5f), 1);
    float first = 0.0f;
    for (float s : steps) first += s;
    EXPECT_NEAR(first, 1.0f / 60.0f, 1e-6f) << "the first step is one nominal frame";
    steps.clear();
    sim.Step(*rig.inst, c.frame);
    ASSERT_EQ(steps.size(), c.expected.size());
    float sum = 0.0f;
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_NEAR(steps[i], c.expected[i], 1e-6f) << i;
      sum += steps[i];
    }
    EXPECT_NEAR(sum, c.frame, 1e-6f * c.frame * 100);
  }
}

TEST(BoneDynamics, TheSimulationDrivesTheBonesItsParticlesRideOn) {
  TypeScope scope;
  tools::BsdImage image = Pendulum();
  image.gravity[2] = 0.0f;
  image.retention = 0.9f;
  vrk::RefPtr<BoneDynamicsData> data = Load(image);
  ASSERT_TRUE(data);
  Rig rig;
  vrk::CharScaleHandle handle(1, rig.inst.get(), data.Get());
  ASSERT_TRUE(handle.HasSimulation());
  ASSERT_EQ(handle.GetSimulation().GetDrivenBones().GetCount(), 1) << "only the free particle drives its bone";
  EXPECT_EQ(rig.inst->GetFilterTable().GetOwner(2), 1) << "the driven bone belongs to the handle's layer";
  EXPECT_EQ(rig.inst->GetFilterTable().GetOwner(1), 0);
  handle.Reset();
  EXPECT_FLOAT_EQ(handle.GetSimulation().GetLinks()[0].rest, 10.0f) << "measured at reset";

  // At rest nothing moves and the rest time grows frame by frame.
  EXPECT_EQ(rig.Frame(handle, 1.0f / 60.0f), 0);
  EXPECT_EQ(rig.Frame(handle, 1.0f / 60.0f), 0);
  EXPECT_NEAR(handle.GetRestTime(), 2.0f / 60.0f, 1e-6f);

  // A push sideways swings the free end; the link keeps it 10 from the
  // pinned one, and the bone turns to point along the link.
  handle.ApplyImpulse(3, Vector3(0.5f, 0, 0));
  EXPECT_EQ(rig.Frame(handle, 1.0f / 60.0f), 1);
  EXPECT_EQ(handle.GetRestTime(), 0.0f) << "moving again";
  for (int i = 0; i < 5; ++i) rig.Frame(handle, 1.0f / 60.0f);
  const Vector3 top = rig.Joint(2);
  const Vector3 end = rig.Joint(3);
  EXPECT_GT(end.x, 1.0f);
  EXPECT_NEAR(Distance(top, end), 10.0f, 0.05f);
  Vector3 up;
  vrk::Matrix::RotateVector(up, rig.inst->GetBoneMatrix(rig.inst->GetBoneRef(3)), Vector3(0, 0, 10));
  EXPECT_NEAR(up.x, top.x - end.x, 1e-3f);
  EXPECT_NEAR(up.z, top.z - end.z, 1e-3f);

  // Without an instance or data the handle has nothing to simulate.
  vrk::CharScaleHandle none(1, nullptr, data.Get());
  EXPECT_FALSE(none.HasSimulation());
  EXPECT_EQ(none.PostUpdate(), 0);
  vrk::CharScaleHandle unknown(2, rig.inst.get(), vrk::Symbol("no such tuning"));
  EXPECT_EQ(unknown.GetFilter(), nullptr);
}

TEST(BoneDynamics, ImpulsesFadeWithDistanceFromTheBone) {
  TypeScope scope;
  tools::BsdImage image = Pendulum();
  image.particles[0].flags = 0;  // both free
  image.particles[0].offset[2] = 30.0f;  // 40 above the lower one
  image.links.clear();
  vrk::RefPtr<BoneDynamicsData> data = Load(image);
  Rig rig;
  vrk::CharScaleHandle handle(1, rig.inst.get(), data.Get());
  handle.Reset();
  handle.ApplyImpulse(3, Vector3(0, 4, 0));
  const auto& particles = handle.GetSimulation().GetParticles();
  EXPECT_FLOAT_EQ(particles[1].position.y - particles[1].previous.y, 4.0f) << "the full impulse at the bone";
  EXPECT_FLOAT_EQ(particles[0].position.y - particles[0].previous.y, 1.0f) << "a quarter 25 and more away";
}

TEST(BoneDynamics, PlanesSpheresAndCollidersPushParticlesOut) {
  TypeScope scope;
  struct Case {
    const char* what;
    uint16_t flags;                 // of the free particle
    std::vector<tools::BsdSphere> spheres;
    std::vector<tools::BsdCollider> colliders;
    bool worldCollider;
    float (*measure)(const Vector3& p);
    float least;
  };
  const Case cases[] = {
      {"ground plane", vrk::BoneDynamicsParticle::kGround, {}, {}, false, [](const Vector3& p) { return p.z; }, 5.0f},
      {"bone sphere", vrk::BoneDynamicsParticle::kSpheres, {{2, 12.0f, {0, 0, 0}}}, {}, false,
       [](const Vector3& p) { return Distance(p, Vector3(0, 0, 10)); }, 12.0f},
      {"collider on the plane", 0, {}, {{1, 0.5f}}, false, [](const Vector3& p) { return p.z; }, 5.5f},
      {"collider in the world", 0, {}, {{1, 0.5f}}, true, [](const Vector3& p) { return -p.x; }, 7.0f},
  };
  for (const Case& c : cases) {
    tools::BsdImage image = Pendulum();
    image.particles[1].flags = c.flags;
    image.spheres = c.spheres;
    image.colliders = c.colliders;
    vrk::RefPtr<BoneDynamicsData> data = Load(image, c.what);
    ASSERT_TRUE(data) << c.what;
    Rig rig;
    BoneDynamics sim;
    sim.Build(*data, *rig.skeleton);
    sim.Reset(*rig.inst);
    if (c.worldCollider) {
      // The world stops every sweep at x = -7.
      vrk::SetBoneDynamicsWorldCollider([](const Vector3&, const Vector3& to, float, Vector3& hit) {
        hit = Vector3(-7, to.y, to.z);
        return true;
      });
    } else {
      sim.SetGroundPlane(Vector3(0, 0, 2), 5.0f);  // normalised: z at least 5
    }
    for (int i = 0; i < 3; ++i) sim.Step(*rig.inst, 1.0f / 60.0f);
    vrk::SetBoneDynamicsWorldCollider(nullptr);
    EXPECT_GE(c.measure(sim.GetParticles()[1].position), c.least - 1e-4f) << c.what;
    EXPECT_EQ(sim.GetParticles()[0].position.z, 10.0f) << c.what << ": the pinned particle stays on its bone";
  }
}

}  // namespace
