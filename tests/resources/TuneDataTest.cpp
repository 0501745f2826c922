#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BodyInput.h"
#include "ChunkFileTestSupport.h"
#include "console/core/Address.h"
#include "foundation/RefObject.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "tools/CreatureFactoryWriter.h"
#include "tools/StringTableWriter.h"
#include "tools/TuneDataWriter.h"
#include "foundation/UTF8String.h"
#include "anim/BsdFile.h"
#include "cinematics/CineData.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/services/WorldLookups.h"

namespace {

using restest::BodyInput;
using tools::TuneRecord;
using vrk::RefPtr;
using vrk::Symbol;
using vrk::TuneData;

uint32_t WordAt(const TuneData* r, uint32_t offset) {
  uint32_t w = 0;
  std::memcpy(&w, r->GetData() + offset, 4);
  return w;
}

std::vector<uint8_t> Bytes(uint32_t n, uint8_t fill = 0xAB) { return std::vector<uint8_t>(n, fill); }

// The global tune types for one test, on a stream manager of its own.
class TuneDataTest : public testing::Test {
 protected:
  void SetUp() override {
    vrk::CreateEtpDataType();
    vrk::CreateTuneDataType();
    vrk::CreateDefIntroType();
  }
  void TearDown() override {
    held_.clear();
    vrk::DestroyDefIntroType();
    vrk::DestroyTuneDataType();
    vrk::DestroyEtpDataType();
  }

  // Reads a "tunedata" chunk body through the type and keeps the record
  // alive for the test, as the chunk file's contents would.
  TuneData* Load(const std::string& name, const TuneRecord& record, ResourceType* type = nullptr) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, record, locals);
    BodyInput in(body.Data(), locals);
    if (!type) type = vrk::GetTuneDataType();
    auto* r = static_cast<TuneData*>(type->Read(in.input, Symbol(name.c_str())));
    if (r) held_.emplace_back(r);
    return r;
  }

  restest::StreamManagerScope manager_;
  std::vector<RefPtr<vrk::RefObject>> held_;
};

TEST_F(TuneDataTest, EmptyBodyGivesNullBlockAndEmptyLists) {
  TuneData* r = Load("empty", TuneRecord{});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetSize(), 0u);
  EXPECT_EQ(r->GetData(), nullptr);
  EXPECT_EQ(r->GetReferenceCount(), 0);
  EXPECT_EQ(r->GetLinkCount(), 0);
  EXPECT_EQ(r->GetName(), Symbol("empty"));
}

TEST_F(TuneDataTest, RelocationsInsideTheBlockBecomeAddresses) {
  struct Case {
    uint32_t slot;
    uint32_t target;
    bool applied;
  };
  const Case cases[] = {
      {4, 16, true},          // the usual fix-up
      {28, 0, true},          // last whole word of the block
      {0, 31, true},          // last byte as target
      {40, 0, false},         // slot past the block
      {29, 0, false},         // word would cross the end
      {8, 32, false},         // target one past the end
      {0xFFFFFFFEu, 0, false},  // slot + 4 wraps around 32 bits
      {2, 5, true},           // slots need not be aligned
  };
  int n = 0;
  for (const Case& c : cases) {
    TuneRecord rec;
    rec.data = Bytes(32);
    rec.relocations.push_back({c.slot, c.target});
    TuneData* r = Load("reloc" + std::to_string(n++), rec);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->GetSize(), 32u);
    const uint32_t base = console::ToAddr(r->GetData());
    EXPECT_EQ(r->GetDataAddress(), base);
    if (c.applied) {
      EXPECT_EQ(WordAt(r, c.slot), base + c.target) << "slot " << c.slot << " target " << c.target;
    } else {
      for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(r->GetData()[i], 0xAB) << "slot " << c.slot;
    }
  }
}

// A resource that the test's lookup hands out.
struct Thing : vrk::RefObject {};
Thing* g_known = nullptr;
std::vector<int> g_kindsAsked;

void ResolveKnown(const Symbol& name, RefPtr<vrk::RefObject>& out) {
  g_kindsAsked.push_back(5);
  if (name == Symbol("known")) out = g_known;
}

