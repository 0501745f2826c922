// The game's vehicles, players, personas and statistics captures on a
// started kit: what each station may ask of them, by role.
#include <gtest/gtest.h>

#include "GameDDLFixture.h"

namespace {

using namespace game_ddl_test;
using console::test::RunOnEe;

// Seat changes on the vehicle's master, in turn: who may get in, move and
// get out; a refused change leaves the occupants as they were.
TEST(GameDDLObjects, VehicleSeatsDoorsAndSurvival) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    auto* v = Master<DOVehicle>(Kit::_DO_DOVehicle::s_uiClassID);
    ASSERT_NE(v, nullptr);
    v->ds_occupants.m_hOccupants.assign(3, Kit::DOHandle());
    v->ds_state.m_state = DOVehicle::kInPlay;
    const uint32_t p1 = Kit::DOHandle::Make(Kit::_DO_DOPlayer::s_uiClassID, 1);
    const uint32_t p2 = Kit::DOHandle::Make(Kit::_DO_DOPlayer::s_uiClassID, 2);
    const uint32_t persona = Kit::DOHandle::Make(Kit::_DO_DOPersona::s_uiClassID, 1);
    const struct {
      int8_t source, target;
      uint32_t occupant;
      uint8_t team;
      bool accepted;
      std::vector<uint32_t> seats;
      int8_t teamId;
    } steps[] = {
        {-1, -1, p1, 0, false, {0, 0, 0}, -1},   // neither seat
        {-1, 0, p1, 0, true, {p1, 0, 0}, 0},     // gets in
        {-1, 1, p1, 0, false, {p1, 0, 0}, 0},    // already seated
        {-1, 0, p2, 0, false, {p1, 0, 0}, 0},    // taken
        {-1, 1, p2, 1, false, {p1, 0, 0}, 0},    // the other team holds it
        {-1, 1, p2, 0, true, {p1, p2, 0}, 0},    //
        {0, 2, p2, 0, false, {p1, p2, 0}, 0},    // not in the source seat
        {0, 2, p1, 0, true, {0, p2, p1}, 0},     // moves
        {3, -1, p1, 0, false, {0, p2, p1}, 0},   // no such seat
        {2, -1, p1, 0, true, {0, p2, 0}, 0},     // gets out
        {1, -1, p2, 0, true, {0, 0, 0}, -1},     // the last one out
        {-1, 0, p2, 1, true, {p2, 0, 0}, 1},     // now the other team
        {-1, 1, persona, 1, false, {p2, 0, 0}, 1},  // no player
    };
    for (const auto& s : steps) {
      v->ds_occupants.ClearChanged();
      Kit::DOHandle occupant(s.occupant);
      EXPECT_EQ(v->RMCChangeSeatOccupant(s.source, s.target, occupant, s.team), s.accepted)
          << int(s.source) << " " << int(s.target);
      std::vector<uint32_t> seats(v->ds_occupants.m_hOccupants.begin(), v->ds_occupants.m_hOccupants.end());
      EXPECT_EQ(seats, s.seats) << int(s.source) << " " << int(s.target);
      EXPECT_EQ(v->ds_occupants.m_teamID, s.teamId);
      EXPECT_EQ(v->ds_occupants.m_byChanged, s.accepted ? 1 : 0) << "marked only when changed";
    }
    // From station 2: a change for the player station 2 masters, none for
    // this station's, nor for a player not here.
    ASSERT_NE(kit.AddStation(2), nullptr);
    auto* own = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    auto* remote = static_cast<DOPlayer*>(Duplica(Kit::_DO_DOPlayer::s_uiClassID, 0x100));
    auto* theirs = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x100));
    ASSERT_TRUE(own != nullptr && remote != nullptr && theirs != nullptr);
    remote->ds_persona.m_hPersona = theirs->GetHandle();
    theirs->ds_team.m_value = 0;
    const struct {
      const char* what;
      uint32_t occupant;
      bool accepted;
    } asked[] = {{"this station's player", own->GetHandle().GetValue(), false},
                 {"a player not here", Kit::DOHandle::Make(Kit::_DO_DOPlayer::s_uiClassID, 0x3FFF00), false},
                 {"its own player", remote->GetHandle().GetValue(), true}};
    for (const auto& a : asked) {
      v->ds_occupants.m_hOccupants.assign(3, Kit::DOHandle());
      v->ds_occupants.m_teamID = -1;
      Kit::Message args;
      args.AddInt8(-1);
      args.AddInt8(2);
      args.AddUInt32(a.occupant);
      args.AddUInt8(0);
      std::unique_ptr<Kit::Message> in(MessageOf(Payload(args)));
      Kit::CallMethodOperation op(1, 0, objdup_test::Station(2), v->GetHandle(),
                                  Kit::MethodIDGenerator::GetID("RMCChangeSeatOccupant"), in.get());
      op.Execute();
      EXPECT_EQ(v->ds_occupants.m_hOccupants[2].GetValue(), a.accepted ? a.occupant : 0u) << a.what;
    }

    // A copy that is no master refuses.
    DOVehicle copy;
    copy.ds_occupants.m_hOccupants.assign(2, Kit::DOHandle());
    copy.ds_state.m_state = DOVehicle::kInPlay;
    Kit::DOHandle occupant(p1);
    EXPECT_FALSE(copy.RMCChangeSeatOccupant(-1, 0, occupant, 0));
    EXPECT_TRUE(copy.ds_occupants.m_hOccupants[0].IsNull());

    // A door opens for another clan until the session time plus 10 s.
    Kit::DataSetTimeSource::Install(&FiveSeconds);
    auto* door = Master<DODoor>(Kit::_DO_DODoor::s_uiClassID);
    ASSERT_NE(door, nullptr);
    door->ds_type.m_nTeam = 1;
    door->RMCOpen(1);
    EXPECT_FALSE(door->ds_state.m_bOpen) << "its own clan";
    door->RMCOpen(-1);
    EXPECT_TRUE(door->ds_state.m_bOpen);
    EXPECT_EQ(door->ds_state.m_closeTime, 15000);
    EXPECT_EQ(door->ds_state.m_byChanged, 1);
    door->ds_state.m_closeTime = 1;
    door->RMCOpen(0);
    EXPECT_EQ(door->ds_state.m_closeTime, 1) << "open already";
    DODoor shut;
    shut.RMCOpen(0);
    EXPECT_FALSE(shut.ds_state.m_bOpen) << "no master";
    Kit::DataSetTimeSource::Install(nullptr);

    // Doors, vehicles and seats outlive their station; launchables do not.
    for (uint32_t id : {Kit::_DO_DODoor::s_uiClassID, Kit::_DO_DOVehicle::s_uiClassID,
                        Kit::_DO_DOTankDriverSeat::s_uiClassID, Kit::_DO_DOWalkerSeat::s_uiClassID,
                        Kit::_DO_DOProjectile::s_uiClassID, Kit::_DO_DOFlag::s_uiClassID}) {
      Kit::DOClass* c = Kit::DOClass::FindDOClass(id);
      Kit::DuplicatedObject* o = c->CreateDO();
      const bool survives = id != Kit::_DO_DOProjectile::s_uiClassID && id != Kit::_DO_DOFlag::s_uiClassID;
      EXPECT_EQ(o->ApproveFaultRecovery(), survives) << c->GetClassName();
      EXPECT_EQ(o->ApproveEmigration(0), survives) << c->GetClassName();
      c->DeleteDO(o);
    }
  });
}

