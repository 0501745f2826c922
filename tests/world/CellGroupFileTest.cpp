// Cell group bodies: the incremental reader (versions, unknown chunks,
// budgets, short buffers, records of other versions, cut and corrupted
// bodies) and what the builder makes of the records (terrain instances,
// cameras, lights, cells with their portals, loaded or not as streaming
// says).
#include "world/cells/CellGroupFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/ChunkFile.h"
#include "platform/LoadRequest.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "tools/CellGroupWriter.h"
#include "tools/SymbolListWriter.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupBuild.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/SimVolume.h"

#include "CellFixtures.h"
#include "CellGroupStream.h"

namespace {

using console::test::RunOnEe;
using tools::CellGroupBody;
using vrk::CellGroup;
using vrk::CellGroupChunkReader;
using vrk::Symbol;

using worldtest::Build;
using worldtest::Bytes;
using worldtest::RunToEnd;
using worldtest::Stream;
using worldtest::TrickleInput;

int CountLines(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

tools::CellGroupTerrain Instance(const std::string& name, int32_t model, float x = 0.0f) {
  tools::CellGroupTerrain t;
  t.name = name;
  t.modelIndex = model;
  t.position = {x, 0.0f, 0.0f};
  return t;
}

using worldtest::BoxCell;
using worldtest::PortalTo;

// Two cooked models, three instances (two share a record name), two cells
// joined by portals and a third cell without portals or box.
CellGroupBody Yard() {
  CellGroupBody body;
  body.models.resize(2);
  body.models[1].hasMesh = true;
  body.models[1].mesh = {1, 2, 3};
  body.models[1].textures = {"bricks"};
  body.terrains = {Instance("door", 1), Instance("crate", 0), Instance("door", 1, 5.0f)};
  body.cells = {BoxCell("hall", 0.0f, 10.0f), BoxCell("yard", 10.0f, 20.0f), BoxCell("attic", 0.0f, 0.0f)};
  body.cells[0].portals = {PortalTo("out", "yard", 10.0f)};
  body.cells[0].terrains = {0, 1};
  body.cells[1].portals = {PortalTo("in", "hall", 10.0f)};
  body.cells[1].terrains = {2};
  body.cells[2].hasBounds = false;
  return body;
}

tools::CellGroupCamera Camera(const std::string& name, float nearDistance) {
  tools::CellGroupCamera c;
  c.name = name;
  c.nearDistance = nearDistance;
  return c;
}

// A light of the type at x; override with value A bit 2.
tools::CellGroupLight Lamp(const std::string& name, uint8_t type, float x, uint32_t valueA = 0) {
  tools::CellGroupLight l;
  l.name = name;
  l.type = type;
  l.position = {x, 0.0f, 0.0f};
  l.valueA = valueA;
  return l;
}

class CellGroupFileTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {
      CreateStreamManager();
      vrk::CellGroupManager::Create(false);
    });
  }
  void TearDown() override {
    RunOnEe([] {
      EXPECT_TRUE(vrk::CellGroupManager::Get()->GetGroups().empty()) << "a group was left behind";
      vrk::CellGroupManager::Destroy();
      DestroyStreamManager();
      vrk::CellManager::RemoveAllLoadedCells();
      vrk::SetHoldActivation(false);
    });
  }
};

// What one body gives: whether a reader was made, whether it built a group
// and how many errors were reported; `check` looks at the built group.
struct ReadCase {
  const char* what;
  std::function<Bytes()> bytes;
  bool creates;
  bool builds;
  int reports;
  std::function<void(const CellGroup&)> check;
};

using worldtest::Written;

// Drops the last n bytes of a stream.
Bytes Cut(Bytes bytes, size_t n) {
  bytes.resize(bytes.size() - n);
  return bytes;
}

