// The third-person puppet and its effect helpers: chains fired once per
// change and cut at the first target that cannot be shown on, the aim
// effect, arcs ending on the right node and timing out, the storm switch's
// one-shot effects, the slow-time trails, the checks of the descriptor,
// and the puppet's locomotion, turn, pose and death animations.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GameFixture.h"
#include "anim/AnimClass.h"
#include "anim/AnimController.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/puppet/PlayerPuppet.h"
#include "game/puppet/PuppetEffects.h"
#include "game/puppet/PuppetStandIn.h"
#include "game/puppet/PuppetTune.h"
#include "render/effects/EffectInstance.h"
#include "render/models/SceneLight.h"
#include "tools/PuppetTuneWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureDraw.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureProcess.h"
#include "world/environment/VisionMode.h"
#include "game/objects/GameMessages.h"

namespace {

class FakeFx : public vrk::EffectInstance {
 public:
  explicit FakeFx(std::string n) : name(std::move(n)) {}
  void Stop() override { stopped = true; }
  void SetPosition(const vrk::Vector3& p, uint32_t) override { position = p; }
  void SetEndPoint(const vrk::Vector3& p) override { end = p; }
  void GetSizes(uint32_t& a, uint32_t& b) const override { a = b = 0; }
  void Simulate() override {}
  void Draw(PS2RenderDevice*, bool) override {}
  bool AllocateParticles(bool) override { return true; }
  std::string name;
  bool stopped = false;
  vrk::Vector3 position;
  vrk::Vector3 end;
};

// What the helpers started: every effect (weakly: the helpers may delete
// them), the one-shot effects with their nodes, and the sounds.
struct FxLog {
  std::vector<vrk::WeakRef> effects;
  std::vector<std::string> names;
  std::vector<std::pair<std::string, int32_t>> once;
  std::vector<std::string> sounds;
  std::vector<std::string> loops;
  int Count(const std::string& name) const {
    int n = 0;
    for (const std::string& s : names) n += s == name;
    return n;
  }
  FakeFx* Last(const std::string& name) const {
    for (size_t i = names.size(); i-- > 0;) {
      if (names[i] == name) return effects[i].Get<FakeFx>();
    }
    return nullptr;
  }
};
FxLog* g_log = nullptr;

FakeFx* MakeFx(const char* name) {
  auto* fx = new FakeFx(name);
  g_log->effects.emplace_back(fx);
  g_log->names.emplace_back(name);
  return fx;
}
vrk::WeakRef StartHeld(const char* name, vrk::Creature*, int32_t node, const vrk::Vector3*, const vrk::Vector3*) {
  g_log->once.emplace_back(std::string("held ") + name, node);
  return vrk::WeakRef(MakeFx(name));
}
void StartOnce(const char* name, vrk::Creature*, int32_t node, const vrk::Vector3*, const vrk::Vector3*) {
  g_log->once.emplace_back(name, node);
}
vrk::EffectInstance* StartEffect(const char* name) { return MakeFx(name); }
void PlaySound(const char* name, const vrk::Vector4&) { g_log->sounds.emplace_back(name); }
void StartLoop(const char* name, vrk::SoundInst**, const vrk::Vector4&) { g_log->loops.emplace_back(name); }
void FxPlaySound(const char* name, const vrk::Vector3&) { g_log->sounds.emplace_back(name); }
void FxCreatureEffect(const char*, vrk::Creature*, int32_t) {}

const game::PuppetFxServices kPuppetFakes{&StartHeld, &StartOnce, &StartEffect, &PlaySound, &StartLoop};
const game::BehaviorFxServices kFxFakes{&StartEffect, &FxPlaySound, &FxCreatureEffect};

// Every name the puppet's body plays, then the weapon model's poses.
const std::vector<std::string> kBodyNames = {
    "idle",          "crouch",           "run",          "crouch_walk",     "jumping",
    "death",         "ladder",           "run_backwards", "run_left",       "run_right",
    "turninplace_right", "turninplace_left", "crouch_backwards", "crouch_left", "crouch_right",
    "weapon_ready_waist_up", "weapon_shoot_waist_up", "weapon_reload_waist_up", "grenade_windup",
    "grenade_throw", "melee_punch", "sheath_weapon", "aug_activate"};
const std::vector<std::string> kWeaponNames = {"weapon_ready::normalmale", "weapon_reload_waist_up::normalmale"};

class Puppet : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    g_log = &log_;
    console::test::RunOnEe([this] {
      game::SetPuppetFxServices(&kPuppetFakes);
      game::SetBehaviorFxServices(&kFxFakes);
      bodyClass_ = MakeClass(kBodyNames);
      weaponClass_ = MakeClass(kWeaponNames);
      loader_.Class("chain_gun", tools::ClassTemplate{});
      loader_.Class("pistol", tools::ClassTemplate{});
    });
  }
  void Clear() override {
    puppet_.reset();
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    vrk::RemovePlayerCreature(player_);
    for (vrk::WeakRef& fx : log_.effects) vrk::RefObject::Delete(fx.Get<vrk::EffectInstance>());
    log_ = FxLog();
    game::SetPuppetFxServices(nullptr);
    game::SetBehaviorFxServices(nullptr);
    g_log = nullptr;
    tune_ = nullptr;
    records_.clear();
    loader_.held.clear();
  }

  // A class whose animations each last a second.
  vrk::AnimClass* MakeClass(const std::vector<std::string>& names) {
    auto* cls = new vrk::AnimClass;
    for (const std::string& n : names) cls->AddAnimation(vrk::Symbol(n.c_str()), 1.0f);
    loader_.held.emplace_back(cls);
    return cls;
  }

  vrk::Creature* Place(const char* name, float x, float y = 0.0f) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.position = vrk::Vector4(x, y, 0, 1);
    creatures_.push_back(new vrk::Creature(setup));
    return creatures_.back();
  }
  static void Animate(vrk::Creature* c, vrk::AnimClass* cls) {
    c->SetComponent(vrk::kComponentModel, new vrk::CreatureModel(nullptr, nullptr, new vrk::AnimController(cls), 1.0f));
  }
  const game::PuppetTune* Load(const tools::PuppetTuneDef& def) {
    tune_ = gametest::LoadRecord(tools::PuppetTuneRecord(def));
    return game::CheckPuppetTune(tune_->GetData(), vrk::RecordExtent(tune_.Get()), "test");
  }
  static tools::PuppetTuneDef FullDef() {
    tools::PuppetTuneDef def;
    def.weapons = {{5, "chain_gun", ""}, {2, "pistol", ""}};
    def.aim = tools::PuppetAimDef{4, 4, 4.0f, {{3, 1.0f, {}, {}}, {5, 0.5f, {}, {}}}};
    def.stormOn.effect = "storm_on";
    def.stormOff.effect = "storm_off";
    def.stormLoops = {{"crackle_a", {0, 0, 0}, {0, 0, 1}, 3}, {"crackle_b", {0, 0, 0}, {0, 0, 1}, 4}};
    def.slowTrails = {tools::CreatureAttachmentDef{}, tools::CreatureAttachmentDef{}};
    tools::BehaviorFxDescDef beam;
    beam.beams = {"chain_beam"};
    beam.lifetime = -1.0f;
    def.chainVariants = {beam};
    def.chainAimEffect = "chain_aim";
    def.arcShortest = 0.5f;
    def.arcLongest = 1.0f;
    def.arcBeamEffect = "arc_beam";
    def.arcHitEffect = "arc_hit";
    def.arcStrikeSound = "arc_strike";
    def.arcLoopSound = "arc_loop";
    return def;
  }
  // A puppet of the full descriptor on an animated body.
  game::PlayerPuppet& MakePuppet(const tools::PuppetTuneDef& def = FullDef()) {
    const game::PuppetTune* tune = Load(def);
    EXPECT_NE(tune, nullptr);
    body_ = Place("body", 0.0f);
    Animate(body_, bodyClass_);
    puppet_ = std::make_unique<game::PlayerPuppet>(body_, tune, false);
    return *puppet_;
  }
  std::string Playing(int32_t layer) const {
    const vrk::AnimController* c = vrk::GetAnimController(body_);
    if (const vrk::AnimationRef* ref = c->GetLayerRef(layer)) return Name(ref->GetClass(), ref->GetIndex());
    return Name(c->GetClass(), c->GetLayerAnimation(layer));
  }
  std::string Name(const vrk::AnimClass* cls, int32_t index) const {
    if (index < 0) return "";
    const std::vector<std::string>& names = cls == weaponClass_ ? kWeaponNames : kBodyNames;
    return names[static_cast<size_t>(index)];
  }

  FxLog log_;
  std::vector<vrk::Creature*> creatures_;
  vrk::RefPtr<vrk::TuneData> tune_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
  vrk::AnimClass* bodyClass_ = nullptr;
  vrk::AnimClass* weaponClass_ = nullptr;
  vrk::Creature* body_ = nullptr;
  vrk::Creature* player_ = nullptr;
  std::unique_ptr<game::PlayerPuppet> puppet_;
};