// What the vehicles' hooks were asked to do, one line each.
struct VehicleLog {
  static float Reach() { return 5.0f; }
  static void Hit(DOVehicle&, float damage, Kit::DOHandle attacker) {
    lines.push_back("hit " + std::to_string(static_cast<int>(damage)) + " " + std::to_string(attacker.GetSerial()));
  }
  static void SeatEvent(Kit::DOHandle, uint8_t seat, int event) {
    lines.push_back(std::string(event == DOVehicleSeat::kEventHorn ? "horn " : "missile ") + std::to_string(seat));
  }
  static void Seated(DOVehicle&, uint8_t seat) { lines.push_back("seated " + std::to_string(seat)); }
  static std::vector<std::string> lines;
};
std::vector<std::string> VehicleLog::lines;

// Who may do what with a vehicle and its seats: each row starts from a
// vehicle in play at (10, 0, 0) mastered here, its driver seat and turret
// seat free, and makes one call; the crew ("o" this station's player, "r"
// station 2's, "f" station 2's player of the other team, "-" free) and
// the crew's team after it, and what reached the game, show the effect or
// that nothing changed.
TEST(GameDDLObjects, VehicleRequestsByRole) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    ASSERT_NE(kit.AddStation(3), nullptr);
    DOSession* session = PublishedSession(ddl::kTypeTDM);
    ASSERT_NE(session, nullptr);
    DOVehicle::Hooks hooks;
    hooks.enterReach = &VehicleLog::Reach;
    hooks.hit = &VehicleLog::Hit;
    hooks.seatEvent = &VehicleLog::SeatEvent;
    DOVehicle::SetHooks(hooks);
    auto* v = static_cast<DOVehicle*>(Kit::DuplicatedObject::Create(Kit::_DO_DOVehicle::s_uiClassID, 0));
    auto* driver = Master<DOVehicleSeat>(Kit::_DO_DOVehicleDriverSeat::s_uiClassID);
    auto* turret = Master<DOVehicleSeat>(Kit::_DO_DOVehicleTurretSeat::s_uiClassID);
    ASSERT_TRUE(v != nullptr && driver != nullptr && turret != nullptr);
    v->ds_type.m_hSeats = {driver->GetHandle(), turret->GetHandle()};
    ASSERT_TRUE(v->Publish(0));
    auto* copy = static_cast<DOVehicle*>(Duplica(Kit::_DO_DOVehicle::s_uiClassID, 0x300));
    auto* seatCopy = static_cast<DOVehicleSeat*>(Duplica(Kit::_DO_DOVehicleTurretSeat::s_uiClassID, 0x300));
    ASSERT_TRUE(copy != nullptr && seatCopy != nullptr);
    seatCopy->ds_type.m_nSeat = 1;
    auto* mine = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);
    auto* theirs = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x100));
    auto* foes = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x200));
    auto* own = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    auto* remote = static_cast<DOPlayer*>(Duplica(Kit::_DO_DOPlayer::s_uiClassID, 0x100));
    auto* foe = static_cast<DOPlayer*>(Duplica(Kit::_DO_DOPlayer::s_uiClassID, 0x200));
    ASSERT_TRUE(mine && theirs && foes && own && remote && foe);
    mine->ds_team.m_value = 0;
    theirs->ds_team.m_value = 0;
    foes->ds_team.m_value = 1;
    own->ds_persona.m_hPersona = mine->GetHandle();
    remote->ds_persona.m_hPersona = theirs->GetHandle();
    foe->ds_persona.m_hPersona = foes->GetHandle();
    const Kit::DOHandle o = own->GetHandle(), r = remote->GetHandle(), f = foe->GetHandle();
    const std::string theirSerial = std::to_string(theirs->GetHandle().GetSerial());

    auto call = [](uint32_t station, Kit::DuplicatedObject* target, const char* method, const Kit::Message& args) {
      std::unique_ptr<Kit::Message> in(MessageOf(Payload(args)));
      Kit::CallMethodOperation op(1, 0, objdup_test::Station(station), target->GetHandle(),
                                  Kit::MethodIDGenerator::GetID(method), in.get());
      op.Execute();
    };
    auto seatFrom2 = [&](int8_t from, int8_t to, Kit::DOHandle player, uint8_t team) {
      Kit::Message args;
      args.AddInt8(from);
      args.AddInt8(to);
      args.AddUInt32(player.GetValue());
      args.AddUInt8(team);
      call(2, v, "RMCChangeSeatOccupant", args);
    };
    auto hitFrom2 = [&](DOVehicle* target, float damage, Kit::DOHandle attacker) {
      Kit::Message args;
      args.AddFloat(damage);
      args.AddUInt32(attacker.GetValue());
      call(2, target, "RMCGetHit", args);
    };
    auto seatEvent = [&](uint32_t station, DOVehicleSeat* seat, const char* method) {
      call(station, seat, method, Kit::Message());
    };
    auto local = [&](int8_t from, int8_t to, Kit::DOHandle player, uint8_t team) {
      Kit::DOHandle p = player;
      v->RMCChangeSeatOccupant(from, to, p, team);
    };
    auto seat = [&](int i, Kit::DOHandle player, int8_t team) {
      v->ds_occupants.m_hOccupants[i] = player;
      v->ds_occupants.m_teamID = team;
    };
    auto crew = [&] {
      std::string s;
      for (const Kit::DOHandle& h : v->ds_occupants.m_hOccupants)
        s += h.IsNull() ? "-" : h == o ? "o" : h == r ? "r" : h == f ? "f" : "?";
      return s + " " + std::to_string(v->ds_occupants.m_teamID);
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
      const char* what;
      std::function<void()> before;
      std::function<void()> call;
      const char* crew;
      std::vector<std::string> log;
    } rows[] = {
        {"this station's player gets in within reach", [] {}, [&] { local(-1, 0, o, 0); }, "o- 0", {}},
        {"station 2 for its own player", [] {}, [&] { seatFrom2(-1, 1, r, 0); }, "-r 0", {}},
        {"station 2 naming this station's player", [] {}, [&] { seatFrom2(-1, 0, o, 0); }, "-- -1", {}},
        {"station 2 for a team that is not its player's", [] {}, [&] { seatFrom2(-1, 0, r, 1); }, "-- -1", {}},
        {"station 2 for a persona, not a player", [] {}, [&] { seatFrom2(-1, 0, theirs->GetHandle(), 0); }, "-- -1",
         {}},
        {"a player out of reach", [&] { own->ds_pos.m_values[0] = 0; }, [&] { local(-1, 0, o, 0); }, "-- -1", {}},
        {"a seat index equal to the number of seats", [] {}, [&] { local(-1, 2, o, 0); }, "-- -1", {}},
        {"a taken seat", [&] { seat(0, r, 0); }, [&] { local(-1, 0, o, 0); }, "r- 0", {}},
        {"a second seat for the crew's team", [&] { seat(0, r, 0); }, [&] { local(-1, 1, o, 0); }, "ro 0", {}},
        {"a second seat in dm", [&] { seat(0, r, 0), session->ds_desc.m_gameType = ddl::kTypeDM; },
         [&] { local(-1, 1, o, 0); }, "r- 0", {}},
        {"a seat of the other team's vehicle", [&] { seat(0, f, 1); }, [&] { local(-1, 1, o, 0); }, "f- 1", {}},
        {"a wrecked vehicle", [&] { v->ds_state.m_state = DOVehicle::kWrecked; }, [&] { local(-1, 0, o, 0); },
         "-- -1", {}},
        {"the last one out frees the team", [&] { seat(1, o, 0); }, [&] { local(1, -1, o, 0); }, "-- -1", {}},
        {"moving to the other seat", [&] { seat(1, o, 0); }, [&] { local(1, 0, o, 0); }, "o- 0", {}},
        {"station 2 taking out a player it does not master", [&] { seat(0, o, 0); },
         [&] { seatFrom2(0, -1, o, 0); }, "o- 0", {}},
        {"leaving a seat the player does not hold", [&] { seat(0, o, 0); }, [&] { seatFrom2(0, -1, r, 0); }, "o- 0",
         {}},
        {"a vehicle this station does not master", [] {},
         [&] { Kit::DOHandle p = o; copy->RMCChangeSeatOccupant(-1, 0, p, 0); }, "-- -1", {}},
        {"station 2 hits with its persona", [] {}, [&] { hitFrom2(v, 50.0f, theirs->GetHandle()); }, "-- -1",
         {"hit 50 " + theirSerial}},
        {"station 2 hits in this station's persona's name", [] {}, [&] { hitFrom2(v, 50.0f, mine->GetHandle()); },
         "-- -1", {}},
        {"a hit of no amount", [] {}, [&] { hitFrom2(v, nan, theirs->GetHandle()); }, "-- -1", {}},
        {"a negative hit", [] {}, [&] { hitFrom2(v, -5.0f, theirs->GetHandle()); }, "-- -1", {}},
        {"a hit past the most one may do", [] {}, [&] { hitFrom2(v, 1e9f, theirs->GetHandle()); }, "-- -1", {}},
        {"a hit by a player, not a persona", [] {}, [&] { hitFrom2(v, 5.0f, r); }, "-- -1", {}},
        {"a hit on a vehicle this station does not master", [] {},
         [&] { hitFrom2(copy, 5.0f, theirs->GetHandle()); }, "-- -1", {}},
        {"a hit on a wreck", [&] { v->ds_state.m_state = DOVehicle::kWrecked; },
         [&] { hitFrom2(v, 5.0f, theirs->GetHandle()); }, "-- -1", {}},
        {"station 2's player leaves a wreck", [&] { seat(1, r, 0), v->ds_state.m_state = DOVehicle::kWrecked; },
         [&] { seatFrom2(1, -1, r, 0); }, "-- -1", {}},
        {"a missile launch from another station", [] {}, [&] { seatEvent(3, seatCopy, "RMCMissileLaunch"); },
         "-- -1", {}},
        {"the horn from the seat's master", [] {}, [&] { seatEvent(2, seatCopy, "RMCSoundHorn"); }, "-- -1",
         {"horn 1"}},
        {"a missile launch from the seat's master", [] {}, [&] { seatEvent(2, seatCopy, "RMCMissileLaunch"); },
         "-- -1", {"missile 1"}},
        {"the horn from another station", [] {}, [&] { seatEvent(3, seatCopy, "RMCSoundHorn"); }, "-- -1", {}},
        {"the horn on the seat's own master", [] {}, [&] { seatEvent(2, turret, "RMCSoundHorn"); }, "-- -1", {}},
    };
    for (const auto& row : rows) {
      v->ds_occupants.m_hOccupants.assign(2, Kit::DOHandle());
      v->ds_occupants.m_teamID = -1;
      v->ds_state.m_state = DOVehicle::kInPlay;
      session->ds_desc.m_gameType = ddl::kTypeTDM;
      driver->SetPositionRotation(vrk::Vector3(10.0f, 0.0f, 0.0f), vrk::Vector3(0.0f, 0.0f, 0.0f));
      own->ds_pos.m_values[0] = 8;
      remote->ds_pos.m_values[0] = 9;
      VehicleLog::lines.clear();
      row.before();
      row.call();
      EXPECT_EQ(crew(), row.crew) << row.what;
      EXPECT_EQ(VehicleLog::lines, row.log) << row.what;
    }

    // The caller's side: a seat it cannot take is not asked for, one
    // request at a time; the seat's setters store what the datasets carry.
    v->ds_occupants.m_hOccupants.assign(2, Kit::DOHandle());
    v->ds_occupants.m_teamID = -1;
    v->ds_state.m_state = DOVehicle::kWrecked;
    VehicleLog::lines.clear();
    hooks.seated = &VehicleLog::Seated;
    DOVehicle::SetHooks(hooks);
    EXPECT_FALSE(v->EnterSeat(0, o, 0)) << "not in play";
    v->ds_state.m_state = DOVehicle::kInPlay;
    EXPECT_TRUE(v->EnterSeat(0, o, 0));
    EXPECT_FALSE(v->EnterSeat(1, o, 0)) << "the first is on its way";
    for (int i = 0; i < 5 && VehicleLog::lines.empty(); ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(crew(), "o- 0");
    EXPECT_EQ(VehicleLog::lines, (std::vector<std::string>{"seated 0"})) << "the answer seats the player";
    EXPECT_TRUE(v->LeaveSeat(0, o, 0));
    for (int i = 0; i < 5; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(crew(), "-- -1");
    EXPECT_EQ(VehicleLog::lines.size(), 1u) << "leaving seats nobody";
    EXPECT_FALSE(v->LeaveSeat(0, o, 0) && v->EnterSeat(DOVehicle::kNoSeat, o, 0)) << "neither seat: not sent";
    EXPECT_FALSE(v->GetHit(nan, mine->GetHandle()));
    v->ds_occupants.m_teamID = 0;
    EXPECT_FALSE(v->GetHit(10.0f, mine->GetHandle())) << "the persona's own team's crew, without friendly fire";
    v->ds_occupants.m_teamID = 1;
    VehicleLog::lines.clear();
    EXPECT_TRUE(v->GetHit(10.0f, mine->GetHandle()));
    for (int i = 0; i < 5 && VehicleLog::lines.empty(); ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(VehicleLog::lines, (std::vector<std::string>{"hit 10 " + std::to_string(mine->GetHandle().GetSerial())}));
    EXPECT_TRUE(driver->SetPositionRotation(vrk::Vector3(1.6f, -2.5f, 40000.0f), vrk::Vector3(0.0f, 0.0f, 3.0f)));
    const auto& pos = static_cast<DOVehicleDriverSeat*>(driver)->ds_pos.m_values;
    EXPECT_EQ((std::vector<int>{pos[0], pos[1], pos[2]}), (std::vector<int>{2, -3, 32767}));
    EXPECT_FALSE(turret->SetPositionRotation(vrk::Vector3(), vrk::Vector3())) << "a turret seat has no place";
    EXPECT_TRUE(turret->SetTurretAim(vrk::Vector3(0.0f, 1.0f, 0.0f)));
    EXPECT_EQ(static_cast<DOVehicleTurretSeat*>(turret)->ds_turretPitch.m_values[0], 54);
    EXPECT_FALSE(seatCopy->SoundHorn()) << "only the seat's master sounds it";

    // Occupants whose player went are dropped by the master.
    v->ds_occupants.m_hOccupants = {o, Kit::DOHandle::Make(Kit::_DO_DOPlayer::s_uiClassID, 0x3FFF00)};
    v->ds_occupants.m_teamID = 0;
    v->PurgeInvalidOccupants();
    EXPECT_EQ(crew(), "o- 0");
    v->ds_occupants.m_hOccupants = {Kit::DOHandle(), Kit::DOHandle::Make(Kit::_DO_DOPlayer::s_uiClassID, 0x3FFF00)};
    v->PurgeInvalidOccupants();
    EXPECT_EQ(crew(), "-- -1");
    DOVehicle::SetHooks({});
  });
}

