// Cinematic commands that reach world creatures: by name (every match or
// only the first), through the actor's linked or own creature, and the
// creatures the command track hides until the cinematic ends.
#include <gtest/gtest.h>

#include <cstring>

#include "CinematicFixture.h"
#include "cinematics/CommandTrack.h"
#include "platform/StreamManager.h"
#include "tests/world/BehaviorRecorder.h"
#include "tests/world/ClassFixtures.h"
#include "world/creatures/BehaviorRegistry.h"

namespace {

using behavior_test::Log;
using behavior_test::Receivers;
using behavior_test::RecorderParams;
using behavior_test::Spawn;
using console::test::RunOnEe;
using namespace cinetest;

RecorderParams Tag(char tag) {
  RecorderParams params;
  params.tag = tag;
  return params;
}

class CinematicWorldTest : public behavior_test::CreatureTest {
 protected:
  // Runs one command line on the track.
  static void Run(vrk::CinematicTrack& track, const std::string& line, vrk::Cinematic* cinematic = nullptr) {
    tools::CinematicCompiler compiler;
    vrk::CinematicCommandList list;
    ASSERT_TRUE(ReadList(CompileList({line}, compiler), compiler.Symbols(), list)) << line;
    vrk::CinematicCommandArgs args;
    args.active = 1;
    args.cinematic = cinematic;
    list.Execute(track, args);
  }
  // Only the entries of messages with that id, as receiver tags.
  static std::string ReceiversOf(const char* id) {
    std::string out;
    for (const std::string& entry : Log()) {
      if (entry.find(std::string(":msg:") + id) != std::string::npos) out += entry[0];
    }
    return out;
  }
};

TEST_F(CinematicWorldTest, NamedCreaturesAreReachedAllOrFirst) {
  RunOnEe([] {
    RecorderParams a = Tag('A'), b = Tag('B'), c = Tag('C');
    Spawn(&a, false, "guard");
    Spawn(&b, false, "guard");
    Spawn(&c, false, "cook");
    vrk::CinematicCommandTrack track;
    Run(track, "scriptmessage guard 42");
    EXPECT_EQ(ReceiversOf("30029").size(), 1u);
    Run(track, "hideactor guard 1");
    EXPECT_EQ(ReceiversOf("30012"), "AB");
    EXPECT_EQ(track.GetHiddenCount(), 2);
    track.End();  // shows them again
    EXPECT_EQ(ReceiversOf("30012"), "ABAB");
    EXPECT_EQ(track.GetHiddenCount(), 0);
    // Hiding from another track sends the message but remembers nothing.
    vrk::CinematicDirectorTrack director;
    Run(director, "hideactor cook 1");
    EXPECT_EQ(ReceiversOf("30012"), "ABABC");
  });
}

// A hidden creature is out of the world and no longer drawn: the cells lose
// its proxy until the cinematic ends and shows it again.
TEST_F(CinematicWorldTest, HiddenCreaturesAreNotDrawnUntilTheCinematicEnds) {
  RunOnEe([] {
    RecorderParams a = Tag('A');
    vrk::Creature* guard = Spawn(&a, false, "guard");
    guard->CreateCellProxy();
    ASSERT_TRUE(guard->HasCellProxy());
    vrk::CinematicCommandTrack track;
    Run(track, "hideactor guard 1");
    EXPECT_TRUE(guard->IsOutOfWorld());
    EXPECT_FALSE(guard->HasCellProxy());
    track.End();
    EXPECT_FALSE(guard->IsOutOfWorld());
    EXPECT_TRUE(guard->HasCellProxy());
    // A culled creature comes back into the world without being drawn.
    Run(track, "hideactor guard 1");
    guard->SetSimulationCulled(0);
    track.End();
    EXPECT_FALSE(guard->IsOutOfWorld());
    EXPECT_FALSE(guard->HasCellProxy());
  });
}

TEST_F(CinematicWorldTest, ActorCommandsReachTheLinkedOrOwnCreature) {
  RunOnEe([] {
    struct Augs {
      uint8_t first;
      uint8_t second;
      int32_t value;
      uint8_t handled;
    } seen{};
    RecorderParams a = Tag('A');
    a.onMessage = [&seen](vrk::Behavior&, const vrk::CreatureMessage& m) {
      if (m.GetId() == 0x3002A) std::memcpy(&seen, m.payload, sizeof seen);
    };
    RecorderParams t = Tag('T');
    vrk::Creature* guard = Spawn(&a, false, "guard");
    vrk::Creature* target = Spawn(&t, false, "target");

    vrk::Cinematic cinematic(vrk::Symbol("c"));
    auto* hero = new vrk::CinematicActorTrack();
    hero->SetName(vrk::Symbol("hero"));
    auto* villain = new vrk::CinematicActorTrack();
    villain->SetName(vrk::Symbol("villain"));
    cinematic.AddTrack(hero);
    cinematic.AddTrack(villain);

    Run(*hero, "augs 5 1 0");  // no creature yet
    EXPECT_EQ(ReceiversOf("3002A"), "");
    Run(*hero, "linkcreature guard");
    EXPECT_EQ(hero->GetCreature(), guard);
    Run(*hero, "augs -3 1 0");
    EXPECT_EQ(ReceiversOf("3002A"), "A");
    EXPECT_EQ(seen.first, 1);
    EXPECT_EQ(seen.second, 0);
    EXPECT_EQ(seen.value, -3);
    Run(*hero, "linkcreature nobody");
    EXPECT_EQ(hero->GetCreature(), nullptr);

    // Head tracking needs the actor's own creature, and a named target
    // actor must have one too; an unknown name targets nothing.
    vrk::Creature* told = nullptr;
    RecorderParams o = Tag('O');
    o.onMessage = [&told](vrk::Behavior&, const vrk::CreatureMessage& m) {
      if (m.GetId() == 0x3002B) told = *static_cast<vrk::Creature**>(m.payload);
    };
    hero->SetOwnCreature(Spawn(&o, false, "own"));
    Run(*hero, "headtrack villain", &cinematic);
    EXPECT_EQ(ReceiversOf("3002B"), "");
    villain->SetOwnCreature(target);
    Run(*hero, "headtrack villain", &cinematic);
    EXPECT_EQ(told, target);
    Run(*hero, "headtrack \"\"", &cinematic);
    EXPECT_EQ(ReceiversOf("3002B"), "OO");
    EXPECT_EQ(told, nullptr);
    // Reset hands the own creature its controls back (0, 1, 3).
    hero->Reset();
    EXPECT_EQ(ReceiversOf("3002A"), "AO");
    hero->SetOwnCreature(nullptr);
    villain->SetOwnCreature(nullptr);
  });
}

// An actor playing in place of a world creature: the creature of the
// double's name answers, the creatures it names leave the world for the
// cinematic, and the path starts where the double stands.
TEST_F(CinematicWorldTest, DoublesStandInForTheCinematic) {
  RunOnEe([] {
    RecorderParams crowd = Tag('C');
    vrk::Creature* bystander = Spawn(&crowd, false, "crowd");
    RecorderParams stand = Tag('D');
    stand.onMessage = [bystander](vrk::Behavior& self, const vrk::CreatureMessage& m) {
      if (m.GetId() != 0x30003) return;
      auto* query = static_cast<vrk::CinematicDoubleQuery*>(m.payload);
      query->reply = self.GetOwner();
      query->creatures.Add(bystander);
    };
    vrk::Creature* standIn = Spawn(&stand, false, "stand");
    standIn->SetPosition(vrk::Vector4(7.0f, 8.0f, 9.0f, 1.0f));

    for (const char* doubleName : {"stand", "nobody"}) {
      tools::CinematicSource s;
      tools::CinematicTrackSource actor;
      actor.kind = tools::CinematicTrackSource::kActor;
      actor.name = "hero";
      actor.path = {{{1, 1, 1}, {1, 1, 1}, 0.0f, {}}, {{2, 2, 2}, {2, 2, 2}, 1.0f, {}}};
      actor.doubleName = doubleName;
      actor.doubleFlag = 1;
      actor.startAtDouble = 1;
      s.tracks = {actor};
      auto cinematic = ReadCompiled(s);
      vrk::CinematicActorTrack& hero = *cinematic->FindActorTrack(vrk::Symbol("hero"));
      Log().clear();
      hero.Begin();
      const bool found = std::string(doubleName) == "stand";
      ASSERT_EQ(hero.GetPathKeys().GetCount(), found ? 3 : 2) << doubleName;
      EXPECT_EQ(hero.GetPathKeys().Data()[0].position.x, found ? 7.0f : 1.0f) << doubleName;
      EXPECT_EQ(bystander->IsOutOfWorld(), found) << doubleName;
      EXPECT_EQ(ReceiversOf("30012"), found ? "D" : "") << doubleName;
      hero.End();
      // Only the key Begin put there goes: an actor without its double
      // keeps its authored path.
      ASSERT_EQ(hero.GetPathKeys().GetCount(), 2) << doubleName;
      EXPECT_EQ(hero.GetPathKeys().Data()[0].position.x, 1.0f) << doubleName;
      EXPECT_FALSE(bystander->IsOutOfWorld()) << doubleName;
      EXPECT_EQ(ReceiversOf("30012"), found ? "DD" : "") << doubleName;
    }
  });
}

// The actor's own creature is born from its class, named after it, and
// replaced (the old one destroyed at once) when made again.
TEST_F(CinematicWorldTest, OwnCreaturesAreBornFromTheActorsClass) {
  RunOnEe([] {
    const bool ownStreams = GetStreamManager() == nullptr;
    if (ownStreams) CreateStreamManager();
    worldtest::CreateClassTypes();
    vrk::BehaviorRegistry::RegisterFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("recorder"),
                                           &behavior_test::MakeRecorder);
    {
      worldtest::ClassLoader loader;
      tools::ClassTemplate t;
      t.behaviorType = "recorder";
      ASSERT_NE(loader.Class("soldier", t), nullptr);

      tools::CinematicSource s;
      tools::CinematicTrackSource actor;
      actor.kind = tools::CinematicTrackSource::kActor;
      actor.name = "hero";
      actor.creatureClass = "soldier";
      tools::CinematicTrackSource nobody = actor;
      nobody.name = "ghost";
      nobody.creatureClass = "unknownclass";
      s.tracks = {actor, nobody};
      auto cinematic = ReadCompiled(s);
      vrk::CinematicActorTrack* hero = cinematic->FindActorTrack(vrk::Symbol("hero"));
      hero->CreateCreature();
      vrk::Creature* first = hero->GetOwnCreature();
      ASSERT_NE(first, nullptr);
      EXPECT_STREQ(first->GetName().GetText(), "cinematic soldier");
      EXPECT_EQ(vrk::FindCreatureByName(vrk::Symbol("cinematic soldier"), nullptr), first);
      vrk::WeakRef old = first->GetWeakRef();
      hero->CreateCreature();
      EXPECT_EQ(old.Get<vrk::Creature>(), nullptr);
      EXPECT_NE(hero->GetOwnCreature(), nullptr);

      vrk::CinematicActorTrack* ghost = cinematic->FindActorTrack(vrk::Symbol("ghost"));
      ghost->CreateCreature();
      EXPECT_EQ(ghost->GetOwnCreature(), nullptr);
      // A copy of an actor with a creature gets one of its own.
      ghost->CopyFrom(*hero);
      EXPECT_NE(ghost->GetOwnCreature(), nullptr);
      EXPECT_NE(ghost->GetOwnCreature(), hero->GetOwnCreature());
      worldtest::LeaveCreatureWorld();
    }
    worldtest::DestroyClassTypes();
    if (ownStreams) DestroyStreamManager();
  });
}

}  // namespace
