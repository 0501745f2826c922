// What campaign was started with: the level on the command line (its kind,
// its name and the game flow's start modes), the loader's hand-over of
// profile, slot and stamp, and the requests that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CommandLine.h"
#include "foundation/SymbolManager.h"
#include "game/core/GameOptions.h"
#include "sp/app/StartRequest.h"
#include "support/EeRunner.h"

namespace {

using sp::StartRequest;

// The option store filled from the words, as the boot fills it.
class Options {
 public:
  explicit Options(const std::vector<const char*>& words) {
    vrk::SymbolManager::Create();
    vrk::CommandLine::Create()->Parse(static_cast<int>(words.size()), words.data());
  }
  ~Options() {
    vrk::CommandLine::Destroy();
    vrk::SymbolManager::Release();
  }
};

TEST(StartRequest, TheLevelGivesTheKindTheNameAndTheGameFlowsStartModes) {
  struct Case {
    std::vector<const char*> words;
    bool optionB;
    int32_t kind;
    const char* name;
    bool resume;
    sp::FlowRequest flow;  // names as text below
    const char* flowName;
    const char* missionName;
    const char* mapName;
  };
  using M = sp::StartMode;
  const Case cases[] = {
      // No level: the default game flow at its "Select Mission" menu, or,
      // with "b", every mission once.
      {{}, false, StartRequest::kGameFlow, "game", false, {{}, M::kStartMenu, {}, M::kStartMenu, {}}, "game", "", ""},
      {{"-b"}, true, StartRequest::kGameFlow, "game", false, {{}, M::kStartEach, {}, M::kStartEach, {}}, "game", "", ""},
      // A map: the game flow, mission and map of that name.
      {{"maps\\Dam"}, false, StartRequest::kRegion, "dam", false, {{}, M::kStartNamed, {}, M::kStartNamed, {}}, "dam",
       "dam", "dam"},
      {{"level=outpost", "-loadgame"}, false, StartRequest::kRegion, "outpost", true,
       {{}, M::kStartNamed, {}, M::kStartNamed, {}}, "outpost", "outpost", "outpost"},
      // The first plain word wins over option "level".
      {{"level=outpost", "roof"}, false, StartRequest::kRegion, "roof", false,
       {{}, M::kStartNamed, {}, M::kStartNamed, {}}, "roof", "roof", "roof"},
      // A level of digits is a name too, though the option store keeps it
      // as a number.
      {{"-level=42"}, false, StartRequest::kRegion, "42", false, {{}, M::kStartNamed, {}, M::kStartNamed, {}}, "42", "42",
       "42"},
      // A mission opens its "Select Map" menu; a game flow its "Select
      // Mission" menu.
      {{"missions/Training.msn"}, false, StartRequest::kMission, "training", false,
       {{}, M::kStartNamed, {}, M::kStartMenu, {}}, "training", "training", ""},
      {{"Flows\\Main.GFL"}, false, StartRequest::kGameFlow, "main", false, {{}, M::kStartMenu, {}, M::kStartMenu, {}},
       "main", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.empty() ? "(no words)" : c.words.back());
    console::test::RunOnEe([&] {
      Options options(c.words);
      StartRequest request;
      vrk::String why;
      ASSERT_TRUE(sp::ParseStartRequest(request, why)) << why.CStr();
      sp::PrepareStartRequest(request, c.optionB);
      EXPECT_EQ(request.kind, c.kind);
      EXPECT_STREQ(request.name.GetText(), c.name);
      EXPECT_EQ(request.resume, c.resume);
      EXPECT_STREQ(request.flow.flowName.GetText(), c.flowName);
      EXPECT_EQ(request.flow.flowMode, c.flow.flowMode);
      EXPECT_STREQ(request.flow.missionName.GetText(), c.missionName);
      EXPECT_EQ(request.flow.missionMode, c.flow.missionMode);
      EXPECT_STREQ(request.flow.mapName.GetText(), c.mapName);
    });
  }
}

TEST(StartRequest, TheLoadersHandOverReachesTheSaveManager) {
  struct Case {
    std::vector<const char*> words;
    int32_t currentProfile;
    int32_t loadedProfile;
    int32_t slot;
    sp::CardDate date;
  };
  const Case cases[] = {
      // Profile 3 is index 2, current and loaded; the stamp counts only
      // when a saved game is to be resumed.
      {{"-fromloader", "-profile=3", "-game=2", "-profiletime=2004:2:5:3600", "-loadgame"}, 2, 2, 2, {2004, 2, 5, 3600}},
      {{"-fromloader", "-profile=3", "-game=2", "-profiletime=2004:2:5:3600"}, 2, 2, 2, {}},
      // No profile: index 0 is current, none loaded, no slot.
      {{"-fromloader"}, 0, -1, -1, {}},
      {{"-fromloader", "-profile=1", "-profiletime=0:0:0:0", "-loadgame"}, 0, 0, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.words.begin(), c.words.end())));
    console::test::RunOnEe([&] {
      Options options(c.words);
      sp::LoaderHandOver handOver;
      vrk::String why;
      ASSERT_TRUE(sp::ParseLoaderHandOver(handOver, why)) << why.CStr();
      EXPECT_TRUE(handOver.fromLoader);
      StartRequest request;
      ASSERT_TRUE(sp::ParseStartRequest(request, why)) << why.CStr();
      sp::SaveManager::Create();
      sp::ApplyLoaderHandOver(handOver, request.resume, *sp::SaveManager::Get());
      const sp::SaveManager& saves = *sp::SaveManager::Get();
      EXPECT_EQ(saves.GetCurrentProfileIndex(), c.currentProfile);
      EXPECT_EQ(saves.GetLoadedProfileIndex(), c.loadedProfile);
      EXPECT_EQ(saves.GetCurrentSlot(), c.slot);
      EXPECT_EQ(saves.GetExpectedProfileDate(), c.date);
      sp::SaveManager::Destroy();
    });
  }
}