TEST_F(Puppet, AChainFiresOncePerChangeAndStopsAtTheFirstTargetThatCannotBeShownOn) {
  console::test::RunOnEe([this] {
    const game::PuppetTune* tune = Load(FullDef());
    ASSERT_NE(tune, nullptr);
    vrk::Creature* weapon = Place("weapon", 0.0f);
    vrk::Creature* a = Place("a", 10.0f);
    vrk::Creature* b = Place("b", 20.0f);
    vrk::Creature* c = Place("c", 30.0f);
    game::ChainEffect chain(&tune->chain, weapon);
    chain.Load(weapon);
    const game::PuppetTarget source{weapon, 2};
    const std::vector<game::PuppetTarget> abc = {{a, 1}, {b, 1}, {c, 1}};
    chain.SetChain(1, source, abc);
    EXPECT_EQ(log_.Count("chain_beam"), 3);
    chain.SetChain(1, source, abc);
    EXPECT_EQ(log_.Count("chain_beam"), 3) << "the same chain again fires nothing";
    chain.SetChain(1, source, {{b, 1}, {a, 1}, {c, 1}});
    EXPECT_EQ(log_.Count("chain_beam"), 6) << "another order refires every beam";
    chain.SetChain(1, source, {{b, 1}, {a, 2}, {c, 1}});
    EXPECT_EQ(log_.Count("chain_beam"), 9) << "another node is another chain";

    b->Suspend();
    chain.SetChain(2, source, abc);
    EXPECT_EQ(log_.Count("chain_beam"), 10) << "only the source to the first target";
    chain.SetChain(0, source, abc);
    EXPECT_EQ(log_.Count("chain_beam"), 10);
    for (const auto& shot : chain.GetFxSet()->GetShots()) EXPECT_FALSE(shot.active) << "off stops every beam";
  });
}

