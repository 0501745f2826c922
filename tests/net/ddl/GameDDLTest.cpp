// The game's networked classes: the DDL generator on good and malformed
// declarations, the dataset types' wire layouts, traces, counters and
// bounded decoders, and the registered classes on a started kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../objdup/ObjDupFixture.h"
#include "tools/ddlgen/DDLModel.h"
#include "kit/Core/DataSetTimeSource.h"
#include "kit/Core/PerfCounter.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DataSet.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/Plugins/Message.h"
#include "net/ddl/DOPool.h"
#include "net/ddl/DeviceEvents.h"
#include "net/ddl/GameDDL.h"
#include "mp/objects/GameObjectSweeps.h"
#include "support/EeRunner.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Payload(const Kit::Message& m) {
  const Kit::Buffer* b = m.GetBuffer();
  return Bytes(b->GetData() + Kit::Message::kHeaderSize, b->GetData() + b->GetSize());
}

template <class T>
Bytes Encode(const T& value) {
  Kit::Message m;
  EXPECT_TRUE(value.Write(m));
  return Payload(m);
}

Kit::Message* MessageOf(const Bytes& bytes) {
  Kit::Message out;
  out.AddUInt8Array(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return new Kit::Message(new Kit::Buffer(*out.GetBuffer()));
}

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

// --- the game's own classes on a started kit

void RegisterGame() {
  RegisterGameDDLDeclarations();
  Kit::RegisterExtensionDeclarations();
}

template <class T>
T* Master(uint32_t classId) {
  auto* o = static_cast<T*>(Kit::DuplicatedObject::Create(classId, 0));
  if (o != nullptr && !o->Publish(0)) return nullptr;
  return o;
}

// A DO of classId mastered by station 2, held here as a duplica.
Kit::DuplicatedObject* Duplica(uint32_t classId, uint32_t serial) {
  auto* o = Kit::DOCore::CreateDuplicaInstance(Kit::DOHandle::Make(classId, serial), objdup_test::Station(2), 2);
  if (o != nullptr && !o->StartAddDuplica(nullptr, objdup_test::Station(2))) return nullptr;
  return o;
}

// The match's session object, mastered here and published with its game
// type and modifier flags; null when it cannot be.
DOSession* PublishedSession(int8_t gameType, uint8_t modFlags = 0) {
  auto* session = Kit::_DO_DOSession::CreateWellKnownDO(Kit::g_hSession);
  if (session == nullptr) return nullptr;
  session->ds_desc.m_gameType = gameType;
  session->ds_desc.m_gameModFlags = modFlags;
  return session->Publish(0) ? session : nullptr;
}

Kit::Time FiveSeconds() { return Kit::Time(5000); }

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

// A door: its own team never asks; another team's request opens it on the
// master until the close time, once; the master shuts it when the time is
// up, and a duplica never does.
TEST(GameDDLObjects, DoorRequestsAndClosing) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    static int64_t now;
    now = 5000;
    Kit::DataSetTimeSource::Install([] { return Kit::Time(now); });
    auto* door = Master<DODoor>(Kit::_DO_DODoor::s_uiClassID);
    ASSERT_NE(door, nullptr);
    door->ds_type.m_nTeam = 1;
    EXPECT_TRUE(door->IsOpenFor(1));
    EXPECT_FALSE(door->IsOpenFor(0));
    EXPECT_FALSE(door->RequestOpen(1)) << "its own team passes";
    EXPECT_FALSE(door->ds_state.m_bOpen);
    door->RMCOpen(0);
    EXPECT_TRUE(door->ds_state.m_bOpen);
    EXPECT_EQ(door->ds_state.m_closeTime, 15000) << "ten seconds";
    EXPECT_FALSE(door->RequestOpen(0)) << "open: nothing to ask";
    now = 9000;
    door->RMCOpen(0);
    EXPECT_EQ(door->ds_state.m_closeTime, 15000) << "a second request does not keep it open longer";
    now = 15000;
    door->Tick();
    EXPECT_TRUE(door->ds_state.m_bOpen) << "not yet past";
    now = 15001;
    door->Tick();
    EXPECT_FALSE(door->ds_state.m_bOpen);
    // Shut again: another team's request goes to the master (here).
    EXPECT_TRUE(door->RequestOpen(0));
    for (int i = 0; i < 5 && !door->ds_state.m_bOpen; ++i) Kit::Scheduler::DispatchAll(0);
    EXPECT_TRUE(door->ds_state.m_bOpen) << "opened by the request";
    EXPECT_EQ(door->ds_state.m_closeTime, 25001);
    DODoor copy;
    copy.ds_state.m_bOpen = true;
    copy.Tick();
    EXPECT_TRUE(copy.ds_state.m_bOpen) << "only the master shuts it";
    Kit::DataSetTimeSource::Install(nullptr);
  });
}

