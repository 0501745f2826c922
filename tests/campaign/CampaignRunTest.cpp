// campaign end to end on the quick disc (the sample's campaign with maps that
// hand on by themselves): started as the loader starts it, it plays the game flow's maps in
// order behind the loading screen, carries the player's state across each
// hand-off unchanged, ends the game flow and hands back to the loader; two
// runs draw the same frames. In the second mission's checkpoint the player
// meets a soldier that takes cover, kneels and fires at it. A malformed start request ends the program
// with status 2 (on the sample disc), and a damaged game flow with a message naming it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun : support::CommandRun {
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scratch folder of its own, with the log file's folder in it.
class HostFolder {
 public:
  explicit HostFolder(const std::string& name)
      : path_(fs::temp_directory_path() / ("vx_campaign_" + name + "_" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_ / "proj" / "vx2");
  }
  ~HostFolder() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

ProgramRun RunCampaign(const fs::path& disc, const fs::path& host, const std::string& args) {
  const std::string command = "timeout 300 '" + (support::BinDir() / "campaign").string() + "' --disc '" +
                              disc.string() + "' --host '" + host.string() + "' " + args + " 2>&1";
  ProgramRun run;
  support::RunCommand(command, run);
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) lines.push_back(text.substr(from, at - from));
  return lines;
}

// The lines that begin with one of the prefixes, in order.
std::vector<std::string> Picked(const std::vector<std::string>& lines, std::initializer_list<const char*> prefixes) {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    for (const char* prefix : prefixes)
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

TEST(CampaignRun, TheSampleGameFlowPlaysItsMapsInOrderAndCarriesThePlayer) {
  std::string firstCrcs;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    HostFolder host("flow" + std::to_string(run));
    const fs::path crcs = host.Path() / "frames.crc";
    const ProgramRun r =
        RunCampaign(support::QuickDisc(), host.Path(), "--vblanks 1800 --frame-crc '" + crcs.string() + "' -fromloader");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> lines = Lines(r.output);

    // Each map entered and left by its exit kind, the missions in turn, the
    // end of the game flow and the hand-back to the loader.
    const std::vector<std::string> expected = {
        "Game flow \"game\" started",
        "Game flow: mission \"training\" started (1 of 2)",
        "Game flow: map \"gate\" entered (mission \"training\", entry 1)",
        "Map \"gate\" finished (exit 2)",
        "Game flow: map \"gate\" left",
        "Game flow: map \"court\" entered (mission \"training\", entry 1)",
        "Map \"court\" finished (exit 2)",
        "Game flow: mission \"training\" ended",
        "Game flow: map \"court\" left",
        "Game flow: mission \"escape\" started (2 of 2)",
        "Game flow: map \"checkpoint\" entered (mission \"escape\", entry 1)",
        "Map \"checkpoint\" finished (exit 2)",
        "Game flow: map \"checkpoint\" left",
        "Game flow: map \"roof\" entered (mission \"escape\", entry 1)",
        "Map \"roof\": end cinematic roof/outro",
        "Map \"roof\" finished (exit 2, end cinematic over)",
        "Game flow: mission \"escape\" ended",
        "Game flow: map \"roof\" left",
        "End of the game flow",
        "Game flow \"game\" ended",
        "The game flow is over: back to the loader",
        "console: exec \"cdrom0:\\SLUS_482.60;1\" \"-fromgame=1\"",
    };
    EXPECT_EQ(Picked(lines, {"Game flow", "Map \"gate\" finished", "Map \"court\" finished",
                             "Map \"checkpoint\" finished", "Map \"roof\" finished", "Map \"roof\": end", "End of",
                             "The game flow", "console: exec"}),
              expected)
        << r.output;

    // Every map is loaded behind the loading screen.
    EXPECT_EQ(Picked(lines, {"HUD: loading screen closed after"}).size(), 4u) << r.output;

    // The checkpoint's soldier runs to its cover, kneels there and hits the
    // player before the map hands on.
    const std::vector<std::string> fight =
        Picked(lines, {"Game flow: map \"checkpoint\"", "AI checkpoint_soldier: in cover at node",
                       "AI checkpoint_soldier: stand -> kneel", "AI checkpoint_soldier: fires a shot"});
    ASSERT_GE(fight.size(), 5u) << r.output;
    EXPECT_EQ(fight.front(), "Game flow: map \"checkpoint\" entered (mission \"escape\", entry 1)");
    EXPECT_EQ(fight[1].rfind("AI checkpoint_soldier: in cover at node", 0), 0u) << fight[1];
    EXPECT_EQ(fight[2], "AI checkpoint_soldier: stand -> kneel");
    EXPECT_NE(fight[3].find(" and hits player (health "), std::string::npos) << fight[3];
    EXPECT_EQ(fight.back(), "Game flow: map \"checkpoint\" left");

    // The player lands hurt in the first map and carries the same health,
    // weapons and ammunition across both hand-offs.
    const std::vector<std::string> out = Picked(lines, {"Player state carried out: "});
    const std::vector<std::string> in = Picked(lines, {"Player state carried in: "});
    ASSERT_EQ(out.size(), 4u) << r.output;
    ASSERT_EQ(in.size(), 3u) << r.output;
    const size_t prefix = std::string("Player state carried out: ").size();
    const size_t prefixIn = std::string("Player state carried in: ").size();
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(in[i].substr(prefixIn), out[i].substr(prefix));
    EXPECT_EQ(out[0].find("health 25.00"), std::string::npos) << "the fall cost health: " << out[0];
    EXPECT_NE(out[0].find("weapons 2:4"), std::string::npos) << out[0];

    // The same frames each time.
    const std::string frames = ReadText(crcs);
    std::map<int, uint32_t> parsed;
    ASSERT_TRUE(support::ReadCrcLog(crcs, parsed));
    if (run == 0) {
      firstCrcs = frames;
    } else {
      EXPECT_EQ(frames, firstCrcs);
    }
  }
}

