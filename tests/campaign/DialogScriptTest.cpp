// Dialog scripts: the writer's bodies read back (flags, sound and pause
// steps; an empty sound name holds no sound); a name read twice is the same
// script and the stream is not read again; the last reference's release
// takes the name out of the map, so a later read builds a new script;
// references copy, assign (also to themselves) and look scripts up by name;
// damaged bodies and steps not played here are refused with the script's
// name and nothing is kept. Then the program: the sample mission's package
// holds its briefing while the mission runs and lets it go after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CampaignApp.h"
#include "app/GameApplication.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolManager.h"
#include "foundation/SymbolTable.h"
#include "game/scripting/GameScriptTypes.h"
#include "platform/StreamManager.h"
#include "sp/app/DialogScript.h"
#include "support/EeRunner.h"
#include "tools/DialogScriptWriter.h"
#include "tools/ResourceWriter.h"
#include "vrkSound/SoundManager.h"

namespace {

using sp::DialogScript;
using sp::DialogScriptRef;
using sp::DialogScriptType;

struct Body {
  std::vector<std::string> locals;
  std::vector<uint8_t> bytes;
};

Body BodyOf(const tools::DialogScriptDesc& desc) {
  const tools::ChunkFileResource chunk = tools::DialogScriptResource(desc);
  return {chunk.locals, chunk.body};
}

tools::DialogScriptDesc Briefing() {
  tools::DialogScriptDesc desc;
  desc.name = "briefing";
  desc.flagA = 0;
  desc.flagB = 1;
  desc.steps = {tools::DialogSound("voice/hello"), tools::DialogPause(1.5f), tools::DialogSound("")};
  return desc;
}

// Reads the body under name; the position the input reached goes to *read.
DialogScript* Read(const Body& body, const char* name, std::string& errors, uint32_t* read = nullptr) {
  vrk::SymbolTable table;
  for (const std::string& local : body.locals) table.Add(vrk::Symbol(local.c_str()));
  vrk::MemoryInputStream input(body.bytes.data(), static_cast<uint32_t>(body.bytes.size()));
  input.SetSymbolTable(&table);
  testing::internal::CaptureStderr();
  vrk::RefObject* script = DialogScriptType::Get()->Read(input, vrk::Symbol(name));
  errors = testing::internal::GetCapturedStderr();
  if (read != nullptr) *read = input.GetPosition();
  return static_cast<DialogScript*>(script);
}

// The type (registered with a stream manager, for lookups by name) and a
// sound manager holding the sound "voice/hello".
template <class F>
void WithType(F f) {
  console::test::RunOnEe([&] {
    vrk::SymbolManager::Create();
    CreateStreamManager();
    vrk::CreateSoundManager();
    vrk::RefPtr<vrk::RefObject> hello = new vrk::RefObject();
    vrk::GetSoundManager()->SetDefinition(vrk::Symbol("voice/hello"), hello.Get());
    DialogScriptType::Create();
    f(hello.Get());
    DialogScriptType::Destroy();
    vrk::GetSoundManager()->SetDefinition(vrk::Symbol("voice/hello"), nullptr);
    hello = nullptr;
    vrk::DestroySoundManager();
    DestroyStreamManager();
    vrk::SymbolManager::Release();
  });
}

TEST(DialogScript, TheWritersBodyReadsBackOnceAndLeavesTheMapWithItsLastReference) {
  WithType([](vrk::RefObject* hello) {
    const int base = hello->GetRefCount();  // the sound manager's and ours
    const Body body = BodyOf(Briefing());
    std::string errors;
    DialogScriptRef held(vrk::Symbol("briefing"));
    EXPECT_EQ(held.Get(), nullptr) << "nothing is loaded under the name yet";

    DialogScript* script = Read(body, "briefing", errors);
    ASSERT_NE(script, nullptr) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(script->flagA, 0);
    EXPECT_EQ(script->flagB, 1);
    ASSERT_EQ(script->GetStepCount(), 3);
    ASSERT_EQ(script->GetStep(0)->GetKind(), 8);
    EXPECT_EQ(static_cast<sp::DialogSoundStep*>(script->GetStep(0))->GetSound(), hello);
    ASSERT_EQ(script->GetStep(1)->GetKind(), 9);
    EXPECT_FLOAT_EQ(static_cast<sp::DialogPauseStep*>(script->GetStep(1))->GetSeconds(), 1.5f);
    ASSERT_EQ(script->GetStep(2)->GetKind(), 8);
    EXPECT_EQ(static_cast<sp::DialogSoundStep*>(script->GetStep(2))->GetSound(), nullptr) << "empty name: no sound";
    EXPECT_EQ(hello->GetRefCount(), base + 1) << "the step holds the sound";

    // The same name again: the same script, and the input is left alone.
    uint32_t read = 99;
    EXPECT_EQ(Read(body, "briefing", errors, &read), script);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(DialogScriptType::Get()->Find(vrk::Symbol("briefing")), script);

    {
      DialogScriptRef ref("briefing");
      EXPECT_EQ(ref.Get(), script) << "looked up through the resource system";
      DialogScriptRef copy(ref);
      EXPECT_EQ(script->GetRefCount(), 2);
      copy = copy;
      EXPECT_EQ(script->GetRefCount(), 2) << "self-assignment changes nothing";
      DialogScriptRef other;
      other = ref;
      EXPECT_EQ(script->GetRefCount(), 3);
      other = DialogScriptRef(static_cast<const char*>(nullptr));
      EXPECT_EQ(other.Get(), nullptr) << "an absent text names no script";
      EXPECT_EQ(script->GetRefCount(), 2);
    }
    // The last reference gone: the name leaves the map and the sound is let go.
    EXPECT_EQ(DialogScriptType::Get()->Find(vrk::Symbol("briefing")), nullptr);
    EXPECT_EQ(DialogScriptType::Get()->GetCount(), 0);
    EXPECT_EQ(hello->GetRefCount(), base);

    // So a later read builds a new script from its input.
    DialogScript* again = Read(body, "briefing", errors, &read);
    ASSERT_NE(again, nullptr) << errors;
    EXPECT_EQ(read, static_cast<uint32_t>(body.bytes.size()));
    EXPECT_EQ(again->GetStepCount(), 3);
    // Never referenced: the type deletes it with itself.
  });
}

TEST(DialogScript, TheScriptValueHoldsAReferenceMadeFromItsInitialiser) {
  WithType([](vrk::RefObject*) {
    std::string errors;
    DialogScript* script = Read(BodyOf(Briefing()), "briefing", errors);
    ASSERT_NE(script, nullptr) << errors;
    sp::InstallDialogScriptValues();
    vrk::NativeType* type = game::NewGameScriptType(game::kDialogScript);
    ASSERT_NE(type, nullptr);
    void* constant = nullptr;
    EXPECT_TRUE(type->NewConstantFromText(&constant, "briefing"));
    alignas(4) uint8_t a[game::kDialogScriptValueSize];
    alignas(4) uint8_t b[game::kDialogScriptValueSize];
    type->ConstructValue(a, constant);
    type->ConstructValue(b, nullptr);
    EXPECT_EQ(reinterpret_cast<DialogScriptRef*>(a)->Get(), script);
    EXPECT_EQ(reinterpret_cast<DialogScriptRef*>(b)->Get(), nullptr);
    EXPECT_EQ(script->GetRefCount(), 2) << "the initialiser and the value";
    type->CopyValue(b, a);
    type->CopyValue(b, b);
    EXPECT_EQ(script->GetRefCount(), 3);
    type->DestroyValue(a);
    type->DestroyValue(b);
    type->DeleteConstant(constant);
    EXPECT_EQ(DialogScriptType::Get()->Find(vrk::Symbol("briefing")), nullptr) << "released with the last one";
    delete type;
    sp::RemoveDialogScriptValues();
  });
}

TEST(DialogScript, DamagedBodiesAndStepsNotPlayedHereAreRefusedAndNotKept) {
  auto raw = [](auto write) {
    tools::ResourceWriter out;
    std::vector<std::string> locals{"", "voice/hello"};
    write(out);
    return Body{locals, out.Take()};
  };
  auto step = [&](int32_t kind) {
    return raw([kind](tools::ResourceWriter& out) {
      out.WriteU8(1);
      out.WriteU8(1);
      out.WriteI32(1);
      out.WriteI32(kind);
      out.WriteFloat(1.0f);
    });
  };
  auto count = [&](int32_t n) {
    return raw([n](tools::ResourceWriter& out) {
      out.WriteU8(1);
      out.WriteU8(1);
      out.WriteI32(n);
      out.WriteI32(9);
      out.WriteFloat(1.0f);
    });
  };
  Body cut = BodyOf(Briefing());
  cut.bytes.resize(cut.bytes.size() - 2);
  Body badSound = raw([](tools::ResourceWriter& out) {
    out.WriteU8(1);
    out.WriteU8(1);
    out.WriteI32(1);
    out.WriteI32(8);
    out.WriteU16(7);
  });
  tools::DialogScriptDesc negative = Briefing();
  negative.steps = {tools::DialogPause(-1.0f)};
  struct Case {
    const char* what;
    Body body;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"kind 0 (a speaker)", step(0), "not played yet"},
      {"kind 7 (a prompt)", step(7), "not played yet"},
      {"kind 10", step(10), "unknown kind"},
      {"kind -1", step(-1), "unknown kind"},
      {"a negative count", count(-1), "step count is out of range"},
      {"a count past the body", count(1000), "step count is out of range"},
      {"a count past the bound", count(5000), "step count is out of range"},
      {"a body cut short", cut, "cut short"},
      {"no flags", Body{{""}, {}}, "flags are cut short"},
      {"a sound name outside the list", badSound, "outside the chunk's symbol list"},
      {"a negative pause", BodyOf(negative), "not a number of seconds"},
  };
  WithType([&](vrk::RefObject* hello) {
    const int base = hello->GetRefCount();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::string errors;
      EXPECT_EQ(Read(c.body, "talk", errors), nullptr);
      EXPECT_NE(errors.find("Dialog script \"talk\""), std::string::npos) << errors;
      EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
      EXPECT_EQ(DialogScriptType::Get()->Find(vrk::Symbol("talk")), nullptr) << "the half-read script is not kept";
      EXPECT_EQ(hello->GetRefCount(), base);
    }
  });
}