TEST_F(Puppet, TheAimEffectIsHeldOnTheWeaponWhileTheChainIsOn) {
  console::test::RunOnEe([this] {
    tools::PuppetTuneDef def = FullDef();
    def.chainVariants.clear();  // no variants: only the aim effect works
    const game::PuppetTune* tune = Load(def);
    ASSERT_NE(tune, nullptr);
    vrk::Creature* weapon = Place("weapon", 0.0f);
    game::ChainEffect chain(&tune->chain, weapon);
    chain.Load(weapon);
    EXPECT_EQ(chain.GetFxSet(), nullptr);
    chain.Update(0.1f);
    EXPECT_EQ(chain.GetAimEffect(), nullptr) << "off: no aim effect";
    chain.SetChain(1, {weapon, -1}, {{Place("t", 5.0f), 1}});
    chain.Update(0.1f);
    chain.Update(0.1f);
    EXPECT_EQ(log_.Count("chain_aim"), 1) << "started once and kept";
    ASSERT_NE(chain.GetAimEffect(), nullptr);
    EXPECT_EQ(log_.once.back().second, -1) << "the muzzle node the weapon answers (none)";
    const vrk::WeakRef aim = log_.effects.back();
    chain.SetChain(0, {weapon, -1}, {});
    chain.Update(0.1f);
    EXPECT_EQ(aim.Get<FakeFx>(), nullptr) << "off deletes the aim effect";
    EXPECT_EQ(chain.GetAimEffect(), nullptr);
  });
}

TEST_F(Puppet, AnArcEndsOnNodeSevenOfThePlayerAndFourteenOfOthersAndTimesOut) {
  console::test::RunOnEe([this] {
    const game::PuppetTune* tune = Load(FullDef());
    ASSERT_NE(tune, nullptr);
    vrk::Creature* from = Place("from", 0.0f);
    player_ = Place("player", 10.0f);
    vrk::AddPlayerCreature(player_);
    vrk::Creature* other = Place("other", -10.0f);
    struct Case {
      vrk::Creature* target;
      int32_t node;
    };
    for (const Case& k : {Case{player_, 7}, Case{other, 14}}) {
      game::ArcEffect arc(&tune->arc);
      arc.Strike(from, k.target);
      ASSERT_TRUE(arc.IsStriking());
      EXPECT_GE(arc.GetTimeLeft(), 0.5f);
      EXPECT_LT(arc.GetTimeLeft(), 1.0f);
      EXPECT_EQ(log_.once.back(), std::make_pair(std::string("arc_hit"), k.node));
      FakeFx* beam = static_cast<FakeFx*>(arc.GetBeam());
      ASSERT_NE(beam, nullptr);
      EXPECT_EQ(beam->end.x, k.target->GetPosition().x);
      EXPECT_EQ(beam->position.x, 0.0f);
      const vrk::WeakRef beamRef(beam);
      for (int i = 0; i < 11 && arc.IsStriking(); ++i) arc.Update(0.1f);
      EXPECT_FALSE(arc.IsStriking()) << "the arc ends within its longest duration";
      ASSERT_NE(beamRef.Get<FakeFx>(), nullptr);
      EXPECT_TRUE(beam->stopped) << "a timed-out beam is let end by itself";
      EXPECT_EQ(arc.GetBeam(), nullptr);
    }
    EXPECT_EQ(log_.sounds, (std::vector<std::string>{"arc_strike", "arc_strike"}));
    EXPECT_EQ(log_.loops, (std::vector<std::string>{"arc_loop", "arc_loop"}));

    game::ArcEffect arc(&tune->arc);
    other->Suspend();
    arc.Strike(from, other);
    EXPECT_FALSE(arc.IsStriking()) << "no arc to a creature that cannot be shown on";
    other->Resume();
    arc.Strike(from, other);
    const vrk::WeakRef beam(arc.GetBeam());
    other->Suspend();
    arc.Update(0.01f);
    EXPECT_FALSE(arc.IsStriking()) << "a lost target ends the arc at once";
    EXPECT_EQ(beam.Get<FakeFx>(), nullptr) << "and deletes its beam";
  });
}

