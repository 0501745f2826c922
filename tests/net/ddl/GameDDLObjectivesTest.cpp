// The game's objectives on a started kit: flags, the hunter token, bombs,
// assault bases and points, and score claims, by role.
#include <gtest/gtest.h>

#include "GameDDLFixture.h"

namespace {

using namespace game_ddl_test;
using console::test::RunOnEe;

// The flag events the session object announced, as "<event> <flag team>
// <persona serial> <team>".
struct FlagEvents {
  static bool Running() { return true; }
  static void Event(uint8_t event, int32_t flagTeam, Kit::DOHandle persona, int32_t team) {
    seen.push_back(std::to_string(event) + " " + std::to_string(flagTeam) + " " +
                   std::to_string(persona.GetSerial()) + " " + std::to_string(team));
  }
  static float ReturnSeconds() { return 20.0f; }
  static float Reach() { return reach; }
  static std::vector<std::string> seen;
  static float reach;
};
std::vector<std::string> FlagEvents::seen;
float FlagEvents::reach = 0.0f;

// Who may do what with a flag, on its master: each row starts from both
// flags at home (team 0's and team 1's) and one request; the flags' states
// after it, the team's objective points and the announcements show the
// effect, or that nothing changed. A request is refused for a flag this
// station does not master, a player another station masters, a team that
// is not the player's, a player out of reach of the flag it would take,
// and whatever the rules of the flag do not allow.
TEST(GameDDLObjects, FlagRequestsByRole) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    static int64_t now;
    now = 5000;
    Kit::DataSetTimeSource::Install([] { return Kit::Time(now); });
    DOSession::SetAnnounceHooks({&FlagEvents::Running, nullptr, nullptr, &FlagEvents::Event, nullptr, nullptr});
    DOFlag::SetHooks({&FlagEvents::ReturnSeconds, &FlagEvents::Reach});
    auto* session = PublishedSession(ddl::kTypeCTF);
    ASSERT_NE(session, nullptr);
    DOFlag* flags[2] = {Kit::_DO_DOFlag::CreateWellKnownDO(Kit::g_hFlagTeam0),
                        Kit::_DO_DOFlag::CreateWellKnownDO(Kit::g_hFlagTeam1)};
    ASSERT_TRUE(flags[0] != nullptr && flags[1] != nullptr);
    for (int8_t t = 0; t < 2; ++t) {
      flags[t]->ds_team.m_type = t;
      ASSERT_TRUE(flags[t]->Publish(0));
    }
    auto* copy = static_cast<DOFlag*>(Duplica(Kit::_DO_DOFlag::s_uiClassID, 0x200));
    ASSERT_NE(copy, nullptr);
    copy->ds_team.m_type = 1;
    auto* mine = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);
    auto* theirs = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x100));
    ASSERT_TRUE(mine != nullptr && theirs != nullptr);
    mine->ds_team.m_value = 0;
    theirs->ds_team.m_value = 1;
    auto* own = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    auto* remote = static_cast<DOPlayer*>(Duplica(Kit::_DO_DOPlayer::s_uiClassID, 0x100));
    ASSERT_TRUE(own != nullptr && remote != nullptr);
    own->ds_persona.m_hPersona = mine->GetHandle();
    remote->ds_persona.m_hPersona = theirs->GetHandle();
    const Kit::DOHandle o = own->GetHandle(), r = remote->GetHandle();
    const std::string m = std::to_string(mine->GetHandle().GetSerial());
    const std::string t = std::to_string(theirs->GetHandle().GetSerial());
    const float home0[3] = {-8.4f, 0.0f, 1.5f}, home1[3] = {8.0f, 0.0f, 1.0f};

    // A request from station 2: the wire form the kit dispatches.
    auto fromStation2 = [&](DOFlag* flag, const char* method, Kit::DOHandle player, int8_t team) {
      Kit::Message args;
      args.AddUInt32(player.GetValue());
      args.AddInt8(team);
      if (std::string(method) == "RMCAttemptDrop")
        for (int16_t v : {3, 4, 0}) args.AddInt16(v);
      std::unique_ptr<Kit::Message> in(MessageOf(Payload(args)));
      Kit::CallMethodOperation op(1, ddl::kRequestContextFlags, objdup_test::Station(2), flag->GetHandle(),
                                  Kit::MethodIDGenerator::GetID(method), in.get());
      op.Execute();
    };
    // "<state>[:<carrier>]" of both flags, the carrier "o" for this
    // station's player, "r" for station 2's.
    auto states = [&] {
      std::string s;
      for (DOFlag* f : flags) {
        if (!s.empty()) s += " ";
        s += std::to_string(f->ds_state.m_state);
        const Kit::DOHandle h = f->ds_state.m_hCarrier;
        if (!h.IsNull()) s += h == o ? ":o" : h == r ? ":r" : ":?";
      }
      return s;
    };
    auto carry = [&](int team, Kit::DOHandle carrier) {
      flags[team]->ds_state.m_state = DOFlag::kCarried;
      flags[team]->ds_state.m_hCarrier = carrier;
    };
    auto drop = [&](int team) {
      flags[team]->ds_state.m_state = DOFlag::kDropped;
      flags[team]->ds_state.m_hCarrier = Kit::DOHandle();
    };
    const struct {
      const char* what;
      std::function<void()> before;
      std::function<void()> call;
      const char* states;
      std::vector<std::string> events;
      int points;  // team 0's objective points after it
    } rows[] = {
        {"the other team's flag taken from its home", [] {},
         [&] { Kit::DOHandle p = o; flags[1]->RMCAttemptPickup(p, 0); }, "1 2:o", {"0 1 " + m + " 0"}, 0},
        {"one's own flag at home", [] {}, [&] { Kit::DOHandle p = o; flags[0]->RMCAttemptPickup(p, 0); }, "1 1", {}, 0},
        {"a flag this station does not master", [] {}, [&] { Kit::DOHandle p = o; copy->RMCAttemptPickup(p, 0); },
         "1 1", {}, 0},
        {"a team that is not the player's", [] {}, [&] { Kit::DOHandle p = o; flags[0]->RMCAttemptPickup(p, 1); }, "1 1",
         {}, 0},
        {"station 2 naming this station's player", [] {},
         [&] { fromStation2(flags[0], "RMCAttemptPickup", o, 1); }, "1 1", {}, 0},
        {"station 2 for its own player", [] {}, [&] { fromStation2(flags[0], "RMCAttemptPickup", r, 1); }, "2:r 1",
         {"0 0 " + t + " 1"}, 0},
        {"no player", [] {}, [&] { Kit::DOHandle p; flags[1]->RMCAttemptPickup(p, 0); }, "1 1", {}, 0},
        {"a player out of reach (5 from the flag at 8,0,1)", [&] { FlagEvents::reach = 5.0f; },
         [&] { Kit::DOHandle p = o; flags[1]->RMCAttemptPickup(p, 0); }, "1 1", {}, 0},
        {"a player within reach", [&] { FlagEvents::reach = 5.0f, own->ds_pos.m_values[0] = 4; },
         [&] { Kit::DOHandle p = o; flags[1]->RMCAttemptPickup(p, 0); }, "1 2:o", {"0 1 " + m + " 0"}, 0},
        {"one's own flag on the ground, out of reach", [&] { FlagEvents::reach = 5.0f, drop(0); },
         [&] { Kit::DOHandle p = o; flags[0]->RMCAttemptPickup(p, 0); }, "3 1", {}, 0},
        {"a flag somebody carries", [&] { carry(1, r); }, [&] { Kit::DOHandle p = o; flags[1]->RMCAttemptPickup(p, 0); },
         "1 2:r", {}, 0},
        {"one's own flag on the ground goes home", [&] { drop(0); },
         [&] { Kit::DOHandle p = o; flags[0]->RMCAttemptPickup(p, 0); }, "1 1", {"3 0 " + m + " 0"}, 0},
        {"the other team's flag from the ground", [&] { drop(1); },
         [&] { Kit::DOHandle p = o; flags[1]->RMCAttemptPickup(p, 0); }, "1 2:o", {"0 1 " + m + " 0"}, 0},
        {"a capture by the carrier, own flag at home", [&] { carry(1, o); },
         [&] { Kit::DOHandle p = o; flags[1]->RMCAttemptCapture(p, 0); }, "1 1", {"1 1 " + m + " 0"}, 1},
        {"a capture while the own flag lies on the ground", [&] { carry(1, o), drop(0); },
         [&] { Kit::DOHandle p = o; flags[1]->RMCAttemptCapture(p, 0); }, "3 2:o", {}, 0},
        {"a capture by another than the carrier", [&] { carry(1, r); },
         [&] { Kit::DOHandle p = o; flags[1]->RMCAttemptCapture(p, 0); }, "1 2:r", {}, 0},
        {"station 2 capturing for this station's carrier", [&] { carry(0, o); },
         [&] { fromStation2(flags[0], "RMCAttemptCapture", o, 1); }, "2:o 1", {}, 0},
        {"a drop by another than the carrier", [&] { carry(1, r); },
         [&] { Kit::DOHandle p = o; flags[1]->RMCAttemptDrop(p, 0, 1, 2, 0); }, "1 2:r", {}, 0},
        {"the carrier's drop", [&] { carry(0, r); }, [&] { fromStation2(flags[0], "RMCAttemptDrop", r, 1); }, "3 1",
         {"2 0 " + t + " 1"}, 0},
    };
    for (const auto& row : rows) {
      FlagEvents::reach = 0.0f;
      own->ds_pos.m_values[0] = 0;
      for (DOFlag* f : flags) f->ds_state = DDFlagState();
      flags[0]->SetHome(home0);
      flags[1]->SetHome(home1);
      session->ds_scores.m_teams[0] = ScoreCounters();
      row.before();
      Kit::Scheduler::DispatchAll(0);
      FlagEvents::seen.clear();
      row.call();
      for (int i = 0; i < 5; ++i) Kit::Scheduler::DispatchAll(0);
      EXPECT_EQ(states(), row.states) << row.what;
      EXPECT_EQ(FlagEvents::seen, row.events) << row.what;
      EXPECT_EQ(session->ds_scores.m_teams[0].objectives, row.points) << row.what;
    }

    // Where a flag lies: its home rounded to whole units, where it was
    // dropped until its time is up (20 s here), then home again, announced
    // with its team.
    EXPECT_EQ(flags[0]->ds_homePos.m_value, (NetPos3{-8, 0, 2}));
    EXPECT_EQ(flags[0]->ds_state.m_pos, (NetPos3{3, 4, 0}));
    EXPECT_EQ(flags[0]->ds_state.m_returnTime, 25000);
    FlagEvents::seen.clear();
    now = 25000;
    flags[0]->Tick();
    EXPECT_EQ(flags[0]->ds_state.m_state, DOFlag::kDropped) << "not yet past";
    now = 25001;
    flags[0]->Tick();
    for (int i = 0; i < 5; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(flags[0]->ds_state.m_state, DOFlag::kAtHome);
    EXPECT_EQ(flags[0]->ds_state.m_pos, (NetPos3{-8, 0, 2}));
    EXPECT_EQ(FlagEvents::seen, (std::vector<std::string>{"4 0 0 0"}));

    // In "stf" the capture needs no flag at home.
    session->ds_desc.m_gameType = ddl::kTypeSTF;
    carry(1, o);
    drop(0);
    EXPECT_TRUE(flags[1]->CanCapture(o, 0));
    // Only the two teams capture, in "stf" too.
    for (const int8_t team : {int8_t{2}, int8_t{-1}, int8_t{127}}) EXPECT_FALSE(flags[1]->CanCapture(o, team)) << int(team);
    session->ds_desc.m_gameType = ddl::kTypeCTF;
    EXPECT_FALSE(flags[1]->CanCapture(o, 0));

    // The callers' gates: nothing is sent for one's own flag at home or a
    // flag that is carried, nor a capture the rules refuse, nor a drop of
    // one's own flag; one request at a time.
    flags[0]->ReturnHome();
    flags[1]->ReturnHome();
    EXPECT_EQ(flags[0]->AttemptPickup(o, 0), DOFlag::kNotAllowed);
    EXPECT_EQ(flags[1]->AttemptCapture(o, 0), DOFlag::kNotAllowed);
    const float at[3] = {0, 0, 0};
    EXPECT_EQ(flags[0]->AttemptDrop(o, 0, at), DOFlag::kOwnTeam);
    EXPECT_EQ(flags[1]->AttemptPickup(o, 0), DOFlag::kSent);
    for (int i = 0; i < 5 && flags[1]->GetState() != DOFlag::kCarried; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(flags[1]->GetState(), DOFlag::kCarried) << "taken through the request";
    EXPECT_EQ(flags[1]->AttemptPickup(o, 0), DOFlag::kNotAllowed) << "carried";
    EXPECT_EQ(flags[1]->AttemptCapture(o, 0), DOFlag::kSent);
    for (int i = 0; i < 5 && flags[1]->GetState() != DOFlag::kAtHome; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(flags[1]->GetState(), DOFlag::kAtHome) << "captured through the request";
    for (int i = 0; i < 5; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(session->ds_scores.m_teams[0].objectives, 1);

    DOFlag::SetHooks({});
    DOSession::SetAnnounceHooks({});
    Kit::DataSetTimeSource::Install(nullptr);
  });
}

// The hunter token's events, as "<event> <persona serial>", and its home.
struct TokenEvents {
  static bool Running() { return true; }
  static void Event(uint8_t event, Kit::DOHandle persona) {
    seen.push_back(std::to_string(event) + " " + std::to_string(persona.GetSerial()));
  }
  static float ReturnSeconds() { return 12.5f; }
  static bool Home(float at[3]) {
    if (!hasBase) return false;
    at[0] = 5.4f, at[1] = -2.5f, at[2] = 0.0f;
    return true;
  }
  static float Reach() { return reach; }
  static std::vector<std::string> seen;
  static bool hasBase;
  static float reach;
};
std::vector<std::string> TokenEvents::seen;
bool TokenEvents::hasBase = true;
float TokenEvents::reach = 0.0f;

// Who may do what with the hunter token, on its master: each row starts
// from the token at home and one request. Anybody may take it from home or
// the ground; a request is refused for a token this station does not
// master, a player another station masters and a player out of reach of
// it; only the carrier drops it.
// A dropped token goes home when its time is up: to the hunter base, or
// to the origin when the map has none.
TEST(GameDDLObjects, HunterTokenRequestsByRole) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    static int64_t now;
    now = 5000;
    Kit::DataSetTimeSource::Install([] { return Kit::Time(now); });
    DOSession::SetAnnounceHooks({&TokenEvents::Running, nullptr, nullptr, nullptr, nullptr, &TokenEvents::Event});
    DOHunterToken::SetHooks({&TokenEvents::ReturnSeconds, &TokenEvents::Home, &TokenEvents::Reach});
    auto* session = PublishedSession(ddl::kTypeHNT);
    ASSERT_NE(session, nullptr);
    auto* token = Kit::_DO_DOHunterToken::CreateWellKnownDO(Kit::g_hHunterToken);
    ASSERT_NE(token, nullptr);
    ASSERT_TRUE(token->Publish(0));
    auto* copy = static_cast<DOHunterToken*>(Duplica(Kit::_DO_DOHunterToken::s_uiClassID, 0x200));
    ASSERT_NE(copy, nullptr);
    auto* mine = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);
    auto* theirs = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x100));
    auto* own = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    auto* remote = static_cast<DOPlayer*>(Duplica(Kit::_DO_DOPlayer::s_uiClassID, 0x100));
    ASSERT_TRUE(mine != nullptr && theirs != nullptr && own != nullptr && remote != nullptr);
    own->ds_persona.m_hPersona = mine->GetHandle();
    remote->ds_persona.m_hPersona = theirs->GetHandle();
    const Kit::DOHandle o = own->GetHandle(), r = remote->GetHandle();
    const std::string m = std::to_string(mine->GetHandle().GetSerial());
    const std::string t = std::to_string(theirs->GetHandle().GetSerial());

    auto fromStation2 = [&](const char* method, Kit::DOHandle player) {
      Kit::Message args;
      args.AddUInt32(player.GetValue());
      if (std::string(method) == "RMCAttemptDrop")
        for (int16_t v : {7, -1, 0}) args.AddInt16(v);
      std::unique_ptr<Kit::Message> in(MessageOf(Payload(args)));
      Kit::CallMethodOperation op(1, ddl::kRequestContextFlags, objdup_test::Station(2), token->GetHandle(),
                                  Kit::MethodIDGenerator::GetID(method), in.get());
      op.Execute();
    };
    auto state = [&] {
      std::string s = std::to_string(token->ds_state.m_state);
      const Kit::DOHandle h = token->ds_state.m_hCarrier;
      if (!h.IsNull()) s += h == o ? ":o" : h == r ? ":r" : ":?";
      return s;
    };
    auto set = [&](uint8_t s, Kit::DOHandle carrier) {
      token->ds_state.m_state = s;
      token->ds_state.m_hCarrier = carrier;
    };
    const struct {
      const char* what;
      std::function<void()> before;
      std::function<void()> call;
      const char* state;
      std::vector<std::string> events;
    } rows[] = {
        {"taken from home", [] {}, [&] { Kit::DOHandle p = o; token->RMCAttemptPickup(p); }, "2:o", {"0 " + m}},
        {"a token this station does not master", [] {}, [&] { Kit::DOHandle p = o; copy->RMCAttemptPickup(p); }, "1",
         {}},
        {"station 2 naming this station's player", [] {}, [&] { fromStation2("RMCAttemptPickup", o); }, "1", {}},
        {"station 2 for its own player", [] {}, [&] { fromStation2("RMCAttemptPickup", r); }, "2:r", {"0 " + t}},
        {"no player", [] {}, [&] { Kit::DOHandle p; token->RMCAttemptPickup(p); }, "1", {}},
        {"a player out of reach (5.8 from the token at 5,-3,0)", [&] { TokenEvents::reach = 5.0f; },
         [&] { Kit::DOHandle p = o; token->RMCAttemptPickup(p); }, "1", {}},
        {"a player within reach", [&] { TokenEvents::reach = 6.0f; },
         [&] { Kit::DOHandle p = o; token->RMCAttemptPickup(p); }, "2:o", {"0 " + m}},
        {"a token somebody carries", [&] { set(2, r); }, [&] { Kit::DOHandle p = o; token->RMCAttemptPickup(p); },
         "2:r", {}},
        {"taken from the ground", [&] { set(3, Kit::DOHandle()); },
         [&] { Kit::DOHandle p = o; token->RMCAttemptPickup(p); }, "2:o", {"0 " + m}},
        {"an inactive token", [&] { set(0, Kit::DOHandle()); },
         [&] { Kit::DOHandle p = o; token->RMCAttemptPickup(p); }, "0", {}},
        {"a drop by another than the carrier", [&] { set(2, r); },
         [&] { Kit::DOHandle p = o; token->RMCAttemptDrop(p, 1, 2, 0); }, "2:r", {}},
        {"the carrier's drop", [&] { set(2, r); }, [&] { fromStation2("RMCAttemptDrop", r); }, "3", {"1 " + t}},
    };
    for (const auto& row : rows) {
      TokenEvents::reach = 0.0f;
      token->ds_state = DDHunterTokenState();
      token->ReturnHome();
      row.before();
      Kit::Scheduler::DispatchAll(0);
      TokenEvents::seen.clear();
      row.call();
      for (int i = 0; i < 5; ++i) Kit::Scheduler::DispatchAll(0);
      EXPECT_EQ(state(), row.state) << row.what;
      EXPECT_EQ(TokenEvents::seen, row.events) << row.what;
    }
    EXPECT_EQ(token->ds_state.m_pos, (NetPos3{7, -1, 0}));
    EXPECT_EQ(token->ds_state.m_returnTime, 17500);
    TokenEvents::seen.clear();
    now = 17500;
    token->Tick();
    EXPECT_EQ(token->GetState(), DOHunterToken::kDropped) << "not yet past";
    now = 17501;
    token->Tick();
    for (int i = 0; i < 5; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(token->GetState(), DOHunterToken::kAtHome);
    EXPECT_EQ(token->ds_state.m_pos, (NetPos3{5, -3, 0})) << "the hunter base, rounded";
    EXPECT_EQ(TokenEvents::seen, (std::vector<std::string>{"2 0"}));
    TokenEvents::hasBase = false;
    token->ReturnHome();
    EXPECT_EQ(token->ds_state.m_pos, (NetPos3{0, 0, 0})) << "no hunter base: the origin";
    TokenEvents::hasBase = true;

    // The caller's gate: nothing is sent for a carried or inactive token.
    set(2, r);
    EXPECT_EQ(token->AttemptPickup(o), DOHunterToken::kNotAllowed);
    set(0, Kit::DOHandle());
    EXPECT_EQ(token->AttemptPickup(o), DOHunterToken::kNotAllowed);
    token->ReturnHome();
    EXPECT_EQ(token->AttemptPickup(o), DOHunterToken::kSent);
    for (int i = 0; i < 5 && token->GetState() != DOHunterToken::kCarried; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(state(), "2:o") << "taken through the request";

    DOHunterToken::SetHooks({});
    DOSession::SetAnnounceHooks({});
    Kit::DataSetTimeSource::Install(nullptr);
  });
}