TEST_F(TuneDataTest, ReferencesResolveByKindAndDropTheMissing) {
  auto* thing = new Thing();
  RefPtr<Thing> keep(thing);
  g_known = thing;
  g_kindsAsked.clear();
  const auto saved = vrk::GetTuneReferenceResolver(vrk::kTuneRefModel);
  vrk::SetTuneReferenceResolver(vrk::kTuneRefModel, ResolveKnown);

  TuneRecord rec;
  rec.references = {{0, "known"}, {1, "known"}, {16, "known"}, {255, "known"},
                    {5, "missing"}, {5, "known"}};
  TuneData* r = Load("refs", rec);
  vrk::SetTuneReferenceResolver(vrk::kTuneRefModel, saved);

  ASSERT_NE(r, nullptr);
  EXPECT_EQ(g_kindsAsked.size(), 2u) << "kinds 0, 1 and 16 and above ask nobody";
  ASSERT_EQ(r->GetReferenceCount(), 1);
  EXPECT_EQ(r->GetReference(0), thing);
  EXPECT_EQ(thing->GetRefCount(), 2) << "the record holds a counted reference";
  held_.clear();  // the record dies and lets go
  EXPECT_EQ(thing->GetRefCount(), 1);
}

TEST_F(TuneDataTest, StringTableReferenceFindsTheLoadedTable) {
  vrk::StringTableType::Create();
  {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendStringTable(body, {{"k", "v"}}, locals);
    BodyInput in(body.Data(), locals);
    RefPtr<vrk::RefObject> table(vrk::StringTableType::s_instance->Read(in.input, Symbol("hud")));

    TuneRecord rec;
    rec.references = {{vrk::kTuneRefStringTable, "hud"}, {vrk::kTuneRefStringTable, "nothing"}};
    TuneData* r = Load("texts", rec);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->GetReferenceCount(), 1);
    EXPECT_EQ(r->GetReference(0), table.Get());
    held_.clear();
  }
  vrk::StringTableType::Destroy();
}

TEST_F(TuneDataTest, LinksPointAtEarlierRecordsAndSkipTheRest) {
  TuneRecord target;
  target.data = Bytes(16, 1);
  TuneData* a = Load("target", target);
  ASSERT_NE(a, nullptr);

  TuneRecord rec;
  rec.data = Bytes(16, 0);
  rec.links = {{"target", 8}, {"notloaded", 0}, {"target", 14}};
  TuneData* b = Load("linker", rec);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(WordAt(b, 8), a->GetDataAddress());
  EXPECT_EQ(WordAt(b, 0), 0u) << "a link to a record not loaded is skipped";
  EXPECT_EQ(WordAt(b, 12), 0u) << "a slot outside the block is not written";
  ASSERT_EQ(b->GetLinkCount(), 2);
  EXPECT_EQ(b->GetLink(0), a);
  EXPECT_EQ(a->GetRefCount(), 3);

  // A record may point at its own block; it holds no reference to itself.
  TuneRecord self;
  self.data = Bytes(8, 0);
  self.links = {{"self", 4}};
  TuneData* s = Load("self", self);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(WordAt(s, 4), s->GetDataAddress());
  EXPECT_EQ(s->GetLinkCount(), 0);
  EXPECT_EQ(s->GetRefCount(), 1);
}

TEST_F(TuneDataTest, FindTuneDataFindsLoadedRecordsOnlyAndForgetsDeadOnes) {
  EXPECT_EQ(vrk::FindTuneData(vrk::GetTuneDataType(), Symbol("weapon")), nullptr);
  TuneRecord rec;
  rec.data = Bytes(4, 7);
  TuneData* r = Load("weapon", rec);
  EXPECT_EQ(vrk::FindTuneData(vrk::GetTuneDataType(), Symbol("weapon")), r);
  EXPECT_EQ(r->GetRefCount(), 1) << "finding adds no reference";
  EXPECT_EQ(vrk::FindDefIntro(vrk::GetDefIntroType(), Symbol("weapon")), nullptr)
      << "defintro records are a namespace of their own";

  held_.clear();
  EXPECT_EQ(vrk::FindTuneData(vrk::GetTuneDataType(), Symbol("weapon")), nullptr);
  EXPECT_EQ(vrk::GetTuneDataType()->GetRecordCount(), 0);
  EXPECT_EQ(vrk::FindTuneData(nullptr, Symbol("weapon")), nullptr);
}