TEST_F(Puppet, TheStormSwitchPlaysItsOneShotsOnlyAfterTheFirstSwitch) {
  console::test::RunOnEe([this] {
    const game::PuppetTune* tune = Load(FullDef());
    ASSERT_NE(tune, nullptr);
    vrk::Creature* body = Place("body", 0.0f);
    game::EffectSwitch storm;
    storm.Bind(&tune->stormSwitch, body);
    storm.SetOn(true);
    EXPECT_EQ(log_.Count("crackle_a") + log_.Count("crackle_b"), 2);
    EXPECT_EQ(log_.once, (std::vector<std::pair<std::string, int32_t>>{{"held crackle_a", 3}, {"held crackle_b", 4}}))
        << "the first switch plays no one-shot effect";
    storm.SetOn(true);
    EXPECT_EQ(log_.Count("crackle_a"), 1);
    storm.SetOn(false);
    EXPECT_EQ(log_.once.back().first, "storm_off");
    EXPECT_TRUE(log_.Last("crackle_a")->stopped);
    EXPECT_TRUE(storm.GetLoops().empty());
    storm.SetOn(true);
    EXPECT_EQ(log_.once.back().first, "storm_on");
    EXPECT_EQ(log_.Count("crackle_a"), 2);

    game::EffectSwitch never;
    never.Bind(&tune->stormSwitch, body);
    const size_t before = log_.once.size();
    never.SetOn(false);
    EXPECT_EQ(log_.once.size(), before) << "switching off first plays nothing";
  });
}

TEST_F(Puppet, TheSlowTimeSlotAddsItsTrailsOnceAndRemovesThem) {
  console::test::RunOnEe([this] {
    const game::PuppetTune* tune = Load(FullDef());
    ASSERT_NE(tune, nullptr);
    vrk::Creature* body = Place("body", 0.0f);
    auto trails = [body] {
      int n = 0;
      for (auto* t = dynamic_cast<vrk::CreatureTrail*>(body->GetComponent(vrk::kComponentTrails)); t != nullptr;
           t = t->GetNext()) {
        ++n;
      }
      return n;
    };
    game::ComponentSlot slot;
    slot.Bind(&tune->slowSlot, body);
    slot.SetOn(false);
    EXPECT_EQ(trails(), 0);
    slot.SetOn(true);
    slot.SetOn(true);
    EXPECT_EQ(trails(), 2) << "on twice adds the trails once";
    slot.SetOn(false);
    EXPECT_EQ(trails(), 0);
    slot.SetOn(true);
    slot.Clear();
    EXPECT_EQ(trails(), 0);
    EXPECT_EQ(slot.GetState(), game::EffectSwitch::kOn) << "clearing keeps the state";
    slot.SetOn(false);
    slot.SetOn(true);
    EXPECT_EQ(trails(), 0) << "a cleared slot adds nothing";
  });
}

TEST_F(Puppet, BrokenDescriptorsAreRefused) {
  console::test::RunOnEe([this] {
    EXPECT_NE(Load(FullDef()), nullptr);
    EXPECT_NE(Load(tools::PuppetTuneDef{}), nullptr);
    struct Case {
      const char* what;
      uint32_t at;
      uint32_t value;
    };
    const Case cases[] = {
        {"a negative weapon count", 228, 0xFFFFFFFFu},
        {"more weapons than listed", 228, 40},
        {"loop placements past the cap", 400, 1000},
        {"more loop placements than listed", 400, 3},
        {"a negative trail count", 408, 0xFFFFFFFEu},
        {"more chain variants than listed", 416, 2},
        {"an arc that never ends", 472, 0x7FC00000u},
        {"a hack beam light outside the record", 236, 0x00000010u},
        {"a tint outside the record", 244, 0x00000010u},
    };
    for (const Case& k : cases) {
      tools::TuneRecord record = tools::PuppetTuneRecord(FullDef());
      for (int i = 0; i < 4; ++i) record.data[k.at + i] = static_cast<uint8_t>(k.value >> (8 * i));
      tune_ = gametest::LoadRecord(record);
      EXPECT_EQ(game::CheckPuppetTune(tune_->GetData(), vrk::RecordExtent(tune_.Get()), "test"), nullptr) << k.what;
    }
    // The aim driver's record: a layer of the instance, a bone count within
    // its cap, node ids of 16 bits and numbers for every limit.
    struct AimCase {
      const char* what;
      void (*spoil)(tools::PuppetAimDef&);
    };
    const AimCase aimCases[] = {
        {"a layer past the instance's", [](tools::PuppetAimDef& a) { a.layer = 10; }},
        {"a negative layer", [](tools::PuppetAimDef& a) { a.layer = -1; }},
        {"a priority past a byte", [](tools::PuppetAimDef& a) { a.priority = 300; }},
        {"a blend rate that is no number", [](tools::PuppetAimDef& a) { a.blendRate = std::nanf(""); }},
        {"more bones than the cap", [](tools::PuppetAimDef& a) { a.bones.resize(game::kMaxPuppetAimBones + 1); }},
        {"a node id past 16 bits", [](tools::PuppetAimDef& a) { a.bones[0].node = 0x10000; }},
        {"a weight that is no number", [](tools::PuppetAimDef& a) { a.bones[1].weight = std::nanf(""); }},
        {"a limit that is no number", [](tools::PuppetAimDef& a) { a.bones[1].maximum[2] = INFINITY; }},
    };
    for (const AimCase& k : aimCases) {
      tools::PuppetTuneDef def = FullDef();
      k.spoil(*def.aim);
      EXPECT_EQ(Load(def), nullptr) << k.what;
    }
    tools::PuppetTuneDef noAim = FullDef();
    noAim.aim.reset();
    tools::TuneRecord aimOutside = tools::PuppetTuneRecord(noAim);
    aimOutside.data[60] = 0x10;
    tune_ = gametest::LoadRecord(aimOutside);
    EXPECT_EQ(game::CheckPuppetTune(tune_->GetData(), vrk::RecordExtent(tune_.Get()), "test"), nullptr)
        << "an aim driver outside the record";
    tools::TuneRecord shortRecord = tools::PuppetTuneRecord({});
    shortRecord.data.resize(400);
    tune_ = gametest::LoadRecord(shortRecord);
    EXPECT_EQ(game::CheckPuppetTune(tune_->GetData(), vrk::RecordExtent(tune_.Get()), "test"), nullptr);
  });
}