TEST_F(CellGroupFileTest, ReadsBodiesAndRefusesBadOnesWithOneReport) {
  const tools::RawChunk unknown{"cellolgt", {9, 9, 9, 9, 9, 9, 9, 9}};
  const std::vector<ReadCase> cases = {
      {"header only", [] { return Written({}); }, true, true, 0,
       [](const CellGroup& g) {
         EXPECT_TRUE(g.GetInstances().IsEmpty());
         EXPECT_TRUE(g.GetCells().IsEmpty());
       }},
      {"format version 2",
       [] {
         CellGroupBody b;
         b.formatVersion = 2;
         return Written(b);
       },
       false, false, 1, nullptr},
      {"layout version 0",
       [] {
         CellGroupBody b;
         b.layoutVersion = 0;
         return Written(b);
       },
       false, false, 1, nullptr},
      {"header cut short", [] { return Cut(Written({}), 5); }, false, false, 1, nullptr},
      {"the yard", [] { return Written(Yard()); }, true, true, 0,
       [](const CellGroup& g) {
         EXPECT_EQ(g.GetInstances().GetCount(), 3);
         EXPECT_EQ(g.GetCells().GetCount(), 3);
       }},
      {"empty lists of every kind",
       [] {
         CellGroupBody b;
         b.always = true;
         return Written(b);
       },
       true, true, 0, nullptr},
      {"unknown chunks between known ones",
       [&] {
         // An unknown chunk, then the yard's chunks after it.
         CellGroupBody b = Yard();
         std::vector<std::string> names;
         tools::CellGroupWriter probe;
         probe.Header(b);
         probe.Raw(unknown);
         probe.Raw({"cellslgt", {}});
         probe.Terrains(b.terrains);
         Bytes list;
         tools::AppendSymbolList(list, probe.Names());
         tools::CellGroupWriter w(static_cast<uint32_t>(list.size()));
         w.Header(b);
         w.Raw(unknown);
         w.Raw({"cellslgt", {}});
         w.Terrains(b.terrains);
         list.insert(list.end(), w.Out().Data().begin(), w.Out().Data().end());
         return list;
       },
       true, true, 0,
       [](const CellGroup& g) {
         // Without the models, every instance names a model that is not there.
         EXPECT_EQ(g.GetInstances().GetCount(), 0);
       }},
      {"records of versions not read keep their defaults and the next chunk is read",
       [] {
         CellGroupBody b = Yard();
         b.origins.resize(2);
         b.origins[0].version = 7;
         b.mapPlanes.resize(1);
         b.mapPlanes[0].version = 2;
         b.volumes.resize(2);
         b.volumes[0].version = 9;
         b.cells[0].portals[0].version = 3;
         b.cells[0].occluders.resize(1);
         b.cells[0].occluders[0].version = 4;
         return Written(b);
       },
       true, true, 0,
       [](const CellGroup& g) {
         EXPECT_EQ(g.GetCells().GetCount(), 3);
         EXPECT_EQ(g.GetInstances().GetCount(), 3);
       }},
      {"cameras, lights and the ambient colour",
       [] {
         CellGroupBody b = Yard();
         b.cameras = {Camera("gate", 2.0f), Camera("tower", 3.0f)};
         b.lights = {Lamp("lamp", 0, 1.0f), Lamp("sun", 2, 0.0f, 4)};
         b.hasAttributes = true;
         b.attributes.Int8("ambient", {51, 102, 255});
         return Written(b);
       },
       true, true, 0,
       [](const CellGroup& g) {
         EXPECT_EQ(g.GetCameraCount(), 2);
         EXPECT_EQ(g.GetLightSet().GetLights().GetCount(), 1);
         EXPECT_EQ(g.GetOverrideLightSet().GetLights().GetCount(), 1);
         const vrk::Vector4& ambient = g.GetLightSet().GetColour();
         EXPECT_FLOAT_EQ(ambient.x, 0.2f);
         EXPECT_FLOAT_EQ(ambient.z, 1.0f) << "bytes are unsigned";
         EXPECT_EQ(ambient.w, 1.0f);
       }},
      {"camera and light records of other versions end their lists; the next chunk is read",
       [] {
         CellGroupBody b = Yard();
         b.cameras = {Camera("gate", 2.0f), Camera("skipped", 2.0f), Camera("lost", 2.0f)};
         b.cameras[1].version = 1;
         b.lights = {Lamp("lamp", 0, 1.0f), Lamp("odd", 0, 1.0f), Lamp("lost", 0, 1.0f)};
         b.lights[1].version = 6;
         return Written(b);
       },
       true, true, 0,
       [](const CellGroup& g) {
         EXPECT_EQ(g.GetCameraCount(), 1);
         EXPECT_EQ(g.GetLightSet().GetLights().GetCount(), 1);
         EXPECT_EQ(g.GetCells().GetCount(), 3);
       }},
      {"light name without its terminator",
       [] {
         CellGroupBody b;
         b.lights = {Lamp("lamp", 0, 1.0f)};
         Bytes bytes = Written(b);
         // The chunk ends right after the name's text: its zero and the
         // rest of the record are cut away.
         const std::string tag = "cellight";
         auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end()) - bytes.begin();
         const uint32_t size = 16 + 4 + 4 + 4;
         bytes[at + 8] = static_cast<uint8_t>(size);
         bytes[at + 9] = 0;
         bytes.resize(static_cast<size_t>(at) + size);
         return bytes;
       },
       true, false, 1, nullptr},
      {"light id count larger than its chunk",
       [] {
         CellGroupBody b;
         b.lights = {Lamp("lamp", 3, 1.0f)};  // type 3: no type data
         b.lights[0].ids = {7};
         Bytes bytes = Written(b);
         // Header 16, count 4, version 4, "lamp\0" padded to 8, position 12,
         // colour 16, five floats 20, four flag and type bytes, three flag
         // bytes padded to 4: the id count sits 88 bytes into the chunk.
         const std::string tag = "cellight";
         auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end()) - bytes.begin();
         EXPECT_EQ(bytes[at + 88], 1);
         bytes[at + 91] = 0x40;
         return bytes;
       },
       true, false, 1, nullptr},
      {"body cut inside the cells", [] { return Cut(Written(Yard()), 40); }, true, false, 1, nullptr},
      {"count larger than its chunk",
       [] {
         CellGroupBody b;
         b.terrains = {Instance("door", 0)};
         Bytes bytes = Written(b);
         // The terrain count sits right after the "cellinst" header.
         const std::string tag = "cellinst";
         auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end()) - bytes.begin();
         bytes[at + 16] = 0xFF;
         bytes[at + 17] = 0xFF;
         return bytes;
       },
       true, false, 1, nullptr},
      {"chunk longer than the body",
       [] {
         CellGroupBody b;
         b.terrains = {Instance("door", 0)};
         Bytes bytes = Written(b);
         const std::string tag = "cellinst";
         auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end()) - bytes.begin();
         bytes[at + 9] = 0x10;  // size += 4096
         return bytes;
       },
       true, false, 1, nullptr},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = c.bytes();
    testing::internal::CaptureStderr();
    RunOnEe([&] {
      Stream stream(bytes);
      CellGroupChunkReader* reader = CellGroupChunkReader::Create(stream.input, Symbol("yard"));
      EXPECT_EQ(reader != nullptr, c.creates);
      if (reader == nullptr) return;
      RunToEnd(*reader);
      EXPECT_EQ(stream.input.GetLimitDepth(), 0) << "every chunk the reader began is left";
      EXPECT_EQ(reader->GetResult() != nullptr, c.builds);
      vrk::RefPtr<CellGroup> group = reader->TakeResult();
      delete reader;
      EXPECT_EQ(group != nullptr, c.builds);
      if (group && c.check) c.check(*group);
      if (!c.builds) {
        EXPECT_TRUE(vrk::CellGroupManager::Get()->GetGroups().empty()) << "nothing half-built";
      }
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLines(err, "cell group yard"), c.reports) << err;
  }
}

TEST_F(CellGroupFileTest, HeaderOnlyBodyFinishesAfterTheFirstStepAndHoldSetsTheFlag) {
  RunOnEe([] {
    CellGroupBody body;
    body.holdActivation = true;
    Stream stream(Written(body));
    std::unique_ptr<CellGroupChunkReader> reader(CellGroupChunkReader::Create(stream.input, Symbol("empty")));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(vrk::GetHoldActivation());
    EXPECT_FALSE(reader->TakeResult()) << "no result before the end";
    EXPECT_EQ(reader->Step(), CellGroupChunkReader::kWorking);
    EXPECT_EQ(reader->GetState(), CellGroupChunkReader::kBuild);
    RunToEnd(*reader);
    vrk::RefPtr<CellGroup> group = reader->TakeResult();
    ASSERT_TRUE(group);
    EXPECT_FALSE(reader->TakeResult()) << "the group is handed out once";
    EXPECT_EQ(vrk::CellGroupManager::Get()->GetGroups().at(Symbol("empty")), group.Get());
  });
}