TEST_F(TuneDataTest, SecondChunkOfALoadedNameReadsNothing) {
  TuneRecord first;
  first.data = Bytes(4, 1);
  TuneData* r = Load("dup", first);

  TuneRecord second;
  second.data = Bytes(8, 2);
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, second, locals);
  BodyInput in(body.Data(), locals);
  EXPECT_EQ(vrk::GetTuneDataType()->Read(in.input, Symbol("dup")), r);
  EXPECT_EQ(in.input.GetPosition(), 0u);
  EXPECT_EQ(r->GetSize(), 4u);

  EXPECT_NE(Load("dup", second, vrk::GetDefIntroType()), r);
}

TEST_F(TuneDataTest, MalformedBodiesAreRefusedWithoutAnyRecord) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  auto words = [](std::initializer_list<uint32_t> ws) {
    tools::ResourceWriter w;
    for (uint32_t v : ws) w.WriteU32(v);
    return w.Take();
  };
  // A sound record to cut short at every length.
  TuneRecord full;
  full.data = Bytes(12);
  full.relocations = {{0, 4}};
  full.references = {{5, "x"}};
  full.links = {{"y", 0}};
  std::vector<std::string> fullLocals;
  tools::ResourceWriter fullBody;
  tools::AppendTuneRecord(fullBody, full, fullLocals);

  std::vector<Case> cases = {
      {"nothing at all", {}},
      {"data size past the chunk", words({0x7FFFFFF0u})},
      {"data size 4 GiB - 1", words({0xFFFFFFFFu})},
      {"relocation count past the chunk", words({0, 0x20000000u})},
      {"reference count past the chunk", words({0, 0, 0xFFFFFFFFu})},
      {"link count past the chunk", words({0, 0, 0, 0x40000000u})},
  };
  for (size_t cut = 0; cut < fullBody.Size(); ++cut) {
    cases.push_back({"cut short", std::vector<uint8_t>(fullBody.Data().begin(), fullBody.Data().begin() + cut)});
  }
  for (const Case& c : cases) {
    BodyInput in(c.bytes, fullLocals);
    EXPECT_EQ(vrk::GetTuneDataType()->Read(in.input, Symbol("bad")), nullptr)
        << c.what << " (" << c.bytes.size() << " bytes)";
    EXPECT_EQ(vrk::FindTuneData(vrk::GetTuneDataType(), Symbol("bad")), nullptr) << c.what;
  }
  // The whole body loads.
  BodyInput in(fullBody.Data(), fullLocals);
  EXPECT_NE(vrk::GetTuneDataType()->Read(in.input, Symbol("bad")), nullptr);
  held_.emplace_back(vrk::FindTuneData(vrk::GetTuneDataType(), Symbol("bad")));
}