// A pool hands out its entries round robin from a cursor that moves on
// every try, takes back only its own handles, and is filled with published
// DOs owned by the persona.
TEST(GameDDLObjects, PoolsFillTakeAndReturn) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    const Kit::DOHandle owner(Kit::DOHandle::Make(Kit::_DO_DOPersona::s_uiClassID, 7));
    ProjectilePool projectiles;
    EXPECT_TRUE(projectiles.TakeNext().IsNull()) << "empty until filled";
    projectiles.Fill(owner);
    std::vector<uint32_t> handles;
    for (uint32_t i = 0; i < ProjectilePool::kEntries; ++i) {
      const ProjectilePool::Entry& e = projectiles.GetEntry(i);
      ASSERT_TRUE(e.available);
      ASSERT_TRUE(e.handle.IsA(Kit::_DO_DOProjectile::s_uiClassID));
      auto* o = static_cast<DOProjectile*>(kit.Store()->Find(e.handle));
      ASSERT_NE(o, nullptr);
      EXPECT_TRUE(o->IsADuplicationMaster());
      EXPECT_EQ(o->ds_persona.m_hPersona, owner);
      handles.push_back(e.handle);
    }
    for (uint32_t i = 0; i < ProjectilePool::kEntries; ++i) EXPECT_EQ(projectiles.TakeNext(), handles[i]);
    EXPECT_TRUE(projectiles.TakeNext().IsNull()) << "all taken";
    EXPECT_EQ(projectiles.GetCursor(), 0u) << "ends where it started";
    projectiles.Return(Kit::DOHandle(handles[3]));
    projectiles.Return(Kit::DOHandle(handles[3]));
    projectiles.Return(Kit::DOHandle());
    projectiles.Return(owner);
    EXPECT_EQ(projectiles.TakeNext(), handles[3]);
    EXPECT_EQ(projectiles.GetCursor(), 4u);
    EXPECT_TRUE(projectiles.Holds(Kit::DOHandle(handles[9])));
    EXPECT_FALSE(projectiles.Holds(Kit::DOHandle()));
    EXPECT_FALSE(projectiles.Holds(owner));
    EXPECT_TRUE(projectiles.TakeNext().IsNull());

    // Four entries, 0 and 2 taken, cursor at 0.
    AttackDronesPool drones;
    drones.Fill(owner);
    std::vector<uint32_t> d;
    for (int i = 0; i < 4; ++i) d.push_back(drones.TakeNext());
    drones.Return(Kit::DOHandle(d[1]));
    drones.Return(Kit::DOHandle(d[3]));
    EXPECT_EQ(drones.TakeNext(), d[1]);
    EXPECT_EQ(drones.GetCursor(), 2u);
    EXPECT_EQ(drones.TakeNext(), d[3]);
    EXPECT_EQ(drones.GetCursor(), 0u);
    // Each pool creates its own class.
    MinePool mines;
    mines.Fill(owner);
    EXPECT_TRUE(mines.TakeNext().IsA(Kit::_DO_DOMine::s_uiClassID));
  });
}

