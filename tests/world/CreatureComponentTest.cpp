// Creature components: the timed colour and value tracks (keys, modes,
// hiding, ending through the creature's process step) and the cached
// lighting (update slots, when it is due, the lighting of linked cells and
// the override lights).
#include "world/creatures/CreatureComponents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CreatureWorld.h"
#include "foundation/RefObject.h"
#include "render/models/SceneLight.h"
#include "support/EeRunner.h"
#include "world/cells/Cell.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace {

using console::test::RunOnEe;
using vrk::Cell;
using vrk::Creature;
using vrk::CreatureLighting;
using vrk::RefPtr;
using vrk::Symbol;
using vrk::TimedPathTrack;
using vrk::Vector3;
using vrk::Vector4;

constexpr float kUnitAmbient = 1.1283791f;

class CreatureComponentTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      worldtest::EnterCreatureWorld(&frame_);
      vrk::ResetLightingSlots();
    });
  }
  void TearDown() override {
    RunOnEe([] {
      worldtest::LeaveCreatureWorld();
      vrk::ResetLightingSlots();
    });
  }
  template <class F>
  void Ee(F body) {
    RunOnEe([&] { body(); });
  }
  static Creature* Spawn(const Vector4& at = Vector4(0, 0, 0, 1)) {
    vrk::CreatureSetup setup;
    setup.name = Symbol("lamp");
    setup.position = at;
    return new Creature(setup);
  }
  // Sends the creature its process message for the next frame.
  void Process(Creature* c, float step) {
    ++frame_;
    c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, vrk::CreatureMessage::kModeTargeted, &step));
  }
  uint32_t frame_ = 7;
};

// A point light at p reaching range units.
RefPtr<vrk::ScenePointLight> PointLight(const Vector3& p, float range, float intensity = 1.0f) {
  RefPtr<vrk::ScenePointLight> light(new vrk::ScenePointLight);
  light->SetPosition(p);
  light->SetFarFade(true);
  light->SetFarFadeEnd(range);
  light->SetColour(Vector4(1, 1, 1, 1));
  light->SetIntensity(intensity);
  return light;
}

// A cell with the ambient colour, holding light (or none).
RefPtr<Cell> LitCell(const char* name, const Vector4& ambient, vrk::SceneLight* light) {
  RefPtr<Cell> cell(new Cell(Symbol(name), Vector3(-100, -100, -100), Vector3(100, 100, 100)));
  cell->GetLightSet().SetColour(ambient);
  cell->GetLightSet().Add(light);
  return cell;
}

// ---------------------------------------------------------------------------
// Tracks

TEST_F(CreatureComponentTest, PathTrackPassesAKeyOnlyOnceItsTimeIsExceeded) {
  Ee([] {
    const float durations[] = {1.0f};
    const Vector4 values[] = {Vector4(1, 1, 1, 1)};
    struct Case {
      int32_t mode;
      bool finishedAfterLast;
    };
    for (const Case& c : {Case{vrk::kTrackStopAtEnd, true}, Case{vrk::kTrackLoop, false}, Case{7, false}}) {
      TimedPathTrack track(nullptr, durations, values, 1, Vector4(1, 1, 1, 0), false, c.mode, -1, 0);
      track.Update(0.5f);
      EXPECT_FLOAT_EQ(track.GetValue().w, 0.5f) << c.mode;
      track.Update(0.5f);
      EXPECT_FLOAT_EQ(track.GetValue().w, 1.0f) << c.mode;
      EXPECT_FALSE(track.IsFinished()) << "exactly at the key's time the key is not passed yet";
      track.Update(0.5f);
      EXPECT_FLOAT_EQ(track.GetValue().w, 1.0f) << c.mode;
      EXPECT_EQ(track.IsFinished(), c.finishedAfterLast) << c.mode;
    }
    // A looping track starts over from the last key's value.
    const float two[] = {1.0f, 1.0f};
    const Vector4 ramp[] = {Vector4(0, 0, 0, 1), Vector4(0, 0, 0, 0)};
    TimedPathTrack loop(nullptr, two, ramp, 2, Vector4(0, 0, 0, 0), false, vrk::kTrackLoop, -1, 0);
    loop.Update(2.25f);  // past both keys: back at key 0 with 0.25 s into it
    EXPECT_FLOAT_EQ(loop.GetValue().w, 0.0f) << "at the last key's value";
    loop.Update(0.25f);
    EXPECT_FLOAT_EQ(loop.GetValue().w, 0.5f) << "from the last key's value (0) towards key 0 (1), elapsed 0.5";
    loop.Update(0.5f);
    EXPECT_FLOAT_EQ(loop.GetValue().w, 1.0f);
  });
}

