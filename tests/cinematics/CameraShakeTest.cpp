// Camera shake: the shake table read from its tune record, named and custom
// shakes on three channels, their random walk, envelope and distance
// attenuation, the world-state gates that hold channels, and the main view
// carrying a channel's offset.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CameraFixture.h"
#include "cinematics/CameraShake.h"
#include "cinematics/LinearRamp.h"
#include "foundation/Array.h"
#include "foundation/Math.h"
#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "render/device/CameraView.h"
#include "tools/CameraTuneWriter.h"
#include "world/environment/TimeGroups.h"
#include "world/services/WorldState.h"

namespace {

using console::test::RunOnEe;
using vrk::CameraShakeManager;
using vrk::String;
using vrk::Vector3;

constexpr float kFrame = 1.0f / 30.0f;

// Reads a table's block as the loader leaves it (pointers fixed up) into
// rows; the block lives in EE memory for the pointers to be checked.
struct LoadedTable {
  explicit LoadedTable(const tools::TuneRecord& record) {
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendTuneRecord(w, record, locals);
    worldtest::Body body(w.Data(), locals);
    tune = new vrk::TuneData();
    ok = tune->Read(body.input);
  }
  bool Read(vrk::Array<vrk::CameraShakeRow>& rows) const {
    return vrk::ReadCameraShakeTable(tune->GetData(), tune->GetSize(), rows);
  }
  vrk::RefPtr<vrk::TuneData> tune;
  bool ok = false;
};

tools::CameraShakeDefinition Row(const std::string& name, float duration, int32_t period, float fadeIn = 0.0f,
                                 float fadeOut = 0.0f, float radius = 0.0f) {
  return {name, duration, 0.2f, 0.3f, 0.1f, period, fadeIn, fadeOut, radius};
}

class ShakeTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {
      vrk::ResetWorldState();
      CameraShakeManager::Create();
    });
  }
  void TearDown() override {
    RunOnEe([] {
      CameraShakeManager::Destroy();
      vrk::ResetWorldState();
    });
  }
  static CameraShakeManager& M() { return *CameraShakeManager::Get(); }
  static void Define(const std::vector<tools::CameraShakeDefinition>& rows) {
    LoadedTable table(tools::CameraShakeTableRecord(rows));
    ASSERT_TRUE(table.ok);
    vrk::Array<vrk::CameraShakeRow> decoded(vrk::kMemGame);
    ASSERT_TRUE(table.Read(decoded));
    M().CreateEffects(decoded);
  }
  static float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
};

TEST_F(ShakeTest, TheTableRoundTripsAndLaterRowsWin) {
  RunOnEe([] {
    Define({Row("Boom", 2.0f, 4), Row("", 1.0f, 1), Row("quake", 5.0f, 2, 0.5f, 1.0f, 600.0f), Row("BOOM", 3.0f, 6)});
    EXPECT_EQ(M().GetEffectCount(), 2) << "the unnamed row is skipped, boom defined twice";
    const vrk::CameraShakeEffect* boom = M().FindEffect(String("bOoM"));
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(boom->duration, 3.0f) << "the later row";
    EXPECT_EQ(boom->period, 6);
    const vrk::CameraShakeEffect* quake = M().FindEffect(String("quake"));
    ASSERT_NE(quake, nullptr);
    // Amplitudes reordered: x roll, y pitch, z yaw.
    EXPECT_EQ(quake->amplitude.x, 0.1f);
    EXPECT_EQ(quake->amplitude.y, 0.2f);
    EXPECT_EQ(quake->amplitude.z, 0.3f);
    EXPECT_EQ(quake->fadeIn, 0.5f);
    EXPECT_EQ(quake->fadeOut, 1.0f);
    EXPECT_EQ(quake->radius, 600.0f);
    EXPECT_EQ(M().Start(String("none"), Vector3(), 0), -1);
    EXPECT_EQ(M().Stop(String("none"), 0), 0);
  });
}

