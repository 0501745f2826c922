// Damaged chunk files: a file cut at many points and files with flipped
// bytes, read through the file server. Every load ends within a bounded
// number of steps; a failed load is reported exactly once and keeps the
// resources it recorded before the damage.
#include <gtest/gtest.h>

#include "ChunkFileTestSupport.h"
#include "platform/LzssStream.h"
#include "tools/LzssWriter.h"

namespace {

using namespace chunktest;
using console::test::RunOnEe;

constexpr int kMaxSteps = 100000;
const char* const kPath = "chunks/damaged.vrk";
const char* const kReport = "*** Error loading chunk file chunks/damaged.vrk: ";

std::vector<uint8_t> WholeFile() {
  tools::ChunkFileWriter w;
  std::vector<uint8_t> bytes(700);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31);
  w.AddResource({"testsync", "one", "", {"a", "b"}, BodySpec{{0, 1}, bytes, {"x"}}.Write()});
  w.AddResource({"testasyn", "two", "", {"c"}, BodySpec{{0}, std::vector<uint8_t>(1500, 7), {"y", "z"}}.Write()});
  w.AddResource({"unknown", "three", "", {}, BodySpec{{}, bytes, {}}.Write()});
  w.AddResource({"testsync", "four", "french", {}, BodySpec{}.Write()});
  w.AddResource({"testsync", "five", "", {}, BodySpec{{}, {}, {"n1", "n2", "n3"}}.Write()});
  w.AddResource({"testasyn", "six", "", {"d", "e"}, BodySpec{{1, 0}, bytes, {}}.Write()});
  std::vector<uint8_t> out;
  EXPECT_TRUE(w.Write(out));
  return out;
}

struct Outcome {
  int32_t state = -1;
  int steps = 0;
  std::string output;
  std::vector<std::string> names;  // of the recorded resources, in order
};

// Loads the file as it stands in the folder.
Outcome Load() {
  Outcome o;
  RunOnEe([&] {
    auto* sync = new SyncType("testsync");
    auto* async = new AsyncType("testasyn");
    testing::internal::CaptureStderr();
    ChunkFileLoader* loader = GetStreamManager()->OpenChunkFile(kPath);
    if (loader != nullptr) {
      o.steps = Drive(*loader, kMaxSteps);
      o.state = loader->state;
      for (int i = 0; i < loader->GetContents()->GetCount(); ++i) {
        o.names.push_back(static_cast<TestResource*>(loader->GetContents()->GetAt(i))->name);
      }
      delete loader;
    }
    o.output = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ChunkFileLoader::IsWindowInUse());
    EXPECT_EQ(GetStreamManager()->GetLoaderCount(), 0);
    EXPECT_EQ(TestResource::live, 0);
    delete sync;
    delete async;
  });
  return o;
}

using ChunkFileRobustnessTest = ChunkFileFixture;

TEST_F(ChunkFileRobustnessTest, EveryCutFailsOnceAndKeepsWhatWasLoaded) {
  const std::vector<uint8_t> whole = WholeFile();
  PutFile(kPath, whole);
  const Outcome full = Load();
  ASSERT_EQ(full.state, ChunkFileLoader::kDone);
  ASSERT_EQ(full.output, "");
  ASSERT_EQ(full.names, (std::vector<std::string>{"one", "two", "five", "six"}));

  // Every byte through the headers and the symbol list, then a stride that
  // lands at every offset modulo 16 and on the last bytes.
  std::vector<size_t> cuts;
  for (size_t n = 0; n < 160; ++n) cuts.push_back(n);
  for (size_t n = 160; n < whole.size(); n += 23) cuts.push_back(n);
  for (size_t n = 1; n <= 8; ++n) cuts.push_back(whole.size() - n);

  for (size_t n : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(n) + " of " + std::to_string(whole.size()));
    PutFile(kPath, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n)));
    const Outcome o = Load();
    EXPECT_EQ(o.state, ChunkFileLoader::kFailed);
    EXPECT_LT(o.steps, kMaxSteps);
    EXPECT_EQ(Count(o.output, kReport), 1) << o.output;
    // The resources recorded are the first of the whole file's.
    ASSERT_LE(o.names.size(), full.names.size());
    EXPECT_TRUE(std::equal(o.names.begin(), o.names.end(), full.names.begin()));
    if (HasFailure()) break;
  }
}

TEST_F(ChunkFileRobustnessTest, FlippedBytesEndTheLoadCleanly) {
  const std::vector<uint8_t> whole = WholeFile();
  std::vector<std::pair<size_t, uint8_t>> flips;
  for (size_t at = 0; at < 200; ++at) flips.emplace_back(at, 0xFF);
  uint32_t seed = 12345;
  for (int i = 0; i < 150; ++i) {
    seed = seed * 1103515245u + 12345u;
    flips.emplace_back((seed >> 8) % whole.size(), static_cast<uint8_t>(1u << ((seed >> 4) & 7)));
  }

  int failed = 0;
  for (const auto& [at, mask] : flips) {
    SCOPED_TRACE("byte " + std::to_string(at) + " xor " + std::to_string(mask));
    std::vector<uint8_t> damaged = whole;
    damaged[at] ^= mask;
    PutFile(kPath, damaged);
    const Outcome o = Load();
    EXPECT_TRUE(o.state == ChunkFileLoader::kDone || o.state == ChunkFileLoader::kFailed) << o.state;
    EXPECT_LT(o.steps, kMaxSteps);
    EXPECT_EQ(Count(o.output, kReport), o.state == ChunkFileLoader::kFailed ? 1 : 0) << o.output;
    if (o.state == ChunkFileLoader::kFailed) ++failed;
    if (HasFailure()) break;
  }
  // The header and chunk sizes sit in the flipped range: some loads fail.
  EXPECT_GT(failed, 0);
}

// A compressed stream does not know its length: a cut shows only when the
// data stops, while a chunk header or a body is being waited for.
TEST_F(ChunkFileRobustnessTest, CompressedCutsFailOnce) {
  const std::vector<uint8_t> packed = tools::CompressLzss(WholeFile());
  RunOnEe([] {
    LzssStream::Install();
    GetStreamManager()->SetCompressed(1);
  });
  PutFile(kPath, packed);
  const Outcome full = Load();
  ASSERT_EQ(full.state, ChunkFileLoader::kDone);
  ASSERT_EQ(full.names.size(), 4u);

  for (size_t n = 0; n < packed.size(); n += 41) {
    SCOPED_TRACE("cut at " + std::to_string(n) + " of " + std::to_string(packed.size()));
    PutFile(kPath, std::vector<uint8_t>(packed.begin(), packed.begin() + static_cast<ptrdiff_t>(n)));
    const Outcome o = Load();
    EXPECT_EQ(o.state, ChunkFileLoader::kFailed);
    EXPECT_LT(o.steps, kMaxSteps);
    EXPECT_EQ(Count(o.output, kReport), 1) << o.output;
    ASSERT_LE(o.names.size(), full.names.size());
    EXPECT_TRUE(std::equal(o.names.begin(), o.names.end(), full.names.begin()));
    if (HasFailure()) break;
  }
}

}  // namespace