TEST_F(CreatureComponentTest, TracksDriveTheCreatureAndEndThroughItsProcessStep) {
  Ee([this] {
    Creature* c = Spawn();
    const float durations[] = {0.1f};
    const Vector4 values[] = {Vector4(1, 1, 1, 0)};
    c->AddTimedTrack(new TimedPathTrack(c, durations, values, 1, Vector4(1, 1, 1, 1), true, vrk::kTrackStopAtEnd,
                                        -1, 0),
                     false);
    EXPECT_NE(c->GetStateWord() & Creature::kTrackDriven, 0u);
    const float fades[] = {0.1f};
    const float to[] = {0.0f};
    c->AddTimedTrack(new vrk::TimedValueTrack(c, fades, to, 1, false, vrk::kTrackLoop, 3, 1.0f), false);
    EXPECT_EQ(c->GetTimedTrackCount(), 2);

    Process(c, 0.05f);
    EXPECT_FALSE(c->IsOutOfWorld()) << "alpha 0.5";
    Process(c, 0.06f);
    EXPECT_TRUE(c->IsOutOfWorld()) << "alpha 0 on every part with the hide flag";
    EXPECT_EQ(c->GetTimedTrackCount(), 1) << "the finished path track is gone; the looping one stays";
    EXPECT_EQ(c->GetStateWord() & Creature::kTrackDriven, 0u) << "its mark went with it";
    for (int i = 0; i < 20; ++i) Process(c, 0.5f);
    EXPECT_EQ(c->GetTimedTrackCount(), 1) << "a looping track never finishes";
    delete c;  // its remaining track goes with it
  });
}

TEST_F(CreatureComponentTest, OnlyAHidingTrackOnAllPartsTakesTheCreatureOutOfTheWorld) {
  Ee([] {
    Creature* c = Spawn();
    const float durations[] = {1.0f};
    const Vector4 clear[] = {Vector4(1, 1, 1, 0)};
    struct Case {
      bool hide;
      int32_t part;
      bool outOfWorld;
    };
    for (const Case& k : {Case{true, -1, true}, Case{true, 3, false}, Case{false, -1, false}}) {
      c->SetOutOfWorld(true);
      TimedPathTrack track(c, durations, clear, 1, Vector4(1, 1, 1, 0.0005f), k.hide, vrk::kTrackStopAtEnd, k.part,
                           0);
      track.Update(0.0f);
      EXPECT_EQ(c->IsOutOfWorld(), k.outOfWorld) << k.hide << " " << k.part;
    }
    delete c;
  });
}

