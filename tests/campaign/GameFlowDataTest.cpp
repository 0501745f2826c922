// The game flow and mission resources: the writer's bodies read back equal,
// and damaged bodies (counts out of range or larger than the record, names
// outside the symbol list, missing or damaged script chunks) are refused
// with a report naming the resource, never read past.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/MemCategory.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolManager.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "sp/flow/GameFlowData.h"
#include "support/EeRunner.h"
#include "tools/GameFlowWriter.h"
#include "tools/ResourceWriter.h"

namespace {

tools::FlowScriptDesc Script(const std::string& name, const std::string& cls) {
  tools::FlowScriptDesc script;
  script.package.name = name;
  script.package.stamp = 0x1234;
  script.package.classes = {cls};
  script.savedVariables.stamp = 0x1234;
  script.savedVariables.classCount = 1;
  script.savedVariables.areas[0] = {tools::ScriptPersistAddress(0, 0, 0)};
  script.savedVariables.areas[2] = {tools::ScriptPersistAddress(0, 0, 1)};
  return script;
}

tools::GameFlowDesc Flow() {
  tools::GameFlowDesc flow;
  flow.name = "campaign";
  flow.idleTimeout = 30.0f;
  flow.frontEndMap = "title";
  flow.hasFrontEnd = true;
  flow.missions = {"training", "escape"};
  flow.script = Script("global_campaign", "global_state");
  return flow;
}

tools::MissionDesc Mission() {
  tools::MissionDesc mission;
  mission.name = "training";
  mission.maps = {{"gate", true}, {"memorial_hall", false}};
  mission.keys = {std::vector<std::string>{"gate_key"}, {}, {"admin", "guest"}};
  mission.script = Script("mission_training", "mission_state");
  return mission;
}

// A body with its chunk's locals as the symbol list, as the chunk-file
// loader hands it to the type.
struct Body {
  std::vector<std::string> locals;
  std::vector<uint8_t> bytes;
};

template <class Type>
vrk::RefObject* Read(Type* type, const Body& body, const char* name, std::string& errors) {
  vrk::SymbolTable table;
  for (const std::string& local : body.locals) table.Add(vrk::Symbol(local.c_str()));
  vrk::MemoryInputStream input(body.bytes.data(), static_cast<uint32_t>(body.bytes.size()));
  input.SetSymbolTable(&table);
  testing::internal::CaptureStderr();
  vrk::RefObject* resource = type->Read(input, vrk::Symbol(name));
  errors = testing::internal::GetCapturedStderr();
  return resource;
}

void PutI32(Body& body, size_t at, int32_t v) { std::memcpy(&body.bytes[at], &v, 4); }
void PutU16(Body& body, size_t at, uint16_t v) { std::memcpy(&body.bytes[at], &v, 2); }

// Runs f with the two resource types made and destroyed around it.
template <class F>
void WithTypes(F f) {
  console::test::RunOnEe([&] {
    vrk::SymbolManager::Create();
    CreateStreamManager();
    sp::GameFlowType::Create();
    sp::MissionDataType::Create();
    f();
    sp::MissionDataType::Destroy();
    sp::GameFlowType::Destroy();
    DestroyStreamManager();
    vrk::SymbolManager::Release();
  });
}

TEST(GameFlowData, TheWritersBodiesReadBackEqual) {
  WithTypes([] {
    const tools::ChunkFileResource flowChunk = tools::GameFlowResource(Flow());
    std::string errors;
    vrk::RefPtr<sp::GameFlow> flow =
        static_cast<sp::GameFlow*>(Read(sp::GameFlowType::Get(), {flowChunk.locals, flowChunk.body}, "campaign", errors));
    ASSERT_NE(flow.Get(), nullptr) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_STREQ(flow->scriptName.GetText(), "global_campaign");
    EXPECT_FLOAT_EQ(flow->idleTimeout, 30.0f);
    EXPECT_STREQ(flow->frontEndMap.GetText(), "title");
    EXPECT_TRUE(flow->hasFrontEnd);
    ASSERT_EQ(flow->missions.GetCount(), 2);
    EXPECT_STREQ(flow->missions[1].GetText(), "escape");
    ASSERT_NE(flow->script.package.Get(), nullptr);
    EXPECT_STREQ(flow->script.package->GetName().GetText(), "global_campaign");
    EXPECT_EQ(flow->script.package->GetStamp(), 0x1234u);
    ASSERT_NE(flow->script.savedVariables.Get(), nullptr);
    EXPECT_EQ(flow->script.savedVariables->GetValueSize(), 5) << "one word and one byte";
    EXPECT_EQ(sp::GameFlowType::Get()->Find(vrk::Symbol("campaign")), flow.Get()) << "filed under its name";

    const tools::ChunkFileResource missionChunk = tools::MissionResource(Mission());
    vrk::RefPtr<sp::MissionData> mission = static_cast<sp::MissionData*>(
        Read(sp::MissionDataType::Get(), {missionChunk.locals, missionChunk.body}, "training", errors));
    ASSERT_NE(mission.Get(), nullptr) << errors;
    ASSERT_EQ(mission->maps.GetCount(), 2);
    EXPECT_EQ(mission->FindMap(vrk::Symbol("memorial_hall")), 1);
    EXPECT_EQ(mission->FindMap(vrk::Symbol("roof")), -1);
    EXPECT_EQ(mission->saveOnEntry[0], 1);
    EXPECT_EQ(mission->saveOnEntry[1], 0);
    ASSERT_EQ(mission->keys[2].GetCount(), 2);
    EXPECT_STREQ(mission->keys[2][1].GetText(), "guest");
    EXPECT_EQ(mission->keys[1].GetCount(), 0);
    EXPECT_STREQ(mission->script.package->GetName().GetText(), "mission_training");
  });
  // A resource that is gone leaves its type's map.
  WithTypes([] {
    const tools::ChunkFileResource chunk = tools::GameFlowResource(Flow());
    std::string errors;
    vrk::RefObject::Delete(Read(sp::GameFlowType::Get(), {chunk.locals, chunk.body}, "campaign", errors));
    EXPECT_EQ(sp::GameFlowType::Get()->Find(vrk::Symbol("campaign")), nullptr);
  });
}

TEST(GameFlowData, DamagedGameFlowsAreRefusedWithTheReason) {
  // Body offsets: float idleTimeout 0, u16 title map 4, u8 title 6, i32
  // mission count 8, the mission names from 12.
  struct Case {
    const char* what;
    void (*damage)(Body&);
    const char* reason;
  };
  const Case cases[] = {
      {"negative count", [](Body& b) { PutI32(b, 8, -1); }, "count is out of range"},
      {"too many missions", [](Body& b) { PutI32(b, 8, 256); }, "count is out of range"},
      {"count past the names", [](Body& b) { PutI32(b, 8, 200); }, "larger than the entries"},
      {"name outside the list", [](Body& b) { PutU16(b, 12, 999); }, "outside the record's symbol list"},
      {"title outside the list", [](Body& b) { PutU16(b, 4, 999); }, "outside the record's symbol list"},
      {"negative time-out", [](Body& b) { PutI32(b, 0, static_cast<int32_t>(0xBF800000u)); }, "idle time-out"},
      {"no script", [](Body& b) { b.bytes.resize(16); }, "script package chunk is missing"},
      {"cut short", [](Body& b) { b.bytes.resize(3); }, "cut short"},
      {"no saved variables", [](Body& b) {
         const std::string tag = "savevars";
         auto at = std::search(b.bytes.begin(), b.bytes.end(), tag.begin(), tag.end());
         if (at != b.bytes.end()) *at = 'X';
       },
       "saved-variables chunk is missing"},
      {"saved variables promise more", [](Body& b) {
         // The image's first area count (after stamp and class count) at
         // the end of the body: 0x7FFF address words.
         const std::string tag = "savevars";
         auto at = std::search(b.bytes.begin(), b.bytes.end(), tag.begin(), tag.end());
         const size_t image = static_cast<size_t>(at - b.bytes.begin()) + 16;
         PutU16(b, image + 6, 0x7FFF);
       },
       "saved-variables record is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithTypes([&] {
      const tools::ChunkFileResource chunk = tools::GameFlowResource(Flow());
      Body body{chunk.locals, chunk.body};
      c.damage(body);
      std::string errors;
      vrk::RefObject* flow = Read(sp::GameFlowType::Get(), body, "campaign", errors);
      EXPECT_EQ(flow, nullptr);
      EXPECT_NE(errors.find("Game flow \"campaign\""), std::string::npos) << errors;
      EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
      EXPECT_EQ(sp::GameFlowType::Get()->GetCount(), 0);
    });
  }
}

