// Replays every file of every target's corpus (fuzz/corpus/<target>/)
// through its target. A reader that refuses an input with a report passes;
// a crash, a hang or (in a sanitizer build) a sanitizer report fails. Each
// target must have a corpus and each corpus folder a target.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "support/EeRunner.h"
#include "foundation/KeywordSet.h"
#include "fuzz/support/DoPacketKey.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/Plugins/RC4Encryption.h"

namespace {

namespace fs = std::filesystem;

// The corpus root comes from the environment (CTest sets it).
fs::path CorpusRoot() {
  const char* root = std::getenv("VX_FUZZ_CORPUS");
  return root ? fs::path(root) : fs::path("fuzz/corpus");
}

std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const fuzz::Target& t : fuzz::Targets()) names.push_back(t.name);
  return names;
}

class FuzzCorpus : public testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, EveryFileRunsThroughItsTarget) {
  const fuzz::Target* target = fuzz::Find(GetParam());
  ASSERT_NE(target, nullptr);
  const fs::path dir = CorpusRoot() / GetParam();
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no corpus in " << dir;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    // Readers report refusals on standard output: keep the test's output
    // to what fails.
    testing::internal::CaptureStdout();
    target->body(bytes.data(), bytes.size());
    testing::internal::GetCapturedStdout();
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, testing::ValuesIn(TargetNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(FuzzCorpusFolders, EachFolderHasATarget) {
  for (const fs::directory_entry& e : fs::directory_iterator(CorpusRoot())) {
    if (e.is_directory()) {
      EXPECT_NE(fuzz::Find(e.path().filename().string()), nullptr) << e.path();
    }
  }
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The files named seed-* are the seed tool's: each is what the tool makes
// from the writers and the sample data now, so running it (make fuzz-seeds)
// changes no file of the corpus, and none stands under a seed's name that the
// tool did not make (the tool would write over it). Inputs kept for other
// reasons have other names.
TEST(FuzzCorpusFolders, EverySeedIsWhatTheSeedToolMakes) {
  // The sample data's sources lie beside the corpus's folder: data/ and
  // fuzz/corpus/ of the source tree.
  const fs::path data = CorpusRoot().parent_path().parent_path() / "data";
  ASSERT_TRUE(fs::is_directory(data)) << data;
  const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "fuzz_seeds";
  const fs::path made = fs::temp_directory_path() / ("vx_fuzz_seeds_" + std::to_string(::getpid()));
  fs::remove_all(made);
  fs::create_directories(made);
  const std::string command = "'" + tool.string() + "' '" + made.string() + "' '" + data.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const fs::directory_entry& folder : fs::directory_iterator(CorpusRoot())) {
    if (!folder.is_directory()) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(folder.path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("seed-", 0) != 0) continue;
      const fs::path fresh = made / folder.path().filename() / name;
      const std::string what = folder.path().filename().string() + "/" + name;
      if (!fs::exists(fresh)) {
        ADD_FAILURE() << what << " is not a seed the tool makes: give it another name";
        continue;
      }
      EXPECT_TRUE(ReadBytes(e.path()) == ReadBytes(fresh)) << what << " is not what the tool makes now: make fuzz-seeds";
    }
  }
  fs::remove_all(made);
}

// The sound definition seeds reach the sound code: each one's keyword record
// reads (a keyword chunk must start 4-aligned behind its symbol list, or the
// reader refuses it before the sound manager's types see it).
TEST(FuzzCorpusFolders, SoundDefinitionSeedsHoldReadableKeywordRecords) {
  const fs::path dir = CorpusRoot() / "sound_definition";
  int seeds = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("seed-", 0) != 0) continue;
    ++seeds;
    const std::vector<uint8_t> bytes = ReadBytes(e.path());
    bool read = false;
    console::test::RunOnEe([&] {
      fuzz::BodyInput body(bytes.data(), bytes.size());
      vrk::KeywordSet definition = vrk::KeywordSet::Create();
      read = definition.Read(body.Input());
    });
    EXPECT_TRUE(read) << e.path();
  }
  EXPECT_GT(seeds, 0);
}

// The DO packet seeds reach the message reads: each opens as a message,
// the plain ones with the default plug-ins and the "-rc4" ones under the
// target's key (a seed the checksum refuses only tests the refusal).
TEST(FuzzCorpusFolders, DoPacketSeedsOpenAsMessages) {
  int seeds = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(CorpusRoot() / "do_packet")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("seed-", 0) != 0) continue;
    ++seeds;
    const std::vector<uint8_t> bytes = ReadBytes(e.path());
    bool opened = false;
    console::test::RunOnEe([&] {
      Kit::DOTransportProtocol protocol;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, "-rc4") == 0) {
        auto* rc4 = new Kit::RC4Encryption;
        rc4->SetKey(fuzz::kDoPacketKey, sizeof fuzz::kDoPacketKey);
        protocol.SetEncryption(rc4);
      }
      Kit::Buffer packet;
      packet.Write(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
      Kit::Message* message = protocol.BufferToMessage(packet);
      opened = message != nullptr;
      protocol.DeleteMessage(message);
    });
    EXPECT_TRUE(opened) << e.path();
  }
  EXPECT_GT(seeds, 0);
}

}  // namespace
