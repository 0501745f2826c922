// Replays every file of every target's corpus (fuzz/corpus/<target>/)
// through its target. A reader that refuses an input with a report passes;
// a crash, a hang or (in a sanitizer build) a sanitizer report fails. Each
// target must have a corpus and each corpus folder a target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"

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

}  // namespace