TEST_F(CellGroupFileTest, AsALoadRequestTheGroupPassesToTheFilesContents) {
  RunOnEe([] {
    Stream stream(Written(Yard()));
    LoadRequest* request = CellGroupChunkReader::Create(stream.input, Symbol("yard"));
    ASSERT_NE(request, nullptr);
    while (request->GetStatus() != LoadRequest::kFinished) {
    }
    vrk::RefPtr<ChunkFileContents> contents(new ChunkFileContents);
    contents->Add(request->GetResult());
    delete request;
    ASSERT_EQ(contents->GetCount(), 1);
    auto* group = static_cast<CellGroup*>(contents->GetAt(0));
    EXPECT_EQ(group->GetRefCount(), 1) << "the contents hold the only reference";
    EXPECT_EQ(vrk::CellManager::GetLoadedCellCount(), 3);
    contents = nullptr;
    EXPECT_TRUE(vrk::CellGroupManager::Get()->GetGroups().empty());
    EXPECT_EQ(vrk::CellManager::GetLoadedCellCount(), 0);
  });
}

TEST_F(CellGroupFileTest, ShortBufferWaitsWithoutReadingThenGoesOn) {
  RunOnEe([] {
    // The name list, the body's header (with its padding) and a few bytes of
    // its first chunk have arrived.
    const Bytes bytes = Written(Yard());
    const uint32_t listSize = bytes[8] | bytes[9] << 8 | bytes[10] << 16 | bytes[11] << 24;
    Stream stream(bytes, listSize + 16 + 20);
    std::unique_ptr<CellGroupChunkReader> reader(CellGroupChunkReader::Create(stream.input, Symbol("yard")));
    ASSERT_TRUE(reader);
    const uint32_t at = stream.input.GetPosition();
    ASSERT_LE(at, listSize + 16);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(reader->Step(), CellGroupChunkReader::kWaiting);
      EXPECT_EQ(reader->GetState(), CellGroupChunkReader::kNextChunk);
      EXPECT_EQ(stream.input.GetPosition(), at) << "nothing read while waiting";
    }
    stream.input.shown = 1 << 20;
    RunToEnd(*reader);
    vrk::RefPtr<CellGroup> group = reader->TakeResult();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetCells().GetCount(), 3);
  });
}

TEST_F(CellGroupFileTest, LargeListsAreReadInSlices) {
  RunOnEe([] {
    CellGroupBody body;
    body.models.resize(1);
    body.terrains.assign(10000, Instance("rock", 0));
    Stream stream(Written(body));
    std::unique_ptr<CellGroupChunkReader> reader(CellGroupChunkReader::Create(stream.input, Symbol("rocks")));
    ASSERT_TRUE(reader);
    int waits = 0;
    int32_t status;
    while ((status = reader->Step()) != CellGroupChunkReader::kFinished) {
      if (status == CellGroupChunkReader::kWaiting) {
        ++waits;
        EXPECT_EQ(reader->GetState(), CellGroupChunkReader::kTerrains) << "only a budget runs out here";
      }
      ASSERT_LT(waits, 100000);
    }
    EXPECT_GT(waits, 0) << "so many instances take more than one slice";
    EXPECT_GE(reader->GetMicrosecondsSpent(), CellGroupChunkReader::kBudgetMicroseconds);
    vrk::RefPtr<CellGroup> group = reader->TakeResult();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetInstances().GetCount(), 10000);
  });
}

// Runs a stream through a reader; null when it is refused.