TEST_F(CreatureComponentTest, TheTrackMessageAttachesOnePathTrackFromTheCreaturesStartingColour) {
  Ee([] {
    Creature* c = Spawn();
    vrk::PathTrackPayload fade;
    fade.durations.Add(1.0f);
    fade.values.Add(Vector4(1, 1, 1, 0));
    struct Case {
      bool outOfWorld;
      float alphaAfterFirstUpdate;  // one 0.01 s update from the starting colour
    };
    for (const Case& k : {Case{false, 0.99f}, Case{true, 0.0f}}) {
      c->SetOutOfWorld(k.outOfWorld);
      EXPECT_TRUE(c->SendMessage(vrk::CreatureMessage(vrk::kMsgPathTrack, vrk::CreatureMessage::kModeTargeted, &fade)));
      ASSERT_EQ(c->GetTimedTrackCount(), 1) << "the newer track replaces the older";
      const auto* track = static_cast<const TimedPathTrack*>(c->FindTimedTrack(vrk::kPathTrackId));
      EXPECT_NEAR(track->GetValue().w, k.alphaAfterFirstUpdate, 1e-5f) << k.outOfWorld;
    }
    // A payload without key colours (a value and a creature for the
    // behaviours) makes no track, and the engine does not claim it.
    c->DeleteTimedTracks();
    vrk::PathTrackPayload value;
    value.durations.Add(2.5f);
    value.creatures.Add(c->GetWeakRef());
    EXPECT_FALSE(c->SendMessage(vrk::CreatureMessage(vrk::kMsgPathTrack, vrk::CreatureMessage::kModeTargeted, &value)));
    EXPECT_EQ(c->GetTimedTrackCount(), 0);
    // Unequal arrays give the keys both hold.
    fade.durations.Add(1.0f);
    EXPECT_TRUE(c->SendMessage(vrk::CreatureMessage(vrk::kMsgPathTrack, vrk::CreatureMessage::kModeTargeted, &fade)));
    EXPECT_EQ(c->GetTimedTrackCount(), 1);
    delete c;
  });
}

// ---------------------------------------------------------------------------
// Lighting

TEST_F(CreatureComponentTest, LightsReachPointsByKind) {
  Ee([] {
    auto point = PointLight(Vector3(0, 0, 10), 20, 2.0f);
    RefPtr<vrk::SceneSpotLight> spot(new vrk::SceneSpotLight);
    spot->SetPosition(Vector3(0, 0, 0));
    spot->SetFarFade(true);
    spot->SetFarFadeEnd(100);
    spot->SetDirection(Vector3(0, -1.5707964f, 0));  // along x
    spot->SetInnerAngle(20.0f);
    spot->SetOuterAngle(40.0f);
    spot->SetColour(Vector4(1, 1, 1, 1));
    spot->SetIntensity(1.0f);
    RefPtr<vrk::SceneDirectionalLight> sun(new vrk::SceneDirectionalLight);
    sun->SetDirection(Vector3(0, 0, -2));
    sun->SetColour(Vector4(1, 0.5f, 0, 1));
    sun->SetIntensity(1.0f);
    struct Case {
      const vrk::SceneLight* light;
      Vector3 at;
      bool reaches;
      float red;       // contribution
      float travelZ;   // direction the light travels at the point
      float distance;
    };
    const Case cases[] = {
        {point.Get(), Vector3(0, 0, 0), true, 1.0f, -1.0f, 10.0f},   // half way: half of intensity 2
        {point.Get(), Vector3(0, 0, -10), false, 0, 0, 0},          // at the range
        {spot.Get(), Vector3(50, 0, 0), true, 0.5f, 0.0f, 50.0f},   // on its axis
        {spot.Get(), Vector3(50, 50, 0), false, 0, 0, 0},           // outside the cone
        {spot.Get(), Vector3(-50, 0, 0), false, 0, 0, 0},           // behind it
        {sun.Get(), Vector3(123, -4, 9), true, 1.0f, -1.0f, vrk::SceneDirectionalLight::kFarAway},
    };
    for (const Case& k : cases) {
      vrk::DirectionalLight out;
      float distance = 0.0f;
      EXPECT_EQ(k.light->Illuminate(k.at, out, distance), k.reaches) << k.at.x << " " << k.at.y << " " << k.at.z;
      if (!k.reaches) continue;
      EXPECT_NEAR(out.colour[0], k.red, 1e-5f);
      EXPECT_NEAR(out.direction[2], k.travelZ, 1e-5f);
      EXPECT_NEAR(distance, k.distance, 1e-3f);
    }
  });
}

TEST_F(CreatureComponentTest, LightingComponentsTakeUpdateSlotsInTurn) {
  Ee([] {
    CreatureLighting a, b, c, d;
    EXPECT_EQ(a.GetUpdateSlot(), 0);
    EXPECT_EQ(b.GetUpdateSlot(), 1);
    EXPECT_EQ(c.GetUpdateSlot(), 2);
    EXPECT_EQ(d.GetUpdateSlot(), 0);
  });
}

