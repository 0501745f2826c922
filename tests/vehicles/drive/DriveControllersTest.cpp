// The drive controllers on a flat floor: one table of car, tank, hover and
// legged cases, then the records and models they refuse.
#include <cfloat>
#include <cstring>
#include <functional>
#include <memory>

#include "anim/BoneHandleMath.h"
#include "game/vehicles/drive/CinematicCar.h"
#include "game/vehicles/drive/HoverController.h"
#include "game/vehicles/drive/LeggedController.h"
#include "game/vehicles/drive/TrackedController.h"
#include "game/vehicles/drive/WheeledController.h"
#include "support/EeRunner.h"
#include "tests/vehicles/drive/DriveRig.h"

namespace drivetest {
namespace {

using namespace vrk::bonemath;

constexpr float kDt = 1.0f / 60.0f;

struct Rig {
  FlatFloor floor;
  RecordingVehicle vehicle;
  Records records;

  const WheeledRecord* Car(const tools::WheeledDefinition& def) {
    return records.Load(tools::kWheeledRecordSize, tools::PutWheeledRecord, def, CheckWheeledRecord);
  }
  std::unique_ptr<WheeledController> MakeCar(const tools::WheeledDefinition& def, float z = 50.0f) {
    vehicle.transform = At(0, 0, z);
    const WheeledRecord* r = Car(def);
    EXPECT_NE(r, nullptr);
    return r ? WheeledController::Create(vehicle, floor, *r) : nullptr;
  }
  std::unique_ptr<TrackedController> MakeTank(ContactBody** body, float z = 50.0f) {
    vehicle.transform = At(0, 0, z);
    tools::TrackedDefinition def;
    const TrackedRecord* r = records.Load(tools::kTrackedRecordSize, tools::PutTrackedRecord, def, CheckTrackedRecord);
    auto b = std::make_unique<ContactBody>(def.body.mass, Vector3(40, 20, 10), vehicle.transform);
    *body = b.get();
    return TrackedController::Create(vehicle, floor, *r, std::move(b));
  }
};

DriveInputs Throttle(float t) {
  DriveInputs in;
  if (t > 0) in.accelerate = t;
  else in.brake = -t;
  return in;
}

struct Case {
  const char* name;
  std::function<void(Rig&)> run;
};

// The expected drag and rolling resistance along x at speed v (forward).
float Resistance(const tools::WheeledDefinition& d, float v, float share) {
  const float mass = d.body.mass, top = d.topSpeedMph * 17.6f;
  const float engine = (d.acceleration * d.grip + d.additional) * mass * 588.0f;
  const float drag = engine / (top * top) * v * v + 100.0f * v;
  return -share * (drag + std::fmin(v * mass / kDt, 50000.0f));
}

const Case kCases[] = {
    {"car without ground: a quarter of drag and rolling, no drive",
     [](Rig& rig) {
       rig.floor.height = -10000.0f;
       tools::WheeledDefinition def;
       auto car = rig.MakeCar(def);
       car->GetBody().ResetMotion(rig.vehicle.transform, Vector3(100, 0, 0), Vector3());
       car->SetDriverActive(true);
       car->SetInputs(Throttle(1));
       car->Update(kDt, false);
       EXPECT_EQ(car->Grounded(), 0);
       EXPECT_NEAR(car->LastForce().x, Resistance(def, 100.0f, 0.25f), 1.0f);
       EXPECT_NEAR(car->LastForce().y, 0.0f, 1e-3f);
     }},
    {"car on three wheels: axle drive, no additional drive",
     [](Rig& rig) {
       // Same engine force, with and without the additional acceleration.
       tools::WheeledDefinition withExtra, without;
       withExtra.acceleration = 0.5f, withExtra.additional = 0.1f;
       without.acceleration = 0.6f, without.additional = 0.0f;
       for (bool hole : {false, true}) {
         rig.floor.holes.clear();
         if (hole) rig.floor.holes = {Vector3(-40, -20, 0)};
         float x[2];
         for (int i = 0; i < 2; ++i) {
           auto car = rig.MakeCar(i == 0 ? withExtra : without);
           car->SetDriverActive(true);
           car->SetInputs(Throttle(1));
           car->Update(kDt, false);
           EXPECT_EQ(car->Grounded(), hole ? 3 : 4);
           x[i] = car->LastForce().x;
         }
         EXPECT_GT(x[1], 0.0f);
         EXPECT_NEAR(x[0] - x[1], hole ? 0.0f : 0.1f * withExtra.body.mass * 588.0f, 1.0f) << "hole " << hole;
       }
     }},
    {"car reversing: at most 0.297 of the total grip, halved at traction 0.35",
     [](Rig& rig) {
       tools::WheeledDefinition def;
       def.acceleration = 5.0f, def.additional = 0.0f;
       float reverse[2];
       const float tractions[] = {0.7f, 0.35f};
       for (int i = 0; i < 2; ++i) {
         rig.floor.traction = tractions[i];
         auto car = rig.MakeCar(def);
         car->SetDriverActive(true);
         car->SetInputs(Throttle(-1));
         car->Update(kDt, false);
         float loads = 0.0f;
         for (int w = 0; w < 4; ++w) loads += car->Load(w);
         EXPECT_NEAR(car->LastForce().x, -0.297f * loads * def.grip * tractions[i] / 0.7f ,
                     1.0f);
         reverse[i] = car->LastForce().x;
       }
       EXPECT_NEAR(reverse[1], reverse[0] * 0.5f, 1.0f);
     }},
    {"car suspension: at most 0.1 of the travel per update when the ground drops",
     [](Rig& rig) {
       tools::WheeledDefinition def;
       auto car = rig.MakeCar(def);
       car->Update(kDt, true);
       float before[4];
       for (int w = 0; w < 4; ++w) before[w] = car->Length(w);
       rig.floor.height = -50.0f;
       car->Update(kDt, true);
       for (int w = 0; w < 4; ++w) {
         EXPECT_NEAR(car->Length(w) - before[w], 0.1f * def.travel, 1e-3f);
         EXPECT_EQ(car->Load(w), 0.0f);
       }
     }},
    {"car with apply false: the body does not move",
     [](Rig& rig) {
       auto car = rig.MakeCar(tools::WheeledDefinition{});
       car->GetBody().ResetMotion(rig.vehicle.transform, Vector3(50, 5, 0), Vector3(0, 0, 0.5f));
       car->SetDriverActive(true);
       car->SetInputs(Throttle(1));
       const Matrix t = car->GetBody().GetTransform();
       for (int i = 0; i < 3; ++i) car->Update(kDt, false);
       EXPECT_EQ(std::memcmp(&t, &car->GetBody().GetTransform(), sizeof t), 0);
       EXPECT_EQ(car->GetBody().GetVelocity().x, 50.0f);
       EXPECT_EQ(car->GetBody().GetAngularVelocity().z, 0.5f);
     }},
    {"car settles on its springs and drives forward",
     [](Rig& rig) {
       auto car = rig.MakeCar(tools::WheeledDefinition{});
       car->SetDriverActive(true);
       for (int i = 0; i < 60; ++i) car->Update(kDt, true);
       EXPECT_NEAR(car->GetBody().GetTransform().m[3][2], car->RideHeight(), 1.0f);
       car->SetInputs(Throttle(1));
       for (int i = 0; i < 60; ++i) car->Update(kDt, true);
       EXPECT_GT(car->GetBody().GetVelocity().x, 100.0f);
       EXPECT_LT(car->GetBody().GetVelocity().x, car->TopSpeed());
       EXPECT_NEAR(rig.vehicle.transform.m[3][0], car->GetBody().GetTransform().m[3][0], 1e-3f);
     }},
    {"car falling onto the floor (off a ledge, dropped, driven fast) lands and settles, never sinks",
     [](Rig& rig) {
       // The springs reach only the travel below the wheels; a fall faster
       // than they can stop must not carry the wheel attachments (3 units
       // above the centre here) under the floor.
       struct Drop {
         float floor, speed;
       };
       for (const Drop d : {Drop{-200.0f, 0.0f}, Drop{-600.0f, 0.0f}, Drop{-200.0f, 400.0f}}) {
         rig.floor.height = 0.0f;
         tools::WheeledDefinition def;
         auto car = rig.MakeCar(def);
         car->SetDriverActive(true);
         car->SetInputs(Throttle(d.speed > 0.0f ? 1.0f : 0.0f));
         car->GetBody().ResetMotion(car->GetBody().GetTransform(), Vector3(d.speed, 0, 0), Vector3());
         rig.floor.height = d.floor;
         float lowest = 1e9f;
         for (int i = 0; i < 240; ++i) {
           car->Update(kDt, true);
           lowest = std::fmin(lowest, car->GetBody().GetTransform().m[3][2]);
         }
         EXPECT_GE(lowest, d.floor - 3.0f - 0.5f) << "floor " << d.floor << " speed " << d.speed;
         // Still on the floor below, bouncing on its springs at most.
         EXPECT_LT(car->GetBody().GetTransform().m[3][2], d.floor + 60.0f) << "floor " << d.floor;
       }
     }},
    {"tank, hover and legged falling onto the floor (dropped 200 or 600, and 3000 at 30 updates a second) end above it",
     [](Rig& rig) {
       // Each finds the ground only by rays from points on the vehicle
       // (suspension attachments, the hover probe, the legged origin's
       // short window); a fall must not carry those points under the floor.
       struct Drop {
         float floor, dt;
       };
       const Drop drops[] = {{-200.0f, kDt}, {-600.0f, kDt}, {-200.0f, 2 * kDt}, {-600.0f, 2 * kDt}, {-3000.0f, 2 * kDt}};
       tools::HoverDefinition hoverDef;
       hoverDef.maxAirTime = 1000.0f;  // the fall itself is not what is tested
       tools::LeggedDefinition legDef;
       legDef.maxAirTime = 1000.0f;
       const HoverRecord* hoverRecord =
           rig.records.Load(tools::kHoverRecordSize, tools::PutHoverRecord, hoverDef, CheckHoverRecord);
       const LeggedRecord* legRecord =
           rig.records.Load(tools::kLeggedRecordSize, tools::PutLeggedRecord, legDef, CheckLeggedRecord);
       for (const Drop d : drops) {
         for (int kind = 0; kind < 3; ++kind) {
           rig.floor.height = 0.0f;
           ContactBody* body = nullptr;
           std::unique_ptr<DriveController> drive;
           rig.vehicle.transform = At(0, 0, 10);
           if (kind == 0) drive = rig.MakeTank(&body);
           if (kind == 1) drive = std::make_unique<HoverController>(rig.vehicle, rig.floor, *hoverRecord);
           if (kind == 2) drive = std::make_unique<LeggedController>(rig.vehicle, rig.floor, *legRecord);
           drive->SetDriverActive(true);
           rig.floor.height = d.floor;
           float lowest = 1e9f;
           for (int i = 0; i < static_cast<int>(12.0f / d.dt); ++i) {  // the tank falls slowest
             drive->Update(d.dt, true);
             lowest = std::fmin(lowest, rig.vehicle.transform.m[3][2]);
           }
           const char* names[] = {"tank", "hover", "legged"};
           SCOPED_TRACE(testing::Message() << names[kind] << " floor " << d.floor << " dt " << d.dt);
           // The tank's attachments stand 7 units above its centre; the
           // hover probe and the legged origin are the centre.
           EXPECT_GE(lowest, d.floor - (kind == 0 ? 7.5f : 0.5f));
           EXPECT_LT(rig.vehicle.transform.m[3][2], d.floor + 60.0f);
           EXPECT_EQ(rig.vehicle.selfDamage, 0);
         }
       }
     }},
    {"car and tank with a stiff drag (top speed 1 mph) at 600 units a second: the drag stops them at most",
     [](Rig& rig) {
       rig.floor.height = -10000.0f;  // no ground: drag alone
       tools::WheeledDefinition carDef;
       carDef.topSpeedMph = 1.0f;
       auto car = rig.MakeCar(carDef);
       car->GetBody().Wake();
       car->GetBody().ResetMotion(rig.vehicle.transform, Vector3(600, 0, 0), Vector3());
       car->Update(kDt, true);
       // The car's rolling resistance, limited on its own, may take a
       // fraction more.
       EXPECT_GT(car->GetBody().GetVelocity().x, -1.0f);
       EXPECT_LT(car->GetBody().GetVelocity().x, 600.0f);
       tools::TrackedDefinition tankDef;
       tankDef.topSpeedMph = 1.0f;
       const TrackedRecord* r =
           rig.records.Load(tools::kTrackedRecordSize, tools::PutTrackedRecord, tankDef, CheckTrackedRecord);
       auto tank = TrackedController::Create(rig.vehicle, rig.floor, *r);
       tank->GetBody().Wake();
       tank->GetBody().ResetMotion(rig.vehicle.transform, Vector3(0, 600, 0), Vector3());
       tank->Update(kDt, true);
       EXPECT_GE(tank->GetBody().GetVelocity().y, 0.0f);
       EXPECT_LT(tank->GetBody().GetVelocity().y, 600.0f);
     }},
    {"a hit impulse changes the body's speed and spin at once and moves nothing until the next update",
     [](Rig& rig) {
       tools::WheeledDefinition def;
       auto car = rig.MakeCar(def);
       const Matrix before = car->GetBody().GetTransform();
       // 10000 sideways at the front: 10 units a second for 1000 of mass,
       // and a turn about the up axis.
       car->ApplyImpulse(Vector3(0, 10000, 0), PointToWorld(before, Vector3(40, 0, 0)));
       EXPECT_TRUE(car->GetBody().IsAwake());
       EXPECT_EQ(std::memcmp(&before, &car->GetBody().GetTransform(), sizeof before), 0);
       EXPECT_NEAR(car->GetBody().GetVelocity().y, 10.0f, 1e-4f);
       EXPECT_NEAR(car->GetBody().GetVelocity().z, 0.0f, 1e-4f);
       const float izz = car->GetBody().GetInertia().m[2][2];
       EXPECT_NEAR(car->GetBody().GetAngularVelocity().z, 40.0f * 10000.0f / izz, 1e-4f);
     }},
    {"car sounds: creak once past the threshold, skid on three wheels or more, silenced by 0x70074",
     [](Rig& rig) {
       tools::WheeledDefinition def;
       def.creakSound = "creak";
       def.creakThreshold = 0.9f;  // resting loads sum to the weight
       auto car = rig.MakeCar(def);
       for (int i = 0; i < 30; ++i) car->Update(kDt, true);
       EXPECT_EQ(rig.vehicle.sounds, std::vector<std::string>{"creak"});
       EXPECT_TRUE(rig.vehicle.skid);
       car->HandleSkidMessage(1);
       EXPECT_FALSE(rig.vehicle.skid);
       rig.floor.height = -10000.0f;
       car->SetDriverActive(true);
       for (int i = 0; i < 30; ++i) car->Update(kDt, true);
       EXPECT_FALSE(rig.vehicle.skid);
     }},
    {"tank at full throttle, straight: both tracks aim at half the top speed",
     [](Rig& rig) {
       ContactBody* body = nullptr;
       auto tank = rig.MakeTank(&body);
       tank->SetDriverActive(true);
       tank->SetInputs(Throttle(1));
       tank->Update(kDt, true);  // loads from this update count on the next
       tank->Update(kDt, true);
       EXPECT_NEAR(tank->LeftTarget(), 0.5f * tank->TopSpeed(), 1e-3f);
       EXPECT_NEAR(tank->RightTarget(), 0.5f * tank->TopSpeed(), 1e-3f);
       EXPECT_GT(tank->TrackForce().x, 0.0f);
     }},
    {"tank without two loaded contacts: no track force, the hull still pushes",
     [](Rig& rig) {
       rig.floor.height = -10000.0f;
       ContactBody* body = nullptr;
       auto tank = rig.MakeTank(&body);
       tank->SetDriverActive(true);
       tank->SetInputs(Throttle(1));
       tank->Update(kDt, false);
       tank->Update(kDt, false);
       body->next = {DriveContact{Vector3(0, 0, -10), Vector3(0, 0, 1), 1e9f, 0.0f, 0}};
       tank->SetMatrix(body->GetTransform());
       tank->Update(kDt, false);
       EXPECT_EQ(tank->TrackForce().x, 0.0f);
       // min(weight, normal force) x (hull grip 0.5 + 0.4) along forward.
       EXPECT_NEAR(tank->LastForce().x, 1000.0f * 588.0f * 0.9f, 1.0f);
     }},
    {"tank on one loaded contact: no track force",
     [](Rig& rig) {
       rig.floor.holes = {Vector3(40, -20, 0), Vector3(-40, 20, 0), Vector3(-40, -20, 0)};
       ContactBody* body = nullptr;
       auto tank = rig.MakeTank(&body);
       tank->SetDriverActive(true);
       tank->SetInputs(Throttle(1));
       tank->Update(kDt, false);
       tank->Update(kDt, false);
       EXPECT_GT(tank->Load(0), 0.0f);
       EXPECT_EQ(tank->Load(1) + tank->Load(2) + tank->Load(3), 0.0f);
       EXPECT_EQ(tank->TrackForce().x, 0.0f);
     }},
    {"tank crushing: 50 Impact at most every 0.25 s, never to tanks or creatures it leaves",
     [](Rig& rig) {
       ContactBody* body = nullptr;
       auto tank = rig.MakeTank(&body);
       rig.vehicle.tanks = {8};
       body->next = {DriveContact{Vector3(), Vector3(1, 0, 0), 10, 1.0f, 7},
                     DriveContact{Vector3(), Vector3(1, 0, 0), 10, 1.0f, 8},
                     DriveContact{Vector3(), Vector3(1, 0, 0), 10, 0.05f, 9}};
       tank->Update(0.3f, true);
       tank->SetMatrix(body->GetTransform());
       ASSERT_EQ(rig.vehicle.damage.size(), 1u);
       EXPECT_EQ(rig.vehicle.damage[0].creature, 7u);
       EXPECT_EQ(rig.vehicle.damage[0].type, kDamageImpact);
       EXPECT_EQ(rig.vehicle.damage[0].amount, 50.0f);
       tank->Update(0.2f, true);
       tank->SetMatrix(body->GetTransform());
       EXPECT_EQ(rig.vehicle.damage.size(), 1u);
       tank->Update(0.1f, true);
       tank->SetMatrix(body->GetTransform());
       EXPECT_EQ(rig.vehicle.damage.size(), 2u);
     }},
    {"tank meeting creatures in the collision step: stops into them, crushes the one ahead",
     [](Rig& rig) {
       ContactBody* body = nullptr;
       auto tank = rig.MakeTank(&body);
       rig.vehicle.tanks = {8};
       const Matrix pose = body->GetTransform();
       body->ResetMotion(pose, Vector3(300, 40, 0), Vector3());
       tank->Update(0.3f, false);  // the crush timer runs past 0.25 s
       // Normals point out of what was met: 7 and the tank 8 ahead, 9 behind.
       const Vector3 front(Position(pose).x + 40, Position(pose).y, Position(pose).z);
       tank->SetMatrix(pose, {DriveContact{front, Vector3(-1, 0, 0), 0, 0, 7},
                              DriveContact{front, Vector3(-1, 0, 0), 0, 0, 8},
                              DriveContact{Position(pose), Vector3(1, 0, 0), 0, 0, 9}});
       ASSERT_EQ(rig.vehicle.damage.size(), 1u);
       EXPECT_EQ(rig.vehicle.damage[0].creature, 7u);
       EXPECT_EQ(rig.vehicle.damage[0].amount, 50.0f);
       // The body no longer moves into what it met; sideways it still slides.
       const std::vector<DriveContact>& listed = tank->BodyContacts();
       ASSERT_EQ(listed.size(), 3u);
       EXPECT_NEAR(listed[0].closingSpeed, 300.0f, 1e-3f);
       EXPECT_GT(listed[0].normalForce, 0.0f);
       EXPECT_EQ(listed[1].closingSpeed, 0.0f);  // already stopped by the first
       EXPECT_EQ(listed[2].closingSpeed, 0.0f);
       EXPECT_NEAR(body->GetVelocity().x, 0.0f, 1e-2f);
       EXPECT_GT(body->GetVelocity().y, 0.0f);
     }},
    {"car meeting a wall in the collision step: the contact point stops, nothing climbs",
     [](Rig& rig) {
       auto car = rig.MakeCar(tools::WheeledDefinition());
       ASSERT_NE(car, nullptr);
       DriveBody& body = car->GetBody();
       const Matrix pose = body.GetTransform();
       body.ResetMotion(pose, Vector3(500, 0, 0), Vector3());
       const Vector3 nose(Position(pose).x + 50, Position(pose).y, Position(pose).z);
       car->SetMatrix(pose, {DriveContact{nose, Vector3(-1, 0, 0), 0, 0, 0}});
       const Vector3 r = Sub(nose, Position(pose));
       const Vector3 pointSpeed = Add(body.GetVelocity(), Cross(body.GetAngularVelocity(), r));
       EXPECT_NEAR(pointSpeed.x, 0.0f, 1e-2f);
       EXPECT_LE(body.GetVelocity().z, 1e-3f);  // the wall gives no lift
       ASSERT_EQ(car->BodyContacts().size(), 1u);
       EXPECT_NEAR(car->BodyContacts()[0].closingSpeed, 500.0f, 1e-2f);
     }},
    {"hit impulse: the velocities change at once, the body neither moves nor falls for it",
     [](Rig& rig) {
       auto car = rig.MakeCar(tools::WheeledDefinition());
       ASSERT_NE(car, nullptr);
       DriveBody& body = car->GetBody();
       const Matrix pose = body.GetTransform();
       const float mass = body.GetMass();
       car->ApplyImpulse(Vector3(mass * 10.0f, 0, 0), Position(pose));
       EXPECT_NEAR(body.GetVelocity().x, 10.0f, 1e-3f);
       EXPECT_NEAR(body.GetVelocity().z, 0.0f, 1e-3f);
       EXPECT_NEAR(Position(body.GetTransform()).x, Position(pose).x, 1e-3f);
       EXPECT_NEAR(Position(body.GetTransform()).z, Position(pose).z, 1e-3f);
       // Sideways at the nose: the car turns about its vertical axis.
       car->ApplyImpulse(Vector3(0, mass, 0), Add(Position(pose), Vector3(40, 0, 0)));
       EXPECT_GT(body.GetAngularVelocity().z, 0.0f);
     }},
    {"hover over ground floats; without ground past its limit it destroys itself once",
     [](Rig& rig) {
       tools::HoverDefinition def;
       def.maxAirTime = 1.05f;
       const HoverRecord* r = rig.records.Load(tools::kHoverRecordSize, tools::PutHoverRecord, def, CheckHoverRecord);
       rig.vehicle.transform = At(0, 0, 10);
       HoverController hover(rig.vehicle, rig.floor, *r);
       for (int i = 0; i < 60; ++i) hover.Update(kDt, true);
       EXPECT_EQ(hover.AirTimer(), 0.0f);
       EXPECT_GT(hover.Lift(), 0.0f);
       rig.floor.height = -10000.0f;
       for (int i = 0; i < 10; ++i) hover.Update(0.1f, true);
       EXPECT_EQ(rig.vehicle.selfDamage, 0);
       for (int i = 0; i < 5; ++i) hover.Update(0.1f, true);
       EXPECT_EQ(rig.vehicle.selfDamage, 1);
       EXPECT_EQ(rig.vehicle.selfAmount, FLT_MAX);
     }},
    {"hover turns left at its yaw rate",
     [](Rig& rig) {
       tools::HoverDefinition def;
       const HoverRecord* r = rig.records.Load(tools::kHoverRecordSize, tools::PutHoverRecord, def, CheckHoverRecord);
       rig.vehicle.transform = At(0, 0, 10);
       HoverController hover(rig.vehicle, rig.floor, *r);
       hover.SetDriverActive(true);
       DriveInputs in;
       in.turn = -1.0f;
       hover.SetInputs(in);
       for (int i = 0; i < 60; ++i) hover.Update(kDt, true);
       EXPECT_NEAR(hover.YawRate(), def.maxYawRate, 1e-4f);
       EXPECT_GT(HeadingOf(rig.vehicle.transform), 0.5f);
     }},
    {"legged walks with walk and idle, and destroys itself too long without ground",
     [](Rig& rig) {
       tools::LeggedDefinition def;
       const LeggedRecord* r =
           rig.records.Load(tools::kLeggedRecordSize, tools::PutLeggedRecord, def, CheckLeggedRecord);
       rig.vehicle.transform = At(0, 0, 0);
       LeggedController legs(rig.vehicle, rig.floor, *r);
       DriveInputs in;
       in.forward = -1.0f;
       legs.SetInputs(in);
       for (int i = 0; i < 60; ++i) legs.Update(kDt, true);
       EXPECT_NEAR(rig.vehicle.transform.m[3][0], def.forwardSpeed, 1.0f);
       EXPECT_EQ(rig.vehicle.transform.m[3][2], 0.0f);
       legs.SetInputs(DriveInputs{});
       legs.Update(kDt, true);
       EXPECT_EQ(rig.vehicle.animations, (std::vector<std::string>{"idle", "walk", "idle"}));
       rig.floor.height = -10000.0f;
       for (int i = 0; i < 21; ++i) legs.Update(0.1f, true);
       EXPECT_EQ(rig.vehicle.selfDamage, 1);
       EXPECT_LT(legs.VerticalSpeed(), -1000.0f);
     }},
    {"car upside down, slow and just grounded: a righting torque about its roll axis",
     [](Rig& rig) {
       rig.floor.height = -10000.0f;
       tools::WheeledDefinition def;
       auto car = rig.MakeCar(def);
       Matrix t = rig.vehicle.transform;
       Matrix::RotateX(t, std::sin(2.5f), std::cos(2.5f));  // rolled 2.5 rad
       car->GetBody().ResetMotion(t, Vector3(), Vector3());
       car->Update(kDt, false);
       const float ixx = car->GetBody().GetInertia().m[0][0];
       EXPECT_NEAR(car->LastTorque().x, ixx * -20.0f * (2.5f - 1.5707963f), ixx * 1e-3f);
       car->GetBody().ResetMotion(t, Vector3(200, 0, 0), Vector3());  // too fast to right itself
       car->Update(kDt, false);
       EXPECT_EQ(car->LastTorque().x, 0.0f);
     }},
    {"remote car: wheels steer from the heading change only above 200 units per second",
     [](Rig& rig) {
       tools::WheeledDefinition def;
       const WheeledRecord* r = rig.Car(def);
       rig.vehicle.transform = At(0, 0, 4);
       auto remote = RemoteWheeledController::Create(rig.vehicle, rig.floor, *r);
       ASSERT_NE(remote, nullptr);
       Matrix t = At(10, 0, 4);  // 600 units per second ahead, turned 0.01 rad
       Matrix::RotateZ(t, std::sin(0.01f), std::cos(0.01f));
       t.m[3][0] = 10.0f, t.m[3][2] = 4.0f;
       rig.vehicle.transform = t;
       remote->NetUpdate(kDt);
       const float ahead = 10.0f * std::cos(0.01f);
       EXPECT_NEAR(remote->DisplayedSteer(), 0.3f * HeadingOf(t) * 80.0f / ahead, 1e-4f);
       EXPECT_NEAR(remote->GetMotionState().velocity.x, 600.0f, 0.1f);
       EXPECT_EQ(remote->Wheels().Hub(0).z, 0.0f);
       rig.vehicle.transform.m[3][0] += 1.0f;  // 60 units per second
       remote->NetUpdate(kDt);
       EXPECT_EQ(remote->DisplayedSteer(), 0.0f);
     }},
    {"legged walking onto a step twice the guard's margin high climbs it",
     [](Rig& rig) {
       // Ground 2 units up from x = 1 on, with its face at x = 1: the
       // walk's window finds the top; a sweep across the face would hit it.
       struct Step : FlatFloor {
         bool LineTest(const Vector3& from, const Vector3& to, uint32_t mask, DriveHit& hit) override {
           if (from.x < 1.0f && to.x >= 1.0f) {
             const float f = (1.0f - from.x) / (to.x - from.x), z = from.z + (to.z - from.z) * f;
             if (z < 2.0f) {
               hit.point = Vector3(1.0f, from.y + (to.y - from.y) * f, z);
               hit.normal = Vector3(-1, 0, 0);
               return true;
             }
           }
           height = to.x >= 1.0f ? 2.0f : 0.0f;
           return FlatFloor::LineTest(from, to, mask, hit);
         }
       } step;
       tools::LeggedDefinition def;
       const LeggedRecord* r =
           rig.records.Load(tools::kLeggedRecordSize, tools::PutLeggedRecord, def, CheckLeggedRecord);
       rig.vehicle.transform = At(0, 0, 0);
       LeggedController legs(rig.vehicle, step, *r);
       DriveInputs in;
       in.forward = -1.0f;
       legs.SetInputs(in);
       for (int i = 0; i < 30; ++i) legs.Update(kDt, true);
       EXPECT_NEAR(rig.vehicle.transform.m[3][0], 0.5f * def.forwardSpeed, 0.01f) << "never held back";
       EXPECT_EQ(rig.vehicle.transform.m[3][2], 2.0f);
     }},
    {"legged set-matrix pushes the creatures it carries by its push factor",
     [](Rig& rig) {
       tools::LeggedDefinition def;
       def.pushFactor = 0.5f;
       const LeggedRecord* r =
           rig.records.Load(tools::kLeggedRecordSize, tools::PutLeggedRecord, def, CheckLeggedRecord);
       LeggedController legs(rig.vehicle, rig.floor, *r);
       legs.SetMatrix(At(5, 6, 7), {PushEntry{3, Vector3(10, 0, 0), Vector3()}, PushEntry{0, Vector3(1, 0, 0), Vector3()}});
       ASSERT_EQ(rig.vehicle.pushes.size(), 1u);
       EXPECT_EQ(rig.vehicle.pushes[0].creature, 3u);
       EXPECT_EQ(rig.vehicle.pushes[0].amount, 5.0f);
       EXPECT_EQ(rig.vehicle.transform.m[3][1], 6.0f);
     }},
    {"legged walking into creatures pushes them through the collision step's contacts",
     [](Rig& rig) {
       tools::LeggedDefinition def;
       def.pushFactor = 0.5f;
       const LeggedRecord* r =
           rig.records.Load(tools::kLeggedRecordSize, tools::PutLeggedRecord, def, CheckLeggedRecord);
       rig.vehicle.transform = At(0, 0, 0);
       LeggedController legs(rig.vehicle, rig.floor, *r);
       DriveInputs in;
       in.forward = -1.0f;
       legs.SetInputs(in);
       legs.Update(kDt, true);
       const float mass = legs.GetBody().GetMass();
       // Met ahead (normal back along -x), behind (walking away from it),
       // and the world ahead: only the creature ahead is pushed, forward,
       // by its share of the walk's momentum times the push factor.
       DriveContact ahead{Vector3(2, 0, 0), Vector3(-1, 0, 0), 0, 0, 7};
       DriveContact behind{Vector3(-2, 0, 0), Vector3(1, 0, 0), 0, 0, 8};
       DriveContact wall{Vector3(2, 1, 0), Vector3(-1, 0, 0), 0, 0, 0};
       legs.SetMatrix(rig.vehicle.transform, std::vector<DriveContact>{ahead, behind, wall});
       ASSERT_EQ(rig.vehicle.pushes.size(), 1u);
       EXPECT_EQ(rig.vehicle.pushes[0].creature, 7u);
       EXPECT_NEAR(rig.vehicle.pushes[0].amount, 0.5f * mass * def.forwardSpeed, 0.5f * mass * def.forwardSpeed * 1e-3f);
       // Standing still, what it touches is not pushed.
       legs.SetInputs(DriveInputs{});
       legs.Update(kDt, true);
       legs.SetMatrix(rig.vehicle.transform, std::vector<DriveContact>{ahead});
       EXPECT_EQ(rig.vehicle.pushes.size(), 1u);
     }},
    {"car and tank pushed into another creature's body as they fall: the ground guard passes the body",
     [](Rig& rig) {
       // Forward and down fast enough that the front attachments cross the
       // body (a plane 1 unit ahead of them) before they reach the floor
       // within one update. The collision step, not the guard, stops a
       // vehicle against a body: with it there the guard lifts, turns and
       // stops exactly as without it, and the floor still holds.
       for (int kind = 0; kind < 2; ++kind) {
         MotionState with[2];
         for (int body = 0; body < 2; ++body) {
           rig.floor.body = body != 0;
           rig.floor.bodyX = 41.0f;
           ContactBody* contacts = nullptr;
           std::unique_ptr<DriveController> drive;
           if (kind == 0) drive = rig.MakeCar(tools::WheeledDefinition{});
           else drive = rig.MakeTank(&contacts);
           drive->GetBody().Wake();
           drive->GetBody().ResetMotion(drive->GetBody().GetTransform(), Vector3(600, 0, -1200), Vector3());
           drive->Update(kDt, true);
           with[body] = drive->GetMotionState();
         }
         SCOPED_TRACE(kind == 0 ? "car" : "tank");
         EXPECT_EQ(std::memcmp(&with[0].transform, &with[1].transform, sizeof(Matrix)), 0);
         EXPECT_EQ(std::memcmp(&with[0].velocity, &with[1].velocity, sizeof(Vector3)), 0);
         EXPECT_EQ(std::memcmp(&with[0].angular, &with[1].angular, sizeof(Vector3)), 0);
         EXPECT_GT(with[1].velocity.x, 500.0f) << "the body met on the way takes no speed here";
         // The car's attachments stand 3 units above its centre, the
         // tank's 7: lifted onto the floor, not under it.
         EXPECT_GE(with[1].transform.m[3][2], kind == 0 ? -3.5f : -7.5f) << "the floor lifted it";
       }
     }},
    {"no time passing changes nothing and divides by nothing",
     [](Rig& rig) {
       auto car = rig.MakeCar(tools::WheeledDefinition{});
       car->SetDriverActive(true);
       car->SetInputs(Throttle(1));
       const Matrix t = car->GetBody().GetTransform();
       car->Update(0.0f, true);
       EXPECT_EQ(std::memcmp(&t, &rig.vehicle.transform, sizeof t), 0);
       ContactBody* body = nullptr;
       auto tank = rig.MakeTank(&body);
       tank->Update(0.0f, true);
       EXPECT_TRUE(std::isfinite(rig.vehicle.transform.m[3][2]));
     }},
};

TEST(DriveControllers, FlatFloorCases) {
  console::test::RunOnEe([] {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      Rig rig;
      c.run(rig);
    }
  });
}

TEST(DriveControllers, RecordsThatWouldDivideByZeroAreRefused) {
  console::test::RunOnEe([] {
    Records records;
    using Def = tools::WheeledDefinition;
    const std::function<void(Def&)> bad[] = {
        [](Def& d) { d.topSpeedMph = 0.0f; },      [](Def& d) { d.travel = -1.0f; },
        [](Def& d) { d.wheelRadius = 0.0f; },      [](Def& d) { d.maxSteer = 1.5707964f; },
        [](Def& d) { d.body.mass = 0.0f; },        [](Def& d) { d.grip = NAN; },
    };
    Def good;
    EXPECT_NE(records.Load(tools::kWheeledRecordSize, tools::PutWheeledRecord, good, CheckWheeledRecord), nullptr);
    for (const auto& spoil : bad) {
      Def d;
      spoil(d);
      EXPECT_EQ(records.Load(tools::kWheeledRecordSize, tools::PutWheeledRecord, d, CheckWheeledRecord), nullptr);
    }
    tools::TrackedDefinition tank;
    tank.travel = 0.0f;
    EXPECT_EQ(records.Load(tools::kTrackedRecordSize, tools::PutTrackedRecord, tank, CheckTrackedRecord), nullptr);
    tools::HoverDefinition hover;
    hover.hoverHeight = 0.0f;
    EXPECT_EQ(records.Load(tools::kHoverRecordSize, tools::PutHoverRecord, hover, CheckHoverRecord), nullptr);
    // A record cut short of its body runs past its data.
    tools::TuneBlockBuilder shortBlock;
    shortBlock.Reserve(0x20);
    auto loaded = gametest::LoadRecord(shortBlock.Record());
    EXPECT_EQ(CheckTrackedRecord(loaded->GetData(), vrk::RecordExtent(loaded.Get()), "test"), nullptr);
  });
}

TEST(DriveControllers, WheelsThatDoNotMakeTwoAxlesGetNoController) {
  console::test::RunOnEe([] {
    Rig rig;
    const WheeledRecord* r = rig.Car(tools::WheeledDefinition{});
    rig.vehicle.wheels = {{40, 20, 0}, {40, 25, 0}, {-40, 20, 0}, {-40, -20, 0}};  // no front right
    EXPECT_EQ(WheeledController::Create(rig.vehicle, rig.floor, *r), nullptr);
    rig.vehicle.wheels = {{0, 20, 0}, {0, -20, 0}, {-40, 20, 0}, {-40, -20, 0}};  // front axle on the centre
    EXPECT_EQ(WheeledController::Create(rig.vehicle, rig.floor, *r), nullptr);
  });
}

// A parked car on a short, stiff suspension (the garage car's: a body of
// half sizes 2, 2, 1 on a travel of 4, its wheels at the body's corners)
// brakes for a quarter of a second and is left standing. Whatever the
// frame times, and at the damping of the record writer (0.05), of a damped
// car (4) and of an overdamped one (20), it stays upright on its line and
// its rocking dies away where the brake left it.
TEST(DriveControllers, AParkedShortCarStaysUprightWhateverTheFrameTimes) {
  struct Pattern {
    const char* name;
    std::vector<float> steps;  // repeated
  };
  const Pattern patterns[] = {
      {"1/60 s", {kDt}},
      {"1/30 s", {2.0f * kDt}},
      {"1/20 s", {0.05f}},
      {"1/10 s", {0.1f}},
      {"1/60 s and 1/10 s in turn", {kDt, 0.1f}},
      {"1/60 s and a sliver in turn", {kDt, 0.0003f}},
      {"uneven", {0.021f, 0.087f, 0.034f, 0.1f, 0.017f, 0.043f, 0.068f, 0.025f}},
  };
  console::test::RunOnEe([&] {
    for (const float damping : {0.05f, 4.0f, 20.0f}) {
      for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(testing::Message() << "damping " << damping << ", steps of " << pattern.name);
        Rig rig;
        rig.vehicle.wheels = {{2, 2, -1}, {2, -2, -1}, {-2, 2, -1}, {-2, -2, -1}};
        tools::WheeledDefinition def;
        def.travel = 4.0f, def.wheelRadius = 2.0f, def.topSpeedMph = 10.0f, def.damping = damping;
        def.body.halfSize[0] = 2.0f, def.body.halfSize[1] = 2.0f, def.body.halfSize[2] = 1.0f;
        auto car = rig.MakeCar(def, 10.0f);
        ASSERT_NE(car, nullptr);
        car->SetDriverActive(true);
        // The steepest tilt over all, over the two seconds after the brake
        // and over the last two.
        float t = 0.0f, steepest = 0.0f, early = 0.0f, late = 0.0f;
        for (size_t i = 0; t < 8.0f; ++i) {
          car->SetInputs(Throttle(t < 0.25f ? -1.0f : 0.0f));
          const float dt = pattern.steps[i % pattern.steps.size()];
          car->Update(dt, true);
          t += dt;
          const Matrix& m = car->GetBody().GetTransform();
          ASSERT_TRUE(std::isfinite(m.m[3][2]));
          const float tilt = std::acos(std::fmin(m.m[2][2], 1.0f));
          steepest = std::fmax(steepest, tilt);
          if (t > 0.25f && t < 2.25f) early = std::fmax(early, tilt);
          if (t > 6.0f) late = std::fmax(late, tilt);
        }
        const Matrix& m = car->GetBody().GetTransform();
        EXPECT_LT(steepest, 0.35f) << "rocked over";
        EXPECT_LT(late, 0.5f * early + 1e-3f) << "the rocking does not die away";
        EXPECT_NEAR(m.m[3][2], car->RideHeight(), 0.1f);
        EXPECT_NEAR(m.m[3][1], 0.0f, 0.1f) << "off its line";
        EXPECT_NEAR(HeadingOf(m), 0.0f, 0.01f);
        EXPECT_LT(m.m[3][0], 0.0f) << "the brake backs it";
        EXPECT_GT(m.m[3][0], -30.0f);
      }
    }
  });
}

}  // namespace
}  // namespace drivetest