// The session object's capture calls: every station starts the capture it
// is asked for; only the master takes reports, and only from a station of
// the session.
struct CaptureLog {
  static inline std::vector<std::vector<int64_t>> calls;
  static void Start(int32_t capture, int64_t end) { calls.push_back({0, capture, end}); }
  static void Report(int32_t station, int32_t capture, const uint32_t (&record)[23]) {
    calls.push_back({1, station, capture, record[0], record[22]});
  }
};

TEST(GameDDLObjects, SessionStatsCapturesReachTheNetworkOnlyFromStations) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    const int32_t own = 1;  // the session's one station
    DOSession unpublished;
    DOSession* session = &unpublished;
    CaptureLog::calls.clear();
    std::array<int32_t, 23> stats{};
    stats[0] = 60;
    stats[22] = -1;
    session->RMCInitiateStatsCapture(3, 9000);
    session->RMCReturnStatsCapture(own, 3, stats);  // not published: no master
    EXPECT_EQ(CaptureLog::calls, (std::vector<std::vector<int64_t>>{})) << "no hooks: dropped";
    DOSession::SetStatsCaptureHooks({&CaptureLog::Start, &CaptureLog::Report});
    session->RMCInitiateStatsCapture(3, 9000);
    session->RMCReturnStatsCapture(own, 3, stats);
    EXPECT_EQ(CaptureLog::calls, (std::vector<std::vector<int64_t>>{{0, 3, 9000}})) << "a duplica takes no report";
    session = Kit::_DO_DOSession::CreateWellKnownDO(Kit::g_hSession);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->Publish(0));
    CaptureLog::calls.clear();
    for (int32_t claimed : {own, own + 1, 0, -own, 0x400000 + own}) session->RMCReturnStatsCapture(claimed, 4, stats);
    EXPECT_EQ(CaptureLog::calls, (std::vector<std::vector<int64_t>>{{1, own, 4, 60, 0xFFFFFFFF}}))
        << "only the station that is in the session";
    // From station 2: its own report, not one in another station's name.
    ASSERT_NE(kit.AddStation(2), nullptr);
    CaptureLog::calls.clear();
    for (int32_t claimed : {own, 2}) {
      Kit::Message args;
      args.AddInt32(claimed);
      args.AddInt32(5);
      for (int32_t v : stats) args.AddInt32(v);
      std::unique_ptr<Kit::Message> in(MessageOf(Payload(args)));
      Kit::CallMethodOperation op(1, 0, objdup_test::Station(2), session->GetHandle(),
                                  Kit::MethodIDGenerator::GetID("RMCReturnStatsCapture"), in.get());
      op.Execute();
    }
    EXPECT_EQ(CaptureLog::calls, (std::vector<std::vector<int64_t>>{{1, 2, 5, 60, 0xFFFFFFFF}}))
        << "a station reports for itself only";
    DOSession::SetStatsCaptureHooks({});
  });
}