TEST_F(TuneDataTest, EtpRecordReadsItsFieldsAndAliasesItsName) {
  vrk::BehaviorRegistry::Create();
  tools::EtpRecord e;
  e.groups = {{{"speed", 2.5f, 3}}, {{"armor", 1.0f, -1}, {"hp", 100.0f, 7}}};
  e.lists[0] = {"a1"};
  e.lists[2] = {"c1", "c2"};
  e.symbols[2] = "soldierbehavior";
  e.symbols[5] = "s5";
  e.floats[1] = 0.75f;
  e.value = -42;
  e.entries = {{1, 2, 3, 4, 5}};
  e.flags[3] = true;
  e.extraFlag = true;

  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendEtpRecord(body, e, locals);
  {
    BodyInput in(body.Data(), locals);
    RefPtr<vrk::RefObject> held(vrk::GetEtpDataType()->Read(in.input, Symbol("soldier")));
    auto* r = vrk::FindEtpData(vrk::GetEtpDataType(), Symbol("soldier"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(held.Get(), r);
    ASSERT_EQ(r->GetGroups().GetCount(), 2);
    const auto& g1 = r->GetGroups().Data()[1];
    ASSERT_EQ(g1.GetCount(), 2);
    EXPECT_EQ(g1.Data()[1].key, Symbol("hp"));
    EXPECT_EQ(g1.Data()[1].value, 100.0f);
    EXPECT_EQ(g1.Data()[1].number, 7);
    EXPECT_EQ(r->GetList(0).GetCount(), 1);
    EXPECT_EQ(r->GetList(1).GetCount(), 0);
    EXPECT_EQ(r->GetList(2).Data()[1], Symbol("c2"));
    EXPECT_EQ(r->GetSymbol(5), Symbol("s5"));
    EXPECT_EQ(r->GetFloat(1), 0.75f);
    EXPECT_EQ(r->GetValue(), -42);
    ASSERT_EQ(r->GetEntries().GetCount(), 1);
    EXPECT_EQ(r->GetEntries().Data()[0].v[4], 5);
    EXPECT_TRUE(r->GetFlag(3));
    EXPECT_FALSE(r->GetFlag(4));
    EXPECT_TRUE(r->GetExtraFlag());
    EXPECT_EQ(vrk::BehaviorRegistry::Get()->GetAlias(Symbol("soldier")), Symbol("soldierbehavior"));
  }
  EXPECT_EQ(vrk::FindEtpData(vrk::GetEtpDataType(), Symbol("soldier")), nullptr);
  EXPECT_TRUE(vrk::BehaviorRegistry::Get()->GetAlias(Symbol("soldier")).IsEmpty())
      << "the alias goes with the record";

  // Cut short anywhere, the record is refused, reported once by its name,
  // and leaves no alias behind.
  for (size_t cut = 0; cut < body.Size(); ++cut) {
    BodyInput in(std::vector<uint8_t>(body.Data().begin(), body.Data().begin() + cut), locals);
    testing::internal::CaptureStderr();
    EXPECT_EQ(vrk::GetEtpDataType()->Read(in.input, Symbol("soldier")), nullptr) << cut;
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind("etpdata soldier: ", 0), 0u) << cut << ": " << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << cut << ": " << errors;
    EXPECT_NE(errors.find("; the class template is dropped"), std::string::npos) << errors;
  }
  EXPECT_EQ(vrk::BehaviorRegistry::Get()->GetAliasCount(), 0);
  vrk::BehaviorRegistry::Destroy();
}

TEST_F(TuneDataTest, EntityPlacementFillsHolderAndHoldsAnAnonymousRecord) {
  tools::EntityPlacementRecord p;
  p.firstName = "guard";
  p.secondName = "spawner";
  p.first[0] = 1;
  p.first[2] = 3;
  p.second[1] = -2;
  p.valueA = 7;
  p.valueB = 9;
  p.flagB = true;
  p.tune.data = Bytes(8, 0);
  p.tune.relocations = {{0, 4}};

  std::vector<std::string> locals;
  tools::ResourceWriter w;
  tools::AppendEntityPlacement(w, p, locals);
  w.WriteU32(0xC0FFEEu);  // what follows the chunk is not read

  vrk::EntityPlacement placement;
  auto* old = new TuneData();
  placement.tune = old;
  RefPtr<TuneData> watchOld(old);
  vrk::EntityPlacementHolder holder{&placement, Symbol(), Symbol()};
  BodyInput in(w.Data(), locals);
  EXPECT_TRUE(vrk::ReadEntityPlacement(holder, in.input));
  EXPECT_EQ(holder.q, Symbol("guard"));
  EXPECT_EQ(holder.p, Symbol("spawner"));
  EXPECT_EQ(placement.first.x, 1.0f);
  EXPECT_EQ(placement.first.z, 3.0f);
  EXPECT_EQ(placement.second.y, -2.0f);
  EXPECT_EQ(placement.valueA, 7);
  EXPECT_EQ(placement.valueB, 9);
  EXPECT_FALSE(placement.flagA);
  EXPECT_TRUE(placement.flagB);
  ASSERT_TRUE(placement.tune);
  EXPECT_NE(placement.tune.Get(), old);
  EXPECT_TRUE(placement.tune->GetName().IsEmpty());
  EXPECT_EQ(WordAt(placement.tune.Get(), 0), placement.tune->GetDataAddress() + 4);
  EXPECT_EQ(old->GetRefCount(), 1) << "the record held before is released";
  EXPECT_EQ(in.input.ReadI32(), 0xC0FFEE);

  // A placement chunk cut short leaves the placement as it was, and each is
  // reported as an error (stderr), none on the ordinary output.
  RefPtr<TuneData> before = placement.tune;
  for (size_t cut = 0; cut + 4 < w.Size(); cut += 3) {
    BodyInput bad(std::vector<uint8_t>(w.Data().begin(), w.Data().begin() + cut), locals);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vrk::ReadEntityPlacement(holder, bad.input)) << cut;
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(errors.find("Entity placement: "), std::string::npos) << cut;
    EXPECT_EQ(output.find("Entity placement"), std::string::npos) << cut << ": " << output;
    EXPECT_EQ(placement.tune, before);
  }
}

}  // namespace