TEST_F(CreatureComponentTest, LightingIsDueOnItsSlotAfterAMoveOrWhenForced) {
  Ee([] {
    Creature* c = Spawn();
    CreatureLighting first;  // slot 0
    CreatureLighting lighting;  // slot 1
    vrk::ShCoefficients out;
    const Vector4 here(0, 0, 0, 1), near(0.5f, 0.5f, 0, 1), far(5, 0, 0, 1);
    EXPECT_TRUE(lighting.IsForced());
    lighting.Update(here, *c, nullptr, 0, out);
    EXPECT_FALSE(lighting.IsForced()) << "a new component is due at once, off its slot";
    EXPECT_FALSE(lighting.IsDue(far)) << "slot 1 is not up in frame slot 0";
    vrk::AdvanceLightingFrame(0.016f);
    EXPECT_FALSE(lighting.IsDue(near)) << "moved less than one unit";
    EXPECT_TRUE(lighting.IsDue(far));
    EXPECT_FALSE(lighting.IsDue(far)) << "the position became the last lit one";
    lighting.SetModeBits(CreatureLighting::kEvenWhenStill);
    EXPECT_TRUE(lighting.IsDue(far));
    vrk::AdvanceLightingFrame(0.016f);
    EXPECT_FALSE(lighting.IsDue(here)) << "off its slot again";
    lighting.SetModeBits(CreatureLighting::kEveryFrame);
    EXPECT_TRUE(lighting.IsDue(here));
    for (int i = 0; i < 2; ++i) vrk::AdvanceLightingFrame(0.016f);
    EXPECT_EQ(vrk::GetLightingSlot(), 1) << "slots run 0, 1, 2, 0, ...";
    (void)first;
    delete c;
  });
}

TEST_F(CreatureComponentTest, ACreatureInNoCellGetsTheDefaultLighting) {
  Ee([] {
    Creature* c = Spawn();
    CreatureLighting lighting;
    vrk::ShCoefficients out;
    lighting.Update(Vector4(0, 0, 0, 1), *c, nullptr, 0, out);
    for (int i = 0; i < vrk::kShCoefficients; ++i) {
      const float x = i == 0 ? kUnitAmbient : 0.0f;
      EXPECT_FLOAT_EQ(out[i][0], x) << i;
      EXPECT_FLOAT_EQ(out[i][1], 0.0f) << i;
      EXPECT_FLOAT_EQ(out[i][2], x) << i;
      EXPECT_FLOAT_EQ(out[i][3], 1.0f) << i;
    }
    EXPECT_EQ(lighting.GetDominantLight(), nullptr);
    delete c;
  });
}

TEST_F(CreatureComponentTest, TheAmbientOfLitCellsIsAveragedAndCellsWithoutLightsAddNothing) {
  Ee([] {
    Creature* c = Spawn();
    // Lights far away: only the ambient colours reach the creature.
    auto away = PointLight(Vector3(1000, 0, 0), 10);
    auto alsoAway = PointLight(Vector3(-1000, 0, 0), 10);
    RefPtr<Cell> dim = LitCell("dim", Vector4(0.2f, 0.2f, 0.2f, 1), away.Get());
    RefPtr<Cell> bright = LitCell("bright", Vector4(0.4f, 0.4f, 0.4f, 1), alsoAway.Get());
    RefPtr<Cell> dark = LitCell("dark", Vector4(0.9f, 0.9f, 0.9f, 1), nullptr);
    struct Case {
      std::vector<const Cell*> cells;
      float ambient;
    };
    const Case cases[] = {{{dim.Get(), bright.Get()}, 0.3f}, {{dim.Get(), dark.Get()}, 0.2f},
                          {{dark.Get(), bright.Get()}, 0.4f}};
    for (const Case& k : cases) {
      CreatureLighting lighting;
      vrk::ShCoefficients out;
      lighting.Update(Vector4(0, 0, 0, 1), *c, k.cells.data(), static_cast<int32_t>(k.cells.size()), out);
      EXPECT_NEAR(out[0][0], k.ambient * kUnitAmbient, 1e-5f) << k.ambient;
      EXPECT_NEAR(out[1][0], 0.0f, 1e-6f) << "no light reaches";
      EXPECT_EQ(lighting.GetDominantLight(), nullptr);
    }
    delete c;
  });
}