struct PlayerCalls : DOPlayer::Calls {
  void WeaponsFire(DOPlayer&, int16_t word, const NetPos3* target) override {
    fires.push_back({word, target != nullptr, target ? target->x : 0, target ? target->y : 0, target ? target->z : 0});
  }
  void GetHit(DOPlayer&, int8_t kind, float amount, uint32_t, const NetPos3&, Kit::DOHandle) override {
    hits.push_back({kind, static_cast<int>(amount)});
  }
  std::vector<std::vector<int>> fires, hits;
};

// The player's calls: checked before they reach the game; a loadout is
// gained on the master of a living player only.
TEST(GameDDLObjects, PlayerCallsAreCheckedFirst) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    auto* p = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    ASSERT_NE(p, nullptr);
    PlayerCalls calls;
    DOPlayer::SetCalls(&calls);
    p->RMCWeaponsFire(0x4005);
    p->RMCWeaponsFireWithSpang(0x0005, 1, 2, 3);
    p->RMCWeaponsFireWithSpang(static_cast<int16_t>(0xC005), -1, 2, -3);
    EXPECT_EQ(calls.fires, (std::vector<std::vector<int>>{
                               {0x4005, 1, 0, 0, 0}, {0x0005, 0, 0, 0, 0}, {-0x3FFB, 1, -1, 2, -3}}));
    // The player's own persona: a hit of its own is always let through.
    auto* own = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);
    ASSERT_NE(own, nullptr);
    const uint32_t persona = own->GetHandle().GetValue();
    p->ds_persona.m_hPersona = own->GetHandle();
    const struct {
      int8_t kind;
      float amount;
      uint32_t attacker;
      bool delivered;
    } hits[] = {
        {1, 25.0f, persona, true},
        {10, 0.0f, persona, true},
        {0, 1.0f, persona, false},
        {11, 1.0f, persona, false},
        {-1, 1.0f, persona, false},
        {1, -1.0f, persona, false},
        {1, std::numeric_limits<float>::infinity(), persona, false},
        {1, std::nanf(""), persona, false},
        {1, 5.0f, p->GetHandle().GetValue(), false},
        {1, 5.0f, Kit::DOHandle::Make(Kit::_DO_DOPersona::s_uiClassID, 0), false},
    };
    for (const auto& h : hits) {
      calls.hits.clear();
      Kit::DOHandle attacker(h.attacker);
      p->RMCGetHit(h.kind, h.amount, 0, 0, 0, 0, attacker);
      EXPECT_EQ(calls.hits.size(), h.delivered ? 1u : 0u) << int(h.kind) << " " << h.amount;
    }
    DOPlayer copy;
    Kit::DOHandle attacker(persona);
    calls.hits.clear();
    copy.RMCGetHit(1, 5.0f, 0, 0, 0, 0, attacker);
    EXPECT_TRUE(calls.hits.empty()) << "a hit is taken on the master only";
    DOPlayer::SetCalls(nullptr);

    // Gains come in a match of the arms race.
    auto* session = PublishedSession(0, 0x02);
    ASSERT_NE(session, nullptr);
    const struct {
      uint8_t state;
      int8_t loadout;
      uint32_t persona;
      int8_t bits;
    } gains[] = {
        {0, 3, persona, 0},        // not alive
        {2, 3, persona, 0x08},     //
        {1, 0, persona, 0x09},     //
        {3, 7, persona, -0x77},    // bit 7
        {2, 8, persona, -0x77},    // no such loadout
        {2, -1, persona, -0x77},   //
        {4, 1, persona, -0x77},    // not alive
        {2, 1, p->GetHandle().GetValue(), -0x77},  // no persona
    };
    for (const auto& g : gains) {
      p->ds_state.m_state = g.state;
      Kit::DOHandle who(g.persona);
      p->RMCAcquireLoadout(g.loadout, who);
      EXPECT_EQ(p->ds_loadout.m_value, g.bits) << int(g.state) << " " << int(g.loadout);
    }
  });
}