// A type that holds one resource under one name, noting what it was asked.
class OneThingType : public ResourceType {
 public:
  OneThingType(const char* tag, const char* name) : ResourceType(tag), name_(name), thing_(new Thing()) {}
  vrk::RefObject* Find(const Symbol& name) override {
    asked.push_back(name.GetText());
    flagSeen = vrk::GetResourceLoadFlag();
    return name == Symbol(name_) ? thing_.Get() : nullptr;
  }
  Thing* GetThing() const { return thing_.Get(); }
  std::vector<std::string> asked;
  int flagSeen = -1;

 private:
  const char* name_;
  RefPtr<Thing> thing_;
};

TEST_F(TuneDataTest, SubsystemLookupsResolveTheirKinds) {
  const vrk::TuneReferenceResolver saved[] = {
      vrk::GetTuneReferenceResolver(2), vrk::GetTuneReferenceResolver(3), vrk::GetTuneReferenceResolver(5),
      vrk::GetTuneReferenceResolver(6), vrk::GetTuneReferenceResolver(7), vrk::GetTuneReferenceResolver(11)};
  vrk::InstallWorldTuneLookups();
  vrk::InstallAnimTuneLookups();
  vrk::InstallSoundTuneLookups();
  vrk::InstallCinematicsTuneLookups();
  {
    // The factory of "grunt" is loaded; "nobody" finds neither its own nor
    // the loading-error factory.
    vrk::CreatureFactoryType::Create();
    RefPtr<vrk::RefObject> grunt;
    {
      std::vector<std::string> locals;
      tools::ResourceWriter w;
      tools::AppendCreatureFactoryRecord(w, "grunt", locals);
      BodyInput in(w.Data(), locals);
      grunt = vrk::CreatureFactoryType::Get()->Read(in.input, Symbol("grunt"));
    }
    OneThingType models("model", "gun");
    OneThingType anims("bsdfile ", "anims/run");
    OneThingType cells("cellgrup", "cave");
    OneThingType cines("cinedata", "intro");
    OneThingType loadouts("loadout", "rifleman");
    OneThingType maps("maplist", "maps");
    vrk::CreateSoundManager();
    RefPtr<Thing> bang(new Thing());
    vrk::GetSoundManager()->SetDefinition(Symbol("bang"), bang.Get());

    TuneRecord rec;
    rec.references = {{2, "grunt"}, {3, "bang"}, {5, "gun"}, {6, "anims\\run"}, {7, "cave"},
                      {11, "intro"}, {13, "rifleman"}, {15, "maps"}, {2, "nobody"}, {3, "silence"},
                      {4, "fx"}, {8, "font"}, {10, "tex"}, {12, "hm"}, {14, "fs"}};
    TuneData* r = Load("everything", rec);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->GetReferenceCount(), 8) << "kinds nobody installed a lookup for are dropped";
    EXPECT_EQ(r->GetReference(0), grunt.Get());
    EXPECT_EQ(r->GetReference(1), bang.Get());
    EXPECT_EQ(r->GetReference(2), models.GetThing());
    EXPECT_EQ(r->GetReference(3), anims.GetThing());
    EXPECT_EQ(r->GetReference(4), cells.GetThing());
    EXPECT_EQ(r->GetReference(5), cines.GetThing());
    EXPECT_EQ(r->GetReference(6), loadouts.GetThing());
    EXPECT_EQ(r->GetReference(7), maps.GetThing());
    EXPECT_EQ(anims.asked, std::vector<std::string>{"anims/run"}) << "'\\' is read as '/'";
    EXPECT_EQ(cells.flagSeen, 1) << "cell groups are looked up with the load flag";
    EXPECT_EQ(vrk::GetResourceLoadFlag(), 0);
    EXPECT_STREQ(vrk::ModelManager::GetLastName(), "gun");

    // With the sound system off, every sound name finds "Dummy".
    RefPtr<Thing> dummy(new Thing());
    vrk::GetSoundManager()->SetDefinition(Symbol("Dummy"), dummy.Get());
    vrk::GetSoundManager()->SetEnabled(false);
    EXPECT_EQ(vrk::SoundManager::FindDefinition(vrk::GetSoundManager(), Symbol("bang")), dummy.Get());
    held_.clear();
    vrk::DestroySoundManager();
    EXPECT_EQ(bang->GetRefCount(), 1);
    grunt = nullptr;
    vrk::CreatureFactoryType::Destroy();
  }
  const int kinds[] = {2, 3, 5, 6, 7, 11};
  for (int i = 0; i < 6; ++i) vrk::SetTuneReferenceResolver(kinds[i], saved[i]);
}