TEST_F(CreatureComponentTest, TheNearestLightIsDominantAndOverrideLightsStayOutOfTheCache) {
  Ee([] {
    Creature* c = Spawn();
    auto nearLight = PointLight(Vector3(2, 0, 0), 50);
    auto farLight = PointLight(Vector3(0, 20, 0), 50);
    RefPtr<Cell> room = LitCell("room", Vector4(0, 0, 0, 1), farLight.Get());
    room->GetLightSet().Add(nearLight.Get());
    auto flash = PointLight(Vector3(0, 0, 5), 50, 4.0f);
    room->GetOverrideLightSet().Add(flash.Get());
    const Cell* cells[] = {room.Get()};

    CreatureLighting lighting;
    vrk::ShCoefficients out;
    lighting.Update(Vector4(0, 0, 0, 1), *c, cells, 1, out);
    EXPECT_EQ(lighting.GetDominantLight(), nearLight.Get());
    const auto& cached = lighting.GetVectors();
    EXPECT_GT(cached[0][0], 0.0f) << "the cell's lights reach the creature";
    EXPECT_GT(out[0][0], cached[0][0]) << "the override light is added for the device";
    EXPECT_GT(out[2][0], cached[2][0]) << "from above (z)";

    // The next frames keep the cache; the override lights come every time.
    room->GetOverrideLightSet().Remove(flash.Get());
    vrk::ShCoefficients again;
    lighting.Update(Vector4(0, 0, 0, 1), *c, cells, 1, again);
    for (int i = 0; i < vrk::kShCoefficients; ++i)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(again[i][k], cached[i][k]) << i << " " << k;
    delete c;
  });
}

// ---------------------------------------------------------------------------
// Animation event slots

// A tracker that counts its deletions.
class Tracker : public vrk::RefObject {
 public:
  explicit Tracker(int* deaths) : deaths_(deaths) {}
  ~Tracker() override { ++*deaths_; }

 private:
  int* deaths_;
};

TEST_F(CreatureComponentTest, AnimEventSlotsDeleteTheTrackersTheyLetGo) {
  Ee([] {
    Creature* c = Spawn();
    EXPECT_EQ(vrk::GetAnimEventSlots(*c, false), nullptr);
    vrk::AnimEventSlotTable* slots = vrk::GetAnimEventSlots(*c, true);
    ASSERT_NE(slots, nullptr);
    EXPECT_TRUE(slots->RemoveSound(4)) << "an empty table is all free";
    int deaths = 0;
    auto* step = new Tracker(&deaths);
    auto* swing = new Tracker(&deaths);
    slots->SetSound(4, step);
    slots->SetEffect(4, swing);
    EXPECT_EQ(slots->Find(4, vrk::AnimEventSlotTable::kSound), 0);
    EXPECT_EQ(slots->Find(4, vrk::AnimEventSlotTable::kEffect), 1);
    EXPECT_EQ(slots->GetEffectEntry(4)->tracker.Get<Tracker>(), swing);
    EXPECT_EQ(slots->GetSoundEntry(9), nullptr);

    slots->SetSound(4, step);
    EXPECT_EQ(deaths, 0) << "the same tracker again is kept";
    auto* step2 = new Tracker(&deaths);
    slots->SetSound(4, step2);
    EXPECT_EQ(deaths, 1) << "the replaced tracker is deleted at once";

    EXPECT_FALSE(slots->RemoveSound(4)) << "the effect entry is still taken";
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(slots->Add(7, vrk::AnimEventSlotTable::kSound), 0) << "the freed entry is reused";

    delete swing;  // ended elsewhere: the entry reads empty and is not deleted twice
    EXPECT_EQ(slots->GetEffectEntry(4)->tracker.Get<Tracker>(), nullptr);
    slots->SetEffect(4, nullptr);
    EXPECT_TRUE(slots->RemoveEffect(4)) << "the entry Add handed out stays free until its caller fills it";
    EXPECT_EQ(deaths, 3);
    delete c;
  });
}

}  // namespace