TEST_F(ShakeTest, BadTablesAreReportedAndLoseNothingElse) {
  RunOnEe([] {
    struct Case {
      const char* what;
      tools::TuneRecord record;
      bool ok;
      int rows;
    };
    tools::TuneRecord tooShort;
    tooShort.data = {1, 2, 3};
    tools::TuneRecord pastTheEnd = tools::CameraShakeTableRecord({Row("a", 1.0f, 1)});
    pastTheEnd.data[4] = 50;  // 50 rows claimed
    tools::TuneRecord negative = tools::CameraShakeTableRecord({Row("a", 1.0f, 1)});
    negative.data[7] = 0x80;
    tools::TuneRecord badName = tools::CameraShakeTableRecord({Row("a", 1.0f, 1), Row("b", 1.0f, 1)});
    badName.relocations.erase(badName.relocations.begin() + 1);  // row 0's name stays an offset
    badName.data[8] = 0xF0;
    badName.data[9] = 0xFF;
    tools::TuneRecord notANumber = tools::CameraShakeTableRecord({Row("a", NAN, 1), Row("b", 1.0f, 1)});
    const Case cases[] = {
        {"header cut short", tooShort, false, 0},
        {"rows past the end", pastTheEnd, false, 0},
        {"negative count", negative, false, 0},
        {"a name outside the record", badName, true, 1},
        {"a duration that is not a number", notANumber, true, 1},
        {"no rows", tools::CameraShakeTableRecord({}), true, 0},
    };
    for (const Case& c : cases) {
      LoadedTable table(c.record);
      ASSERT_TRUE(table.ok) << c.what;
      vrk::Array<vrk::CameraShakeRow> rows(vrk::kMemGame);
      testing::internal::CaptureStderr();
      EXPECT_EQ(table.Read(rows), c.ok) << c.what;
      const std::string report = testing::internal::GetCapturedStderr();
      EXPECT_EQ(rows.GetCount(), c.rows) << c.what;
      EXPECT_EQ(report.find("camerashakedatabase") != std::string::npos, c.rows == 0 ? !c.ok : true) << c.what;
    }
  });
}

TEST_F(ShakeTest, ANamedShakeRestartsOnItsChannelOnly) {
  RunOnEe([] {
    Define({Row("boom", 2.0f, 4), Row("thud", 2.0f, 4)});
    EXPECT_EQ(M().Start(String("boom"), Vector3(), 0), 0);
    EXPECT_EQ(M().Start(String("thud"), Vector3(), 0), 1);
    EXPECT_EQ(M().Start(String("BOOM"), Vector3(), 0), 1) << "the old boom went, the new one is appended";
    EXPECT_EQ(M().Start(String("boom"), Vector3(), 2), 0);
    EXPECT_EQ(M().GetInstanceCount(0), 2);
    EXPECT_EQ(M().GetInstanceCount(2), 1);
    EXPECT_EQ(M().Start(String("boom"), Vector3(), 3), -1) << "no channel 3";
    EXPECT_EQ(M().Stop(String("boom"), 0), 1);
    EXPECT_EQ(M().GetInstanceCount(0), 1);
    EXPECT_EQ(M().GetInstanceCount(2), 1);
    M().StopAll();
    EXPECT_EQ(M().GetInstanceCount(0) + M().GetInstanceCount(2), 0);
  });
}

TEST_F(ShakeTest, ANamedShakeWaitsItsPeriodACustomOneMovesAtOnce) {
  RunOnEe([] {
    Define({Row("boom", 10.0f, 4)});
    M().Start(String("boom"), Vector3(), 0);
    M().StartCustom(1, Vector3(0.1f, 0.2f, 0.3f), false, 4, Vector3(), 10.0f, 0.0f, 0.0f, 0.0f);
    for (int frame = 1; frame <= 3; ++frame) {
      M().Update(kFrame);
      EXPECT_EQ(Length(M().GetInstance(0, 0)->GetOffset()), 0.0f) << "named, frame " << frame;
      EXPECT_GT(Length(M().GetInstance(1, 0)->GetOffset()), 0.0f) << "custom, frame " << frame;
    }
    M().Update(kFrame);
    EXPECT_GT(Length(M().GetInstance(0, 0)->GetOffset()), 0.0f) << "frame 4: towards the first target";
    // Published offsets lag one step behind the instances.
    const Vector3 before = M().GetInstance(1, 0)->GetOffset();
    M().Update(kFrame);
    EXPECT_EQ(M().GetOffset(1).x, before.x);
    EXPECT_EQ(M().GetOffset(1).z, before.z);
  });
}