TEST_F(CellGroupFileTest, EveryCutOrSpoiledByteIsRefusedOrBuiltWithAtMostOneReport) {
  CellGroupBody body = Yard();
  body.markers.resize(1);
  body.volumes.resize(1);
  body.cameras = {Camera("gate", 2.0f)};
  body.lights = {Lamp("spot", 1, 2.0f, 4)};
  body.lights[0].ids = {3};
  body.lights[0].names = {"hall"};
  body.cells[0].markers = {0};
  tools::CellGroupSpline spline;
  spline.points = {{1.0f, 2.0f, 3.0f}};
  spline.ids = {1};
  spline.inHandles = spline.outHandles = spline.points;
  body.splines = {spline};
  body.models[1].bones.resize(1);
  const Bytes whole = Written(body);
  const uint32_t listSize = whole[8] | whole[9] << 8 | whole[10] << 16 | whole[11] << 24;
  std::vector<Bytes> spoilt;
  for (size_t cut = listSize; cut < whole.size(); cut += 3) {
    spoilt.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  for (size_t at = listSize; at < whole.size(); at += 2) {
    spoilt.push_back(whole);
    spoilt.back()[at] ^= 0xFF;
  }
  for (const Bytes& bytes : spoilt) {
    SCOPED_TRACE(testing::Message() << bytes.size() << " bytes");
    testing::internal::CaptureStderr();
    bool built = false;
    RunOnEe([&] {
      built = static_cast<bool>(Build(bytes));
      EXPECT_TRUE(vrk::CellGroupManager::Get()->GetGroups().empty());
      vrk::CellManager::RemoveAllLoadedCells();
    });
    const int reports = CountLines(testing::internal::GetCapturedStderr(), "cell group yard");
    EXPECT_EQ(reports, built ? 0 : 1);
    if (HasFailure()) break;
  }
}

TEST_F(CellGroupFileTest, TerrainInstancesAreNamedAndListedByRecordName) {
  RunOnEe([] {
    CellGroupBody body = Yard();
    body.terrains.push_back(Instance("ghost", 2));    // one past the models
    body.terrains.push_back(Instance("ghost", -1));   // negative
    body.terrains.push_back(Instance("named", 0));
    body.terrains.back().modelName = "elsewhere";     // not a model of the world
    body.terrains.back().extra = {1, 2, 3, 4, 5};
    body.models.push_back({});
    body.models.back().version = 105;                  // builds no model
    body.terrains.push_back(Instance("old", 2));
    vrk::RefPtr<CellGroup> group = Build(body);
    ASSERT_TRUE(group);
    const auto& instances = group->GetInstances();
    ASSERT_EQ(instances.GetCount(), 3);
    EXPECT_STREQ(instances[0]->GetName().GetText(), "door");
    EXPECT_STREQ(instances[1]->GetName().GetText(), "crate");
    EXPECT_STREQ(instances[2]->GetName().GetText(), "door|1");
    const vrk::TerrainInstanceList* doors = group->FindInstancesByName(Symbol("door"));
    ASSERT_NE(doors, nullptr);
    ASSERT_EQ(doors->size(), 2u);
    EXPECT_EQ(doors->front(), instances[2].Get()) << "the last read first";
    EXPECT_EQ(group->FindInstancesByName(Symbol("ghost")), nullptr);
  });
}

TEST_F(CellGroupFileTest, UnnamedCookedModelTakesItsFirstInstancesName) {
  RunOnEe([] {
    vrk::CellGroupBuilder builder(Symbol("models"));
    builder.AddModel(new vrk::CookedModelRecord);  // not valid: a null entry
    auto* record = new vrk::CookedModelRecord;
    record->valid = true;
    builder.AddModel(record);
    ASSERT_EQ(builder.GetModelCount(), 2);
    EXPECT_EQ(builder.GetModel(0), nullptr);
    vrk::TerrainRecord first;
    first.name = Symbol("pillar");
    first.modelIndex = 1;
    vrk::TerrainRecord second = first;
    second.name = Symbol("column");
    builder.AddTerrain(first);
    builder.AddTerrain(second);
    EXPECT_STREQ(builder.GetModel(1)->GetName().GetText(), "pillar");
    EXPECT_EQ(builder.GetTerrainCount(), 2);
  });
}

TEST_F(CellGroupFileTest, CellsGetTheirBoxesPortalsAndTerrainAndLoadWithoutStreaming) {
  RunOnEe([] {
    vrk::RefPtr<CellGroup> group = Build(Yard());
    ASSERT_TRUE(group);
    vrk::Cell* hall = group->FindCell(Symbol("hall"));
    vrk::Cell* yard = group->FindCell(Symbol("yard"));
    vrk::Cell* attic = group->FindCell(Symbol("attic"));
    ASSERT_TRUE(hall && yard && attic);
    EXPECT_TRUE(hall->Contains(vrk::Vector3(5.0f, 5.0f, 5.0f)));
    EXPECT_FALSE(hall->Contains(vrk::Vector3(15.0f, 5.0f, 5.0f)));
    EXPECT_FALSE(attic->Contains(vrk::Vector3(0.0f, 0.0f, 0.0f))) << "a cell without a box holds no point";
    const vrk::Portal* out = hall->FindPortalTo(Symbol("yard"));
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->name.GetText(), "out");
    EXPECT_EQ(out->centre.x, 10.0f);
    EXPECT_EQ(out->centre.y, 2.0f);
    EXPECT_EQ(out->centre.z, 2.0f);
    EXPECT_EQ(out->mask, -1);
    EXPECT_EQ(out->points.GetCount(), 4);
    EXPECT_EQ(out->target.get(), yard) << "loading joins the portals";
    EXPECT_NE(yard->FindPortalTo(Symbol("hall")), nullptr);
    ASSERT_EQ(hall->GetTerrainModels().GetCount(), 2);
    EXPECT_STREQ(hall->GetTerrainModels()[1]->GetName().GetText(), "crate");
    EXPECT_STREQ(yard->GetTerrainModels()[0]->GetName().GetText(), "door|1");

    EXPECT_EQ(vrk::CellManager::GetLoadedCellCount(), 3);
    EXPECT_EQ(vrk::CellManager::FindCell(Symbol("yard")), yard);
    group = nullptr;
    EXPECT_EQ(vrk::CellManager::GetLoadedCellCount(), 0) << "cells leave with their group";
  });
}

TEST_F(CellGroupFileTest, VolumesTakeTheRolesTheirUsageGives) {
  RunOnEe([] {
    CellGroupBody body;
    struct Spec {
      const char* name;
      int32_t kind;
      uint16_t usage;
      std::vector<std::string> links;
    };
    const Spec specs[] = {
        {"pool", 0, 1, {"lake"}},  // simulation
        {"lake", 0, 3, {"pool"}},  // simulation and sound
        {"echo", 0, 2, {}},        // sound
        {"plain", 0, 0, {}},       // a shape without a role
        {"odd", 9, 3, {}},         // no shape of that kind
    };
    float x = 0.0f;
    for (const Spec& spec : specs) {
      tools::CellGroupVolume v;
      v.name = spec.name;
      v.kind = spec.kind;
      v.usage = spec.usage;
      v.links = spec.links;
      v.position = {x, 0.0f, 0.0f};
      v.min = {x - 1.0f, -1.0f, -0.5f};
      v.max = {x + 1.0f, 1.0f, 2.5f};
      v.parameters = {2.0f, 2.0f, 2.0f};
      body.volumes.push_back(v);
      x += 4.0f;
    }
    vrk::RefPtr<CellGroup> group = Build(body);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetVolumes().GetCount(), 4);
    ASSERT_EQ(group->GetSimVolumes().GetCount(), 2);
    EXPECT_EQ(group->GetSoundVolumes().GetCount(), 2);
    vrk::SimVolume* pool = group->FindSimVolume(Symbol("pool"));
    vrk::SimVolume* lake = group->FindSimVolume(Symbol("lake"));
    ASSERT_TRUE(pool && lake);
    EXPECT_NE(std::find(pool->GetReached().begin(), pool->GetReached().end(), lake), pool->GetReached().end())
        << "the pool reaches the volume it names";
    EXPECT_TRUE(group->FindSoundVolume(Symbol("echo")));
    EXPECT_FALSE(group->FindSimVolume(Symbol("odd")));
  });
}

TEST_F(CellGroupFileTest, StreamedCellsWaitToBeLoaded) {
  RunOnEe([] {
    vrk::CellGroupManager::Destroy();
    vrk::CellGroupManager::Create(true);
    vrk::RefPtr<CellGroup> group = Build(Yard());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetCells().GetCount(), 3);
    EXPECT_EQ(vrk::CellManager::GetLoadedCellCount(), 0);
  });
}