TEST(GameFlowData, DamagedMissionsAreRefusedWithTheReason) {
  // Body offsets: i32 map count 0, then per map a u16 name and a u8 flag
  // (4 bytes with the padding): map i's name at 4 + 4i.
  struct Case {
    const char* what;
    void (*damage)(Body&);
    const char* reason;
  };
  const Case cases[] = {
      {"too many maps", [](Body& b) { PutI32(b, 0, 1000); }, "count is out of range"},
      {"count past the maps", [](Body& b) { PutI32(b, 0, 200); }, "larger than the entries"},
      {"map without a name", [](Body& b) { PutU16(b, 8, 0); }, "a map has no name"},
      {"map name outside the list", [](Body& b) { PutU16(b, 4, 777); }, "outside the record's symbol list"},
      // The first key list's count follows the two maps at 12.
      {"key count out of range", [](Body& b) { PutI32(b, 12, 300); }, "count is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WithTypes([&] {
      const tools::ChunkFileResource chunk = tools::MissionResource(Mission());
      Body body{chunk.locals, chunk.body};
      c.damage(body);
      std::string errors;
      EXPECT_EQ(Read(sp::MissionDataType::Get(), body, "training", errors), nullptr);
      EXPECT_NE(errors.find("Mission \"training\""), std::string::npos) << errors;
      EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    });
  }
}

}  // namespace