TEST_F(ShakeTest, TheWalkStaysInsideTheAmplitudesAndReturnsToRest) {
  RunOnEe([] {
    // Period 2: two frames out to a random target, two frames back to 0.
    M().StartCustom(0, Vector3(0.1f, 0.2f, 0.3f), true, 2, Vector3(), 0.0f, 0.0f, 0.0f, 0.0f);
    bool moved = false;
    for (int frame = 1; frame <= 40; ++frame) {
      M().Update(kFrame);
      const Vector3& o = M().GetInstance(0, 0)->GetOffset();
      EXPECT_LE(std::fabs(o.x), 0.1f * vrk::kPi);
      EXPECT_LE(std::fabs(o.y), 0.2f * vrk::kPi);
      EXPECT_LE(std::fabs(o.z), 0.3f * vrk::kPi);
      moved = moved || Length(o) > 0.0f;
      if (frame % 4 == 0) {
        EXPECT_EQ(Length(o), 0.0f) << "back at rest, frame " << frame;
      }
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(M().GetInstanceCount(0), 1) << "endless";
  });
}

TEST_F(ShakeTest, TheEnvelopeFadesInAndOut) {
  RunOnEe([] {
    // Fade-in 0.5 s: the envelope is at its full value after 0.5 s.
    vrk::LinearRamp in;
    in.Retarget(0.0f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(in.Advance(0.25f), 0.5f);
    EXPECT_EQ(in.Advance(0.25f), 1.0f);
    EXPECT_TRUE(in.done);
    vrk::LinearRamp down;
    down.Retarget(1.0f, 0.0f, 2.0f);
    EXPECT_FLOAT_EQ(down.Advance(0.5f), 0.75f);
    EXPECT_EQ(down.descending, 1);
    // A 3 s shake with a 1 s fade-out is deleted when its time is up.
    M().StartCustom(0, Vector3(0.1f, 0.1f, 0.1f), false, 1, Vector3(), 3.0f, 0.0f, 1.0f, 0.0f);
    int frames = 0;
    float before = 0.0f;
    while (M().GetInstanceCount(0) > 0 && frames < 200) {
      M().Update(0.125f);
      ++frames;
      const vrk::CameraShakeInstance* shake = M().GetInstance(0, 0);
      if (shake == nullptr || frames < 18) continue;
      // The last second: retargeted every step, so it shrinks by
      // (1 - dt / fade-out) per step.
      EXPECT_LT(shake->GetEnvelope(), frames == 18 ? 1.0f : before) << frames;
      before = shake->GetEnvelope();
    }
    EXPECT_EQ(frames, 24);
  });
}

TEST_F(ShakeTest, RampEnvelopeFadesTheShakeToNothing) {
  RunOnEe([] {
    M().StartCustom(0, Vector3(0.1f, 0.1f, 0.1f), true, 0, Vector3(), 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(M().RampEnvelope(0, 1, 0.0f, 2.0f), 0) << "no second instance";
    EXPECT_EQ(M().RampEnvelope(0, 0, 0.0f, 2.0f), 1);
    for (int i = 0; i < 8; ++i) M().Update(0.125f);
    EXPECT_FLOAT_EQ(M().GetInstance(0, 0)->GetEnvelope(), 0.5f) << "halfway after 1 s";
    for (int i = 0; i < 9; ++i) M().Update(0.125f);
    EXPECT_EQ(Length(M().GetInstance(0, 0)->GetOffset()), 0.0f);
  });
}

TEST_F(ShakeTest, GatesHoldTheirChannels) {
  RunOnEe([] {
    for (int c = 0; c < 3; ++c) M().StartCustom(c, Vector3(0.1f, 0.1f, 0.1f), true, 0, Vector3(), 0.0f, 0.0f, 0.0f, 0.0f);
    M().Update(kFrame);
    M().Update(kFrame);
    Vector3 held[3];
    for (int c = 0; c < 3; ++c) held[c] = M().GetInstance(c, 0)->GetOffset();
    vrk::SetWorldStateFlags(1u << 3);  // gate 3 only (flag 3 is outside gate 4's mask)
    ASSERT_TRUE(vrk::GetWorldGateBit(3));
    ASSERT_FALSE(vrk::GetWorldGateBit(4));
    const Vector3 published0 = M().GetOffset(0);
    M().Update(kFrame);
    M().Update(kFrame);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(M().GetInstance(c, 0)->GetOffset().x, held[c].x) << c;
    }
    EXPECT_EQ(M().GetOffset(0).x, published0.x);
    EXPECT_NE(M().GetInstance(2, 0)->GetOffset().x, held[2].x) << "channel 2 runs";
  });
}

// The manager's camera: distance attenuation and the view's offset.
class ShakeCameraTest : public cameratest::CameraFixture {
 protected:
  void Customise() override { CameraShakeManager::Create(); }
  void TearDown() override {
    RunOnEe([] { CameraShakeManager::Destroy(); });
    CameraFixture::TearDown();
  }
  static CameraShakeManager& M() { return *CameraShakeManager::Get(); }
  static float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
};

TEST_F(ShakeCameraTest, TheShakeFadesWithDistanceFromTheCamera) {
  RunOnEe([] {
    vrk::CameraManager& cameras = MakeManager();
    vrk::Creature* camera = cameras.GetCurrentCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetPosition(vrk::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    // Each shake against one without a radius that makes the same random
    // draws: radius 500 at 250 units is half strength, at 600 nothing.
    struct Case {
      Vector3 source;
      float radius;
      float scale;
    };
    const Case cases[] = {{{250.0f, 0.0f, 0.0f}, 500.0f, 0.5f}, {{600.0f, 0.0f, 0.0f}, 500.0f, 0.0f},
                          {{250.0f, 0.0f, 0.0f}, 0.0f, 1.0f}};
    for (const Case& c : cases) {
      vrk::CameraShakeInstance shake(Vector3(1.0f, 1.0f, 1.0f), true, 3, c.source, 0.0f, 0.0f, 0.0f, c.radius);
      vrk::CameraShakeInstance reference(Vector3(1.0f, 1.0f, 1.0f), true, 3, c.source, 0.0f, 0.0f, 0.0f, 0.0f);
      vrk::Random saved = vrk::GetRandom();
      shake.Update(kFrame, &camera->GetPosition());
      vrk::GetRandom() = saved;
      reference.Update(kFrame, nullptr);
      EXPECT_NEAR(shake.GetOffset().z, reference.GetOffset().z * c.scale, 1e-6f) << c.source.x << " " << c.radius;
    }
  });
}

// A manager whose cinematic slot (index 4) is its debug fly camera.
class CinematicSlotManager : public vrk::CameraManager {
 public:
  CinematicSlotManager() { cameraSlot4_ = GetDebugFlyCamera() ? GetDebugFlyCamera()->GetWeakRef() : vrk::WeakRef(); }
};

TEST_F(ShakeCameraTest, TheViewCarriesTheShakeOfItsCameraIndex) {
  RunOnEe([] {
    vrk::CameraSystem::Get()->SetManager(new CinematicSlotManager());
    vrk::CameraManager& cameras = *vrk::CameraManager::Get();
    const Vector3 position(1.0f, 2.0f, 3.0f), angles(0.0f, 0.2f, 0.4f);
    for (vrk::Creature* c : {cameras.GetFlyCamera(), cameras.GetDebugFlyCamera()}) {
      c->SetPosition(vrk::Vector4(position.x, position.y, position.z, 1.0f));
      c->SetOrientation(vrk::Vector4(angles.x, angles.y, angles.z, 0.0f));
    }
    // A named shake on channel 2 (the cinematic camera's), one on channel 0.
    vrk::Array<vrk::CameraShakeRow> rows(vrk::kMemGame);
    vrk::CameraShakeRow row;
    row.name = "jolt";
    row.duration = 2.0f;
    row.pitch = row.yaw = row.roll = 0.2f;
    row.period = 1;
    rows.Add(row);
    M().CreateEffects(rows);
    ASSERT_EQ(M().Start(String("jolt"), Vector3(), 2), 0);
    ASSERT_EQ(M().Start(String("jolt"), Vector3(), 0), 0);
    // Period 1: out to a random target on odd steps, back to rest on even
    // ones; the fourth update publishes the third step's target.
    for (int i = 0; i < 4; ++i) M().Update(kFrame);
    const Vector3 offset = M().GetOffset(2);
    ASSERT_GT(Length(offset), 0.0f);
    struct Case {
      int32_t index;
      Vector3 expected;
    };
    const Case cases[] = {
        {0, angles},  // the fly camera is never shaken
        {4, Vector3(angles.x + offset.x, angles.y + offset.y, angles.z + offset.z)},
    };
    for (const Case& c : cases) {
      cameras.SelectCamera(c.index);
      ASSERT_EQ(cameras.GetCurrentIndex(), c.index);
      cameras.Update(kFrame);
      vrk::CameraView expected(1.0f, 1.0f, 1.0f, 2.0f);
      expected.SetPositionAndAngles(position, c.expected);
      for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
          EXPECT_EQ(cameras.GetMainView()->GetFrame().m[r][k], expected.GetFrame().m[r][k]) << c.index;
      EXPECT_EQ(cameras.GetCurrentCamera()->GetOrientation().y, angles.y) << "the creature keeps its angles";
    }
  });
}

}  // namespace