// ---- through a chunk file ----

namespace {

using chunktest::ChunkFileFixture;
using chunktest::Drive;
using chunktest::PutFile;

using TuneDataFileTest = ChunkFileFixture;

TEST_F(TuneDataFileTest, RecordsOfAChunkFileLoadLinkAndDieWithTheFile) {
  tools::ChunkFileWriter w;
  w.AddResource(tools::StringTableResource("hudtext", {{"ammo", "Ammo"}, {"health", "Health"}}));
  TuneRecord base;
  base.data = Bytes(16, 3);
  w.AddResource(tools::TuneRecordResource("tunedata", "rifle_base", base));
  TuneRecord rifle;
  rifle.data = Bytes(24, 0);
  rifle.relocations = {{0, 8}};
  rifle.references = {{vrk::kTuneRefStringTable, "hudtext"}};
  rifle.links = {{"rifle_base", 4}};
  w.AddResource(tools::TuneRecordResource("tunedata", "rifle", rifle));
  w.AddResource(tools::TuneRecordResource("defintro", "rifle", base));
  tools::EtpRecord etp;
  etp.symbols[2] = "gruntbehavior";
  w.AddResource(tools::EtpRecordResource("grunt", etp));
  std::vector<uint8_t> file;
  std::string why;
  ASSERT_TRUE(w.Write(file, &why)) << why;
  PutFile("tune/rifle.vrk", file);

  console::test::RunOnEe([&] {
    vrk::BehaviorRegistry::Create();
    vrk::StringTableType::Create();
    vrk::CreateEtpDataType();
    vrk::CreateTuneDataType();
    vrk::CreateDefIntroType();

    ChunkFileLoader* loader = GetStreamManager()->OpenChunkFile("tune/rifle.vrk");
    ASSERT_NE(loader, nullptr);
    Drive(*loader);
    EXPECT_EQ(loader->state, ChunkFileLoader::kDone);

    TuneData* r = vrk::FindTuneData(vrk::GetTuneDataType(), Symbol("rifle"));
    TuneData* b = vrk::FindTuneData(vrk::GetTuneDataType(), Symbol("rifle_base"));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(WordAt(r, 0), r->GetDataAddress() + 8);
    EXPECT_EQ(WordAt(r, 4), b->GetDataAddress());
    auto* table = vrk::FindStringTable(vrk::StringTableType::s_instance, Symbol("hudtext"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(r->GetReferenceCount(), 1);
    EXPECT_EQ(r->GetReference(0), table);
    vrk::UTF8String text;
    EXPECT_TRUE(table->Lookup(Symbol("health"), text));
    EXPECT_STREQ(text.CStr(), "Health");
    ASSERT_NE(vrk::FindDefIntro(vrk::GetDefIntroType(), Symbol("rifle")), nullptr);
    EXPECT_NE(vrk::FindDefIntro(vrk::GetDefIntroType(), Symbol("rifle")), r);
    ASSERT_NE(vrk::FindEtpData(vrk::GetEtpDataType(), Symbol("grunt")), nullptr);
    EXPECT_EQ(vrk::BehaviorRegistry::Get()->GetAlias(Symbol("grunt")), Symbol("gruntbehavior"));

    // The file's contents held everything; with them gone, nothing is found.
    delete loader;
    EXPECT_EQ(vrk::FindTuneData(vrk::GetTuneDataType(), Symbol("rifle")), nullptr);
    EXPECT_EQ(vrk::FindTuneData(vrk::GetTuneDataType(), Symbol("rifle_base")), nullptr);
    EXPECT_EQ(vrk::FindDefIntro(vrk::GetDefIntroType(), Symbol("rifle")), nullptr);
    EXPECT_EQ(vrk::FindEtpData(vrk::GetEtpDataType(), Symbol("grunt")), nullptr);
    EXPECT_EQ(vrk::FindStringTable(vrk::StringTableType::s_instance, Symbol("hudtext")), nullptr);
    EXPECT_TRUE(vrk::BehaviorRegistry::Get()->GetAlias(Symbol("grunt")).IsEmpty());

    vrk::DestroyDefIntroType();
    vrk::DestroyTuneDataType();
    vrk::DestroyEtpDataType();
    vrk::StringTableType::Destroy();
    vrk::BehaviorRegistry::Destroy();
  });
}

}  // namespace
