// The game's networked classes: the DDL generator on good and malformed
// declarations, the dataset types' wire layouts, traces, counters and
// bounded decoders, and the registered classes on a started kit.
#include "GameDDLFixture.h"

namespace {

using namespace game_ddl_test;

// --- the generator

const char kGood[] =
    "type DDState changed counted\n"
    "  uint8 m_health = 100\n"
    "  map<uint16,ScoreCounters> m_scores\n"
    "end\n"
    "class DOBase : RootDO\n"
    "  offset 0\n"
    "  code\n"
    "  dataset ds_a DDState changed counted\n"
    "  dataset ds_b DDState const\n"
    "end\n"
    "class DODerived : DOBase  # indexes go on after the base's\n"
    "  offset 1\n"
    "  create wellknown\n"
    "  dataset ds_c DDState counted\n"
    "  rmc RMCAsk(int8 a, dohandle b) -> bool\n"
    "  rmc RMCTell()\n"
    "end\n"
    "set TestSet span 3\n"
    "handle g_hDerived DODerived\n";

TEST(GameDDLGenerator, ReadsAGoodDeclaration) {
  ddlgen::Unit unit;
  std::string error;
  ASSERT_TRUE(ddlgen::Parse("good", kGood, unit, error)) << error;
  ASSERT_TRUE(ddlgen::Resolve(unit, error)) << error;
  ASSERT_EQ(unit.classes.size(), 2u);
  EXPECT_EQ(unit.classes[0].datasets[1].index, 2);
  EXPECT_EQ(unit.classes[1].datasets[0].index, 3) << "continues after the base";
  ASSERT_EQ(unit.classes[1].methods.size(), 2u);
  EXPECT_EQ(unit.classes[1].methods[0].result, "bool");
  EXPECT_EQ(unit.types[0].fields[1].type.kind, ddlgen::TypeSpec::kMap);
  std::string header, source;
  ddlgen::Emit(unit, "x/Test.h", header, source);
  EXPECT_EQ(header.find("class DOBase : public Kit::_DO_DOBase"), std::string::npos) << "hand-written";
  for (const char* text : {"class _DO_DODerived : public ::DOBase", "class DODerived : public Kit::_DO_DODerived",
                           "#include \"net/ddl/DOBase.h\"",
                           "bool CallRMCAsk(RMCContext& context, int8_t a, const Kit::DOHandle& b, bool* result);",
                           "static ::DODerived* CreateWellKnownDO(WKHandle& handle);"})
    EXPECT_NE(header.find(text), std::string::npos) << text;
  for (const char* text : {"#include \"x/Test.h\"", "MethodIDGenerator::GenerateID(\"RMCAsk\")",
                           "{\"DOBase\", 0, 0, &Kit::_DO_DOBase::RegisterClass}", "Kit::g_hDerived.Register("})
    EXPECT_NE(source.find(text), std::string::npos) << text;
}

TEST(GameDDLGenerator, RefusesMalformedDeclarationsWithFileAndLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"type DDA\n  uint8 m_b\n  uint8 m_a\nend\n", "f:3: field \"m_a\" must come after \"m_b\" (names in byte order)"},
      {"type DDA\n  uint7 m_b\nend\n", "f:2: bad type \"uint7\""},
      {"type DDA\n  dohandle m_h = 3\nend\n", "f:2: \"m_h\" cannot have an initial value"},
      {"type DDA\n  uint8 m_a\n", "f:2: missing end"},
      {"class DOA : RootDO\n  dataset ds_a DDA blue\nend\n", "f:2: unknown filter \"blue\""},
      {"class DOA : RootDO\n  rmc RMCb()\n  rmc RMCa()\nend\n", "f:3: method \"RMCa\" must come after \"RMCb\" (names in byte order)"},
      {"class DOA : RootDO\n  rmc Go()\nend\n", "f:2: a method's name starts with RMC"},
      {"class DOA : RootDO\n  dataset ds_a DDA const counted\nend\n", "f:2: a const dataset has no other filter"},
      {"klass DOA\n", "f:1: unknown statement \"klass\""},
      {"class DOA : RootDO\n  code DOA.h\nend\n", "f:2: nothing follows code"},
  };
  for (const auto& c : cases) {
    ddlgen::Unit unit;
    std::string error;
    EXPECT_FALSE(ddlgen::Parse("f", c.text, unit, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // What only the whole unit shows, named at the declaration.
  const struct {
    const char* text;
    const char* error;
  } units[] = {
      {"type DDA\n  uint8 m_a\nend\nclass DOA : RootDO\n  offset 0\n  dataset ds_a DDA changed\nend\nset S span 1\n",
       "f:6: DDA has no changed flag"},
      {"class DOA : DOB\n  offset 0\nend\nset S span 1\n", "f:1: unknown base class DOB"},
      {"class DOA : RootDO\n  offset 4\nend\nset S span 2\n", "f:1: offset 4 is outside the span or taken"},
      {"class DOA : RootDO\n  offset 0\n  dataset ds_a DDZ const\nend\nset S span 1\n", "f:3: unknown dataset type DDZ"},
  };
  for (const auto& c : units) {
    ddlgen::Unit unit;
    std::string error;
    ASSERT_TRUE(ddlgen::Parse("f", c.text, unit, error)) << error;
    EXPECT_FALSE(ddlgen::Resolve(unit, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// The kit's own classes: hand-written types, no set, methods by name.
const char kGoodKit[] =
    "include kit/X/XDataSets.h\n"
    "type XInfo code text\n"
    "type XState code\n"
    "class X : RootDO\n"
    "  code kit/X/X.h\n"
    "  kind user\n"
    "  create dynamic\n"
    "  dataset m_dsInfo XInfo none\n"
    "  dataset m_dsState XState const\n"
    "  method Tell  # IDs are made in this order\n"
    "  method Ask\n"
    "end\n";

TEST(GameDDLGenerator, ReadsAKitDeclaration) {
  ddlgen::Unit unit;
  unit.kit = true;
  std::string error;
  ASSERT_TRUE(ddlgen::Parse("kit", kGoodKit, unit, error)) << error;
  ASSERT_TRUE(ddlgen::Resolve(unit, error)) << error;
  ASSERT_EQ(unit.classes.size(), 1u);
  EXPECT_EQ(unit.classes[0].datasets[1].index, 2);
  std::string header, source;
  ddlgen::EmitKit(unit, "kit/X/XDDL.h", header, source);
  for (const char* text : {"#include \"kit/X/XDataSets.h\"", "class _DO_X : public RootDO",
                           "static X* Create(uint32_t timeoutMs = 0);", "bool IsACoreDO() const override { return false; }",
                           "static constexpr uint8_t kState = 2;", "kAsk,", "kTell,",
                           "class _DOC_X : public DOClassTemplate<_DO_X, _DOC_RootDO>, public XMethods",
                           "uint32_t GetMethodID(Method m) const"})
    EXPECT_NE(header.find(text), std::string::npos) << text;
  EXPECT_EQ(header.find("IsAGlobalDO"), std::string::npos);
  EXPECT_LT(header.find("kTell,"), header.find("kAsk,"));
  EXPECT_LT(source.find("GenerateID(\"Tell\")"), source.find("GenerateID(\"Ask\")"));
  for (const char* text : {"#include \"kit/X/X.h\"", "methodIds_[kAsk] = MethodIDGenerator::GenerateID(\"Ask\");",
                           "DeclareDataSet(this, 1, new (\"kit\", 8) BasicUpdateProtocol<XInfo>);",
                           "DeclareDataSet(this, 2, new (\"kit\", 9) BasicUpdateProtocol<XState>, {new (\"kit\", 9) ConstFilter});",
                           "self->m_dsInfo.FormatVariable(variable, text)", "\"m_dsState\") == 0) return false;"})
    EXPECT_NE(source.find(text), std::string::npos) << text;
}

TEST(GameDDLGenerator, RefusesMalformedKitDeclarationsWithFileAndLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"type XInfo\n", "f:1: expected: type NAME code [text]"},
      {"set S span 1\n", "f:1: set is not for the kit's classes"},
      {"include ../x.h\n", "f:1: expected: include DIR/NAME.h"},
      {"class X : RootDO\n  offset 1\nend\n", "f:2: a kit class has no offset"},
      {"class X : RootDO\n  rmc RMCGo()\nend\n", "f:2: a kit class's methods are written by hand: method NAME"},
      {"class X : RootDO\n  method b\n  method a\n  method b\nend\n", "f:4: method \"b\" declared twice"},
      {"class X : RootDO\n  dataset m_dsA XA changed\nend\n", "f:2: a kit dataset is const or none"},
      {"class X : RootDO\n  dataset m_dsA XA none const\nend\n", "f:2: none stands alone"},
      {"class X : RootDO\n  kind odd\nend\n", "f:2: expected: kind core|user|global"},
      {"class X : RootDO\n  code\nend\n", "f:2: expected: code DIR/NAME.h"},
  };
  for (const auto& c : cases) {
    ddlgen::Unit unit;
    unit.kit = true;
    std::string error;
    EXPECT_FALSE(ddlgen::Parse("f", c.text, unit, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // The game's units know none of the kit's statements.
  ddlgen::Unit game;
  std::string error;
  EXPECT_FALSE(ddlgen::Parse("f", "class DOA : RootDO\n  method Go\nend\n", game, error));
  EXPECT_EQ(error, "f:2: method is for the kit's classes (the game's are rmc)");
  ddlgen::Unit unit;
  unit.kit = true;
  ASSERT_TRUE(ddlgen::Parse("f", "class X : RootDO\n  dataset m_dsA XA none\nend\n", unit, error)) << error;
  EXPECT_FALSE(ddlgen::Resolve(unit, error));
  EXPECT_EQ(error, "f:1: a kit class names its header (code DIR/NAME.h)");
}

// --- dataset types

TEST(GameDDLTypes, WireLayouts) {
  EXPECT_EQ(Encode(DDBombState()), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Encode(DDDoorType()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF}));
  EXPECT_EQ(Encode(DDAssaultPointsState()), (Bytes{1, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Encode(DDAssaultBaseState()), (Bytes{100, 0}));
  Bytes scores(4 + 16, 0);
  EXPECT_EQ(Encode(DDScores()), scores);
  DDSessionDesc desc;
  EXPECT_EQ(Encode(desc).size(), 3u + 4 + 2 + 4 + 2) << "an empty map cycle is its count alone";

  StickyPos stuck;
  stuck.kind = 2;
  stuck.direction[0] = 1;
  stuck.direction[1] = -1;
  stuck.position = NetPos3{10, -20, 300};
  EXPECT_EQ(Encode(stuck), (Bytes{0x02, 0x01, 0xFF, 0x00, 0x0A, 0x00, 0xEC, 0xFF, 0x2C, 0x01}));
  // Kind 7 carries nothing: the reader leaves the reset value.
  std::unique_ptr<Kit::Message> seven(MessageOf({7, 1, 2, 3}));
  StickyPos read;
  read.attachIndex = 5;
  read.position.x = 9;
  ASSERT_TRUE(read.Read(*seven));
  EXPECT_EQ(read.kind, 7u);
  EXPECT_EQ(read.position, NetPos3());
  EXPECT_EQ(read.attachIndex, 0xFFFFFFFFu);

  // Populated values come back equal.
  DDScores s;
  s.m_players[Kit::DOHandle(0x08800002)] = {1, 2, 3, 4};
  s.m_teams[1].kills = 9;
  std::unique_ptr<Kit::Message> m(MessageOf(Encode(s)));
  DDScores back;
  ASSERT_TRUE(back.Read(*m));
  EXPECT_TRUE(back == s);
  EXPECT_EQ(Encode(s).size(), 4u + 12 + 16);
  DDPersonaDescription persona;
  persona.m_clanTag.text = vrk::UTF8String("\xC3\xA9t\xC3\xA9");
  persona.m_userName = "ann";
  EXPECT_EQ(Encode(persona), (Bytes{5, 0, 0, 0, 0xC3, 0xA9, 't', 0xC3, 0xA9, 4, 0, 'a', 'n', 'n', 0}));
  std::unique_ptr<Kit::Message> pm(MessageOf(Encode(persona)));
  DDPersonaDescription pback;
  ASSERT_TRUE(pback.Read(*pm));
  EXPECT_EQ(pback.m_clanTag.text.Count(), 3) << "recounted as UTF-8";
}

// One row of the types' table: the bytes a value writes, and whether they
// read back whole to an equal value. A value as constructed (empty
// containers, StickyPos kind 0, a string without text) must read back too.
struct TypeRow {
  const char* type;
  Bytes written;
  Bytes expected;
  bool readsBack;
};

template <class T>
bool ReadsBack(const T& value) {
  const Bytes bytes = Encode(value);
  std::unique_ptr<Kit::Message> m(MessageOf(bytes));
  T back;
  return back.Read(*m) && back == value && ddl::Remaining(*m) == 0;
}

template <class T>
TypeRow Row(const char* type, const T& value, Bytes expected) {
  return {type, Encode(value), std::move(expected), ReadsBack(value) && ReadsBack(T())};
}

// An extrapolated type as a sample: time, mode byte, components. Read by a
// fresh duplica and shown at the sample's time, a reset sample gives the
// values sent.
template <class DS, class Protocol>
TypeRow SampleRow(const char* type, DS ds, int64_t time, bool reset, Bytes expected) {
  Protocol protocol;
  Kit::Message m;
  protocol.AddToMessage(nullptr, &ds, 1, Kit::Time(time), m, reset);
  const Bytes bytes = Payload(m);
  std::unique_ptr<Kit::Message> in(MessageOf(bytes));
  DS shown;
  bool ok = protocol.ExtractFromMessage(nullptr, &shown, 1, *in, false) && ddl::Remaining(*in) == 0;
  protocol.Refresh(nullptr, &shown, Kit::Time(time));
  ok = ok && std::equal(std::begin(ds.m_values), std::end(ds.m_values), std::begin(shown.m_values));
  return {type, bytes, std::move(expected), ok};
}

const Kit::DOHandle kH1(0x08800002), kH2(0xFFFFFFFFu);

// Every dataset type, filled with values at their limits, writes exactly
// these bytes (little-endian, no tags, no lengths but the containers'
// counts) and reads them back. Quantised fields are filled through the
// writers' quantisation, so that clamping and rounding show in the bytes.
TEST(GameDDLTypes, EveryTypeWritesAndReadsItsBytes) {
  const float pi = 3.14159265f;
  const TypeRow rows[] = {
      Row("DDAssaultBaseState", [] { DDAssaultBaseState d; d.m_healthPct = 255; d.m_state = -128; return d; }(),
          {0xFF, 0x80}),
      Row("DDAssaultPointsState",
          [] {
            DDAssaultPointsState d;
            d.m_generatorProtected = {1, 0};
            d.m_networkState = 1;
            d.m_points[0xFFFF] = {255, 0};
            d.m_points[0] = {2, 1};
            return d;
          }(),
          {1, 0, 1, 2, 0, 0, 0, 0, 0, 2, 1, 0xFF, 0xFF, 0xFF, 0}),
      Row("DDAttackDronesState", [] { DDAttackDronesState d; d.m_state = 255; return d; }(), {0xFF}),
      Row("DDBombState",
          [] {
            DDBombState d;
            d.m_countdown = INT32_MIN;
            d.m_hCarrier = kH1;
            d.m_nTargetRUID = 0xFFFF;
            d.m_pos.Set(-40000.0f, 40000.0f, -1.5f);
            d.m_state = 7;
            d.m_stateTime = INT64_MAX;
            return d;
          }(),
          {0, 0, 0, 0x80, 0x02, 0, 0x80, 0x08, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F, 0xFE, 0xFF, 7,  //
           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
      Row("DDByteType", [] { DDByteType d; d.m_type = -128; return d; }(), {0x80}),
      Row("DDDOHandle", [] { DDDOHandle d; d.m_hDO = kH2; return d; }(), {0xFF, 0xFF, 0xFF, 0xFF}),
      Row("DDDoorState", [] { DDDoorState d; d.m_bOpen = true; d.m_closeTime = INT64_MIN; return d; }(),
          {1, 0, 0, 0, 0, 0, 0, 0, 0x80}),
      Row("DDDoorType", [] { DDDoorType d; d.m_nMapNonce = INT32_MAX; d.m_nRUID = 1; d.m_nTeam = 1; return d; }(),
          {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 1}),
      Row("DDEnum16", [] { DDEnum16 d; d.m_value = INT16_MIN; return d; }(), {0x00, 0x80}),
      Row("DDEnum8", [] { DDEnum8 d; d.m_value = 127; return d; }(), {0x7F}),
      Row("DDFlagState",
          [] {
            DDFlagState d;
            d.m_pos = NetPos3{1, 2, 3};
            d.m_returnTime = 1;
            d.m_state = -1;
            return d;
          }(),
          {0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF}),
      Row("DDHerfBarbState",
          [] {
            DDHerfBarbState d;
            d.m_state = 1;
            d.m_stickyPos.kind = 4;
            d.m_stickyPos.direction[0] = -128;
            d.m_stickyPos.direction[1] = 127;
            d.m_stickyPos.position = NetPos3{1, -1, 0x1234};
            d.m_stickyPos.attached = kH1;
            d.m_stickyPos.attachIndex = 0xFFFFFFFEu;
            return d;
          }(),
          {1, 4, 0x80, 0x7F, 0, 1, 0, 0xFF, 0xFF, 0x34, 0x12, 0x02, 0, 0x80, 0x08, 0xFE, 0xFF, 0xFF, 0xFF}),
      Row("DDHunterTokenState",
          [] {
            DDHunterTokenState d;
            d.m_hCarrier = kH1;
            d.m_returnTime = -1;
            d.m_state = 255;
            return d;
          }(),
          {0x02, 0, 0x80, 0x08, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
      Row("DDMineState",
          [] {
            DDMineState d;
            d.m_stickyPos.kind = 3;
            d.m_stickyPos.position = NetPos3{-2, 0, 0};
            d.m_stickyPos.attached = kH2;
            d.m_stickyPos.attachIndex = 0;
            return d;
          }(),
          {0, 3, 0xFE, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}),
      Row("DDPersonaDescription",
          [] {
            DDPersonaDescription d;
            d.m_clanTag.text = vrk::UTF8String("\xC3\xA9t\xC3\xA9");
            d.m_userName = "ann";
            return d;
          }(),
          {5, 0, 0, 0, 0xC3, 0xA9, 't', 0xC3, 0xA9, 4, 0, 'a', 'n', 'n', 0}),
      Row("DDPlayerHerfState", [] { DDPlayerHerfState d; d.m_chain = {kH1, kH2}; d.m_state = 2; return d; }(),
          {2, 0, 0, 0, 0x02, 0, 0x80, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 2}),
      Row("DDPlayerMultitoolState",
          [] {
            DDPlayerMultitoolState d;
            d.m_bBeamOn = true;
            d.m_targetPos.Set(0.5f, -0.5f, 2.49f);
            return d;
          }(),
          {1, 1, 0, 0xFF, 0xFF, 2, 0}),
      Row("DDPlayerPersona", [] { DDPlayerPersona d; d.m_hPersona = kH1; return d; }(), {0x02, 0, 0x80, 0x08}),
      Row("DDPlayerState",
          [] {
            DDPlayerState d;
            d.m_hVehicle = kH2;
            d.m_lifeNonce = -2;
            d.m_nSpawnLoadout = 5;
            d.m_state = 255;
            return d;
          }(),
          {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 5, 0xFF}),
      Row("DDPos3", [] { DDPos3 d; d.m_value.Set(32767.5f, -32768.5f, 1e30f); return d; }(),
          {0xFF, 0x7F, 0x00, 0x80, 0xFF, 0x7F}),
      Row("DDProjectileState",
          [pi] {
            DDProjectileState d;
            d.m_initRot = {ddl::AngleToInt8(pi), ddl::AngleToInt8(pi / 2), ddl::AngleToInt8(-pi / 4)};
            d.m_state = 3;
            d.m_stickyPos.kind = 1;
            d.m_stickyPos.position = NetPos3{0x0102, 0, -1};
            d.m_type = 9;
            return d;
          }(),
          {0x80, 64, 0xE0, 3, 1, 0x02, 0x01, 0, 0, 0xFF, 0xFF, 9}),
      Row("DDRiotWallState",
          [] {
            DDRiotWallState d;
            d.m_pos = NetPos3{0, 0, 1};
            d.m_rotZ = std::numeric_limits<float>::max();
            d.m_state = 1;
            return d;
          }(),
          {0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0x7F, 0x7F, 1}),
      Row("DDRoundInvite", [] { DDRoundInvite d; d.m_gid = 0x01020304; d.m_idx = -1; return d; }(),
          {4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF}),
      Row("DDScores",
          [] {
            DDScores d;
            d.m_players[kH2] = {1, 2, 3, 4};
            d.m_players[kH1] = {0xFFFF, 0, 0, 0};
            d.m_teams[1].objectives = 0x0102;
            return d;
          }(),
          {2, 0, 0, 0, 0x02, 0, 0x80, 0x08, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 2, 0, 3, 0, 4, 0,  //
           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x01}),
      Row("DDSessionDesc",
          [] {
            DDSessionDesc d;
            d.m_gameModFlags = 0x81;
            d.m_gameType = 8;
            d.m_loadouts = 0x3F;
            d.m_mapCycle.Append(3);
            d.m_mapCycle.Append(INT32_MIN);
            d.m_nMaxPlayers = 16;
            d.m_nScoreLimit = 255;
            d.m_nTimeLimit = 900000;
            d.m_teamClan = {2, 255};
            return d;
          }(),
          {0x81, 8, 0x3F, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0x80, 16, 0xFF, 0xA0, 0xBB, 0x0D, 0x00, 2, 0xFF}),
      Row("DDSessionMap",
          [] {
            DDSessionMap d;
            d.m_endTime = 0x0102030405060708LL;
            d.m_loadNonce = 7;
            d.m_roundState = 1;
            d.m_roundWinnerIndividual = kH1;
            d.m_roundWinnerTeam = -1;
            return d;
          }(),
          {8, 7, 6, 5, 4, 3, 2, 1, 7, 0, 0, 0, 1, 0x02, 0, 0x80, 0x08, 0xFF}),
      Row("DDVehicleMachineGunState", [] { DDVehicleMachineGunState d; d.m_state = 2; return d; }(), {2}),
      Row("DDVehicleOccupants",
          [] {
            DDVehicleOccupants d;
            d.m_hOccupants = {kH1};
            d.m_teamID = 0;
            return d;
          }(),
          {1, 0, 0, 0, 0x02, 0, 0x80, 0x08, 0}),
      Row("DDVehicleSeatType",
          [] {
            DDVehicleSeatType d;
            d.m_hVehicle = kH1;
            d.m_nMapNonce = INT32_MIN;
            d.m_nSeat = 255;
            return d;
          }(),
          {0x02, 0, 0x80, 0x08, 0, 0, 0, 0x80, 0xFF}),
      Row("DDVehicleState",
          [] {
            DDVehicleState d;
            d.m_hLastAttacker = kH1;
            d.m_health = -0.5f;
            d.m_state = 4;
            d.m_stateTime = 1000;
            return d;
          }(),
          {0x02, 0, 0x80, 0x08, 0, 0, 0, 0xBF, 4, 0xE8, 0x03, 0, 0, 0, 0, 0, 0}),
      Row("DDVehicleType",
          [] {
            DDVehicleType d;
            d.m_hSeats = {kH2, kH1};
            d.m_nRUID = 0x8000;
            return d;
          }(),
          {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0x80, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80}),
      // Samples: time 1234567 ms; a reset writes mode 1 whatever the mode.
      SampleRow<Kit::DDExAngle, Kit::DDExAngleProtocol>(
          "DDExAngle",
          [] {
            Kit::DDExAngle d;
            d.m_values[0] = ddl::PitchToInt8(-10.0f);
            d.m_control.SetRaw(3);
            return d;
          }(),
          1234567, true, {0x87, 0xD6, 0x12, 0, 0, 0, 0, 0, 1, 0x80}),
      SampleRow<Kit::DDExPos3, Kit::DDExPos3Protocol>(
          "DDExPos3",
          [] {
            Kit::DDExPos3 d;
            d.m_values[0] = ddl::ToInt16(1e9f);
            d.m_values[1] = ddl::ToInt16(-1.5f);
            d.m_values[2] = ddl::ToInt16(std::numeric_limits<float>::quiet_NaN());
            return d;
          }(),
          1234567, false, {0x87, 0xD6, 0x12, 0, 0, 0, 0, 0, 1, 0xFF, 0x7F, 0xFE, 0xFF, 0, 0}),
      SampleRow<Kit::DDExRot1, Kit::DDExRot1Protocol>(
          "DDExRot1",
          [pi] {
            Kit::DDExRot1 d;
            d.m_values[0] = ddl::ContinuousAngle16(300, 300 * pi / 128 - 2 * pi);
            return d;
          }(),
          1234567, true, {0x87, 0xD6, 0x12, 0, 0, 0, 0, 0, 1, 0x2C, 0x01}),
      SampleRow<Kit::DDExRot3, Kit::DDExRot3Protocol>(
          "DDExRot3",
          [pi] {
            Kit::DDExRot3 d;
            d.m_values[0] = ddl::ContinuousAngle16(0, pi / 2);
            d.m_values[1] = ddl::ContinuousAngle16(-128, -pi / 2);
            d.m_values[2] = -1;
            return d;
          }(),
          1, true, {1, 0, 0, 0, 0, 0, 0, 0, 1, 64, 0, 0xC0, 0xFF, 0xFF, 0xFF}),
  };
  EXPECT_EQ(std::size(rows), 35u) << "every dataset type";
  for (const TypeRow& r : rows) {
    EXPECT_EQ(r.written, r.expected) << r.type;
    EXPECT_TRUE(r.readsBack) << r.type;
  }
}

TEST(GameDDLTypes, DecodersRefuseWhatTheMessageCannotHold) {
  const struct {
    const char* what;
    Bytes bytes;
  } herf[] = {
      {"a count beyond the message", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4}},
      {"a negative count", {0xFF, 0xFF, 0xFF, 0xFF, 0}},
      {"cut short", {2, 0, 0, 0, 1, 0, 0, 0}},
  };
  for (const auto& c : herf) {
    DDPlayerHerfState ds;
    ds.m_chain = {Kit::DOHandle(7)};
    ds.m_state = 4;
    Kit::BasicUpdateProtocol<DDPlayerHerfState> protocol;
    std::unique_ptr<Kit::Message> m(MessageOf(c.bytes));
    EXPECT_FALSE(protocol.ExtractFromMessage(nullptr, &ds, 4, *m, false)) << c.what;
    EXPECT_EQ(ds.m_chain, std::vector<Kit::DOHandle>{Kit::DOHandle(7)}) << c.what << ": nothing changes";
    EXPECT_EQ(ds.m_state, 4) << c.what;
  }
  // A count of 0 empties what was there.
  DDVehicleOccupants occupants;
  occupants.m_hOccupants = {Kit::DOHandle(1), Kit::DOHandle(2)};
  std::unique_ptr<Kit::Message> empty(MessageOf({0, 0, 0, 0, 0xFF}));
  ASSERT_TRUE(occupants.Read(*empty));
  EXPECT_TRUE(occupants.m_hOccupants.empty());
  EXPECT_EQ(occupants.m_teamID, -1);
  // A float that is not finite does not enter the game.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    DDVehicleState v;
    v.m_health = 50;
    Kit::Message w;
    w.AddUInt32(0);
    w.AddFloat(bad);
    w.AddUInt8(1);
    w.AddInt64(0);
    Kit::BasicUpdateProtocol<DDVehicleState> protocol;
    std::unique_ptr<Kit::Message> m(MessageOf(Payload(w)));
    EXPECT_FALSE(protocol.ExtractFromMessage(nullptr, &v, 2, *m, false));
    EXPECT_EQ(v.m_health, 50);
  }
  // A string without text leaves the name as it was.
  DDPersonaDescription p;
  p.m_userName = "kept";
  std::unique_ptr<Kit::Message> noText(MessageOf({0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(p.Read(*noText));
  EXPECT_STREQ(p.m_userName.CStr(), "kept");
  // The map cycle takes no more values than the message holds.
  LoggedVector cycle;
  std::unique_ptr<Kit::Message> huge(MessageOf({0x00, 0x00, 0x10, 0x00, 1, 0, 0, 0}));
  EXPECT_FALSE(cycle.Read(*huge));
  EXPECT_EQ(cycle.Size(), 0u);
  EXPECT_FALSE(huge->GetResult().IsSuccess());

  // A refused count fails the message's result too (a caller that reads on
  // sees it) and leaves the read position before it. The element cap holds
  // even when the message holds every element the count claims.
  const struct {
    int32_t count;
    uint32_t valuesFollowing;
    bool read;
    uint32_t result;
  } counts[] = {
      {ddl::kMaxElements, ddl::kMaxElements, true, Kit::Result::kSuccess},
      {ddl::kMaxElements + 1, ddl::kMaxElements + 1, false, Kit::kErrValueOutOfRange},
      {-1, 1, false, Kit::kErrValueOutOfRange},
      {3, 2, false, Kit::kErrMessageOverrun},
  };
  for (const auto& c : counts) {
    Kit::Message w;
    w.AddInt32(c.count);
    for (uint32_t i = 0; i < c.valuesFollowing; ++i) w.AddInt32(static_cast<int32_t>(i));
    std::unique_ptr<Kit::Message> m(MessageOf(Payload(w)));
    LoggedVector v;
    v.Append(7);
    EXPECT_EQ(v.Read(*m), c.read) << c.count;
    EXPECT_EQ(m->GetResult().GetCode(), c.result) << c.count;
    EXPECT_EQ(v.Size(), c.read ? static_cast<size_t>(c.count) : 1u) << c.count;
    if (!c.read) EXPECT_EQ(m->GetReadPosition(), Kit::Message::kHeaderSize) << c.count;
  }
}

TEST(GameDDLTypes, TraceAndCounters) {
  DDBombState bomb;
  bomb.m_countdown = -12;
  bomb.m_stateTime = 5000000000LL;
  const struct {
    const char* field;
    bool printed;
    const char* text;
  } cases[] = {{"m_nCarrierTeam", true, "N/A"}, {"m_countdown", true, "-12"}, {"m_stateTime", true, "5000000000"},
               {"m_pos", false, "unchanged"},   {"m_nothing", false, "unchanged"}};
  for (const auto& c : cases) {
    Kit::String out("unchanged");
    EXPECT_EQ(bomb.FormatVariable(c.field, out), c.printed) << c.field;
    EXPECT_STREQ(out.CStr(), c.text) << c.field;
  }
  Kit::String out;
  DDRiotWallState wall;
  wall.m_rotZ = 1.5f;
  EXPECT_TRUE(wall.FormatVariable("m_rotZ", out));
  EXPECT_STREQ(out.CStr(), "1.500000");
  DDExAngle angle;
  angle.m_values[0] = -5;
  EXPECT_TRUE(DDExAngleType::FormatVariable(angle, "theta", out));
  EXPECT_STREQ(out.CStr(), "-5");

  // Counters are made by the first declaration and released by the first
  // release; a second release finds none.
  EXPECT_TRUE(DDDoorState::DeclareDataSetType(0));
  EXPECT_TRUE(DDDoorState::DeclareDataSetType(0));
  EXPECT_TRUE(DDDoorState::s_counters.IsInitialized());
  EXPECT_TRUE(DDDoorState::DeclareDataSetType(1));
  EXPECT_FALSE(DDDoorState::s_counters.IsInitialized());
  EXPECT_FALSE(DDDoorState::DeclareDataSetType(1));
  EXPECT_TRUE(DDDoorState::DeclareDataSetType(7));

  DDFlagState flag;
  EXPECT_EQ(flag.m_byChanged, 0);
  EXPECT_TRUE(flag.MarkChanged());
  EXPECT_EQ(flag.m_byChanged, 1);
  flag.ClearChanged();
  EXPECT_EQ(flag.m_byChanged, 0);
}

TEST(GameDDLTypes, Quantisation) {
  const struct {
    float value;
    int16_t expected;
  } positions[] = {{1.5f, 2}, {-1.5f, -2}, {1.49f, 1}, {40000.0f, 32767}, {-40000.0f, -32768}, {NAN, 0}};
  for (const auto& c : positions) EXPECT_EQ(ddl::ToInt16(c.value), c.expected) << c.value;
  NetPos3 p;
  p.Set(0.5f, -0.5f, 1e9f);
  EXPECT_EQ(p, (NetPos3{1, -1, 32767}));
  const float pi = 3.14159265f;
  EXPECT_EQ(ddl::AngleToInt8(pi / 2), 64);
  EXPECT_EQ(ddl::AngleToInt8(-pi / 2), -64);
  EXPECT_EQ(ddl::AngleToInt8(pi), -128) << "half a turn either way";
  EXPECT_EQ(ddl::AngleToInt8(2 * pi + 0.1f), ddl::AngleToInt8(0.1f));
  EXPECT_EQ(ddl::PitchToInt8(0.5f), 27);
  EXPECT_EQ(ddl::PitchToInt8(10.0f), 127) << "clamped";
  // A yaw keeps counting past half a turn.
  int16_t yaw = ddl::ContinuousAngle16(0, 127 * pi / 128);
  EXPECT_EQ(yaw, 127);
  yaw = ddl::ContinuousAngle16(yaw, -127.5f * pi / 128);  // a small turn on, past pi
  EXPECT_GE(yaw, 128);
  EXPECT_EQ(ddl::ContinuousAngle16(300, 300 * pi / 128 - 2 * pi), 300) << "the same heading";
}

TEST(GameDDLTypes, LoggedVector) {
  LoggedVector v;
  EXPECT_EQ(Encode(v), (Bytes{0, 0, 0, 0}));
  for (int32_t x : {5, -1, 7}) v.Append(x);
  EXPECT_EQ(Encode(v), (Bytes{3, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0}));
  LoggedVector other;
  for (int32_t x : {7, -1, 5}) other.Append(x);
  EXPECT_FALSE(other == v) << "order matters";
  std::unique_ptr<Kit::Message> m(MessageOf(Encode(v)));
  other.Append(9);
  ASSERT_TRUE(other.Read(*m));
  EXPECT_TRUE(other == v) << "a full read replaces every value";
  // A write through a reference is logged when recorded.
  v.At(1) = 42;
  EXPECT_TRUE(v.RecordPending());
  ASSERT_EQ(v.GetLog().size(), 1u);
  EXPECT_EQ(v.GetLog().front().kind, LoggedVector::kSetValue);
  EXPECT_EQ(v.GetLog().front().index, 1);
  EXPECT_EQ(v.GetLog().front().value, 42u);
  EXPECT_TRUE(v.RecordPending()) << "nothing pending";
  EXPECT_EQ(v.GetLog().size(), 1u);
}

// A write through each kind of reference is recorded as "set the value at
// an index" at the index the reference stands for, with the value it holds
// then; where there is no such value the write reaches nothing and nothing
// is recorded.
TEST(GameDDLTypes, LoggedVectorRecordsWritesThroughReferences) {
  using Ref = int32_t& (*)(LoggedVector&);
  const struct {
    const char* what;
    Ref ref;
    uint8_t pending;
    std::vector<int32_t> after;  // from 1, 2, 3, after writing 42
    int32_t loggedIndex;         // -1: nothing logged
  } cases[] = {
      {"the last value", [](LoggedVector& v) -> int32_t& { return v.Back(); }, 4, {1, 2, 42}, 2},
      {"the first value", [](LoggedVector& v) -> int32_t& { return v.Front(); }, 5, {42, 2, 3}, 0},
      {"the cursor",
       [](LoggedVector& v) -> int32_t& {
         v.SeekCursor(0);
         v.AdvanceCursor();
         return v.AtCursor();
       },
       16, {1, 42, 3}, 1},
      {"an index", [](LoggedVector& v) -> int32_t& { return v.At(2); }, 17, {1, 2, 42}, 2},
      {"an index past the end", [](LoggedVector& v) -> int32_t& { return v.At(3); }, 0, {1, 2, 3}, -1},
      {"the cursor at the end",
       [](LoggedVector& v) -> int32_t& {
         v.SeekCursor(3);
         return v.AtCursor();
       },
       0, {1, 2, 3}, -1},
  };
  for (const auto& c : cases) {
    LoggedVector v;
    for (int32_t x : {1, 2, 3}) v.Append(x);
    c.ref(v) = 42;
    EXPECT_EQ(v.GetPendingKind(), c.pending) << c.what;
    EXPECT_TRUE(v.RecordPending()) << c.what;
    EXPECT_EQ(v.GetPendingKind(), 0) << c.what;
    LoggedVector expected;
    for (int32_t x : c.after) expected.Append(x);
    EXPECT_TRUE(v == expected) << c.what;
    if (c.loggedIndex < 0) {
      EXPECT_TRUE(v.GetLog().empty()) << c.what;
    } else {
      ASSERT_EQ(v.GetLog().size(), 1u) << c.what;
      EXPECT_TRUE((v.GetLog().front() == LoggedVector::Entry{16, c.loggedIndex, 42, 1})) << c.what;
    }
  }
  // Values removed between the write and the recording leave nothing to log.
  LoggedVector cleared;
  for (int32_t x : {1, 2, 3}) cleared.Append(x);
  cleared.At(1) = 42;
  cleared.Clear();
  EXPECT_TRUE(cleared.RecordPending());
  EXPECT_TRUE(cleared.GetLog().empty());
  // An empty container: the first and last values are nowhere.
  LoggedVector empty;
  empty.Back() = 1;
  empty.Front() = 2;
  EXPECT_EQ(empty.GetPendingKind(), 0);
  EXPECT_EQ(empty.Size(), 0u);
  // A walk with the cursor logs every element, newest first.
  LoggedVector walked;
  for (int32_t x : {1, 2, 3}) walked.Append(x);
  for (walked.SeekCursor(0); !walked.CursorAtEnd(); walked.AdvanceCursor()) {
    walked.AtCursor() *= 10;
    walked.RecordPending();
  }
  const std::vector<LoggedVector::Entry> log(walked.GetLog().begin(), walked.GetLog().end());
  EXPECT_EQ(log, (std::vector<LoggedVector::Entry>{{16, 2, 30, 1}, {16, 1, 20, 1}, {16, 0, 10, 1}}));
  // The length stops where a receiver's bound does.
  LoggedVector full;
  for (int32_t i = 0; i < ddl::kMaxElements; ++i) ASSERT_TRUE(full.Append(i));
  EXPECT_FALSE(full.Append(-1));
  EXPECT_EQ(full.Size(), static_cast<size_t>(ddl::kMaxElements));
  std::unique_ptr<Kit::Message> m(MessageOf(Encode(full)));
  LoggedVector back;
  ASSERT_TRUE(back.Read(*m)) << "the longest list a sender makes is read";
  EXPECT_TRUE(back == full);
}

// The delta form: a log applied oldest first (an unknown kind stops it; an
// index outside the values or a length past the bound refuses it whole),
// chosen while the log is shorter than the values and no full send is
// forced.
TEST(GameDDLTypes, LoggedVectorDelta) {
  using E = LoggedVector::Entry;
  const struct {
    const char* what;
    std::vector<E> log;
    bool applies;
    std::vector<int32_t> after;  // from 1, 2, 3
  } cases[] = {
      {"append", {{8, 0, 9, 0}}, true, {1, 2, 3, 9}},
      {"remove the last", {{10, 0, 0, 0}}, true, {1, 2}},
      {"insert", {{11, 1, 9, 0}}, true, {1, 9, 2, 3}},
      {"insert at the end", {{11, 3, 9, 0}}, true, {1, 2, 3, 9}},
      {"copies before index minus count", {{12, 3, 7, 2}}, true, {1, 7, 7, 2, 3}},
      {"nothing", {{13, 5, 5, 5}}, true, {1, 2, 3}},
      {"remove at", {{14, 0, 0, 0}}, true, {2, 3}},
      {"remove all, then append", {{15, 0, 0, 0}, {8, 0, 4, 0}}, true, {4}},
      {"set", {{16, 2, 0xFFFFFFFFu, 1}}, true, {1, 2, -1}},
      {"oldest first", {{16, 0, 5, 1}, {16, 0, 6, 1}}, true, {6, 2, 3}},
      {"an unknown kind stops", {{16, 0, 5, 1}, {99, 0, 0, 0}, {8, 0, 9, 0}}, true, {5, 2, 3}},
      {"set past the end", {{16, 0, 5, 1}, {16, 3, 5, 1}}, false, {1, 2, 3}},
      {"insert past the end", {{11, 4, 9, 0}}, false, {1, 2, 3}},
      {"a negative index", {{14, -1, 0, 0}}, false, {1, 2, 3}},
      {"copies before the start", {{12, 1, 7, 2}}, false, {1, 2, 3}},
      {"too many copies", {{12, 0x7FFFFFFF, 7, 0x7FFFFFFF}}, false, {1, 2, 3}},
      {"remove from empty", {{15, 0, 0, 0}, {10, 0, 0, 0}}, false, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    LoggedVector v;
    for (int32_t x : {1, 2, 3}) v.Append(x);
    EXPECT_EQ(v.ApplyLog(c.log), c.applies) << c.what;
    LoggedVector expected;
    for (int32_t x : c.after) expected.Append(x);
    EXPECT_TRUE(v == expected) << c.what;
  }
  // At the element cap nothing more enters, however it would.
  const struct {
    const char* what;
    E entry;
  } growths[] = {
      {"append", {8, 0, 9, 0}},
      {"insert", {11, 0, 9, 0}},
      {"one copy", {12, 1, 9, 1}},
  };
  LoggedVector capped;
  for (int32_t i = 0; i < ddl::kMaxElements; ++i) ASSERT_TRUE(capped.Append(i));
  for (const auto& g : growths) {
    LoggedVector v = capped;
    EXPECT_FALSE(v.ApplyLog({g.entry})) << g.what;
    EXPECT_EQ(v.Size(), static_cast<size_t>(ddl::kMaxElements)) << g.what;
  }
  LoggedVector oneBelow = capped;
  ASSERT_TRUE(oneBelow.ApplyLog({{10, 0, 0, 0}}));
  EXPECT_TRUE(oneBelow.ApplyLog({{8, 0, 9, 0}})) << "the last place below the cap is taken";

  // Sender and receiver: the recorded log travels oldest first while it is
  // shorter than the values, then the full form; a forced full send too.
  LoggedVector sent, received;
  for (int32_t x : {1, 2, 3}) {
    sent.Append(x);
    received.Append(x);
  }
  sent.At(2) = 30;
  sent.RecordPending();
  sent.At(0) = 10;
  sent.RecordPending();
  Kit::Message delta;
  ASSERT_TRUE(sent.WriteDeltaOrFull(delta));
  EXPECT_EQ(Payload(delta), (Bytes{0, 2, 0, 0, 0, 16, 2, 0, 0, 0, 30, 0, 0, 0, 1, 0, 0, 0,  //
                                   16, 0, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0}));
  std::unique_ptr<Kit::Message> in(MessageOf(Payload(delta)));
  ASSERT_TRUE(received.ReadDeltaOrFull(*in));
  EXPECT_TRUE(received == sent);
  sent.At(1) = 20;
  sent.RecordPending();
  EXPECT_TRUE(sent.IsLogTooLong());
  Kit::Message full;
  ASSERT_TRUE(sent.WriteDeltaOrFull(full));
  EXPECT_EQ(Payload(full)[0], 1);
  sent.ClearLog();
  sent.ForceFullSend(true);
  Kit::Message forced;
  ASSERT_TRUE(sent.WriteDeltaOrFull(forced));
  EXPECT_EQ(Payload(forced), Payload(full));
  in.reset(MessageOf(Payload(full)));
  ASSERT_TRUE(received.ReadDeltaOrFull(*in));
  EXPECT_TRUE(received == sent);
  // Another mode, or a count the message cannot hold, changes nothing.
  for (const Bytes& bad : {Bytes{2, 0, 0, 0, 0}, Bytes{0, 5, 0, 0, 0, 16, 0, 0, 0, 0}}) {
    in.reset(MessageOf(bad));
    EXPECT_FALSE(received.ReadDeltaOrFull(*in));
    EXPECT_TRUE(received == sent);
  }
}

// --- the registered classes

using console::test::RunOnEe;

class TestVehicle : public DOVehicle {
 public:
  bool RMCChangeSeatOccupant(int8_t source, int8_t target, Kit::DOHandle& occupant, uint8_t team) override {
    seen = {source, target, static_cast<int>(occupant.GetValue()), team};
    return source != -1 || target != -1;
  }
  std::vector<int> seen;
};

TEST(GameDDLClasses, RegistrationGivesIDsMethodsAndHandles) {
  RunOnEe([] {
    for (int start = 0; start < 2; ++start) {
      objdup_test::KitScope kit(false, [] {
        RegisterGameDDLDeclarations();
        Kit::RegisterExtensionDeclarations();
      });
      ASSERT_TRUE(kit.IsValid());
      const uint32_t n = Kit::_DO_DOAudited::s_uiClassID;
      EXPECT_EQ(n, Kit::DDLDeclarations::GetFirstUserClassID());
      EXPECT_EQ(Kit::_DO_DORoundInvite::s_uiClassID, n + 21);
      EXPECT_EQ(Kit::_DO_DOAssaultBase::s_uiClassID, n + 15);
      EXPECT_EQ(Kit::DDLDeclarations::GetNextClassID(), n + 23);
      // Handles: class bits and consecutive serials.
      EXPECT_EQ(Kit::g_hSession.GetHandle().GetClassID(), Kit::_DO_DOSession::s_uiClassID);
      EXPECT_EQ(Kit::g_hSession.GetHandle().GetSerial(), Kit::g_hHunterToken.GetHandle().GetSerial() + 1);
      EXPECT_EQ(Kit::g_hAssaultBaseTeam1.GetHandle().GetSerial(), Kit::g_hAssaultBaseTeam0.GetHandle().GetSerial() + 1);
      EXPECT_EQ(Kit::g_hAssaultBaseTeam1.GetHandle().GetClassID(), Kit::g_hAssaultBaseTeam0.GetHandle().GetClassID());
      EXPECT_EQ(Kit::g_hVoiceChannelAll.GetHandle().GetClassID(),
                Kit::VoiceChatExtDDLDeclarations::Get().GetVoiceChannelClassID());
      // One method ID for a name several classes declare.
      auto* base = static_cast<Kit::_DOC_DOAssaultBase*>(Kit::DOClass::FindDOClass(n + 15));
      auto* player = static_cast<Kit::_DOC_DOPlayer*>(Kit::DOClass::FindDOClass(n + 2));
      ASSERT_NE(base, nullptr);
      ASSERT_NE(player, nullptr);
      EXPECT_EQ(base->GetMethodID(0), player->GetMethodID(4));
      EXPECT_EQ(base->GetMethodID(0), Kit::MethodIDGenerator::GetID("RMCGetHit"));
      // Kinds.
      const Kit::DOClass* walker = Kit::DOClass::FindDOClass(Kit::_DO_DOWalkerSeat::s_uiClassID);
      EXPECT_TRUE(walker->IsAKindOf(Kit::_DO_DOVehicleSeat::s_uiClassID));
      EXPECT_TRUE(walker->IsAKindOf(n));
      EXPECT_TRUE(walker->IsAKindOf(Kit::DOClass::kAnyClass));
      EXPECT_FALSE(walker->IsA(Kit::_DO_DOVehicleSeat::s_uiClassID));
      EXPECT_FALSE(Kit::DOClass::FindDOClass(n + 21)->IsAKindOf(n)) << "the round invite is no DOAudited";
      // Datasets: the walker's own 3 to 7 and its base's 1 and 2; filters as declared.
      for (uint8_t i = 1; i <= 7; ++i) EXPECT_NE(walker->GetDataSetDescriptor(i), nullptr) << int(i);
      EXPECT_EQ(walker->GetDataSetDescriptor(8), nullptr);
      EXPECT_EQ(walker->GetDataSetDescriptor(3)->GetFilterCount(), 2u) << "changed + counted";
      EXPECT_TRUE(walker->GetDataSetDescriptor(4)->GetUpdateProtocol()->HasCustomUpdate()) << "extrapolated";
      EXPECT_TRUE(DDExPos3Type::s_counters.IsInitialized());
    }
    EXPECT_FALSE(DDExPos3Type::s_counters.IsInitialized()) << "released with the class table";
  });
}

TEST(GameDDLClasses, DataSetsCallsAndCreation) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, [] {
      RegisterGameDDLDeclarations();
      Kit::RegisterExtensionDeclarations();
    });
    ASSERT_TRUE(kit.IsValid());
    // A creation message holds the most derived class's datasets first and
    // reads back into a fresh object.
    Kit::DOClass* tank = Kit::DOClass::FindDOClass(Kit::_DO_DOTankDriverSeat::s_uiClassID);
    auto* from = static_cast<DOTankDriverSeat*>(tank->CreateDO());
    auto* to = static_cast<DOTankDriverSeat*>(tank->CreateDO());
    from->ds_gunState.m_state = 3;
    from->ds_type.m_nSeat = 2;
    from->ds_turretYaw.m_values[0] = 77;
    Kit::Message m;
    tank->AddDataSetsToMessage(from, Kit::DOHandle(), &m);
    const Bytes bytes = Payload(m);
    ASSERT_EQ(bytes.size(), 4u * 1 + 10 + 11 + 15 + 15 + 1 + 9 + 2);
    EXPECT_EQ(bytes[0], 1) << "presence of ds_turretPitch first";
    EXPECT_EQ(bytes[bytes.size() - 10 - 1], 3) << "ds_gunState after the seat's own";
    std::unique_ptr<Kit::Message> in(MessageOf(bytes));
    tank->ExtractDataSetsFromMessage(to, in.get());
    EXPECT_EQ(to->ds_gunState.m_state, 3);
    EXPECT_EQ(to->ds_type.m_nSeat, 2);
    EXPECT_EQ(Kit::DDLDeclarations::GetNextClassID(), Kit::_DO_DOAudited::s_uiClassID + 23);
    // A dataset of the base is updated by the base level; one of no level
    // is an error.
    EXPECT_TRUE(tank->UpdateDataSet(from, &from->ds_gunState, Kit::Time(0)));
    EXPECT_TRUE(tank->UpdateDataSet(from, nullptr, Kit::Time(0)));
    DDEnum8 stray;
    Kit::SystemError::ClearLastError();
    EXPECT_FALSE(tank->UpdateDataSet(from, &stray, Kit::Time(0)));
    EXPECT_EQ(Kit::SystemError::GetLastError(), 0xE0000016u);
    EXPECT_FALSE(tank->ExtractDataSetUpdate(to, in.get(), 7)) << "a walker's index, not a tank's";
    Kit::String text;
    EXPECT_TRUE(tank->FormatDataSetVariable(from, "ds_turretYaw", "theta", text));
    EXPECT_STREQ(text.CStr(), "77");
    EXPECT_TRUE(tank->FormatDataSetVariable(from, "ds_gunState", "m_state", text));
    EXPECT_FALSE(tank->FormatDataSetVariable(from, "ds_nothing", "m_state", text));
    tank->DeleteDO(from);
    tank->DeleteDO(to);

    // Well-known creation refuses a handle of another class.
    Kit::SystemError::ClearLastError();
    EXPECT_EQ(Kit::_DO_DOAssaultBase::CreateWellKnownDO(Kit::g_hAssaultPoints), nullptr);
    EXPECT_EQ(Kit::SystemError::GetLastError(), 0xE0030007u);

    // A call's arguments reach the receiver in order; its answer goes into
    // the response; arguments cut short run nothing.
    TestVehicle vehicle;
    Kit::Message call;
    call.AddInt8(-1);
    call.AddInt8(2);
    call.AddUInt32(0x08800003);
    call.AddUInt8(1);
    std::unique_ptr<Kit::Message> args(MessageOf(Payload(call)));
    const uint32_t id = Kit::MethodIDGenerator::GetID("RMCChangeSeatOccupant");
    Kit::CallMethodOperation op(1, 0, Kit::DOHandle(), vehicle.GetHandle(), id, args.get());
    Kit::Message* response = Kit::_DOC_DOVehicle::DispatchRMCChangeSeatOccupant(&vehicle, &op);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(vehicle.seen, (std::vector<int>{-1, 2, 0x08800003, 1}));
    const Bytes reply = Payload(*response);
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply.back(), 1) << "accepted";
    std::unique_ptr<Kit::Message> shortArgs(MessageOf({1, 2}));
    Kit::CallMethodOperation cut(2, 0, Kit::DOHandle(), vehicle.GetHandle(), id, shortArgs.get());
    vehicle.seen.clear();
    EXPECT_EQ(Kit::_DOC_DOVehicle::DispatchRMCChangeSeatOccupant(&vehicle, &cut), nullptr);
    EXPECT_TRUE(vehicle.seen.empty());

    // The returned value is read into the caller's result (registered as
    // the stub registers it); a reply without it fails the call.
    for (const bool withValue : {true, false}) {
      Kit::RMCContext context;
      bool accepted = !withValue;
      ASSERT_TRUE(context.PrepareCall(vehicle.GetHandle(), id));
      context.AddOutParameter(&accepted);
      Kit::Message reply;
      reply.AddUInt32(Kit::DOCallContext::kSuccess);
      if (withValue) reply.AddBool(true);
      std::unique_ptr<Kit::Message> in(MessageOf(Payload(reply)));
      context.ProcessResponse(*in);
      EXPECT_EQ(context.GetState(), withValue ? Kit::CallContext::kCallSuccess : Kit::CallContext::kCallFailure);
      EXPECT_TRUE(accepted) << (withValue ? "read from the reply" : "left as it was");
    }
  });
}

}  // namespace

namespace {

// The master's sends of an extrapolated dataset, on a player with no
// duplica (the decisions and the master's own window are the same).
TEST(GameDDLClasses, ExtrapolatedSendsOnDriftForcedModesAndSilence) {
  console::test::RunOnEe([] {
    objdup_test::KitScope kit(false, [] {
      RegisterGameDDLDeclarations();
      Kit::RegisterExtensionDeclarations();
    });
    ASSERT_TRUE(kit.IsValid());
    Kit::ExtrapolationSettings& s = Kit::DDExPos3Settings();
    EXPECT_EQ(s.minInterval, 150);
    EXPECT_EQ(s.maxInterval, 2000);
    s.tolerance.SetConstant(2.0f);
    Kit::DOClass* c = Kit::DOClass::FindDOClass(Kit::_DO_DOPlayer::s_uiClassID);
    auto* player = static_cast<DOPlayer*>(c->CreateDO());
    Kit::DDExPos3& ds = player->ds_pos;
    Kit::DDExPos3Protocol protocol;
    const struct {
      int64_t t;
      int16_t x;
      uint8_t sentFlags;  // after the pass
      uint8_t mode;
    } passes[] = {
        {1000, 0, 0x01, 4},   // a new dataset starts forced: three reliable samples
        {1100, 0, 0x03, 5},   //
        {1200, 0, 0x07, 0},   //
        {1300, 10, 0x07, 0},  // before the minimum interval: nothing
        {1400, 10, 0x0E, 0},  // a drift: unreliable
        {1600, 10, 0x1C, 0},  // off the line through the last two: unreliable; now constant
        {3600, 10, 0x1C, 0},  // silent for 2 s, not more
        {3700, 10, 0x39, 0},  // refreshed reliably after more than 2 s of silence
        {5800, 10, 0x73, 0},  //
        {7900, 10, 0xE7, 0},  // three reliable in a row
        {9000, 11, 0xE7, 0},  // within the tolerance: silent
        {20000, 10, 0xE7, 0}, // and silent for good
    };
    for (const auto& p : passes) {
      ds.m_values[0] = p.x;
      EXPECT_EQ(protocol.CustomUpdate(player, &ds, 8, Kit::Time(p.t)), 0u) << "no duplica, no message";
      EXPECT_EQ(ds.sentFlags, p.sentFlags) << p.t;
      EXPECT_EQ(ds.m_control.GetMode(), p.mode) << p.t;
    }
    s.tolerance.SetConstant(0.0f);
    c->DeleteDO(player);
  });
}

// A plain dataset's update request: its filters in order (the changed mark
// keeps an unchanged dataset off the wire and out of the counters, a
// constant one never goes in an UPDATE), nothing without a duplica (the
// mark stays for the next request), one reliable message to each duplica,
// counted. Read from an UPDATE or from a creation message, the duplica's
// dataset ends the same; an array of count 0 empties it.
TEST(GameDDLClasses, PlainDataSetUpdatesFollowTheirFilters) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    auto* station = static_cast<objdup_test::LinkedStation*>(kit.AddStation(2));
    ASSERT_NE(station, nullptr);
    auto* v = Master<DOVehicle>(Kit::_DO_DOVehicle::s_uiClassID);
    ASSERT_NE(v, nullptr);
    const Kit::PerfCounter* updates = DDVehicleState::s_counters.GetUpdateCounter();
    const Kit::PerfCounter* messages = DDVehicleState::s_counters.GetSizeCounter();
    ASSERT_NE(updates, nullptr);
    ASSERT_NE(messages, nullptr);
    const auto request = [&](Kit::DataSetBase* ds) {
      const int before = station->sends;
      v->RequestUpdate(ds);
      return station->sends - before;
    };
    v->ds_state.MarkChanged();
    EXPECT_EQ(request(&v->ds_state), 0) << "no duplica";
    EXPECT_EQ(v->ds_state.m_byChanged, 1);
    EXPECT_EQ(updates->GetCount() + messages->GetCount(), 0u);
    ASSERT_TRUE(v->ExecuteOperation(
        std::make_unique<Kit::ChangeDupSetOperation>(0, v, objdup_test::Station(2), true, true).get()));
    struct Step {
      const char* what;
      Kit::DataSetBase* ds;
      uint8_t* mark;  // set before the request; null: none
      int sends;
      int64_t updates, messages;  // the state's counters after it
    };
    const Step steps[] = {
        {"the state marked before", &v->ds_state, nullptr, 1, 1, 1},
        {"then unmarked", &v->ds_state, nullptr, 0, 1, 1},
        {"marked again", &v->ds_state, &v->ds_state.m_byChanged, 1, 2, 2},
        {"the occupants unmarked", &v->ds_occupants, nullptr, 0, 2, 2},
        {"the constant type", &v->ds_type, nullptr, 0, 2, 2},
        {"the constant type again", &v->ds_type, nullptr, 0, 2, 2},
    };
    for (const Step& s : steps) {
      if (s.mark != nullptr) *s.mark = 1;
      station->lastReliable = false;
      EXPECT_EQ(request(s.ds), s.sends) << s.what;
      if (s.sends != 0) EXPECT_TRUE(station->lastReliable) << s.what;
      EXPECT_EQ(v->ds_state.m_byChanged, 0) << s.what;
      EXPECT_EQ(updates->GetSampleTotal(), s.updates) << s.what;
      EXPECT_EQ(messages->GetSampleTotal(), s.messages) << s.what;
    }

    Kit::DOClass* c = Kit::DOClass::FindDOClass(Kit::_DO_DOVehicle::s_uiClassID);
    Kit::DataSetDescriptor* d = c->GetDataSetDescriptor(1);
    ASSERT_NE(d, nullptr);
    auto* from = static_cast<DOVehicle*>(c->CreateDO());
    auto* byUpdate = static_cast<DOVehicle*>(c->CreateDO());
    auto* byCreation = static_cast<DOVehicle*>(c->CreateDO());
    from->ds_occupants.m_teamID = 1;
    for (DOVehicle* to : {byUpdate, byCreation}) to->ds_occupants.m_hOccupants.assign(3, Kit::DOHandle(0x08800001u));
    Kit::Message update, creation;
    ASSERT_TRUE(d->WriteUpdate(from, &from->ds_occupants, 1, Kit::Time(0), update));
    ASSERT_TRUE(d->AddToMessage(from, &from->ds_occupants, 1, creation));
    std::unique_ptr<Kit::Message> in(MessageOf(Payload(update)));
    EXPECT_TRUE(d->ExtractUpdate(byUpdate, &byUpdate->ds_occupants, 1, *in));
    in.reset(MessageOf(Payload(creation)));
    EXPECT_TRUE(d->ExtractFromMessage(byCreation, &byCreation->ds_occupants, 1, *in));
    EXPECT_TRUE(byUpdate->ds_occupants == from->ds_occupants);
    EXPECT_TRUE(byCreation->ds_occupants == from->ds_occupants);
    EXPECT_TRUE(byUpdate->ds_occupants.m_hOccupants.empty());
    for (DOVehicle* o : {from, byUpdate, byCreation}) c->DeleteDO(o);
  });
}

// --- extrapolated datasets: top-bit modes, duplicas, a change of hands

// The session time the datasets read, set by the test.
int64_t s_now = 0;
Kit::Time TestNow() { return Kit::Time(s_now); }

// Installs TestNow for a scope; the kit's own source comes back after it.
struct TestTimeScope {
  TestTimeScope() : saved(Kit::DataSetTimeSource::Get()) { Kit::DataSetTimeSource::Install(&TestNow); }
  ~TestTimeScope() { Kit::DataSetTimeSource::Install(saved); }
  Kit::DataSetTimeSource::Function saved;
};

// One received sample of an extrapolated dataset, as an UPDATE carries it
// (with the byte that receivers skip).
template <class Protocol, class DS>
bool Receive(DS& ds, int64_t time, uint8_t mode, std::initializer_list<int> values) {
  Kit::Message m;
  m.AddInt64(time);
  m.AddUInt8(mode);
  for (int v : values) {
    if (sizeof(ds.m_values[0]) == 1) m.AddInt8(static_cast<int8_t>(v));
    else m.AddInt16(static_cast<int16_t>(v));
  }
  m.AddUInt8(0);
  std::unique_ptr<Kit::Message> in(MessageOf(Payload(m)));
  return Protocol().ExtractFromMessage(nullptr, &ds, 1, *in, false);
}

// A top-bit mode sends the master's own prediction three times, one
// millisecond apart, each time reliably while the mode still forces; the
// game's value is not sent and nothing is counted.
TEST(GameDDLClasses, ExtrapolatedTopBitModesSendThePrediction) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    auto* station = static_cast<objdup_test::LinkedStation*>(kit.AddStation(2));
    ASSERT_NE(station, nullptr);
    const struct {
      uint8_t mode;
      int messages;
      uint8_t sentFlags;
      int64_t latest;  // the master's latest sample
    } cases[] = {
        {0x81, 3, 0x3F, 1302},  // 0x81, 0x84, 5: three reliable passes
        {0x83, 3, 0x3F, 1302},
        {0x84, 2, 0x1F, 1301},  // 0x84, 5, then 0: 1 ms is within the minimum interval
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(int{c.mode});
      auto* player = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
      ASSERT_NE(player, nullptr);
      ASSERT_TRUE(player->ExecuteOperation(
          std::make_unique<Kit::ChangeDupSetOperation>(0, player, objdup_test::Station(2), true, true).get()));
      Kit::DDExPos3& ds = player->ds_pos;
      Kit::DDExPos3Protocol protocol;
      // The creation's three forced samples, along 0.1 a millisecond.
      for (int64_t t : {1000, 1100, 1200}) {
        ds.m_values[0] = static_cast<int16_t>((t - 1000) / 10);
        const int before = station->sends;
        EXPECT_EQ(protocol.CustomUpdate(player, &ds, 8, Kit::Time(t)), 1u) << "one message for every duplica";
        EXPECT_EQ(station->sends - before, 1);
      }
      ASSERT_EQ(ds.m_control.GetMode(), 0);
      ds.m_values[0] = 99;
      ds.m_control.SetRaw(c.mode);
      const int before = station->sends;
      EXPECT_EQ(protocol.CustomUpdate(player, &ds, 8, Kit::Time(1300)), 0u);
      EXPECT_EQ(station->sends - before, c.messages);
      EXPECT_EQ(ds.m_values[0], 30) << "the line's value, not the game's";
      EXPECT_EQ(ds.m_values[1], 0);
      EXPECT_EQ(ds.sentFlags, c.sentFlags);
      EXPECT_EQ(ds.m_control.GetMode(), 0);
      EXPECT_EQ(ds.history.GetSampleTime(2).GetValue(), c.latest);
    }
    // Without a session clock every time is 0: the master sends only while
    // its mode forces, and its window stays empty.
    auto* player = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    ASSERT_NE(player, nullptr);
    const uint8_t sentFlags[] = {0x01, 0x03, 0x07, 0x07, 0x07};
    for (uint8_t flags : sentFlags) {
      player->ds_pos.m_values[0] = static_cast<int16_t>(player->ds_pos.m_values[0] + 100);
      Kit::DDExPos3Protocol().CustomUpdate(player, &player->ds_pos, 8, Kit::Time(0));
      EXPECT_EQ(player->ds_pos.sentFlags, flags);
    }
    EXPECT_EQ(player->ds_pos.history.GetState(), 0);
  });
}

// What a duplica shows: one sample as it is; a second one continued along
// the line of the two, reached from the value shown over the interval
// clamped to 250..1000 ms; a reset (mode 1) at once; a stop (mode 2)
// glided to over 250 ms and held; an 8-bit angle cut to its width.
TEST(GameDDLClasses, DuplicasPredictAndGlide) {
  TestTimeScope time;
  struct Sample {
    int64_t t;
    uint8_t mode;
    int x;
  };
  struct Shown {
    int64_t t;
    int x;
  };
  const struct {
    const char* what;
    std::vector<Sample> samples;  // each received at its own time
    std::vector<Shown> shown;
  } cases[] = {
      {"one sample", {{1000, 0, 50}}, {{1000, 50}, {3000, 50}}},
      {"a line, 250 ms to reach it", {{1000, 0, 0}, {1100, 0, 10}}, {{1100, 0}, {1225, 17}, {1350, 35}, {1450, 45}}},
      {"a line, 1000 ms to reach it", {{1000, 0, 0}, {3000, 0, 200}}, {{3000, 0}, {3500, 150}, {4000, 300}}},
      {"a reset jumps", {{1000, 0, 0}, {1100, 0, 10}, {1200, 1, 500}}, {{1200, 500}, {2000, 500}}},
      {"a stop glides and holds", {{1000, 0, 0}, {1100, 0, 10}, {1200, 2, 100}}, {{1200, 14}, {1325, 57}, {1450, 100}, {3000, 100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Kit::DDExPos3 ds;
    for (const Sample& s : c.samples) {
      s_now = s.t;
      ASSERT_TRUE(Receive<Kit::DDExPos3Protocol>(ds, s.t, s.mode, {s.x, 7, -7}));
    }
    EXPECT_EQ(ds.m_control.GetMode(), 1) << "a duplica's own mode is not written";
    for (const Shown& v : c.shown) {
      Kit::DDExPos3Protocol().Refresh(nullptr, &ds, Kit::Time(v.t));
      EXPECT_EQ(ds.m_values[0], v.x) << v.t;
    }
  }
  Kit::DDExAngle angle;
  for (int64_t t : {1000, 1100}) {
    s_now = t;
    ASSERT_TRUE(Receive<Kit::DDExAngleProtocol>(angle, t, 0, {100 + static_cast<int>(t - 1000) / 5}));
  }
  Kit::DDExAngleProtocol().Refresh(nullptr, &angle, Kit::Time(1400));
  EXPECT_EQ(angle.m_values[0], -76) << "180 cut to 8 bits";
  // With three samples held, one that comes before this clock reaches the
  // latest sample's time waits, and every later one waits behind it; each
  // is placed once the clock reaches the latest time before it.
  Kit::DDExPos3 early;
  for (int64_t t : {1000, 1100, 1200}) {
    s_now = t;
    ASSERT_TRUE(Receive<Kit::DDExPos3Protocol>(early, t, 0, {0, 0, 0}));
  }
  s_now = 1150;
  ASSERT_TRUE(Receive<Kit::DDExPos3Protocol>(early, 1300, 0, {10, 0, 0}));
  s_now = 1160;
  ASSERT_TRUE(Receive<Kit::DDExPos3Protocol>(early, 1400, 0, {20, 0, 0}));
  EXPECT_EQ(early.history.GetPendingCount(), 2u) << "behind the first";
  EXPECT_EQ(early.history.GetSampleTime(2).GetValue(), 1200);
  Kit::DDExPos3Protocol().Refresh(nullptr, &early, Kit::Time(1250));
  EXPECT_EQ(early.history.GetPendingCount(), 1u);
  EXPECT_EQ(early.history.GetSampleTime(2).GetValue(), 1300);
  Kit::DDExPos3Protocol().Refresh(nullptr, &early, Kit::Time(1300));
  EXPECT_EQ(early.history.GetPendingCount(), 0u);
  EXPECT_EQ(early.history.GetSampleTime(2).GetValue(), 1400);
  // A sample cut short, or with a time no session has, places nothing.
  Kit::DDExRot1 rot;
  std::unique_ptr<Kit::Message> cut(MessageOf({1, 0, 0, 0, 0, 0, 0, 0, 1, 5}));
  EXPECT_FALSE(Kit::DDExRot1Protocol().ExtractFromMessage(nullptr, &rot, 1, *cut, false));
  EXPECT_FALSE(Receive<Kit::DDExRot1Protocol>(rot, -5, 1, {3}));
  EXPECT_FALSE(Receive<Kit::DDExRot1Protocol>(rot, (int64_t{1} << 62) + 1, 1, {3}));
  EXPECT_EQ(rot.history.GetState(), 0);
}

// A duplica whose master role comes here goes on from what it shows: the
// value brought to the prediction, early samples dropped, and the next
// updates forced so that every duplica takes the new master's samples. A
// master that gives its role away keeps its mode.
TEST(GameDDLClasses, ADuplicaTakenOverGoesOnFromWhatItShows) {
  RunOnEe([] {
    TestTimeScope time;
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    TestTimeScope again;  // the kit's start installed its own source
    auto* player = static_cast<DOPlayer*>(Duplica(Kit::_DO_DOPlayer::s_uiClassID, 0x100));
    ASSERT_NE(player, nullptr);
    Kit::DDExPos3& ds = player->ds_pos;
    for (int64_t t : {1000, 1100, 1200}) {
      s_now = t;
      ASSERT_TRUE(Receive<Kit::DDExPos3Protocol>(ds, t, 0, {static_cast<int>(t - 1000) / 10, 0, 0}));
    }
    s_now = 1150;
    ASSERT_TRUE(Receive<Kit::DDExPos3Protocol>(ds, 1400, 0, {40, 0, 0}));
    ASSERT_EQ(ds.history.GetPendingCount(), 1u) << "early by this clock";
    ds.m_control.SetRaw(0);
    Kit::DDExPos3 expected = ds;
    Kit::DDExPos3Protocol().Refresh(nullptr, &expected, Kit::Time(1150));

    ASSERT_TRUE(player->StartChangeMasterStation(objdup_test::Station(2), objdup_test::Station(2),
                                                 objdup_test::Station(1), 3, nullptr, 4));
    ASSERT_TRUE(player->IsADuplicationMaster());
    EXPECT_EQ(ds.m_values[0], expected.m_values[0]);
    EXPECT_EQ(ds.history.GetPendingCount(), 0u);
    EXPECT_EQ(ds.filters[0].GetQueuedCount(), 0u);
    EXPECT_EQ(ds.m_control.GetMode(), 3);
    EXPECT_EQ(player->ds_rot.m_control.GetMode(), 3) << "every extrapolated dataset of the DO";
    Kit::DDExPos3Protocol().CustomUpdate(player, &ds, 8, Kit::Time(1160));
    EXPECT_EQ(ds.sentFlags & 1, 1) << "reliable";
    EXPECT_EQ(ds.m_control.GetMode(), 4);

    auto* own = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(own->ExecuteOperation(
        std::make_unique<Kit::ChangeDupSetOperation>(0, own, objdup_test::Station(2), true, true).get()));
    own->ds_pos.m_control.SetRaw(0);
    ASSERT_TRUE(own->StartChangeMasterStation(objdup_test::Station(1), objdup_test::Station(1),
                                              objdup_test::Station(2), 3, nullptr, 4));
    ASSERT_TRUE(own->IsADuplica());
    EXPECT_EQ(own->ds_pos.m_control.GetMode(), 0);
  });
}

}  // namespace