TEST_F(CellGroupFileTest, CellIndexesOutOfRangeRefuseTheBody) {
  struct Bad {
    const char* what;
    std::function<void(tools::CellGroupCell&)> spoil;
  };
  const std::vector<Bad> cases = {
      {"terrain index past the list", [](tools::CellGroupCell& c) { c.terrains = {3}; }},
      {"negative terrain index", [](tools::CellGroupCell& c) { c.terrains = {-1}; }},
      {"marker index with no markers", [](tools::CellGroupCell& c) { c.markers = {0}; }},
      {"child cell past the list", [](tools::CellGroupCell& c) { c.childCells = {3}; }},
      {"negative child cell", [](tools::CellGroupCell& c) { c.childCells = {-2}; }},
      {"cell its own child", [](tools::CellGroupCell& c) { c.childCells = {1}; }},
      {"child cell read after its parent", [](tools::CellGroupCell& c) { c.childCells = {2}; }},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    RunOnEe([&] {
      CellGroupBody body = Yard();
      c.spoil(body.cells[1]);
      EXPECT_FALSE(Build(body));
      EXPECT_TRUE(vrk::CellGroupManager::Get()->GetGroups().empty());
      EXPECT_EQ(vrk::CellManager::GetLoadedCellCount(), 0);
    });
    EXPECT_EQ(CountLines(testing::internal::GetCapturedStderr(), "cell group yard"), 1);
  }
  RunOnEe([] {
    CellGroupBody body = Yard();
    body.markers.resize(2);
    body.cells[0].markers = {1};
    body.cells[2].childCells = {0, 1};
    EXPECT_TRUE(Build(body)) << "indexes inside their lists are accepted";
  });
}

// ---- records read one by one ----

// The bytes of one list chunk written by `write`, positioned at its first
// record.
struct ListInput {
  explicit ListInput(const std::function<void(tools::CellGroupWriter&)>& write) {
    tools::CellGroupWriter probe;
    write(probe);
    Bytes bytes;
    tools::AppendSymbolList(bytes, probe.Names());
    tools::CellGroupWriter w(static_cast<uint32_t>(bytes.size()));
    write(w);
    bytes.insert(bytes.end(), w.Out().Data().begin(), w.Out().Data().end());
    stream = std::make_unique<Stream>(bytes);
    stream->input.ReadAndBeginChunk();
    count = static_cast<uint32_t>(stream->input.ReadI32());
  }
  vrk::ResourceInput& In() { return stream->input; }
  std::unique_ptr<Stream> stream;
  uint32_t count = 0;
};

TEST_F(CellGroupFileTest, VolumeRecordsOfEachVersion) {
  RunOnEe([] {
    std::vector<tools::CellGroupVolume> volumes(4);
    volumes[0].version = 1;
    volumes[0].name = "pool";
    volumes[0].kind = 2;
    volumes[0].parameters = {1.5f, 2.5f};
    volumes[1].version = 3;
    volumes[1].kind = 0;
    volumes[1].min = {-1.0f, -2.0f, -3.0f};
    volumes[1].max = {1.0f, 2.0f, 3.0f};
    volumes[1].parameters = {4.0f};
    volumes[1].usage = 3;
    volumes[1].links = {"pool", "lake"};
    volumes[2].version = 4;  // stops after its version word
    volumes[3].version = 2;
    volumes[3].name = "last";
    ListInput list([&](tools::CellGroupWriter& w) { w.Volumes(volumes); });
    ASSERT_EQ(list.count, 4u);
    vrk::Volume v1, v3, v4, v2;
    ASSERT_TRUE(vrk::ReadVolumeRecord(list.In(), v1));
    EXPECT_STREQ(v1.name.GetText(), "pool");
    EXPECT_EQ(v1.kind, 2);
    ASSERT_EQ(v1.parameters.GetCount(), 2);
    EXPECT_EQ(v1.parameters[1], 2.5f);
    EXPECT_EQ(v1.boundsMin.x, 1.0f) << "version 1 keeps the default box";
    EXPECT_EQ(v1.boundsMax.x, 0.0f);
    EXPECT_EQ(v1.usage, 0);
    ASSERT_TRUE(vrk::ReadVolumeRecord(list.In(), v3));
    EXPECT_EQ(v3.boundsMin.z, -3.0f);
    EXPECT_EQ(v3.boundsMax.y, 2.0f);
    EXPECT_EQ(v3.usage, 3);
    ASSERT_EQ(v3.names.GetCount(), 2);
    EXPECT_STREQ(v3.names[1].GetText(), "lake");
    ASSERT_TRUE(vrk::ReadVolumeRecord(list.In(), v4));
    EXPECT_EQ(v4.version, 4u);
    EXPECT_EQ(v4.kind, -1);
    EXPECT_TRUE(v4.name.IsEmpty());
    ASSERT_TRUE(vrk::ReadVolumeRecord(list.In(), v2));
    EXPECT_STREQ(v2.name.GetText(), "last");
  });
}