// Start requests refused before anything starts, each with its reason and
// status 2: a slot out of range, a map word that names no game flow of its
// own (the sample's first map "gate" belongs to the game flow "game"), a
// game flow that is not on the disc. --help says what a level word means.
TEST(CampaignRun, AMalformedStartRequestEndsTheProgramWithStatusTwo) {
  HostFolder host("malformed");
  const struct {
    const char* words;
    const char* reason;
  } cases[] = {
      {"-fromloader -profile=7", "campaign: option \"profile\" is \"7\": not a whole number from 1 to 3"},
      {"gate", "level \"gate\" is a map, but there is no game flow \"gate\" to play it in"},
      {"level=court", "level \"court\" is a map, but there is no game flow \"court\""},
      {"nosuch.gfl", "level \"nosuch\" names no game flow on the disc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const ProgramRun r = RunCampaign(support::BuiltDisc(), host.Path(), std::string("--vblanks 600 ") + c.words);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Game flow"), std::string::npos) << "nothing starts: " << r.output;
  }
  const ProgramRun help = RunCampaign(support::BuiltDisc(), host.Path(), "--help");
  EXPECT_EQ(help.status, 0) << help.output;
  for (const char* line : {"  NAME      a map, played in the game flow and mission of the same name",
                           "  NAME.gfl  a game flow, on its title when it has one",
                           "  (none)    the default game flow \"game\": on its title"})
    EXPECT_NE(help.output.find(line), std::string::npos) << line << "\n" << help.output;
}

// A game flow whose record is damaged (its saved-variables chunk renamed in
// the disc's archive) is reported with its name and its file, and the
// program ends with status 1 instead of starting it over and over.
TEST(CampaignRun, ADamagedGameFlowIsReportedAndEndsTheRun) {
  HostFolder host("damaged");
  const fs::path disc = host.Path() / "disc";
  fs::copy(support::BuiltDisc(), disc, fs::copy_options::recursive);
  fs::path archive;
  for (const auto& entry : fs::recursive_directory_iterator(disc))
    if (entry.path().filename() == "VX2.ARC") archive = entry.path();
  ASSERT_FALSE(archive.empty());
  std::string bytes = ReadText(archive);
  const size_t at = bytes.find("savevars");  // the game flow's comes first
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'X';
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;

  const ProgramRun r = RunCampaign(disc, host.Path(), "--vblanks 1800 -fromloader");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Game flow \"game\": the saved-variables chunk is missing; not loaded"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("game_gfl"), std::string::npos) << "the file is named: " << r.output;
  EXPECT_NE(r.output.find("campaign: \"game\" cannot be loaded; the game flow stops"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("stopped after"), std::string::npos) << "the run ends by itself: " << r.output;
}

}  // namespace