TEST_F(Puppet, TheRunPlaysTheVariantOfTheDirectionOfMovement) {
  console::test::RunOnEe([this] {
    game::PlayerPuppet& puppet = MakePuppet();
    struct Case {
      float angle;
      int32_t state;
      const char* plays;
    };
    const Case cases[] = {
        {2.6f, 2, "run_backwards"}, {-0.8f, 2, "run_right"},       {0.5f, 2, "run"},
        {1.0f, 2, "run_left"},      {-2.6f, 2, "run_backwards"},   {2.6f, 3, "crouch_backwards"},
        {-0.8f, 3, "crouch_right"}, {0.5f, 3, "crouch_walk"},      {0.9f, 3, "crouch_left"},
    };
    for (const Case& k : cases) {
      const vrk::Vector4 from = body_->GetPosition();
      // Facing yaw 1, moving at yaw 1 + angle.
      const vrk::Vector4 to(from.x + std::cos(1.0f + k.angle), from.y + std::sin(1.0f + k.angle), 0.0f, 1.0f);
      puppet.UpdateNormal(to, vrk::Vector4(0, 0, 1.0f, 0), 0.1f, 0.0f);
      EXPECT_NEAR(puppet.GetMoveAngle(), k.angle, 1e-4f);
      EXPECT_NEAR(puppet.GetVelocity().x, 10.0f * std::cos(1.0f + k.angle), 1e-3f);
      puppet.SetPuppetState(k.state, 0);
      EXPECT_EQ(Playing(0), k.plays) << k.angle;
    }
  });
}

TEST_F(Puppet, TurningInPlacePlaysTheTurnAtTheTurnRate) {
  console::test::RunOnEe([this] {
    struct Case {
      float maxRate;
      float yawStep;
      const char* plays;
      float rate;
    };
    // The descriptor's rate 1 is 3 rad/s; each frame is 0.1 s.
    const Case cases[] = {
        {4.0f, -0.6f, "turninplace_left", 2.0f},   // twice the unit rate
        {1.5f, -0.6f, "turninplace_left", 1.5f},   // at most the descriptor's maximum
        {4.0f, 0.3f, "turninplace_right", 1.0f},
        {4.0f, -0.0001f, "turninplace_left", 0.01f},  // at least 0.01
    };
    for (const Case& k : cases) {
      tools::PuppetTuneDef def = FullDef();
      def.maxTurnRate = k.maxRate;
      def.unitTurnRate = 3.0f;
      game::PlayerPuppet& puppet = MakePuppet(def);
      puppet.UpdateNormal(body_->GetPosition(), vrk::Vector4(0, 0, 1.0f, 0), 0.1f, 0.0f);
      puppet.UpdateNormal(body_->GetPosition(), vrk::Vector4(0, 0, 1.0f + k.yawStep, 0), 0.1f, 0.0f);
      puppet.SetPuppetState(0, 0);
      EXPECT_EQ(Playing(0), k.plays);
      vrk::AnimController* c = vrk::GetAnimController(body_);
      EXPECT_NEAR(c->GetLayerRate(0), k.rate, 1e-5f);
      const float before = c->GetLayerTime(0);
      float step = 0.1f;
      c->Update(&step);
      EXPECT_NEAR(c->GetLayerTime(0) - before, 0.1f * k.rate, 1e-5f) << "the layer plays at its rate";
    }
  });
}