namespace drivetest {
namespace {

TEST(CinematicCar, WheelsFollowTheMotionAndStayStillWithout) {
  console::test::RunOnEe([] {
    Rig rig;
    tools::WheeledDefinition def;
    def.maxSteer = 0.3f;
    const WheeledRecord* r = rig.Car(def);
    Matrix t = At(0, 0, 4);
    CinematicCar car(*r, rig.vehicle.wheels, t, rig.floor);
    ASSERT_TRUE(car.Ready());
    car.Update(t);
    EXPECT_EQ(car.Wheels().SpinAngle(), 0.0f);
    EXPECT_EQ(car.Steering(), 0.0f);
    EXPECT_EQ(car.Wheels().Hub(0).z, 0.0f);  // on the floor below
    t.m[3][0] += 2.0f;  // two units ahead: half a radian at radius 4
    car.Update(t);
    EXPECT_NEAR(car.Wheels().SpinAngle(), 0.5f, 1e-5f);
    EXPECT_EQ(car.Steering(), 0.0f);
    t.m[3][1] += 2.0f;  // straight sideways: steering held at its limit
    car.Update(t);
    EXPECT_NEAR(car.Steering(), 0.3f, 1e-6f);
    EXPECT_EQ(car.Wheels().SteerAngle(0), car.Steering());
    EXPECT_EQ(car.Wheels().SteerAngle(2), 0.0f);
    const float spin = car.Wheels().SpinAngle();
    car.Update(t);
    EXPECT_EQ(car.Wheels().SpinAngle(), spin);
    EXPECT_EQ(car.Steering(), 0.0f);
  });
}

}  // namespace
}  // namespace drivetest