// What the deployed devices hand the game here, as "<event> <device
// serial> [...]".
struct DeviceEvents {
  static void Died(Kit::DOHandle d) { seen.push_back("died " + std::to_string(d.GetSerial())); }
  static void Exploded(Kit::DOHandle d, const float at[3]) {
    char text[64];
    std::snprintf(text, sizeof text, "exploded %u %.1f %.1f %.1f", d.GetSerial(), at[0], at[1], at[2]);
    seen.push_back(text);
  }
  static void Disarmed(Kit::DOHandle d) { seen.push_back("disarmed " + std::to_string(d.GetSerial())); }
  static void Zapped(Kit::DOHandle d, Kit::DOHandle t) {
    seen.push_back("zapped " + std::to_string(d.GetSerial()) + " " + std::to_string(t.GetSerial()));
  }
  static void Detonate(Kit::DOHandle d) { seen.push_back("detonate " + std::to_string(d.GetSerial())); }
  static std::vector<std::string> seen;
};
std::vector<std::string> DeviceEvents::seen;

// Who may send what to a mine, a herf barb and a riot wall: the events of
// a device's master reach the game on a duplica only when they came from
// the master's station (or this station's own code), never on the master;
// a zap only names a player held here; a proximity request is the master's
// to take, and only for an armed mine. Then the master's operations: their
// states and the cleared attachment.
TEST(GameDDLObjects, DeviceEventsByRole) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    ddl::DeviceHooks hooks;
    hooks.died = &DeviceEvents::Died;
    hooks.exploded = &DeviceEvents::Exploded;
    hooks.disarmed = &DeviceEvents::Disarmed;
    hooks.zapped = &DeviceEvents::Zapped;
    hooks.detonate = &DeviceEvents::Detonate;
    ddl::SetDeviceHooks(hooks);
    auto* mine = Master<DOMine>(Kit::_DO_DOMine::s_uiClassID);
    auto* mineCopy = static_cast<DOMine*>(Duplica(Kit::_DO_DOMine::s_uiClassID, 0x300));
    auto* barb = Master<DOHerfBarb>(Kit::_DO_DOHerfBarb::s_uiClassID);
    auto* barbCopy = static_cast<DOHerfBarb*>(Duplica(Kit::_DO_DOHerfBarb::s_uiClassID, 0x301));
    auto* wall = Master<DORiotWall>(Kit::_DO_DORiotWall::s_uiClassID);
    auto* wallCopy = static_cast<DORiotWall*>(Duplica(Kit::_DO_DORiotWall::s_uiClassID, 0x302));
    auto* player = static_cast<DOPlayer*>(Duplica(Kit::_DO_DOPlayer::s_uiClassID, 0x303));
    auto* persona = Master<DOPersona>(Kit::_DO_DOPersona::s_uiClassID);
    auto* drones = Master<DOAttackDrones>(Kit::_DO_DOAttackDrones::s_uiClassID);
    auto* dronesCopy = static_cast<DOAttackDrones*>(Duplica(Kit::_DO_DOAttackDrones::s_uiClassID, 0x304));
    ASSERT_TRUE(mine && mineCopy && barb && barbCopy && wall && wallCopy && player && persona && drones && dronesCopy);

    // A call as it arrives from a station.
    auto from = [&](uint32_t station, Kit::DuplicatedObject* target, const char* method, const Bytes& args = {}) {
      std::unique_ptr<Kit::Message> in(MessageOf(args));
      Kit::CallMethodOperation op(1, 0x200 | 0x4, objdup_test::Station(station), target->GetHandle(),
                                  Kit::MethodIDGenerator::GetID(method), in.get());
      op.Execute();
    };
    auto handleBytes = [](Kit::DOHandle h) {
      Kit::Message m;
      m.AddUInt32(h.GetValue());
      return Payload(m);
    };
    const Bytes point = {0xFE, 0xFF, 0x03, 0x00, 0x00, 0x00};  // -2, 3, 0
    const std::string mc = std::to_string(mineCopy->GetHandle().GetSerial());
    const std::string bc = std::to_string(barbCopy->GetHandle().GetSerial());
    const std::string wc = std::to_string(wallCopy->GetHandle().GetSerial());
    const std::string mm = std::to_string(mine->GetHandle().GetSerial());
    const std::string ps = std::to_string(player->GetHandle().GetSerial());
    const std::string dc = std::to_string(dronesCopy->GetHandle().GetSerial());
    const struct {
      const char* what;
      std::function<void()> call;
      std::vector<std::string> seen;
    } rows[] = {
        {"a mine's explosion from its master", [&] { from(2, mineCopy, "RMCExplode", point); },
         {"exploded " + mc + " -2.0 3.0 0.0"}},
        {"a mine's explosion from another station", [&] { from(3, mineCopy, "RMCExplode", point); }, {}},
        {"an explosion sent to the master", [&] { from(2, mine, "RMCExplode", point); }, {}},
        {"an explosion cut short", [&] { from(2, mineCopy, "RMCExplode", {0x01, 0x00}); }, {}},
        {"a disarm from the master", [&] { from(2, mineCopy, "RMCDisarm"); }, {"disarmed " + mc}},
        {"a disarm from another station", [&] { from(3, mineCopy, "RMCDisarm"); }, {}},
        {"a disarm sent to the master", [&] { mine->RMCDisarm(); }, {}},
        {"a proximity request to an idle mine", [&] { from(2, mine, "RMCProximityDetonate"); }, {}},
        {"a proximity request to an armed mine",
         [&] {
           mine->Arm(StickyPos());
           from(2, mine, "RMCProximityDetonate");
         },
         {"detonate " + mm}},
        {"a proximity request to a duplica", [&] { from(2, mineCopy, "RMCProximityDetonate"); }, {}},
        {"a barb's death from its master", [&] { from(2, barbCopy, "RMCDie"); }, {"died " + bc}},
        {"a barb's death from another station", [&] { from(3, barbCopy, "RMCDie"); }, {}},
        {"a barb's death sent to the master", [&] { from(2, barb, "RMCDie"); }, {}},
        {"a zap of a player", [&] { from(2, barbCopy, "RMCZapTarget", handleBytes(player->GetHandle())); },
         {"zapped " + bc + " " + ps}},
        {"a zap of a persona", [&] { from(2, barbCopy, "RMCZapTarget", handleBytes(persona->GetHandle())); }, {}},
        {"a zap of nobody", [&] { from(2, barbCopy, "RMCZapTarget", handleBytes(Kit::DOHandle())); }, {}},
        {"a zap from another station",
         [&] { from(3, barbCopy, "RMCZapTarget", handleBytes(player->GetHandle())); }, {}},
        {"a zap sent to the master", [&] { from(2, barb, "RMCZapTarget", handleBytes(player->GetHandle())); }, {}},
        {"a wall's death from its master", [&] { from(2, wallCopy, "RMCDie"); }, {"died " + wc}},
        {"a wall's death from another station", [&] { from(3, wallCopy, "RMCDie"); }, {}},
        {"a wall's death sent to the master", [&] { from(2, wall, "RMCDie"); }, {}},
        {"a swarm's death from its master", [&] { from(2, dronesCopy, "RMCDie"); }, {"died " + dc}},
        {"a swarm's death from another station", [&] { from(3, dronesCopy, "RMCDie"); }, {}},
        {"a swarm's death sent to the master", [&] { from(2, drones, "RMCDie"); }, {}},
    };
    for (const auto& row : rows) {
      DeviceEvents::seen.clear();
      row.call();
      for (int i = 0; i < 3; ++i) Kit::Scheduler::DispatchAll(0);
      EXPECT_EQ(DeviceEvents::seen, row.seen) << row.what;
    }

    // The master's side.
    StickyPos at;
    at.kind = 4;
    at.position = NetPos3{1, 2, 3};
    at.attached = player->GetHandle();
    at.attachIndex = 2;
    mine->Arm(at);
    EXPECT_EQ(mine->ds_state.m_state, DOMine::kArmed);
    EXPECT_EQ(mine->ds_state.m_stickyPos, at);
    const float blast[3] = {2.5f, -3.5f, 0.4f};
    mine->Explode(blast);
    EXPECT_EQ(mine->ds_state.m_state, DOMine::kInactive);
    EXPECT_EQ(mine->ds_state.m_stickyPos, StickyPos()) << "kind 0, no host, index 0xFFFFFFFF";
    mine->Arm(at);
    mine->Disarm();
    EXPECT_EQ(mine->ds_state.m_state, DOMine::kInactive);
    EXPECT_EQ(mine->ProximityDetonate(), DOMine::kNotArmed) << "nothing is asked of an idle mine";
    mineCopy->ds_state.m_state = DOMine::kArmed;
    EXPECT_EQ(mineCopy->ProximityDetonate(), DOMine::kSent);
    barb->Attach(at);
    EXPECT_EQ(barb->ds_state.m_state, DOHerfBarb::kAttached);
    barb->Die();
    EXPECT_EQ(barb->ds_state.m_state, DOHerfBarb::kInactive);
    EXPECT_EQ(barb->ds_state.m_stickyPos, StickyPos());
    barb->Attach(at);
    barb->Deactivate();
    EXPECT_EQ(barb->ds_state.m_stickyPos, StickyPos());
    // A swarm: its team's state (none for a team but 0 or 1, which still
    // moves it and restarts its extrapolation), its moves and its death.
    const struct {
      int32_t team;
      uint8_t state;
    } spawns[] = {{0, DOAttackDrones::kDeployedByTeam0}, {1, DOAttackDrones::kDeployedByTeam1}, {5, 0}, {255, 0}, {-1, 0}};
    for (const auto& sp : spawns) {
      drones->ds_pos.m_control.SetMode(2);
      const float where[3] = {10.5f, -2.5f, static_cast<float>(sp.team)};
      drones->Spawn(where, sp.team);
      EXPECT_EQ(drones->ds_state.m_state, sp.state) << "team " << sp.team;
      EXPECT_EQ(drones->ds_pos.m_values[0], 11) << "rounded half away from zero";
      EXPECT_EQ(drones->ds_pos.m_values[1], -3);
      // The update went out at once with a reset (mode 1, stepped to 4 by
      // the sending pass; the jump set before would have stepped to 0).
      EXPECT_EQ(drones->ds_pos.m_control.GetMode(), 4) << "team " << sp.team;
    }
    const float moved[3] = {1.0f, 2.0f, 3.0f};
    drones->SetPosition(moved);
    EXPECT_EQ(drones->ds_pos.m_values[2], 3);
    drones->Spawn(moved, 1);
    const float end[3] = {4.0f, 5.0f, 6.0f};
    drones->Die(end);
    EXPECT_EQ(drones->ds_state.m_state, DOAttackDrones::kInactive);
    EXPECT_EQ(drones->ds_pos.m_values[0], 4);
    EXPECT_EQ(drones->ds_pos.m_control.GetMode(), 0) << "sent as a jump (mode 2, stepped to 0): no longer extrapolated";
    drones->Spawn(moved, 0);
    drones->Deactivate();
    EXPECT_EQ(drones->ds_state.m_state, DOAttackDrones::kInactive);
    ddl::SetDeviceHooks({});
  });
}