// A request that cannot be meant is refused with the reason, which names
// the option or the level at fault.
TEST(StartRequest, MalformedRequestsAreRefusedWithTheirReason) {
  struct Case {
    std::vector<const char*> words;
    const char* reason;
  };
  const Case cases[] = {
      {{"-fromloader", "-profile=4"}, "\"profile\" is 4, outside 1 to 3"},
      // Given, a profile or a slot is 1 to 3: 0, nothing or a negative
      // number names none of them.
      {{"-fromloader", "-profile=0"}, "\"profile\" is 0, outside 1 to 3"},
      {{"-fromloader", "-profile="}, "\"profile\" is 0, outside 1 to 3"},
      {{"-fromloader", "-profile=1", "-game=-1"}, "\"game\" is -1, outside 1 to 3"},
      {{"-fromloader", "-game=0"}, "\"game\" is 0, outside 1 to 3"},
      // A stamp is four whole numbers that fit its fields.
      {{"-fromloader", "-profile=1", "-profiletime=2004:2"}, "\"profiletime\" is \"2004:2\", not four whole numbers"},
      {{"-fromloader", "-profile=1", "-profiletime=a:b:c:d"}, "\"profiletime\" is \"a:b:c:d\""},
      {{"-fromloader", "-profiletime=2004:2:300:5"}, "\"profiletime\" is \"2004:2:300:5\""},
      {{"-fromloader", "-profiletime=2004:2:3:-5"}, "\"profiletime\" is \"2004:2:3:-5\""},
      {{"-fromloader", "-profiletime=7"}, "\"profiletime\" is \"7\""},
      // A map list is no game flow.
      {{"all.bfl"}, "level \"all.bfl\" is a map list"},
      {{"-fromloader", "-profile=abc"}, "\"profile\" is \"abc\""},
      {{"-fromloader", "-game=9"}, "\"game\" is 9"},
      {{"-fromloader", "-game=two"}, "\"game\" is \"two\""},
      {{"-fromloader=yes"}, "\"fromloader\" is \"yes\""},
      {{"-loadgame=maybe"}, "\"loadgame\" is \"maybe\""},
      {{"maps/da m"}, "level \"maps/da m\" names no level"},
      {{"level=maps/.."}, "names no level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    console::test::RunOnEe([&] {
      Options options(c.words);
      vrk::String why;
      sp::LoaderHandOver handOver;
      StartRequest request;
      testing::internal::CaptureStderr();
      const bool ok = sp::ParseLoaderHandOver(handOver, why) && sp::ParseStartRequest(request, why);
      testing::internal::GetCapturedStderr();
      EXPECT_FALSE(ok);
      EXPECT_NE(std::string(why.CStr()).find(c.reason), std::string::npos) << why.CStr();
    });
  }
}

}  // namespace

namespace {

// The loader's options text: the name, then the eight option fields.
TEST(StartRequest, TheOptionsTextGivesTheNameAndTheOptions) {
  struct Case {
    std::string text;
    std::string name;
    bool parsed;
  };
  const Case cases[] = {
      {"Red^Fox,1f,2,3,100,80,50,25,0.75", "Red Fox", true},
      {",1f,2,3,100,80,50,25,0.75", "", true},
      {std::string(70, 'n'), std::string(63, 'n'), false},  // no comma: no options
      {"Ann,1f,2,3,100,80,50", "Ann", false},                  // fields missing
      {"Ann,zz,2,3,100,80,50,25,0.75", "Ann", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    vrk::String name;
    ProfileOptionRecord options;
    options.flags = 0x55;
    EXPECT_EQ(sp::ParseOptionsText(c.text.c_str(), name, options), c.parsed);
    EXPECT_STREQ(name.CStr(), c.name.c_str());
    if (!c.parsed) {
      EXPECT_EQ(options.flags, 0x55u) << "a failed scan changes nothing";
      continue;
    }
    EXPECT_EQ(options.flags, 0x1Fu);
    EXPECT_EQ(options.onFootLayout, 2);
    EXPECT_EQ(options.vehicleLayout, 3);
    EXPECT_FLOAT_EQ(options.musicVolume, 1.0f);
    EXPECT_FLOAT_EQ(options.effectsVolume, 0.8f);
    EXPECT_FLOAT_EQ(options.voiceVolume, 0.5f);
    EXPECT_FLOAT_EQ(options.colourScale, 0.25f);
    EXPECT_FLOAT_EQ(options.lookSensitivity, 0.75f);
  }
}

}  // namespace