// Every call that reaches a player, recorded as "<call> <player serial>"
// with its decoded arguments.
struct RecordedCalls : DOPlayer::Calls {
  void WeaponsFire(DOPlayer& p, int16_t word, const NetPos3* target) override {
    Add("fire", p, {static_cast<uint16_t>(word), target != nullptr});
  }
  void GetHit(DOPlayer& p, int8_t kind, float amount, uint32_t, const NetPos3&, Kit::DOHandle) override {
    Add("hit", p, {kind, static_cast<int>(amount)});
  }
  void ApplyImpulse(DOPlayer& p, const vrk::Vector3& d, float m) override {
    Add("impulse", p, {static_cast<int>(std::lround(d.x * 1000)), static_cast<int>(std::lround(d.z * 1000)),
                       static_cast<int>(m)});
  }
  void LoadoutAcquired(DOPlayer& p, int8_t loadout) override { Add("loadout", p, {loadout}); }
  void FireIndependentMissile(DOPlayer& p, int8_t kind, const vrk::Vector3& at, const vrk::Vector3& a) override {
    Add("missile", p, {kind, static_cast<int>(at.x), static_cast<int>(std::lround(a.z * 1000))});
  }
  void ShotgunAltFire(DOPlayer& p, const ShotgunAltFireHits& h) override {
    Add("burst", p, {static_cast<int>(h.hits.size())});
  }
  void EStormPulse(DOPlayer& p, Kit::DOHandle t) override { Add("pulse", p, {static_cast<int>(t.GetSerial())}); }
  void Died(DOPlayer& p) override { Add("died", p, {}); }
  void DropCarriedObjectives(DOPlayer& p, const vrk::Vector3& at) override {
    Add("drop", p, {static_cast<int>(at.x), static_cast<int>(at.y)});
  }
  void Add(const char* call, DOPlayer& p, std::vector<int> args) {
    std::string line = std::string(call) + " " + std::to_string(p.GetHandle().GetSerial());
    for (int a : args) line += " " + std::to_string(a);
    seen.push_back(line);
  }
  std::vector<std::string> seen;
};