struct ProjectileEvents {
  static void Exploded(Kit::DOHandle d, const float at[3]) {
    char text[64];
    std::snprintf(text, sizeof text, "exploded %u %.1f %.1f %.1f", d.GetSerial(), at[0], at[1], at[2]);
    seen.push_back(text);
  }
  static void Disarmed(Kit::DOHandle d) { seen.push_back("disarmed " + std::to_string(d.GetSerial())); }
  static void Switched(Kit::DOHandle d, bool on) {
    seen.push_back("sticky " + std::to_string(d.GetSerial()) + (on ? " on" : " off"));
  }
  static std::vector<std::string> seen;
};
std::vector<std::string> ProjectileEvents::seen;

// Who may send what to a projectile: its explosion and disarm reach the
// game on a duplica only from the master's station, never on the master;
// the sticky switch is the master's to take, from any station. Then the
// master's operations, their states, angles and the type table.
TEST(GameDDLObjects, ProjectileEventsByRole) {
  RunOnEe([] {
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    DOProjectile::Hooks hooks;
    hooks.exploded = &ProjectileEvents::Exploded;
    hooks.disarmed = &ProjectileEvents::Disarmed;
    hooks.stickySwitch = &ProjectileEvents::Switched;
    DOProjectile::SetHooks(hooks);
    auto* own = Master<DOProjectile>(Kit::_DO_DOProjectile::s_uiClassID);
    auto* copy = static_cast<DOProjectile*>(Duplica(Kit::_DO_DOProjectile::s_uiClassID, 0x310));
    ASSERT_TRUE(own && copy);
    auto from = [&](uint32_t station, Kit::DuplicatedObject* target, const char* method, const Bytes& args = {}) {
      std::unique_ptr<Kit::Message> in(MessageOf(args));
      Kit::CallMethodOperation op(1, 0x200 | 0x4, objdup_test::Station(station), target->GetHandle(),
                                  Kit::MethodIDGenerator::GetID(method), in.get());
      op.Execute();
    };
    const Bytes point = {0x00, 0x80, 0xFF, 0x7F, 0x05, 0x00};  // -32768, 32767, 5
    const std::string c = std::to_string(copy->GetHandle().GetSerial());
    const std::string o = std::to_string(own->GetHandle().GetSerial());
    const struct {
      const char* what;
      std::function<void()> call;
      std::vector<std::string> seen;
    } rows[] = {
        {"an explosion from the master", [&] { from(2, copy, "RMCExplode", point); },
         {"exploded " + c + " -32768.0 32767.0 5.0"}},
        {"an explosion from another station", [&] { from(3, copy, "RMCExplode", point); }, {}},
        {"an explosion sent to the master", [&] { from(2, own, "RMCExplode", point); }, {}},
        {"an explosion cut short", [&] { from(2, copy, "RMCExplode", {0x01, 0x00, 0x02}); }, {}},
        {"a disarm from the master", [&] { from(2, copy, "RMCDisarm"); }, {"disarmed " + c}},
        {"a disarm from another station", [&] { from(3, copy, "RMCDisarm"); }, {}},
        {"a disarm sent to the master", [&] { from(2, own, "RMCDisarm"); }, {}},
        {"a switch on the master", [&] { from(2, own, "RMCEnableSticky", {0x01}); }, {"sticky " + o + " on"}},
        {"a switch off from a third station", [&] { from(3, own, "RMCEnableSticky", {0x00}); },
         {"sticky " + o + " off"}},
        {"a switch that reached a duplica", [&] { from(2, copy, "RMCEnableSticky", {0x01}); }, {}},
        {"a switch without its byte", [&] { from(2, own, "RMCEnableSticky"); }, {}},
    };
    for (const auto& row : rows) {
      ProjectileEvents::seen.clear();
      row.call();
      for (int i = 0; i < 3; ++i) Kit::Scheduler::DispatchAll(0);
      EXPECT_EQ(ProjectileEvents::seen, row.seen) << row.what;
    }

    // The master's side: a launch restarts the position's extrapolation,
    // clears the attachment and keeps the angles in 1/256 turns (a half
    // turn wraps to -128).
    own->ds_pos.m_control.SetMode(2);
    own->ds_state.m_stickyPos.kind = 3;
    const float from3[3] = {10.5f, -10.5f, 1e9f};
    const float angles[3] = {3.14159265f, -3.14159265f / 2.0f, 0.01f};
    EXPECT_EQ(own->Master_SpawnAvatars(33, from3, angles), own->GetHandle());
    EXPECT_EQ(own->ds_state.m_state, DOProjectile::kFlying);
    EXPECT_EQ(own->ds_state.m_type, 33);
    EXPECT_EQ(own->ds_pos.m_control.GetMode(), 1);
    EXPECT_EQ(own->ds_state.m_stickyPos, StickyPos());
    EXPECT_EQ(own->ds_pos.m_values[0], 11);
    EXPECT_EQ(own->ds_pos.m_values[1], -11) << "halves away from zero";
    EXPECT_EQ(own->ds_pos.m_values[2], 32767) << "clamped";
    EXPECT_EQ(own->ds_state.m_initRot[0], -128);
    EXPECT_EQ(own->ds_state.m_initRot[1], -64);
    EXPECT_EQ(own->ds_state.m_initRot[2], 0);
    const float nowhere[3] = {std::nanf(""), 2.0f, 3.0f};
    own->SetPosition(nowhere);
    EXPECT_EQ(own->ds_pos.m_values[0], 0) << "a position that is not a number stores 0";
    StickyPos at;
    at.kind = 4;
    at.position = NetPos3{1, 2, 3};
    at.attachIndex = 2;
    own->Stick(at);
    EXPECT_EQ(own->ds_state.m_state, DOProjectile::kStuck);
    EXPECT_EQ(own->ds_state.m_stickyPos, at);
    own->Explode(from3);
    EXPECT_EQ(own->ds_state.m_state, DOProjectile::kInactive);
    EXPECT_EQ(own->ds_state.m_stickyPos, StickyPos());
    own->Master_SpawnAvatars(1, from3, angles);
    own->Stick(at);
    own->Disarm();
    EXPECT_EQ(own->ds_state.m_state, DOProjectile::kInactive);
    EXPECT_EQ(own->ds_state.m_stickyPos, StickyPos());
    EXPECT_EQ(copy->EnableSticky(true), DOProjectile::kNotSent) << "the master's station is not linked here";

    const struct {
      uint8_t type;
      uint32_t id;
      uint8_t flag;
    } sources[] = {{1, 102, 0}, {2, 104, 0}, {3, 106, 0}, {4, 103, 0}, {5, 111, 0}, {6, 1, 1},  {7, 105, 0},
                   {33, 2, 0},  {34, 8, 1},  {38, 2, 1},  {39, 7, 0},  {40, 3, 0},  {41, 5, 1},  {0, 0, 0},
                   {8, 0, 0},   {35, 0, 0},  {255, 0, 0}};
    for (const auto& row : sources) {
      const DOProjectile::DamageSource s = DOProjectile::GetDamageSource(row.type);
      EXPECT_EQ(s.id, row.id) << "type " << int(row.type);
      EXPECT_EQ(s.flag, row.flag) << "type " << int(row.type);
    }
    DOProjectile::SetHooks({});
  });
}