TEST_F(CellGroupFileTest, MarkerOriginAndMapPlaneRecords) {
  RunOnEe([] {
    tools::CellGroupMarker m;
    m.modelIndices = {0, 7};
    m.firstAnimation = 2;
    m.name = "Torch";
    m.secondName = "Fire";
    m.modelNames = {"flame"};
    m.position = {1.0f, 2.0f, 3.0f};
    m.flags = 5;
    m.animationNames = {"burn", "flicker"};
    m.dataBlocks = {{1, 2, 3}, {}};
    ListInput markers([&](tools::CellGroupWriter& w) { w.Markers({m}); });
    vrk::MarkerRecord marker;
    ASSERT_TRUE(vrk::ReadMarkerRecord(markers.In(), marker));
    ASSERT_EQ(marker.modelIndices.GetCount(), 2);
    EXPECT_EQ(marker.modelIndices[1], 7);
    EXPECT_EQ(marker.firstAnimation, 2);
    EXPECT_STREQ(marker.secondName.GetText(), "Fire");
    EXPECT_EQ(marker.position.z, 3.0f);
    EXPECT_EQ(marker.flags, 5u);
    ASSERT_EQ(marker.animationNames.GetCount(), 2);
    ASSERT_EQ(marker.dataBlocks.GetCount(), 2);
    ASSERT_EQ(marker.dataBlocks[0].GetSize(), 3u);
    EXPECT_EQ(marker.dataBlocks[0].Data()[2], 3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(marker.dataBlocks[0].Data()) % 16, 0u);
    EXPECT_FALSE(marker.dataBlocks[1].HasBlock());

    std::vector<tools::CellGroupOrigin> origins(2);
    origins[0].name = "Spawn_A";
    origins[0].second = {0.0f, 0.0f, 9.0f};
    origins[1].version = 2;
    origins[1].name = "Ignored";
    ListInput list([&](tools::CellGroupWriter& w) { w.Origins(origins); });
    vrk::OriginRecord a, b;
    ASSERT_TRUE(vrk::ReadOriginRecord(list.In(), a));
    EXPECT_STREQ(a.name.GetText(), "spawn_a");
    EXPECT_EQ(a.second.z, 9.0f);
    ASSERT_TRUE(vrk::ReadOriginRecord(list.In(), b));
    EXPECT_TRUE(b.name.IsEmpty());

    tools::CellGroupMapPlane plane;
    plane.width = 8.0f;
    plane.depth = 6.0f;
    plane.name = "floor";
    ListInput planes([&](tools::CellGroupWriter& w) { w.MapPlanes({plane}); });
    vrk::MapPlaneRecord p;
    ASSERT_TRUE(vrk::ReadMapPlaneRecord(planes.In(), p));
    EXPECT_EQ(p.depth, 6.0f);
    EXPECT_STREQ(p.name.GetText(), "floor");
    EXPECT_TRUE(p.texture.IsEmpty());
  });
}

TEST_F(CellGroupFileTest, CookedModelAndCellSubChunks) {
  RunOnEe([] {
    tools::CellGroupModel model;
    model.flagA = true;
    model.valueC = 0xFD;
    model.hasMesh = true;
    model.mesh = {7, 7, 7, 7, 7};
    model.textures = {"stone", "moss"};
    model.renderSims = {{3, 0.5f}};
    model.points = {{{1.0f, 2.0f, 3.0f}, {}, 42, 9}};
    model.hasCollision = true;
    model.collision.Int32("solid", {1});
    model.moreCollision.resize(2);
    model.moreCollision[1].Float("friction", {0.25f});
    model.extra = {{"modlfutr", {1, 2, 3, 4}}, {"empty", {}}};
    // A bone with the extension (seven values longer) between two without.
    model.bones.resize(3);
    model.bones[0].name = "root";
    model.bones[0].shorts = {7, 8};
    model.bones[1].name = "arm";
    model.bones[1].values[0] = 0xFEED0001u;
    model.bones[1].values[8] = 99;
    model.bones[1].vectors[4] = {4.0f, 5.0f, 6.0f};
    model.bones[1].extensionValue = 12;
    model.bones[1].extension = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.5f};
    model.bones[2].name = "hand";
    model.bones[2].values[0] = 3;
    ListInput models([&](tools::CellGroupWriter& w) { w.Models({model}); });
    vrk::CookedModelRecord m;
    ASSERT_TRUE(vrk::ReadCookedModel(models.In(), m));
    EXPECT_TRUE(m.valid);
    EXPECT_TRUE(m.flagA);
    EXPECT_FALSE(m.flagB);
    EXPECT_EQ(m.valueC, 5);
    ASSERT_EQ(m.mesh.GetSize(), 5u);
    ASSERT_EQ(m.textures.GetCount(), 2);
    EXPECT_STREQ(m.textures[1].GetText(), "moss");
    ASSERT_EQ(m.renderSims.GetCount(), 1);
    EXPECT_EQ(m.renderSims[0].weight, 0.5f);
    ASSERT_EQ(m.points.GetCount(), 1);
    EXPECT_EQ(m.points[0].id, 42);
    EXPECT_EQ(m.points[0].position.y, 2.0f);
    EXPECT_EQ(m.moreAttributes.GetCount(), 2);
    ASSERT_EQ(m.bones.GetCount(), 3);
    EXPECT_EQ(m.bones[0].name.Compare("root"), 0);
    EXPECT_EQ(m.bones[0].shorts[1], 8);
    EXPECT_EQ(m.bones[1].values[8], 99u);
    EXPECT_EQ(m.bones[1].vectors[4].z, 6.0f);
    EXPECT_EQ(m.bones[1].extensionValue, 12u);
    EXPECT_EQ(m.bones[1].extension[5], 6.5f);
    EXPECT_EQ(m.bones[2].name.Compare("hand"), 0);
    EXPECT_EQ(m.bones[2].values[0], 3u);
    EXPECT_EQ(m.bones[2].extensionValue, 0u);
    EXPECT_EQ(models.In().GetLimitRemaining(), 0u) << "the model chunk is read to its end";

    tools::CellGroupCell cell = BoxCell("vault", 0.0f, 1.0f);
    cell.flags = 3;
    cell.value = 0.75f;
    cell.colour = {0.1f, 0.2f, 0.3f, 0.4f};
    cell.hasAttributes = true;
    cell.attributes.Int32("fog", {1});
    cell.portals = {PortalTo("door", "hall", 1.0f)};
    cell.portals[0].version = 1;
    cell.portals[0].mask = 5;  // version 1 carries no mask
    cell.childPortals = {PortalTo("hatch", "attic", 1.0f)};
    cell.childPortals[0].mask = 6;
    cell.predicted = {"hall"};
    cell.terrainSims = {{1, 2, 0.5f}};
    cell.occluders.resize(1);
    cell.occluders[0].name = "wall";
    cell.occluders[0].corners[7] = {1.0f, 1.0f, 1.0f};
    cell.extra = {{"future", {5, 5, 5, 5}}};
    ListInput cells([&](tools::CellGroupWriter& w) { w.Cells({cell}); });
    vrk::CellRecord c;
    ASSERT_TRUE(vrk::ReadCellRecord(cells.In(), c));
    EXPECT_EQ(c.flags, 3u);
    EXPECT_EQ(c.recordValue, 0.75f);
    EXPECT_EQ(c.colour.w, 0.4f);
    ASSERT_EQ(c.portals.GetCount(), 1);
    EXPECT_EQ(c.portals[0].mask, -1);
    EXPECT_EQ(c.portals[0].points.GetCount(), 4);
    ASSERT_EQ(c.childPortals.GetCount(), 1);
    EXPECT_EQ(c.childPortals[0].mask, 6);
    ASSERT_EQ(c.predictedCells.GetCount(), 1);
    EXPECT_EQ(c.terrainSims[0].b, 2u);
    EXPECT_EQ(c.terrainSims[0].flags, vrk::TerrainSimEntry::kRead);
    ASSERT_EQ(c.occluders.GetCount(), 1);
    EXPECT_EQ(c.occluders[0].corners[7].x, 1.0f);
    EXPECT_EQ(cells.In().GetLimitRemaining(), 0u);
  });
}