// The bomb's events as "<event> <persona serial> <team>", the detonations
// shown here as "<persona serial> <target>", and what the game lends it:
// spawn point 7 at (0, 2, 0), team 1's target 11 at (8, 0, 0) and team
// 0's target 12 at (-8, 4, 0); a fuse of 3 s, a wait of 2 s after it went
// off, 20 s on the ground, a countdown of 30 s at home.
struct BombEvents {
  static bool Running() { return true; }
  static void Event(uint8_t event, Kit::DOHandle persona, int32_t team) {
    seen.push_back(std::to_string(event) + " " + std::to_string(persona.GetSerial()) + " " + std::to_string(team));
  }
  static void Explode(Kit::DOHandle persona, uint16_t target) {
    shown.push_back(std::to_string(persona.GetSerial()) + " " + std::to_string(target));
  }
  static bool Spawn(uint16_t id, float at[3]) {
    if (id != 7) return false;
    at[0] = 0.0f, at[1] = 2.0f, at[2] = 0.0f;
    return true;
  }
  static bool Target(uint16_t id, int32_t& team, float at[3]) {
    if (id != 11 && id != 12) return false;
    team = id == 11 ? 1 : 0;
    at[0] = id == 11 ? 8.0f : -8.0f, at[1] = id == 11 ? 0.0f : 4.0f, at[2] = 0.0f;
    return true;
  }
  static DOBomb::Hooks Hooks() {
    DOBomb::Hooks h;
    h.fuseSeconds = [] { return 3.0f; };
    h.afterExplosionSeconds = [] { return 2.0f; };
    h.dropReturnSeconds = [] { return 20.0f; };
    h.homeCountdownSeconds = [] { return 30; };
    h.randomSpawn = [] { return uint16_t{7}; };
    h.spawnPosition = &Spawn;
    h.target = &Target;
    h.pickupReach = [] { return pickupReach; };
    h.targetReach = [](uint16_t) { return targetReach; };
    h.explode = &Explode;
    return h;
  }
  static std::vector<std::string> seen, shown;
  static float pickupReach, targetReach;
};
std::vector<std::string> BombEvents::seen, BombEvents::shown;
float BombEvents::pickupReach = 0.0f, BombEvents::targetReach = 0.0f;