// Who may call what on a player: the requests (hit, impulse, loadout) run
// on the player's master only, the events (shots, missiles, bursts, pulses)
// wherever they arrive; a hit is refused for an attacker the friendly-fire
// rule spares and for one that is not the calling station's persona, a
// loadout gain for a persona not the calling station's and without the
// arms race.
TEST(GameDDLObjects, PlayerCallsByRole) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    auto* session = PublishedSession(1);  // tdm, friendly fire off
    ASSERT_NE(session, nullptr);
    auto* mine = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);
    ASSERT_NE(mine, nullptr);
    mine->ds_team.m_value = 0;
    auto* theirs = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x100));
    auto* mate = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x101));
    ASSERT_TRUE(theirs != nullptr && mate != nullptr);
    theirs->ds_team.m_value = 1;
    mate->ds_team.m_value = 0;
    auto* own = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    auto* remote = static_cast<DOPlayer*>(Duplica(Kit::_DO_DOPlayer::s_uiClassID, 0x100));
    ASSERT_TRUE(own != nullptr && remote != nullptr);
    own->ds_persona.m_hPersona = mine->GetHandle();
    own->ds_state.m_state = DOPlayer::kOnFoot;
    remote->ds_persona.m_hPersona = theirs->GetHandle();
    RecordedCalls calls;
    DOPlayer::SetCalls(&calls);
    const std::string o = std::to_string(own->GetHandle().GetSerial());
    const std::string r = std::to_string(remote->GetHandle().GetSerial());
    const Kit::DOHandle station2 = objdup_test::Station(2);

    // A loadout gain that station 2 sends in a persona's name.
    auto loadoutFrom2 = [&](int8_t loadout, Kit::DOHandle persona) {
      Kit::Message args;
      args.AddInt8(loadout);
      args.AddUInt32(persona.GetValue());
      std::unique_ptr<Kit::Message> in(MessageOf(Payload(args)));
      Kit::CallMethodOperation op(1, DOPlayer::kRequestFlags, station2, own->GetHandle(),
                                  Kit::MethodIDGenerator::GetID("RMCAcquireLoadout"), in.get());
      op.Execute();
    };
    session->ds_desc.m_gameModFlags = 0x02;  // arms race
    ShotgunAltFireHits burst;
    burst.hits.resize(2);
    const struct {
      const char* what;
      std::function<void()> call;
      std::vector<std::string> seen;
    } rows[] = {
        {"a shot on the master", [&] { own->RMCWeaponsFire(0x0005); }, {"fire " + o + " 5 0"}},
        {"a shot on a duplica", [&] { remote->RMCWeaponsFireWithSpang(0x4005, 1, 2, 3); }, {"fire " + r + " 16389 1"}},
        {"a hit on the master", [&] { Kit::DOHandle a = theirs->GetHandle(); own->RMCGetHit(3, 20.0f, 0, 0, 0, 0, a); },
         {"hit " + o + " 3 20"}},
        {"a hit on a duplica", [&] { Kit::DOHandle a = mine->GetHandle(); remote->RMCGetHit(3, 20.0f, 0, 0, 0, 0, a); },
         {}},
        {"a team mate's hit", [&] { Kit::DOHandle a = mate->GetHandle(); own->RMCGetHit(3, 20.0f, 0, 0, 0, 0, a); }, {}},
        {"one's own hit", [&] { Kit::DOHandle a = mine->GetHandle(); own->RMCGetHit(3, 5.0f, 0, 0, 0, 0, a); },
         {"hit " + o + " 3 5"}},
        {"an impulse on the master", [&] { own->RMCApplyImpulse(50.0f, 32767, 0, -16384); },
         {"impulse " + o + " 1000 -500 50"}},
        {"an impulse on a duplica", [&] { remote->RMCApplyImpulse(50.0f, 32767, 0, 0); }, {}},
        {"an impulse of no size", [&] { own->RMCApplyImpulse(std::nanf(""), 1, 0, 0); }, {}},
        {"a loadout on the master", [&] { Kit::DOHandle p = mine->GetHandle(); own->RMCAcquireLoadout(2, p); },
         {"loadout " + o + " 2"}},
        {"the same loadout again", [&] { Kit::DOHandle p = mine->GetHandle(); own->RMCAcquireLoadout(2, p); }, {}},
        {"a loadout on a duplica", [&] { Kit::DOHandle p = mine->GetHandle(); remote->RMCAcquireLoadout(1, p); }, {}},
        {"station 2's loadout in this station's persona's name", [&] { loadoutFrom2(3, mine->GetHandle()); }, {}},
        {"station 2's loadout in its own persona's name", [&] { loadoutFrom2(3, theirs->GetHandle()); },
         {"loadout " + o + " 3"}},
        {"a loadout without the arms race",
         [&] {
           session->ds_desc.m_gameModFlags = 0;
           Kit::DOHandle p = mine->GetHandle();
           own->RMCAcquireLoadout(4, p);
           session->ds_desc.m_gameModFlags = 0x02;
         },
         {}},
        {"a missile", [&] { remote->RMCFireIndependentMissile(2, -7, 0, 0, 0, 0, -64); },
         {"missile " + r + " 2 -7 -1571"}},
        {"a burst", [&] { remote->RMCShotgunAltFire(burst); }, {"burst " + r + " 2"}},
        {"a pulse", [&] { Kit::DOHandle t = own->GetHandle(); remote->RMCEStormPulse(t); }, {"pulse " + r + " " + o}},
    };
    for (const auto& row : rows) {
      calls.seen.clear();
      row.call();
      EXPECT_EQ(calls.seen, row.seen) << row.what;
    }

    // A loadout index past the eight, or below them, that station 2 sends in
    // its own persona's name is refused and said: none is gained, and no bit
    // is made of it.
    for (const int8_t bad : {int8_t{8}, int8_t{31}, int8_t{32}, int8_t{127}, int8_t{-1}, int8_t{-128}}) {
      objdup_test::CapturedLog log(Kit::EventLog::GetInstance());
      calls.seen.clear();
      const int8_t before = own->ds_loadout.m_value;
      loadoutFrom2(bad, theirs->GetHandle());
      EXPECT_TRUE(calls.seen.empty()) << int(bad);
      EXPECT_EQ(own->ds_loadout.m_value, before) << int(bad);
      EXPECT_TRUE(log.Has("RMCAcquireLoadout refused on")) << int(bad);
      EXPECT_TRUE(log.Has("no such loadout")) << int(bad);
    }

    // A hit that arrives from station 2 names a persona of station 2; an
    // amount that is no number does not reach the game.
    const struct {
      bool ownPersona;
      float amount;
      bool delivered;
    } arriving[] = {{true, 12.0f, true},
                    {false, 12.0f, false},
                    {true, std::numeric_limits<float>::infinity(), false},
                    {true, std::nanf(""), false}};
    for (const auto& a : arriving) {
      const bool ownPersona = a.ownPersona;
      Kit::Message args;
      args.AddInt8(4);
      args.AddFloat(a.amount);
      args.AddUInt32(0);
      for (int i = 0; i < 3; ++i) args.AddInt16(0);
      args.AddUInt32((ownPersona ? theirs : mine)->GetHandle().GetValue());
      std::unique_ptr<Kit::Message> in(MessageOf(Payload(args)));
      Kit::CallMethodOperation op(1, DOPlayer::kRequestFlags, station2, own->GetHandle(),
                                  Kit::MethodIDGenerator::GetID("RMCGetHit"), in.get());
      calls.seen.clear();
      op.Execute();
      EXPECT_EQ(calls.seen, a.delivered ? std::vector<std::string>{"hit " + o + " 4 12"} : std::vector<std::string>{})
          << (ownPersona ? "its own persona" : "another station's persona") << " " << a.amount;
    }

    // Sent from here on the player this station masters: a shot goes to the
    // duplicas only, a request runs on the master.
    calls.seen.clear();
    EXPECT_TRUE(own->WeaponsFire(0x0005));
    EXPECT_TRUE(own->ApplyImpulse(vrk::Vector3(0, 0, 1), 40.0f));
    EXPECT_TRUE(own->GetHit(theirs->GetHandle(), 2, 9, vrk::Vector3(1.5f, 0, 0), 7.0f));  // not ours to name
    EXPECT_TRUE(own->GetHit(mine->GetHandle(), 2, 9, vrk::Vector3(1.5f, 0, 0), 7.0f));
    for (int i = 0; i < 5 && calls.seen.size() < 2; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"impulse " + o + " 0 1000 40", "hit " + o + " 2 7"}));

    // The callers' gates: a hit the friendly-fire rule spares and a loadout
    // already held are not sent.
    remote->ds_persona.m_hPersona = mate->GetHandle();
    EXPECT_FALSE(remote->GetHit(mine->GetHandle(), 1, 0, vrk::Vector3(0, 0, 0), 5.0f)) << "a team mate";
    session->ds_desc.m_gameModFlags = 1;  // friendly fire
    EXPECT_TRUE(DOPlayer::CanDamage(mine->GetHandle(), mate->GetHandle()));
    session->ds_desc.m_gameModFlags = 0;
    EXPECT_TRUE(DOPlayer::CanDamage(mine->GetHandle(), theirs->GetHandle()));
    EXPECT_FALSE(DOPlayer::CanDamage(mine->GetHandle(), Kit::DOHandle::Make(Kit::_DO_DOPersona::s_uiClassID, 0x300)))
        << "a victim that is not here";
    EXPECT_FALSE(own->AcquireLoadout(2, mine->GetHandle())) << "held already";
    DOPlayer::SetCalls(nullptr);
  });
}