TEST_F(CellGroupFileTest, CameraAndLightRecordsOfEachVersion) {
  RunOnEe([] {
    tools::CellGroupCamera cam = Camera("gate", 0.5f);
    cam.position = {1.0f, 2.0f, 3.0f};
    cam.rotation = {0.1f, 0.2f, 0.3f};
    cam.fieldOfView = 0.9f;
    cam.farDistance = 500.0f;
    tools::CellGroupCamera other = cam;
    other.version = 1;
    ListInput cams([&](tools::CellGroupWriter& w) { w.Cameras({cam, other}); });
    vrk::CameraRecord c, d;
    ASSERT_TRUE(vrk::ReadCameraRecord(cams.In(), c));
    EXPECT_STREQ(c.name.GetText(), "gate");
    EXPECT_EQ(c.position.z, 3.0f);
    EXPECT_EQ(c.rotation[2], 0.3f);
    EXPECT_EQ(c.fieldOfView, 0.9f);
    EXPECT_EQ(c.nearDistance, 0.5f);
    EXPECT_EQ(c.farDistance, 500.0f);
    ASSERT_TRUE(vrk::ReadCameraRecord(cams.In(), d));
    EXPECT_EQ(d.version, 1u);
    EXPECT_TRUE(d.name.IsEmpty()) << "another version stops after its version word";

    // One light of every version, each with every field set; what a
    // version does not hold reads as the default.
    std::vector<tools::CellGroupLight> lights;
    for (uint32_t v = 0; v <= 6; ++v) {
      tools::CellGroupLight l = Lamp("l" + std::to_string(v), 1, 10.0f + static_cast<float>(v), 5);
      l.version = v;
      l.colour = {0.5f, 0.25f, 1.0f, 0.75f};
      l.intensity = 2.0f;
      l.parameters = {1.0f, 2.0f, 3.0f, 4.0f};
      l.flags = {true, true, true, true, false, true};
      l.typeVector = {0.0f, 0.5f, 1.0f};
      l.typeValues = {20.0f, 40.0f};
      l.ids = {11, 12};
      l.valueB = 99;
      l.names = {"hall"};
      lights.push_back(l);
    }
    ListInput list([&](tools::CellGroupWriter& w) { w.Lights(lights); });
    ASSERT_EQ(list.count, 7u);
    for (uint32_t v = 0; v <= 6; ++v) {
      SCOPED_TRACE(testing::Message() << "version " << v);
      vrk::LightRecord r;
      ASSERT_TRUE(vrk::ReadLightRecord(list.In(), r));
      EXPECT_EQ(r.version, v);
      if (v == 6) {
        EXPECT_EQ(r.position.x, 0.0f) << "nothing read after the version word";
        break;
      }
      EXPECT_STREQ(r.name.CStr(), v >= 3 ? ("l" + std::to_string(v)).c_str() : "");
      EXPECT_EQ(r.position.x, 10.0f + static_cast<float>(v));
      EXPECT_EQ(r.colour.w, 0.75f);
      EXPECT_EQ(r.intensity, 2.0f);
      EXPECT_EQ(r.parameters[1], 2.0f);
      EXPECT_EQ(r.parameters[3], v >= 1 ? 4.0f : 0.0f);
      EXPECT_TRUE(r.flags[0]);
      EXPECT_EQ(r.flags[1], v >= 1);
      EXPECT_TRUE(r.flags[2]);
      EXPECT_EQ(r.type, v >= 2 ? 1 : 0);
      EXPECT_EQ(r.typeValues[1], v >= 2 ? 40.0f : 0.0f);
      EXPECT_EQ(r.typeVector.z, v >= 2 ? 1.0f : 0.0f);
      EXPECT_EQ(r.flags[3], v >= 2);
      EXPECT_FALSE(r.flags[4]);
      EXPECT_EQ(r.flags[5], v >= 2);
      EXPECT_EQ(r.ids.GetCount(), v >= 2 ? 2 : 0);
      EXPECT_EQ(r.valueA, v >= 4 ? 5u : 0u);
      EXPECT_EQ(r.valueB, v >= 5 ? 99u : 0xFFFFFFFFu);
      ASSERT_EQ(r.names.GetCount(), v >= 5 ? 1 : 0);
      if (v >= 5) {
        EXPECT_STREQ(r.names[0].GetText(), "hall");
      }
    }
  });
}