// Who may do what with the bomb, on its master: each row starts from the
// bomb at home and one request; the bomb's state after it and the
// announcements show the effect, or that nothing changed. A request is
// refused for a bomb this station does not master, a player another
// station masters, a team that is not the player's, a player out of reach
// of the bomb or the target, and whatever the bomb's rules do not allow.
// Then the fuse, the wait after the explosion and the return of a dropped
// bomb on the session clock, the "hot" fuse kept between plants, and the
// callers' gates.
TEST(GameDDLObjects, BombRequestsByRole) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    static int64_t now;
    now = 5000;
    Kit::DataSetTimeSource::Install([] { return Kit::Time(now); });
    DOSession::SetAnnounceHooks({&BombEvents::Running, nullptr, nullptr, nullptr, &BombEvents::Event, nullptr});
    DOBomb::SetHooks(BombEvents::Hooks());
    auto* session = PublishedSession(ddl::kTypeDEM);
    ASSERT_NE(session, nullptr);
    auto* bomb = Kit::_DO_DOBomb::CreateWellKnownDO(Kit::g_hBomb);
    ASSERT_TRUE(bomb != nullptr && bomb->Publish(0));
    auto* copy = static_cast<DOBomb*>(Duplica(Kit::_DO_DOBomb::s_uiClassID, 0x200));
    ASSERT_NE(copy, nullptr);
    auto* mine = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);
    auto* theirs = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x100));
    ASSERT_TRUE(mine != nullptr && theirs != nullptr);
    mine->ds_team.m_value = 0;
    theirs->ds_team.m_value = 1;
    auto* own = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    auto* remote = static_cast<DOPlayer*>(Duplica(Kit::_DO_DOPlayer::s_uiClassID, 0x100));
    ASSERT_TRUE(own != nullptr && remote != nullptr);
    own->ds_persona.m_hPersona = mine->GetHandle();
    remote->ds_persona.m_hPersona = theirs->GetHandle();
    const Kit::DOHandle o = own->GetHandle(), r = remote->GetHandle();
    const std::string m = std::to_string(mine->GetHandle().GetSerial());
    const std::string t = std::to_string(theirs->GetHandle().GetSerial());

    // A request from station 2: the wire form the kit dispatches.
    auto fromStation2 = [&](DOBomb* target, const char* method, const std::function<void(Kit::Message&)>& fill) {
      Kit::Message args;
      fill(args);
      std::unique_ptr<Kit::Message> in(MessageOf(Payload(args)));
      Kit::CallMethodOperation op(1, ddl::kRequestContextFlags, objdup_test::Station(2), target->GetHandle(),
                                  Kit::MethodIDGenerator::GetID(method), in.get());
      op.Execute();
    };
    auto asked = [&](const char* method, Kit::DOHandle player, int8_t team, uint16_t target = 0) {
      fromStation2(bomb, method, [=](Kit::Message& a) {
        a.AddUInt32(player.GetValue());
        a.AddInt8(team);
        if (std::string(method) == "RMCAttemptDeploy") a.AddUInt16(target);
        if (std::string(method) == "RMCAttemptDrop")
          for (int16_t v : {3, 4, 0}) a.AddInt16(v);
      });
    };
    // "<state>[:<carrier>] <carrier team> <target>", the carrier "o" for
    // this station's player, "r" for station 2's.
    auto state = [&] {
      const DDBombState& s = bomb->ds_state;
      std::string out = std::to_string(s.m_state);
      if (!s.m_hCarrier.IsNull()) out += s.m_hCarrier == o ? ":o" : s.m_hCarrier == r ? ":r" : ":?";
      return out + " " + std::to_string(s.m_nCarrierTeam) + " " + std::to_string(s.m_nTargetRUID);
    };
    auto carry = [&](Kit::DOHandle carrier, int8_t team) { bomb->SetCarried(carrier, team); };
    auto plant = [&](Kit::DOHandle planter, int8_t team, uint16_t target) {
      bomb->SetCarried(planter, team);
      bomb->ds_state.m_state = DOBomb::kPlanted;
      bomb->ds_state.m_nTargetRUID = target;
      bomb->ds_state.m_stateTime = now + 3000;
    };
    auto dropped = [&] {
      bomb->ds_state.m_state = DOBomb::kDropped;
      bomb->ds_state.m_nCarrierTeam = -1;
      bomb->ds_state.m_hCarrier = Kit::DOHandle();
    };
    auto self = [&](void (DOBomb::*method)(Kit::DOHandle&, int8_t), Kit::DOHandle player, int8_t team) {
      return [=] { Kit::DOHandle p = player; (bomb->*method)(p, team); };
    };
    auto deploy = [&](Kit::DOHandle player, int8_t team, uint16_t target) {
      return [=] { Kit::DOHandle p = player; bomb->RMCAttemptDeploy(p, team, target); };
    };
    const struct {
      const char* what;
      std::function<void()> before;
      std::function<void()> call;
      const char* state;
      std::vector<std::string> events;
    } rows[] = {
        {"taken at home", [] {}, self(&DOBomb::RMCAttemptPickup, o, 0), "2:o 0 0", {"0 " + m + " 0"}},
        {"station 2 takes it for its own player", [] {}, [&] { asked("RMCAttemptPickup", r, 1); }, "2:r 1 0",
         {"0 " + t + " 1"}},
        {"station 2 naming this station's player", [] {}, [&] { asked("RMCAttemptPickup", o, 0); }, "1 -1 7", {}},
        {"a team that is not the player's", [] {}, self(&DOBomb::RMCAttemptPickup, o, 1), "1 -1 7", {}},
        {"no player", [] {}, self(&DOBomb::RMCAttemptPickup, Kit::DOHandle(), 0), "1 -1 7", {}},
        {"a bomb this station does not master", [] {},
         [&] { Kit::DOHandle p = o; copy->RMCAttemptPickup(p, 0); }, "1 -1 7", {}},
        {"a player out of reach (3 from the bomb at 0,2,0)",
         [&] { BombEvents::pickupReach = 3.0f, own->ds_pos.m_values[0] = 4; }, self(&DOBomb::RMCAttemptPickup, o, 0),
         "1 -1 7", {}},
        {"a player within reach", [&] { BombEvents::pickupReach = 3.0f, own->ds_pos.m_values[0] = 2; },
         self(&DOBomb::RMCAttemptPickup, o, 0), "2:o 0 0", {"0 " + m + " 0"}},
        {"a bomb somebody carries", [&] { carry(r, 1); }, self(&DOBomb::RMCAttemptPickup, o, 0), "2:r 1 0", {}},
        {"a planted bomb", [&] { plant(r, 1, 12); }, self(&DOBomb::RMCAttemptPickup, o, 0), "4:r 1 12", {}},
        {"a dropped bomb, by the other team", [&] { carry(o, 0), dropped(); },
         [&] { asked("RMCAttemptPickup", r, 1); }, "2:r 1 0", {"0 " + t + " 1"}},
        {"the carrier's drop", [&] { carry(r, 1); }, [&] { asked("RMCAttemptDrop", r, 1); }, "3 -1 0",
         {"1 " + t + " 1"}},
        {"a drop by another than the carrier", [&] { carry(r, 1); },
         [&] { Kit::DOHandle p = o; bomb->RMCAttemptDrop(p, 0, 1, 2, 0); }, "2:r 1 0", {}},
        {"planted by its carrier at the other team's target", [&] { carry(o, 0); }, deploy(o, 0, 11), "4:o 0 11",
         {"2 " + m + " 0"}},
        {"station 2 plants for its own carrier", [&] { carry(r, 1); },
         [&] { asked("RMCAttemptDeploy", r, 1, 12); }, "4:r 1 12", {"2 " + t + " 1"}},
        {"at the carrier's own team's target", [&] { carry(o, 0); }, deploy(o, 0, 12), "2:o 0 0", {}},
        {"at a target that is not known", [&] { carry(o, 0); }, deploy(o, 0, 99), "2:o 0 0", {}},
        {"by another than the carrier", [&] { carry(r, 1); }, deploy(o, 0, 11), "2:r 1 0", {}},
        {"station 2 planting for this station's carrier", [&] { carry(o, 0); },
         [&] { asked("RMCAttemptDeploy", o, 0, 11); }, "2:o 0 0", {}},
        {"a carrier out of reach of the target (5 from 8,0,0)", [&] { carry(o, 0), BombEvents::targetReach = 5.0f; },
         deploy(o, 0, 11), "2:o 0 0", {}},
        {"a carrier within reach of the target", [&] { carry(o, 0), BombEvents::targetReach = 5.0f,
                                                         own->ds_pos.m_values[0] = 4; },
         deploy(o, 0, 11), "4:o 0 11", {"2 " + m + " 0"}},
        {"defused by the other team, who carry it then", [&] { plant(o, 0, 11); },
         [&] { asked("RMCAttemptDisarm", r, 1); }, "2:r 1 0", {"3 " + t + " 1"}},
        {"defused by the planter's team", [&] { plant(o, 0, 11); }, self(&DOBomb::RMCAttemptDisarm, o, 0),
         "4:o 0 11", {}},
        {"defused while it is not planted", [&] { carry(o, 0); }, [&] { asked("RMCAttemptDisarm", r, 1); },
         "2:o 0 0", {}},
        {"a defuser out of reach of the target", [&] { plant(r, 1, 12), BombEvents::targetReach = 5.0f; },
         self(&DOBomb::RMCAttemptDisarm, o, 0), "4:r 1 12", {}},
    };
    for (const auto& row : rows) {
      BombEvents::pickupReach = BombEvents::targetReach = 0.0f;
      own->ds_pos.m_values[0] = own->ds_pos.m_values[1] = 0;
      bomb->ds_state = DDBombState();
      bomb->ReturnHome();
      row.before();
      Kit::Scheduler::DispatchAll(0);
      BombEvents::seen.clear();
      row.call();
      for (int i = 0; i < 5; ++i) Kit::Scheduler::DispatchAll(0);
      EXPECT_EQ(state(), row.state) << row.what;
      EXPECT_EQ(BombEvents::seen, row.events) << row.what;
    }
    BombEvents::pickupReach = BombEvents::targetReach = 0.0f;

    // At home: the spawn point, its place, the countdown one millisecond
    // short of the setting.
    bomb->Reset();
    EXPECT_EQ(state(), "0 -1 0");
    bomb->ReturnHome();
    EXPECT_EQ(bomb->ds_state.m_pos, (NetPos3{0, 2, 0}));
    EXPECT_EQ(bomb->ds_state.m_countdown, 29999);

    // The fuse: it goes off when its time has passed, on every station for
    // the planter (scored for the planter and its team), then goes home
    // silently after the wait.
    session->ds_scores.m_players.clear();
    session->ds_scores.m_teams[0] = ScoreCounters();
    carry(o, 0);
    {
      Kit::DOHandle p = o;
      bomb->RMCAttemptDeploy(p, 0, 11);
    }
    EXPECT_EQ(bomb->ds_state.m_stateTime, 8000);
    for (int i = 0; i < 5; ++i) Kit::Scheduler::DispatchAll(0);
    BombEvents::seen.clear();
    now = 8000;
    bomb->Tick();
    EXPECT_EQ(bomb->GetState(), DOBomb::kPlanted) << "not yet past";
    now = 8001;
    bomb->Tick();
    for (int i = 0; i < 5; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(bomb->GetState(), DOBomb::kExploded);
    EXPECT_EQ(bomb->ds_state.m_stateTime, 10001);
    EXPECT_EQ(BombEvents::shown, (std::vector<std::string>{m + " 11"}));
    EXPECT_EQ(BombEvents::seen, (std::vector<std::string>{"4 " + m + " 0"}));
    EXPECT_EQ(session->GetPlayerScores(mine->GetHandle()).objectives, 1);
    EXPECT_EQ(session->ds_scores.m_teams[0].objectives, 1);
    BombEvents::seen.clear();
    now = 10002;
    bomb->Tick();
    for (int i = 0; i < 5; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(state(), "1 -1 7");
    EXPECT_TRUE(BombEvents::seen.empty());

    // A detonation only the bomb's master may send.
    BombEvents::shown.clear();
    fromStation2(bomb, "RMCExplode", [&](Kit::Message& a) { a.AddUInt32(theirs->GetHandle().GetValue()), a.AddUInt16(12); });
    EXPECT_TRUE(BombEvents::shown.empty());

    // Dropped, it lies 20 s, then goes home, announced.
    carry(o, 0);
    {
      Kit::DOHandle p = o;
      bomb->RMCAttemptDrop(p, 0, 3, 4, 0);
    }
    EXPECT_EQ(bomb->ds_state.m_stateTime, now + 20000);
    for (int i = 0; i < 5; ++i) Kit::Scheduler::DispatchAll(0);
    BombEvents::seen.clear();
    now += 20001;
    bomb->Tick();
    for (int i = 0; i < 5; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(state(), "1 -1 7");
    EXPECT_EQ(BombEvents::seen, (std::vector<std::string>{"5 0 -1"}));

    // "hot": the fuse left is kept from one plant to the next; none left
    // keeps 1 ms.
    session->ds_desc.m_gameType = ddl::kTypeHOT;
    carry(o, 0);
    bomb->ds_state.m_countdown = 7000;
    {
      Kit::DOHandle p = o;
      bomb->RMCAttemptDeploy(p, 0, 11);
    }
    EXPECT_EQ(bomb->ds_state.m_stateTime, now + 7000);
    now += 2000;
    asked("RMCAttemptDisarm", r, 1);
    EXPECT_EQ(state(), "2:r 1 0");
    EXPECT_EQ(bomb->ds_state.m_countdown, 5000);
    plant(o, 0, 11);
    bomb->ds_state.m_stateTime = now - 1;
    asked("RMCAttemptDisarm", r, 1);
    EXPECT_EQ(bomb->ds_state.m_countdown, 1);
    session->ds_desc.m_gameType = ddl::kTypeDEM;

    // The callers' gates: nothing is sent that the rules refuse.
    bomb->ReturnHome();
    EXPECT_EQ(bomb->AttemptDeploy(o, 0, 11), DOBomb::kNotAllowed) << "not carried";
    EXPECT_EQ(bomb->AttemptDisarm(o, 1), DOBomb::kNotAllowed) << "not planted";
    EXPECT_EQ(bomb->AttemptPickup(o, -1), DOBomb::kNotAllowed) << "no team";
    EXPECT_EQ(bomb->AttemptPickup(o, 0), DOBomb::kSent);
    for (int i = 0; i < 5 && bomb->GetState() != DOBomb::kCarried; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(state(), "2:o 0 0") << "taken through the request";
    EXPECT_EQ(bomb->AttemptDeploy(o, 0, 12), DOBomb::kNotAllowed) << "its own team's target";
    EXPECT_EQ(bomb->AttemptDeploy(o, 0, 11), DOBomb::kSent);
    for (int i = 0; i < 5 && bomb->GetState() != DOBomb::kPlanted; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(state(), "4:o 0 11") << "planted through the request";

    DOBomb::SetHooks({});
    DOSession::SetAnnounceHooks({});
    Kit::DataSetTimeSource::Install(nullptr);
  });
}

// Who may hit a team base, on its master: each row starts from team 0's
// base active at full health and one hit; what reaches the base's creature
// shows the effect, nothing that it was refused. A hit is refused on a base
// this station does not master, in the name of another station's persona
// or of no persona, by the base's own team, of an amount that is no
// number or below 0, on a base that is not active, and while the capture
// points shield the base in "tat". Then the health the creature writes
// back, destruction and the round's reset, and the caller's gate.
TEST(GameDDLObjects, AssaultBaseHitsByRole) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    static std::vector<std::string> hits;
    static int upkeeps;
    hits.clear();
    upkeeps = 0;
    DOAssaultBase::SetHooks({[](DOAssaultBase&, float amount, Kit::DOHandle attacker) {
                               hits.push_back(std::to_string(static_cast<int>(amount)) + " " +
                                              std::to_string(attacker.GetSerial()));
                             },
                             [] { ++upkeeps; }});
    ASSERT_NE(PublishedSession(ddl::kTypeAT), nullptr);
    auto* base = Kit::_DO_DOAssaultBase::CreateWellKnownDO(Kit::g_hAssaultBaseTeam0);
    ASSERT_TRUE(base != nullptr && base->Publish(0));
    auto* copy = static_cast<DOAssaultBase*>(Duplica(Kit::_DO_DOAssaultBase::s_uiClassID, 0x200));
    ASSERT_NE(copy, nullptr);
    auto* mine = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);          // team 1, this station's
    auto* theirs = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x100));  // team 1
    auto* theirsOwn = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x101));  // team 0
    ASSERT_TRUE(mine != nullptr && theirs != nullptr && theirsOwn != nullptr);
    mine->ds_team.m_value = 1;
    theirs->ds_team.m_value = 1;
    theirsOwn->ds_team.m_value = 0;
    auto* player = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    ASSERT_NE(player, nullptr);
    const std::string t = std::to_string(theirs->GetHandle().GetSerial());

    auto fromStation2 = [&](float amount, Kit::DOHandle attacker) {
      Kit::Message args;
      args.AddFloat(amount);
      args.AddUInt32(attacker.GetValue());
      std::unique_ptr<Kit::Message> in(MessageOf(Payload(args)));
      Kit::CallMethodOperation op(1, DOPlayer::kRequestFlags, objdup_test::Station(2), base->GetHandle(),
                                  Kit::MethodIDGenerator::GetID("RMCGetHit"), in.get());
      op.Execute();
    };
    auto hit = [&](float amount, Kit::DOHandle attacker) { return [=] { fromStation2(amount, attacker); }; };
    DOAssaultPoints* points = nullptr;
    auto shield = [&](uint8_t used, uint8_t shielded) {
      return [&, used, shielded] {
        if (points == nullptr) {
          points = Kit::_DO_DOAssaultPoints::CreateWellKnownDO(Kit::g_hAssaultPoints);
          ASSERT_TRUE(points != nullptr && points->Publish(0));
        }
        points->ds_used.m_type = used;
        points->ds_state.m_generatorProtected[0] = shielded;
      };
    };
    const struct {
      const char* what;
      std::function<void()> before;
      std::function<void()> call;
      std::vector<std::string> hits;
    } rows[] = {
        {"station 2 hits for its own persona", [] {}, hit(30.0f, theirs->GetHandle()), {"30 " + t}},
        {"no capture points: the base is open", [] {}, hit(5.0f, theirs->GetHandle()), {"5 " + t}},
        {"station 2 naming this station's persona", [] {}, hit(30.0f, mine->GetHandle()), {}},
        {"a persona of the base's own team", [] {}, hit(30.0f, theirsOwn->GetHandle()), {}},
        {"an attacker that is no persona", [] {}, hit(30.0f, player->GetHandle()), {}},
        {"no attacker", [] {}, hit(30.0f, Kit::DOHandle()), {}},
        {"an amount that is no number", [] {}, hit(std::nanf(""), theirs->GetHandle()), {}},
        {"an infinite amount", [] {}, hit(INFINITY, theirs->GetHandle()), {}},
        {"a negative amount", [] {}, hit(-10.0f, theirs->GetHandle()), {}},
        {"an inactive base", [&] { base->Deactivate(); }, hit(30.0f, theirs->GetHandle()), {}},
        {"a destroyed base", [&] { base->SetHealthPct(0); }, hit(30.0f, theirs->GetHandle()), {}},
        {"a base this station does not master", [] {},
         [&] { Kit::DOHandle a = theirs->GetHandle(); copy->RMCGetHit(30.0f, a); }, {}},
        {"this station's own call", [] {},
         [&] { Kit::DOHandle a = mine->GetHandle(); base->RMCGetHit(12.0f, a); },
         {"12 " + std::to_string(mine->GetHandle().GetSerial())}},
        {"shielded by the capture points in tat", shield(1, 1), hit(30.0f, theirs->GetHandle()), {}},
        {"the points open the base", shield(1, 0), hit(30.0f, theirs->GetHandle()), {"30 " + t}},
        {"the points' shield not in force outside tat", shield(0, 1), hit(30.0f, theirs->GetHandle()), {"30 " + t}},
    };
    for (const auto& row : rows) {
      base->Activate();
      row.before();
      hits.clear();
      row.call();
      EXPECT_EQ(hits, row.hits) << row.what;
    }

    // The health the creature writes back: 0 destroys the base and runs
    // the round upkeep once; a value above 100 is 100; the round's end
    // deactivates it, and the next map's base creature activates it.
    base->Activate();
    upkeeps = 0;
    base->SetHealthPct(40);
    EXPECT_EQ(base->GetHealthPct(), 40);
    EXPECT_EQ(base->GetState(), DOAssaultBase::kActive);
    base->SetHealthPct(0);
    EXPECT_EQ(base->GetState(), DOAssaultBase::kDestroyed);
    base->SetHealthPct(0);
    EXPECT_EQ(upkeeps, 1) << "an unchanged value does nothing";
    base->Deactivate();
    EXPECT_EQ(base->GetState(), DOAssaultBase::kInactive);
    base->Activate();
    EXPECT_EQ(base->GetHealthPct(), 100);
    EXPECT_EQ(base->GetState(), DOAssaultBase::kActive);
    base->SetHealthPct(250);
    EXPECT_EQ(base->GetHealthPct(), 100);
    copy->SetHealthPct(10);
    EXPECT_EQ(copy->GetHealthPct(), 100) << "only the master writes";
    EXPECT_EQ(upkeeps, 1);

    // The caller's gate: a persona of the base's own team sends nothing.
    EXPECT_FALSE(copy->GetHit(30.0f, theirsOwn->GetHandle())) << "the copy is team 0's";
    EXPECT_FALSE(copy->GetHit(30.0f, player->GetHandle())) << "no persona";

    DOAssaultBase::SetHooks({});
  });
}