TEST_F(Puppet, TheUpperBodyAsksTheWeaponModelFirstAndStopsForGoodAtDeath) {
  console::test::RunOnEe([this] {
    game::PlayerPuppet& puppet = MakePuppet();
    puppet.SetPuppetState(0, 2);
    EXPECT_EQ(Playing(3), "idle") << "no weapon: idle";
    EXPECT_EQ(Playing(0), "idle");
    puppet.SetWeapon(2);
    vrk::Creature* pistol = puppet.GetWeapons().GetWeaponCreature();
    ASSERT_NE(pistol, nullptr);
    EXPECT_EQ(std::string(pistol->GetName().GetText()), "pistol from body");
    EXPECT_EQ(puppet.GetWeapons().GetWeaponCreature(5)->GetStateWord() & vrk::Creature::kSuspended,
              vrk::Creature::kSuspended)
        << "weapons not current are parked";
    Animate(pistol, weaponClass_);
    puppet.SetPuppetState(0, 2);
    EXPECT_EQ(Playing(3), "weapon_reload_waist_up::normalmale") << "a reload shows the weapon's reload pose";
    EXPECT_EQ(Playing(0), "weapon_ready::normalmale") << "a still body shows the weapon's ready pose";
    puppet.SetPuppetState(0, 3);
    EXPECT_EQ(Playing(3), "grenade_windup") << "a pose the weapon lacks plays by its plain name";
    puppet.SetWeapon(77);
    EXPECT_EQ(puppet.GetWeapons().GetWeaponCreature(), nullptr) << "an id the descriptor does not list";
    puppet.SetPuppetState(0, 1);
    EXPECT_EQ(Playing(3), "idle");
    puppet.SetPuppetState(0, 3);
    puppet.SetPuppetState(9, -4);  // a remote state outside the tables
    EXPECT_EQ(puppet.GetBodyState(), 0);
    EXPECT_EQ(Playing(0), "idle");
    EXPECT_EQ(Playing(3), "idle");

    puppet.SetPuppetState(5, 2);
    EXPECT_EQ(Playing(0), "death");
    EXPECT_EQ(Playing(3), "");
    EXPECT_TRUE(puppet.IsDead());
    puppet.SetPuppetState(0, 2);
    EXPECT_EQ(Playing(3), "") << "revived, the upper body stays stopped";
  });
}

TEST_F(Puppet, ThePuppetsChainFiresNothingForTheSameTargetsTwice) {
  console::test::RunOnEe([this] {
    game::PlayerPuppet& puppet = MakePuppet();
    puppet.SetWeapon(5);
    vrk::Creature* a = Place("a", 10.0f);
    vrk::Creature* b = Place("b", 20.0f);
    puppet.SetChain(1, {{a, 1}, {b, 1}});
    EXPECT_EQ(log_.Count("chain_beam"), 2);
    puppet.SetChain(1, {{a, 1}, {b, 1}});
    EXPECT_EQ(log_.Count("chain_beam"), 2);
    puppet.UpdateNormal(body_->GetPosition(), body_->GetOrientation(), 0.1f, 0.0f);
    EXPECT_EQ(log_.Count("chain_aim"), 1) << "the aim effect on the chain weapon";
    puppet.SetStormOn(true);
    puppet.SetSlowTimeOn(true);
    EXPECT_EQ(puppet.GetStormSwitch().GetState(), game::EffectSwitch::kOn);
    EXPECT_NE(body_->GetComponent(vrk::kComponentTrails), nullptr);
    puppet.StrikeArc(a);
    EXPECT_TRUE(puppet.GetArc().IsStriking());
  });
}

// A body that answers the allegiance query with g_allegiance (negative:
// leaves it unanswered).
int32_t g_allegiance = -1;
class AnsweringBody : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    if (message.GetId() != game::AllegianceQuery::kId || g_allegiance < 0) return false;
    message.Payload<game::AllegianceQuery>()->allegiance = g_allegiance;
    return true;
  }
};
vrk::Behavior* MakeAnsweringBody(vrk::Creature*) { return new AnsweringBody; }