// The master's setters: a life from spawn to death to leaving, the state
// setters touching their dataset only on a change, the yaw moving the short
// way round; a duplica changes nothing.
TEST(GameDDLObjects, PlayerLifeOnItsMaster) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    auto* p = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    ASSERT_NE(p, nullptr);
    RecordedCalls calls;
    DOPlayer::SetCalls(&calls);
    const std::string s = std::to_string(p->GetHandle().GetSerial());
    p->Despawn();
    EXPECT_TRUE(calls.seen.empty()) << "not in play: no death, no drop";
    p->Spawn(3, vrk::Vector3(0.5f, -0.5f, 2.5f), 0.0f);
    EXPECT_EQ(p->ds_state.m_state, DOPlayer::kOnFoot);
    EXPECT_EQ(p->ds_state.m_nSpawnLoadout, 3);
    EXPECT_EQ(p->ds_loadout.m_value, 8);
    EXPECT_EQ((std::vector<int>{p->ds_pos.m_values[0], p->ds_pos.m_values[1], p->ds_pos.m_values[2]}),
              (std::vector<int>{1, -1, 3}))
        << "halves away from zero";
    EXPECT_TRUE(p->IsAlive());
    // Stored 250 (nearly a turn) and a new yaw of 0.05: 258, not 2.
    p->ds_rot.m_values[0] = 250;
    p->SetRotation(0.05f);
    EXPECT_EQ(p->ds_rot.m_values[0], 258);
    p->SetAnimState(2, 1);
    EXPECT_EQ(p->ds_animState.m_value, 0x12);
    p->ds_animState.ClearChanged();
    p->SetAnimState(2, 1);
    EXPECT_EQ(p->ds_animState.m_byChanged, 0) << "unchanged: not marked";
    p->EnterVehicle(Kit::DOHandle::Make(Kit::_DO_DOVehicle::s_uiClassID, 9), true);
    EXPECT_EQ(p->ds_state.m_state, DOPlayer::kInVehicleFlagged);
    p->LeaveVehicle();
    EXPECT_EQ(p->ds_state.m_state, DOPlayer::kOnFoot);
    EXPECT_TRUE(p->ds_state.m_hVehicle.IsNull());
    p->StartMultitoolBeam(vrk::Vector3(1, 2, 3));
    p->SetHerfChain({p->GetHandle()});
    EXPECT_TRUE(p->ds_multitool.m_bBeamOn);
    EXPECT_EQ(p->ds_herf.m_state, 1);
    p->Despawn();
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"died " + s, "drop " + s + " 1 -1"}));
    EXPECT_EQ(p->ds_state.m_state, DOPlayer::kNotInPlay);
    EXPECT_EQ(p->ds_state.m_lifeNonce, 1);
    EXPECT_EQ(p->ds_animState.m_value, DOPlayer::kDeadAnimState) << "state 5, sub-state 0";
    EXPECT_FALSE(p->ds_multitool.m_bBeamOn);
    EXPECT_EQ(p->ds_herf.m_state, 0);
    EXPECT_TRUE(p->ds_herf.m_chain.empty());
    DOPlayer copy;
    copy.Spawn(1, vrk::Vector3(5, 5, 5), 0.0f);
    copy.SetWeapon(4);
    EXPECT_EQ(copy.ds_state.m_state, DOPlayer::kNotInPlay) << "a duplica";
    EXPECT_EQ(copy.ds_weapon.m_value, 0);
    DOPlayer::SetCalls(nullptr);
  });
}