// A chunk whose name reads as nothing (its name index outside the file's
// list) is damaged: it is refused, so nothing stays filed under the empty
// name to be deleted again when the type goes.
TEST(DialogScript, AScriptWithoutANameIsRefused) {
  WithType([&](vrk::RefObject*) {
    std::string errors;
    EXPECT_EQ(Read(BodyOf(Briefing()), "", errors), nullptr);
    EXPECT_NE(errors.find("Dialog script without a name (a damaged chunk); not loaded"), std::string::npos) << errors;
    EXPECT_EQ(DialogScriptType::Get()->GetCount(), 0);
  });
}

TEST(DialogScript, TheSampleMissionHoldsItsBriefingWhileItRuns) {
  campaign_test::CampaignFolders folders("dialog");
  console::test::RunOnEe([&] {
    GameApplication* app = campaign_test::StartCampaign(folders, {"-fromloader"});
    ASSERT_NE(app, nullptr);
    ASSERT_NE(DialogScriptType::Get(), nullptr) << "made at start-up";
    EXPECT_TRUE(DialogScriptType::Get()->IsRegistered());
    ASSERT_TRUE(campaign_test::TickUntil(*app, [] { return campaign_test::CurrentMapName() == "gate"; }));
    auto* briefing = static_cast<DialogScript*>(DialogScriptType::Get()->Find(vrk::Symbol("training_briefing")));
    ASSERT_NE(briefing, nullptr) << "read from the mission's bigfile";
    EXPECT_GE(briefing->GetRefCount(), 1) << "held by the mission package's initialiser";
    EXPECT_EQ(briefing->flagA, 1);
    EXPECT_EQ(briefing->flagB, 0);
    ASSERT_EQ(briefing->GetStepCount(), 2);
    EXPECT_EQ(briefing->GetStep(0)->GetKind(), 8);
    EXPECT_FLOAT_EQ(static_cast<sp::DialogPauseStep*>(briefing->GetStep(1))->GetSeconds(), 1.5f);
    // The next mission: the package and with it the briefing are gone.
    ASSERT_TRUE(campaign_test::TickUntil(*app, [] { return campaign_test::CurrentMapName() == "roof"; }, 1800));
    EXPECT_EQ(DialogScriptType::Get()->Find(vrk::Symbol("training_briefing")), nullptr);
    campaign_test::StopCampaign(app);
    EXPECT_EQ(DialogScriptType::Get(), nullptr) << "deleted at shutdown";
  });
}

}  // namespace