// A hostile body and its weapon carry the vision marker, which vision mode
// turns into its highlight; a friendly (or silent) one carries none, and
// the marking follows a change of answer and a change of weapon.
TEST_F(Puppet, AHostileBodyAndItsWeaponAreMarkedForVisionMode) {
  console::test::RunOnEe([this] {
    const game::PuppetTune* tune = Load(FullDef());
    ASSERT_NE(tune, nullptr);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("body");
    setup.mainBehavior = &MakeAnsweringBody;
    creatures_.push_back(new vrk::Creature(setup));
    body_ = creatures_.back();
    Animate(body_, bodyClass_);
    vrk::VisionMode::Create();
    vrk::VisionMode::Get()->SetEnabled(true);
    constexpr uint32_t kMarker = vrk::Creature::kVisionMarker;
    constexpr uint32_t kHighlight = vrk::Creature::kVisionHighlight;
    auto marked = [](const vrk::Creature* c) { return (c->GetSecondFlags() & kMarker) != 0; };
    auto step = [this](game::PlayerPuppet& p) { p.UpdateNormal(body_->GetPosition(), body_->GetOrientation(), 0.1f, 0.0f); };

    g_allegiance = 0;
    game::PlayerPuppet puppet(body_, tune, false);
    puppet.SetWeapon(2);
    vrk::Creature* pistol = puppet.GetWeapons().GetWeaponCreature();
    ASSERT_NE(pistol, nullptr);
    EXPECT_FALSE(marked(body_)) << "nothing before the first update";
    step(puppet);
    EXPECT_TRUE(puppet.IsHostile());
    EXPECT_TRUE(marked(body_));
    EXPECT_TRUE(marked(pistol));
    EXPECT_NE(body_->GetSecondFlags() & kHighlight, 0u) << "vision mode was told";
    puppet.SetWeapon(5);
    vrk::Creature* chainGun = puppet.GetWeapons().GetWeaponCreature();
    EXPECT_TRUE(marked(chainGun)) << "the marking moves to the new weapon";
    EXPECT_FALSE(marked(pistol));

    g_allegiance = 1;
    step(puppet);
    EXPECT_FALSE(puppet.IsHostile());
    EXPECT_FALSE(marked(body_));
    EXPECT_FALSE(marked(chainGun));
    EXPECT_EQ(body_->GetSecondFlags() & kHighlight, 0u);
    puppet.SetWeapon(2);
    EXPECT_FALSE(marked(pistol)) << "a friendly body's weapons stay unmarked";

    // A body that does not answer is no enemy.
    g_allegiance = -1;
    game::PlayerPuppet silent(body_, tune, false);
    step(silent);
    EXPECT_FALSE(silent.IsHostile());
    EXPECT_FALSE(marked(body_));
    vrk::VisionMode::Destroy();
    g_allegiance = -1;
  });
}

TEST_F(Puppet, TheHackBeamLightsAtTheBodyWithTheIntensityAndGoesOutAtZero) {
  console::test::RunOnEe([this] {
    tools::PuppetTuneDef def = FullDef();
    def.hackBeamEffect = "hack_beam";
    def.hackBeamLight = std::array<float, 4>{0.2f, 0.4f, 1.0f, 300.0f};
    game::PlayerPuppet& puppet = MakePuppet(def);
    const game::HackBeamEffect& beam = puppet.GetHackBeam();
    puppet.SetHackBeam(true, 0.5f);
    EXPECT_EQ(beam.state, game::HackBeamEffect::kOn);
    ASSERT_TRUE(beam.IsLit());
    EXPECT_FLOAT_EQ(beam.GetLight()->GetIntensity(), 0.5f);
    EXPECT_FLOAT_EQ(beam.GetLight()->GetColour().y, 0.4f);
    body_->SetPosition(vrk::Vector4(40.0f, 0.0f, 0.0f, 1.0f));
    puppet.SetHackBeam(true, 0.75f);
    EXPECT_FLOAT_EQ(beam.GetLight()->GetPosition().x, body_->GetNodePosition(201, nullptr).x) << "follows node 201";
    EXPECT_FLOAT_EQ(beam.GetLight()->GetIntensity(), 0.75f);
    for (const auto& off : {std::pair{false, 1.0f}, std::pair{true, 0.0f}}) {
      puppet.SetHackBeam(true, 1.0f);
      puppet.SetHackBeam(off.first, off.second);
      EXPECT_EQ(beam.state, game::HackBeamEffect::kOff);
      EXPECT_FALSE(beam.IsLit());
    }
    game::PlayerPuppet& plain = MakePuppet();
    plain.SetHackBeam(true, 1.0f);
    EXPECT_FALSE(plain.GetHackBeam().IsLit()) << "a record without a light lights nothing";
  });
}

TEST_F(Puppet, TheForceFieldTintFadesOnOverItsTimeAndOnlyWithATintInTheDescriptor) {
  console::test::RunOnEe([this] {
    tools::PuppetTuneDef def = FullDef();
    def.tint = tools::TeamTintDefinition{};
    def.tint->on.time = 0.5f;
    def.tint->off.time = 0.25f;
    game::PlayerPuppet& puppet = MakePuppet(def);
    const game::TeamTint& tint = puppet.GetTint();
    puppet.SetTintOn(false);
    EXPECT_EQ(tint.GetState(), game::TeamTint::kOff) << "the first setting is at once";
    puppet.SetTintOn(true);
    EXPECT_EQ(tint.GetState(), game::TeamTint::kFadingOn);
    puppet.UpdateNormal(body_->GetPosition(), body_->GetOrientation(), 0.3f, 0.0f);
    EXPECT_EQ(tint.GetState(), game::TeamTint::kFadingOn);
    puppet.UpdateNormal(body_->GetPosition(), body_->GetOrientation(), 0.3f, 0.0f);
    EXPECT_EQ(tint.GetState(), game::TeamTint::kOn) << "0.6 s of a 0.5 s fade";
    game::PlayerPuppet& plain = MakePuppet();
    plain.SetTintOn(true);
    EXPECT_EQ(plain.GetTint().GetState(), game::TeamTint::kUnset) << "no tint record, no tint";
  });
}