// A persona's display name, and the hooks as personas arrive and go: only
// those newer than the local one are announced; the last one but the local
// one leaving leaves the local persona alone.
struct PersonaLog {
  static inline std::vector<std::string> lines;
  static inline Kit::DOHandle local;
  static Kit::DOHandle Local() { return local; }
  static void Joined(const DOPersona& p) { lines.push_back(std::string("joined ") + p.GetDisplayName().CStr()); }
  static void Left(const DOPersona& p) { lines.push_back(std::string("left ") + p.GetDisplayName().CStr()); }
  static void Purge() { lines.push_back("purge"); }
  static void Alone() { lines.push_back("alone"); }
};

TEST(GameDDLObjects, PersonaNamesAndArrivals) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    DOPersona::Hooks hooks;
    hooks.localPersona = &PersonaLog::Local;
    hooks.joined = &PersonaLog::Joined;
    hooks.left = &PersonaLog::Left;
    hooks.purgeScores = &PersonaLog::Purge;
    hooks.alone = &PersonaLog::Alone;
    DOPersona::SetHooks(hooks);
    PersonaLog::lines.clear();
    PersonaLog::local = Kit::DOHandle();
    auto* older = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x10));
    ASSERT_NE(older, nullptr);
    EXPECT_TRUE(PersonaLog::lines.empty()) << "no local persona yet: nothing is news";
    auto* mine = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);
    ASSERT_NE(mine, nullptr);
    PersonaLog::local = mine->GetHandle();
    auto* newer = static_cast<DOPersona*>(Duplica(Kit::_DO_DOPersona::s_uiClassID, 0x300000));
    ASSERT_NE(newer, nullptr);
    newer->ds_description.m_userName = Kit::String("Kay");
    newer->ds_description.m_clanTag.text = vrk::UTF8String("ABC");
    older->ds_description.m_userName = Kit::String("Lee");
    EXPECT_EQ(PersonaLog::lines, (std::vector<std::string>{"joined "})) << "named after it arrived";
    EXPECT_STREQ(newer->GetDisplayName().CStr(), "\xE2\x80\xA2" "ABC" "\xE2\x80\xA2" "Kay");
    EXPECT_STREQ(older->GetDisplayName().CStr(), "Lee");
    PersonaLog::lines.clear();
    EXPECT_TRUE(newer->StartRemoveFromStore(objdup_test::Station(2), true, false));
    EXPECT_TRUE(older->StartRemoveFromStore(objdup_test::Station(2), true, false));
    EXPECT_EQ(PersonaLog::lines, (std::vector<std::string>{"left \xE2\x80\xA2" "ABC" "\xE2\x80\xA2" "Kay", "purge",
                                                           "left Lee", "purge", "alone"}));
    mine->SetTeam(1);
    EXPECT_EQ(mine->ds_team.m_value, 1);
    EXPECT_EQ(mine->ds_team.m_byChanged, 1);

    // A name and a tag from a peer as they are shown: at most 63 code
    // points each, printable characters only.
    auto times = [](const std::string& text, int n) {
      std::string out;
      for (int i = 0; i < n; ++i) out += text;
      return out;
    };
    const std::string bullet = "\xE2\x80\xA2", e = "\xC3\xA9";
    const struct {
      const char* what;
      std::string name, tag;
      std::string shown;
    } names[] = {
        {"empty", "", "", ""},
        {"over-long", times("n", 200), times("t", 70), bullet + times("t", 63) + bullet + times("n", 63)},
        {"over-long in two-byte characters", times(e, 64), "", times(e, 63)},
        {"control characters", "a\tb\nc\x1B[2Jd\x7F", "\x01X", bullet + "?X" + bullet + "a?b?c?[2Jd?"},
        {"C1 controls and non-ASCII", "K\xC2\x85" + e + "y \xE6\x97\xA5", "", "K?" + e + "y \xE6\x97\xA5"},
        {"malformed, overlong and surrogate sequences", "a\xFF" "b\xC3" "c\xE2\x80", "\xC0\xAF\xED\xA0\x80",
         bullet + "??" + bullet + "a?b?c??"},
    };
    for (const auto& n : names) {
      mine->ds_description.m_userName = Kit::String(n.name.c_str());
      mine->ds_description.m_clanTag.text = vrk::UTF8String(n.tag.c_str());
      EXPECT_EQ(std::string(mine->GetDisplayName().CStr()), n.shown) << n.what;
    }
    DOPersona::SetHooks({});
  });
}

}  // namespace