// Captures of the capture points on their master, by who asks: station 2
// for its own persona and that persona's team captures a point that team
// may take, and one announcement follows (team 0's generator opened before
// team 1's, else the point). Refused: another station's persona, no
// persona, a team not the persona's or none, a point not known, held by
// the team or blocked, no network of the map, a copy. Then the queries and
// the caller's gate.
struct PointEvents {
  static bool Running() { return true; }
  static void Generator(int32_t team) { seen.push_back("generator " + std::to_string(team)); }
  static void Node(int32_t team) { seen.push_back("node " + std::to_string(team)); }
  // The network the test lends: the point changes hands, the shields
  // become next (refused while refuse is set).
  static bool Capture(uint8_t shields[2], DOAssaultPoints::PointMap& points, uint16_t point, int8_t team) {
    if (refuse) return false;
    points[point].owner = team;
    shields[0] = next[0];
    shields[1] = next[1];
    return true;
  }
  static inline std::vector<std::string> seen;
  static inline uint8_t next[2] = {1, 1};
  static inline bool refuse = false;
};

TEST(GameDDLObjects, AssaultPointCapturesByRole) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    DOAssaultPoints::SetHooks({&PointEvents::Capture, &PointEvents::Running, &PointEvents::Generator, &PointEvents::Node});
    ASSERT_NE(PublishedSession(ddl::kTypeTAT), nullptr);
    auto* points = Kit::_DO_DOAssaultPoints::CreateWellKnownDO(Kit::g_hAssaultPoints);
    ASSERT_NE(points, nullptr);
    points->ds_used.m_type = 1;
    ASSERT_TRUE(points->Publish(0));
    auto* copy = static_cast<DOAssaultPoints*>(Duplica(Kit::_DO_DOAssaultPoints::s_uiClassID, 0x200));
    ASSERT_NE(copy, nullptr);
    auto* mine = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);                       // team 0
    auto* theirs = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x100));  // team 1
    auto* theirs0 = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x101));  // team 0
    auto* player = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    ASSERT_TRUE(mine != nullptr && theirs != nullptr && theirs0 != nullptr && player != nullptr);
    mine->ds_team.m_value = 0;
    theirs->ds_team.m_value = 1;
    theirs0->ds_team.m_value = 0;

    // Point 1 team 0's and open, 2 team 1's and open, 3 team 1's and blocked.
    const uint8_t shields[2] = {1, 1};
    const DOAssaultPoints::PointMap start{{1, {0, 0}}, {2, {1, 0}}, {3, {1, 1}}};
    auto fromStation2 = [&](uint16_t point, Kit::DOHandle persona, int8_t team) {
      return [=] {
        Kit::Message args;
        args.AddUInt16(point);
        args.AddUInt32(persona.GetValue());
        args.AddInt8(team);
        std::unique_ptr<Kit::Message> in(MessageOf(Payload(args)));
        Kit::CallMethodOperation op(1, ddl::kRequestContextFlags, objdup_test::Station(2), points->GetHandle(),
                                    Kit::MethodIDGenerator::GetID("RMCAttemptCapture"), in.get());
        op.Execute();
      };
    };
    auto opens = [](uint8_t a, uint8_t b) { return [=] { PointEvents::next[0] = a, PointEvents::next[1] = b; }; };
    const Kit::DOHandle t = theirs->GetHandle();
    const struct {
      const char* what;
      std::function<void()> before;
      std::function<void()> call;
      std::vector<std::string> seen;
      int32_t ownerOf1;  // afterwards
    } rows[] = {
        {"station 2 captures for its persona's team", [] {}, fromStation2(1, t, 1), {"node 1"}, 1},
        {"team 0's generator opens", opens(0, 1), fromStation2(1, t, 1), {"generator 0"}, 1},
        {"both open: team 0's is announced", opens(0, 0), fromStation2(1, t, 1), {"generator 0"}, 1},
        {"team 1's generator opens", opens(1, 0), fromStation2(1, t, 1), {"generator 1"}, 1},
        {"station 2 naming this station's persona", [] {}, fromStation2(2, mine->GetHandle(), 0), {}, 0},
        {"a team that is not the persona's", [] {}, fromStation2(1, t, 0), {}, 0},
        {"a team that is none", [] {}, fromStation2(1, t, 5), {}, 0},
        {"a capturer that is no persona", [] {}, fromStation2(1, player->GetHandle(), 1), {}, 0},
        {"no capturer", [] {}, fromStation2(1, Kit::DOHandle(), 1), {}, 0},
        {"a point not known", [] {}, fromStation2(9, t, 1), {}, 0},
        {"a point the team holds", [] {}, fromStation2(2, t, 1), {}, 0},
        {"a blocked point", [] {}, fromStation2(3, theirs0->GetHandle(), 0), {}, 0},
        {"no network takes it", [] { PointEvents::refuse = true; }, fromStation2(1, t, 1), {}, 0},
        {"this station's own call", [] {},
         [&] { Kit::DOHandle p = mine->GetHandle(); points->RMCAttemptCapture(2, p, 0); }, {"node 0"}, 0},
        {"a copy", [] {}, [&] { Kit::DOHandle p = t; copy->RMCAttemptCapture(1, p, 1); }, {}, 0},
    };
    for (const auto& row : rows) {
      points->SetUp(shields, start);
      PointEvents::next[0] = PointEvents::next[1] = 1;
      PointEvents::refuse = false;
      PointEvents::seen.clear();
      row.before();
      const DOAssaultPoints::PointMap before = points->ds_state.m_points;
      row.call();
      // The announcement comes back to this station through the kit.
      for (int i = 0; i < 5; ++i) Kit::Scheduler::DispatchAll(0);
      EXPECT_EQ(PointEvents::seen, row.seen) << row.what;
      EXPECT_EQ(points->GetPointOwner(1), row.ownerOf1) << row.what;
      if (row.seen.empty()) {
        EXPECT_EQ(points->ds_state.m_points, before) << row.what << ": nothing changed";
        EXPECT_EQ(points->GetShield(0), 1) << row.what;
      } else {
        EXPECT_EQ(points->GetShield(0), PointEvents::next[0]) << row.what;
        EXPECT_EQ(points->GetShield(1), PointEvents::next[1]) << row.what;
      }
    }

    // The queries: an unknown point has no owner and is blocked; outside
    // "tat" no shield is in force; the round's end clears the points.
    points->SetUp(shields, start);
    EXPECT_EQ(points->GetPointOwner(7), -1);
    EXPECT_EQ(points->IsPointBlocked(7), 1);
    EXPECT_EQ(points->IsPointBlocked(2), 0);
    EXPECT_TRUE(points->CanCapture(2, 0));
    EXPECT_FALSE(points->CanCapture(2, 1)) << "its own";
    EXPECT_FALSE(points->CanCapture(3, 0)) << "blocked";
    EXPECT_EQ(points->GetShield(2), 0);
    points->ds_used.m_type = 0;
    EXPECT_EQ(points->GetShield(0), 0);
    points->ds_used.m_type = 1;
    EXPECT_EQ(points->ds_state.m_networkState, DOAssaultPoints::kSetUp);
    points->Reset();
    EXPECT_TRUE(points->ds_state.m_points.empty());
    EXPECT_EQ(points->ds_state.m_networkState, DOAssaultPoints::kNotSetUp);
    EXPECT_EQ(points->GetShield(0), 1);

    // The caller's gate: only a point the local team may capture is asked for.
    points->SetUp(shields, start);
    EXPECT_EQ(points->AttemptCapture(2, Kit::DOHandle(), 0), DOAssaultPoints::kNotAllowed) << "no persona";
    EXPECT_EQ(points->AttemptCapture(2, mine->GetHandle(), 1), DOAssaultPoints::kNotAllowed) << "its own";
    EXPECT_EQ(points->AttemptCapture(3, mine->GetHandle(), 0), DOAssaultPoints::kNotAllowed) << "blocked";
    EXPECT_EQ(points->AttemptCapture(2, mine->GetHandle(), -1), DOAssaultPoints::kNotAllowed) << "no team";

    // Announcements come only from the points' master, for a team.
    PointEvents::seen.clear();
    auto announce = [&](const char* method, int8_t team) {
      Kit::Message args;
      args.AddInt8(team);
      std::unique_ptr<Kit::Message> in(MessageOf(Payload(args)));
      Kit::CallMethodOperation op(1, 0x4, objdup_test::Station(2), points->GetHandle(),
                                  Kit::MethodIDGenerator::GetID(method), in.get());
      op.Execute();
    };
    announce("RMCAnnounceNodeCapture", 1);
    announce("RMCAnnounceGeneratorVulnerable", 0);
    EXPECT_TRUE(PointEvents::seen.empty()) << "station 2 is not the points' master";
    copy->RMCAnnounceNodeCapture(7);
    copy->RMCAnnounceGeneratorVulnerable(1);
    EXPECT_EQ(PointEvents::seen, (std::vector<std::string>{"generator 1"})) << "team 7 is none";
    DOAssaultPoints::SetHooks({});
  });
}