TEST_F(CellGroupFileTest, CamerasAndLightsAreBuiltIntoTheGroup) {
  RunOnEe([] {
    CellGroupBody body = Yard();
    body.cameras = {Camera("gate", 0.25f), Camera("gate", 5.0f), Camera("tower", 2.0f)};
    body.cameras[0].position = {4.0f, 5.0f, 6.0f};
    body.cameras[0].rotation = {0.0f, 0.0f, 1.5707964f};
    body.cameras[0].fieldOfView = 1.2f;
    body.cameras[0].farDistance = 800.0f;
    body.lights = {Lamp("bulb", 0, 1.0f), Lamp("spot", 1, 2.0f), Lamp("sun", 2, 0.0f), Lamp("odd", 3, 0.0f),
                   Lamp("flood", 0, 3.0f, 4), Lamp("hall", 0, 4.0f)};
    body.lights[0].flags[3] = true;  // point-limited
    body.lights[0].parameters = {1.0f, 2.0f, 3.0f, 4.0f};
    body.lights[0].flags[1] = true;
    body.lights[0].intensity = 0.5f;
    body.lights[0].colour = {1.0f, 0.5f, 0.25f, 1.0f};
    body.lights[1].typeVector = {0.0f, 0.0f, 0.5f};
    body.lights[1].typeValues = {15.0f, 30.0f};
    body.lights[2].typeVector = {0.0f, 0.0f, 0.0f};
    body.lights[5].names = {"yard"};  // a name list makes it an override too
    vrk::RefPtr<CellGroup> group = Build(body);
    ASSERT_TRUE(group);

    EXPECT_EQ(group->GetCameraCount(), 2);
    const vrk::CameraView* gate = group->FindCamera(Symbol("gate"));
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->GetNear(), 1.0f) << "the first gate stays, its near raised to 1";
    EXPECT_EQ(gate->GetFar(), 800.0f);
    EXPECT_EQ(gate->GetFieldOfView(), 1.2f);
    EXPECT_EQ(gate->GetAspect(), 1.3333334f);
    vrk::Matrix expected;
    vrk::Matrix::FromEuler(expected, vrk::Vector3(0.0f, 0.0f, 1.5707964f));
    const vrk::Matrix& frame = gate->GetFrame();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(frame.m[r][c], expected.m[r][c]) << r << "," << c;
    EXPECT_EQ(frame.m[3][0], 4.0f);
    EXPECT_EQ(frame.m[3][2], 6.0f);
    EXPECT_EQ(frame.m[3][3], 1.0f);
    EXPECT_EQ(group->FindCamera(Symbol("tower"))->GetNear(), 2.0f);
    EXPECT_EQ(group->FindCamera(Symbol("door")), nullptr);

    const auto& lights = group->GetLightSet().GetLights();
    ASSERT_EQ(lights.GetCount(), 3) << "the type 3 light is not built";
    EXPECT_EQ(lights[0]->GetKind(), vrk::SceneLight::kPoint);
    EXPECT_EQ(lights[1]->GetKind(), vrk::SceneLight::kSpot);
    EXPECT_EQ(lights[2]->GetKind(), vrk::SceneLight::kDirectional);
    const auto* bulb = static_cast<const vrk::ScenePointLight*>(lights[0].Get());
    EXPECT_STREQ(bulb->GetName().GetText(), "bulb");
    EXPECT_EQ(bulb->GetFlags() & vrk::SceneLight::kPointLimited, vrk::SceneLight::kPointLimited);
    EXPECT_EQ(bulb->GetPosition().x, 1.0f);
    EXPECT_EQ(bulb->GetNearFadeEnd(), 4.0f);
    EXPECT_TRUE(bulb->GetNearFade());
    EXPECT_EQ(bulb->GetIntensity(), 0.5f);
    EXPECT_EQ(bulb->GetColour().y, 0.5f);
    const auto* spot = static_cast<const vrk::SceneSpotLight*>(lights[1].Get());
    EXPECT_EQ(spot->GetFlags() & vrk::SceneLight::kPointLimited, 0u);
    EXPECT_EQ(spot->GetAngles().z, 0.5f);
    EXPECT_EQ(spot->GetInnerHalfAngle(), 15.0f * 0.5f * 0.017453292f) << "cone angles are full angles in degrees";
    EXPECT_EQ(spot->GetOuterHalfAngle(), 30.0f * 0.5f * 0.017453292f);
    const auto* sun = static_cast<const vrk::SceneDirectionalLight*>(lights[2].Get());
    EXPECT_EQ(sun->GetDirection().z, -1.0f) << "minus the third axis of the rotation";
    EXPECT_EQ(sun->GetDirection().x, 0.0f);

    const auto& overrides = group->GetOverrideLightSet().GetLights();
    ASSERT_EQ(overrides.GetCount(), 2);
    EXPECT_STREQ(overrides[0]->GetName().GetText(), "flood");
    EXPECT_STREQ(overrides[1]->GetName().GetText(), "hall");
  });
}

TEST_F(CellGroupFileTest, LightsReachTheCellsTheirBoxesTouch) {
  RunOnEe([] {
    CellGroupBody body = Yard();  // hall x 0..10, yard x 10..20, attic without a box
    auto lit = [](tools::CellGroupLight l, float x) {
      l.position = {x, 5.0f, 5.0f};
      l.intensity = 1.0f;
      l.colour = {1.0f, 1.0f, 1.0f, 1.0f};
      return l;
    };
    body.lights = {lit(Lamp("near", 0, 0.0f), 5.0f), lit(Lamp("wide", 0, 0.0f), 5.0f),
                   lit(Lamp("lost", 0, 0.0f), 50.0f), lit(Lamp("sun", 2, 0.0f), 50.0f),
                   Lamp("dark", 0, 5.0f), lit(Lamp("show", 0, 0.0f, 4), 15.0f)};
    body.lights[0].flags[3] = true;  // point-limited: only the hall holds it
    body.lights[2].flags[3] = true;  // point-limited outside every cell
    body.lights[3].flags[3] = true;  // not positional: the flag changes nothing
    body.lights[4].flags[3] = true;  // no intensity or colour: reaches nothing
    vrk::RefPtr<CellGroup> group = Build(body);
    ASSERT_TRUE(group);
    auto names = [](const vrk::LightSet& set) {
      std::string out;
      for (const auto& light : set.GetLights()) out += std::string(light->GetName().GetText()) + " ";
      return out;
    };
    const vrk::Cell* hall = group->FindCell(Symbol("hall"));
    const vrk::Cell* yard = group->FindCell(Symbol("yard"));
    const vrk::Cell* attic = group->FindCell(Symbol("attic"));
    EXPECT_EQ(names(hall->GetLightSet()), "near wide sun ");
    EXPECT_EQ(names(yard->GetLightSet()), "wide sun ");
    EXPECT_EQ(names(attic->GetLightSet()), "");
    EXPECT_EQ(names(hall->GetOverrideLightSet()), "show ");
    EXPECT_EQ(names(yard->GetOverrideLightSet()), "show ");
    EXPECT_EQ(hall->GetLightSet().GetColour().x, 0.3f);
    EXPECT_EQ(hall->GetOverrideLightSet().GetColour().x, 0.0f);
    EXPECT_EQ(hall->GetOverrideLightSet().GetColour().w, 1.0f);
    EXPECT_EQ(group->GetLightSet().GetColour().y, 0.3f) << "no ambient attribute";
  });
}

}  // namespace