TEST_F(Puppet, SeatedThePuppetFollowsTheSeatWithoutADirectionOfMovement) {
  console::test::RunOnEe([this] {
    game::PlayerPuppet& puppet = MakePuppet();
    vrk::Creature* seat = Place("seat", 40.0f, 30.0f);
    puppet.UpdateSeated(seat, 0.1f);
    EXPECT_EQ(puppet.GetMode(), game::PlayerPuppet::kSeated);
    EXPECT_EQ(puppet.GetMoveAngle(), game::PlayerPuppet::kNoMoveAngle);
    EXPECT_EQ(body_->GetPosition().x, 40.0f);
    EXPECT_EQ(Playing(0), "idle");
    EXPECT_EQ(Playing(3), "idle");
    puppet.SetPuppetState(2, 0);
    EXPECT_EQ(Playing(0), "run") << "no direction: the plain run";
    // Out of the seat, the jump back to the player is no movement.
    puppet.UpdateNormal(vrk::Vector4(0, -30, 0, 1), vrk::Vector4(0, 0, 0.5f, 0), 0.1f, 0.0f);
    EXPECT_EQ(puppet.GetMode(), game::PlayerPuppet::kNormal);
    EXPECT_EQ(puppet.GetMoveAngle(), 0.0f);
    EXPECT_EQ(puppet.GetVelocity().y, 0.0f);
    EXPECT_EQ(puppet.GetTurnRate(), 0.0f);
    puppet.UpdateNormal(vrk::Vector4(0, -31, 0, 1), vrk::Vector4(0, 0, 0.5f, 0), 0.1f, 0.0f);
    EXPECT_NEAR(puppet.GetVelocity().y, -10.0f, 1e-4f);
  });
}

TEST_F(Puppet, TheStandInRunsLapsAndTurnsWithItsPowersOnEveryOtherLap) {
  console::test::RunOnEe([this] {
    tune_ = gametest::LoadRecord(tools::PuppetTuneRecord(FullDef()));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("stand-in");
    setup.position = vrk::Vector4(10, 20, 0, 1);
    setup.mainBehavior = &game::PuppetStandInFactory;
    setup.classData = tune_->GetData();
    setup.classDataExtent = vrk::RecordExtent(tune_.Get());
    creatures_.push_back(new vrk::Creature(setup));
    vrk::Creature* c = creatures_.back();
    const auto* standIn = static_cast<const game::PuppetStandIn*>(c->GetMainBehavior());
    const game::PlayerPuppet* puppet = standIn->GetPuppet();
    ASSERT_NE(puppet, nullptr);
    EXPECT_EQ(puppet->GetWeaponId(), 5) << "the first listed weapon";
    // One process message a frame, a lap in 240 frames.
    auto tick = [this, c](int frames) {
      for (int i = 0; i < frames; ++i) {
        ++frame_;
        float dt = game::PuppetStandIn::kLapSeconds / 240.0f;
        c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt));
      }
    };
    tick(60);
    EXPECT_NEAR(c->GetPosition().x, 10.0f, 1e-3f);
    EXPECT_NEAR(c->GetPosition().y, 20.0f + game::PuppetStandIn::kRadius, 1e-3f);
    EXPECT_EQ(puppet->GetBodyState(), game::kPuppetRun);
    EXPECT_NEAR(puppet->GetMoveAngle(), 0.0f, 0.1f) << "running forwards along the lap";
    EXPECT_EQ(puppet->GetStormSwitch().GetState(), game::EffectSwitch::kOff);
    tick(240);
    EXPECT_EQ(puppet->GetBodyState(), game::kPuppetIdle) << "the second lap turns in place";
    EXPECT_NE(puppet->GetTurnRate(), 0.0f);
    EXPECT_EQ(puppet->GetStormSwitch().GetState(), game::EffectSwitch::kOn);
    EXPECT_EQ(puppet->GetSlowSlot().GetState(), game::EffectSwitch::kOn);
    tick(240);
    EXPECT_EQ(puppet->GetBodyState(), game::kPuppetRun);
    EXPECT_EQ(puppet->GetStormSwitch().GetState(), game::EffectSwitch::kOff);

    // A class record that does not pass its checks makes no puppet.
    tools::TuneRecord broken = tools::PuppetTuneRecord({});
    broken.data.resize(100);
    records_.push_back(gametest::LoadRecord(broken));
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    creatures_.push_back(new vrk::Creature(setup));
    EXPECT_EQ(static_cast<const game::PuppetStandIn*>(creatures_.back()->GetMainBehavior())->GetPuppet(), nullptr);
  });
}

}  // namespace