// Who may claim a score on the session's master: a death only from the
// victim's station, a flag capture only from the captured flag's master, a
// bomb explosion only from the bomb's master (this station's own calls are
// its own flags' and bomb's). A refused claim changes no counter.
TEST(GameDDLObjects, SessionScoreClaimsByRole) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    auto* session = PublishedSession(ddl::kTypeTDM);
    ASSERT_NE(session, nullptr);
    auto* mine = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);
    auto* theirs = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x100));
    ASSERT_TRUE(mine != nullptr && theirs != nullptr);
    mine->ds_team.m_value = 0;
    theirs->ds_team.m_value = 1;
    // Team 0's flag and the bomb are this station's, team 1's flag station 2's.
    DOFlag* flag0 = Kit::_DO_DOFlag::CreateWellKnownDO(Kit::g_hFlagTeam0);
    ASSERT_TRUE(flag0 != nullptr && flag0->Publish(0));
    Kit::DuplicatedObject* flag1 =
        Kit::DOCore::CreateDuplicaInstance(Kit::g_hFlagTeam1.GetHandle(), objdup_test::Station(2), 2);
    ASSERT_TRUE(flag1 != nullptr && flag1->StartAddDuplica(nullptr, objdup_test::Station(2)));
    auto* bomb = Kit::_DO_DOBomb::CreateWellKnownDO(Kit::g_hBomb);
    ASSERT_TRUE(bomb != nullptr && bomb->Publish(0));
    const uint32_t m = mine->GetHandle().GetValue(), t = theirs->GetHandle().GetValue();

    auto fromStation2 = [&](const char* method, const std::function<void(Kit::Message&)>& fill) {
      Kit::Message args;
      fill(args);
      std::unique_ptr<Kit::Message> in(MessageOf(Payload(args)));
      Kit::CallMethodOperation op(1, ddl::kRequestContextFlags, objdup_test::Station(2), session->GetHandle(),
                                  Kit::MethodIDGenerator::GetID(method), in.get());
      op.Execute();
    };
    auto death = [&](uint32_t victim, uint8_t team) {
      fromStation2("RMCRecordScoreForDeath", [=](Kit::Message& a) {
        a.AddUInt32(victim), a.AddUInt8(team), a.AddUInt32(0), a.AddUInt8(255), a.AddUInt32(0);
      });
    };
    auto capture = [&](uint8_t flagTeam, uint32_t persona, uint8_t team) {
      fromStation2("RMCRecordScoreForFlagCapture",
                   [=](Kit::Message& a) { a.AddUInt8(flagTeam), a.AddUInt32(persona), a.AddUInt8(team); });
    };
    // "<deaths> <objectives>" of this station's persona, station 2's, team
    // 0 and team 1.
    auto counters = [&] {
      std::string s;
      for (const ScoreCounters& c : {session->GetPlayerScores(mine->GetHandle()),
                                     session->GetPlayerScores(theirs->GetHandle()), session->ds_scores.m_teams[0],
                                     session->ds_scores.m_teams[1]})
        s += (s.empty() ? "" : ", ") + std::to_string(c.deaths) + " " + std::to_string(c.objectives);
      return s;
    };
    const struct {
      const char* what;
      std::function<void()> call;
      const char* counters;
    } rows[] = {
        {"a death from the victim's station", [&] { death(t, 1); }, "0 0, 1 0, 0 0, 1 0"},
        {"a death station 2 claims for this station's persona", [&] { death(m, 0); }, "0 0, 0 0, 0 0, 0 0"},
        {"a capture by this station's flag", [&] { Kit::DOHandle p(m); session->RMCRecordScoreForFlagCapture(0, p, 0); },
         "0 1, 0 0, 0 1, 0 0"},
        {"station 2 claiming a capture of a flag this station masters", [&] { capture(0, t, 1); },
         "0 0, 0 0, 0 0, 0 0"},
        {"station 2 scoring a capture of the flag it masters", [&] { capture(1, t, 1); }, "0 0, 0 1, 0 0, 0 1"},
        {"station 2 naming no flag", [&] { capture(7, t, 1); }, "0 0, 0 0, 0 0, 0 0"},
        {"station 2 scoring its flag for team 2", [&] { capture(1, t, 2); }, "0 0, 0 0, 0 0, 0 0"},
        {"station 2 scoring its flag for no team", [&] { capture(1, t, 255); }, "0 0, 0 0, 0 0, 0 0"},
        {"an explosion of this station's bomb", [&] { Kit::DOHandle p(m); session->RMCRecordScoreForBombExplosion(p, 0); },
         "0 1, 0 0, 0 1, 0 0"},
        {"station 2 claiming an explosion of a bomb it does not master",
         [&] {
           fromStation2("RMCRecordScoreForBombExplosion", [=](Kit::Message& a) { a.AddUInt32(t), a.AddUInt8(1); });
         },
         "0 0, 0 0, 0 0, 0 0"},
    };
    for (const auto& row : rows) {
      session->ds_scores.m_players.clear();
      session->ds_scores.m_teams[0] = session->ds_scores.m_teams[1] = ScoreCounters();
      row.call();
      EXPECT_EQ(counters(), row.counters) << row.what;
    }
  });
}

}  // namespace