// The walks over the store and the game-side registry: a seat selection
// visits the five seat classes only, in handle order; each duplica of the
// six launched and player classes gets one game-side object, masters none,
// a second pass none; lookups by avatar and by handle; a map's end keeps
// the objectives' objects without avatars and removes the rest.
TEST(GameDDLSweeps, SelectionsAndGameObjects) {
  RunOnEe([] {
    sweeps::CreateAllDuplicaGameObjects();
    sweeps::RefreshAllDuplicaDataSets();
    EXPECT_EQ(IGameObject::GetLiveCount(), 0u) << "no kit: nothing";
    objdup_test::KitScope kit(false, &RegisterGame);
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);

    std::vector<uint32_t> seats;
    for (uint32_t id : {Kit::_DO_DOWalkerSeat::s_uiClassID, Kit::_DO_DOVehicleSeat::s_uiClassID,
                        Kit::_DO_DOTankDriverSeat::s_uiClassID, Kit::_DO_DOVehicleTurretSeat::s_uiClassID,
                        Kit::_DO_DOVehicleDriverSeat::s_uiClassID}) {
      auto* o = Master<Kit::DuplicatedObject>(id);
      ASSERT_NE(o, nullptr);
      seats.push_back(o->GetHandle());
    }
    ASSERT_NE(Master<DOVehicle>(Kit::_DO_DOVehicle::s_uiClassID), nullptr);
    auto* own = Master<DOPlayer>(Kit::_DO_DOPlayer::s_uiClassID);
    ASSERT_NE(own, nullptr);
    std::sort(seats.begin(), seats.end());
    std::vector<uint32_t> visited;
    for (Kit::SelectionIterator<DOVehicleSeat> it(true, true); !it.EndReached(); it.Next())
      visited.push_back(it.Current()->GetHandle());
    EXPECT_EQ(visited, seats);

    uint32_t classes[] = {Kit::_DO_DOPlayer::s_uiClassID,      Kit::_DO_DOProjectile::s_uiClassID,
                                Kit::_DO_DOAttackDrones::s_uiClassID, Kit::_DO_DORiotWall::s_uiClassID,
                                Kit::_DO_DOMine::s_uiClassID,        Kit::_DO_DOHerfBarb::s_uiClassID};
    std::vector<Kit::DOHandle> duplicas;
    for (uint32_t id : classes) {
      for (uint32_t serial : {0x100u, 0x101u}) {
        Kit::DuplicatedObject* o = Duplica(id, serial);
        ASSERT_NE(o, nullptr) << id;
        duplicas.push_back(o->GetHandle());
      }
    }
    Kit::SystemError::ClearLastError();
    sweeps::RefreshAllDuplicaDataSets();
    EXPECT_EQ(objdup_test::LastError(), 0u) << "masters are not refreshed";
    sweeps::CreateAllDuplicaGameObjects();
    EXPECT_EQ(IGameObject::GetLiveCount(), duplicas.size());
    std::vector<IGameObject*> made;
    for (Kit::DOHandle h : duplicas) {
      IGameObject* g = IGameObject::Find(h);
      ASSERT_NE(g, nullptr) << std::hex << h.GetValue();
      EXPECT_EQ(g->GetHandle(), h);
      EXPECT_EQ(g->GetAvatar(), nullptr) << "born later by its own update";
      made.push_back(g);
    }
    EXPECT_EQ(IGameObject::Find(own->GetHandle()), nullptr) << "the station's own master";
    EXPECT_NE(dynamic_cast<IGOMine*>(IGameObject::Find(duplicas[8])), nullptr);
    EXPECT_EQ(static_cast<IGOMine*>(IGameObject::Find(duplicas[8]))->GetOwner(), nullptr);
    sweeps::CreateAllDuplicaGameObjects();
    sweeps::UpdateAllGameObjects(0.1f);
    EXPECT_EQ(IGameObject::GetLiveCount(), duplicas.size()) << "a second pass makes none";
    for (size_t i = 0; i < duplicas.size(); ++i) EXPECT_EQ(IGameObject::Find(duplicas[i]), made[i]);

    // Lookups by avatar and by handle (the avatars are stand-ins, given
    // back before the map's end queues them).
    auto* avatar = reinterpret_cast<vrk::Creature*>(&classes);
    IGameObject::Find(duplicas[1])->SetAvatar(avatar);
    EXPECT_EQ(sweeps::FindHandleOfAvatar(avatar), duplicas[1]);
    EXPECT_EQ(sweeps::FindAvatarByHandle<IGOPlayer>(duplicas[1]), avatar);
    EXPECT_EQ(sweeps::FindAvatarByHandle<IGOPlayer>(duplicas[0]), nullptr);
    EXPECT_EQ(sweeps::FindAvatarByHandle<IGOVehicle>(duplicas[1]), nullptr) << "another class";
    EXPECT_TRUE(sweeps::FindHandleOfAvatar(reinterpret_cast<vrk::Creature*>(&seats)).IsNull());
    IGameObject::Find(duplicas[1])->SetAvatar(nullptr);

    // A second object under one handle replaces the first.
    new IGOFlag(Kit::DOHandle::Make(Kit::_DO_DOFlag::s_uiClassID, 1));
    new IGOFlag(Kit::DOHandle::Make(Kit::_DO_DOFlag::s_uiClassID, 1));
    new IGOAssaultBase(Kit::DOHandle::Make(Kit::_DO_DOAssaultBase::s_uiClassID, 1));
    EXPECT_EQ(IGameObject::GetLiveCount(), duplicas.size() + 2);
    sweeps::ReleaseAfterMap();
    EXPECT_EQ(IGameObject::GetLiveCount(), 2u) << "the flag and the base stay";
    EXPECT_NE(IGameObject::Find(Kit::DOHandle::Make(Kit::_DO_DOFlag::s_uiClassID, 1)), nullptr);
    for (Kit::DOHandle h : duplicas) EXPECT_EQ(IGameObject::Find(h), nullptr);
    IGameObject::RemoveAll();
    EXPECT_EQ(IGameObject::GetLiveCount(), 0u);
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
