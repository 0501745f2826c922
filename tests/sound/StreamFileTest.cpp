// Stream file reads: files read by the real file server into its IOP
// buffers, the first read of a file fetching the header through the sound
// driver, and cancelling and closing while reads are in flight.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "StreamFixture.h"

namespace sound_test {
namespace {

using namespace vrk;

struct Delivery {
  std::vector<uint8_t> header;  // empty when none came
  uint32_t buffer;
  int32_t size;
  void* user;
  std::vector<uint8_t> data;  // the buffer's first `size` bytes
};

std::vector<Delivery>& Deliveries() {
  static std::vector<Delivery> d;
  return d;
}

const uint8_t* IopBytes(uint32_t address) { return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address)); }

// Records the delivery, copies its data and gives the buffer back.
void Record(const uint8_t* header, uint32_t buffer, int32_t size, void* user) {
  Delivery d{{}, buffer, size, user, {}};
  if (header != nullptr) d.header.assign(header, header + kStreamHeaderFetch);
  if (buffer != 0) {
    d.data.assign(IopBytes(buffer), IopBytes(buffer) + size);
    FreeStreamIopBuffer(buffer);
  }
  Deliveries().push_back(d);
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
  return {v.begin() + static_cast<ptrdiff_t>(from), v.begin() + static_cast<ptrdiff_t>(from + n)};
}

// The test's stream file, put for the test that asks.
const std::vector<uint8_t>& TestFile() {
  static const std::vector<uint8_t> file = SineStream(3.0, 440.0);  // 86 KB
  PutStreamFile("streams/reads.str", file);
  return file;
}

bool AllIdle() { return AudioFileRequestsInUse() == 0 && AudioFilesInUse() == 0; }

TEST(StreamFiles, OpenAndRequestLimits) {
  const std::vector<uint8_t>& file = TestFile();
  WithStreamSystem([&] {
    Deliveries().clear();
    EXPECT_EQ(AudioFile::Open("streams/missing.str"), nullptr);
    std::vector<AudioFile*> open;
    for (int i = 0; i < kAudioFiles; ++i) open.push_back(AudioFile::Open("streams/reads.str"));
    for (AudioFile* f : open) ASSERT_NE(f, nullptr);
    EXPECT_EQ(AudioFile::GetSize(open[0]), static_cast<int32_t>(file.size()));
    EXPECT_EQ(AudioFile::Open("streams/reads.str"), nullptr) << "a ninth file";

    for (int i = 0; i < kAudioFileRequests; ++i)
      EXPECT_TRUE(AudioFile::Read(open[i % kAudioFiles], 0x800 * i, 0x800, Record, nullptr)) << i;
    EXPECT_FALSE(AudioFile::Read(open[0], 0, 0x800, Record, nullptr)) << "a 25th request";
    for (AudioFile* f : open) AudioFile::Close(f);
    EXPECT_TRUE(FramesUntil(AllIdle));
    EXPECT_EQ(Deliveries().size(), static_cast<size_t>(kAudioFileRequests)) << "every callback once";
  });
}

TEST(StreamFiles, TheFirstReadFetchesTheHeaderUntilOneHasCompleted) {
  const std::vector<uint8_t>& file = TestFile();
  WithStreamSystem([&] {
    Deliveries().clear();
    AudioFile* f = AudioFile::Open("streams/reads.str");
    ASSERT_NE(f, nullptr);
    const auto size = static_cast<int32_t>(file.size());
    // A read past the end fails and leaves the header wanted.
    ASSERT_TRUE(AudioFile::Read(f, size, 0x800, Record, nullptr));
    ASSERT_TRUE(FramesUntil([] { return Deliveries().size() == 1; }));
    EXPECT_EQ(Deliveries()[0].buffer, 0u);
    EXPECT_TRUE(Deliveries()[0].header.empty());
    StreamFrames(1);  // retired
    EXPECT_TRUE(f->WantsHeader());

    int user = 0;
    ASSERT_TRUE(AudioFile::Read(f, 0, kStreamFirstRead, Record, &user));
    ASSERT_TRUE(AudioFile::Read(f, kStreamFirstRead, 0x1000, Record, &user)) << "queued before the first completed";
    ASSERT_TRUE(FramesUntil([] { return Deliveries().size() == 3; }));
    StreamFrames(1);
    ASSERT_TRUE(AudioFile::Read(f, kStreamFirstRead + 0x1000, 0x1000, Record, &user));
    ASSERT_TRUE(FramesUntil([] { return Deliveries().size() == 4; }));

    const std::vector<Delivery>& d = Deliveries();
    EXPECT_EQ(d[1].header, Slice(file, 0, kStreamHeaderFetch));
    EXPECT_EQ(d[1].data, Slice(file, 0, kStreamFirstRead));
    EXPECT_EQ(d[1].user, &user);
    // Asked for before the first was retired: this read fetched its own
    // buffer's first bytes, which the loader no longer needs.
    EXPECT_EQ(d[2].header, Slice(file, kStreamFirstRead, kStreamHeaderFetch));
    EXPECT_EQ(d[2].data, Slice(file, kStreamFirstRead, 0x1000));
    EXPECT_TRUE(d[3].header.empty()) << "after the first was retired";
    EXPECT_EQ(d[3].data, Slice(file, kStreamFirstRead + 0x1000, 0x1000));
    EXPECT_FALSE(f->WantsHeader());
    AudioFile::Close(f);
    EXPECT_TRUE(FramesUntil(AllIdle));
  });
}

// Closes the file in `closeNext` from within a callback.
AudioFile* g_closeNext = nullptr;
void CloseOther(const uint8_t* header, uint32_t buffer, int32_t size, void* user) {
  Record(header, buffer, size, user);
  if (g_closeNext != nullptr) AudioFile::Close(g_closeNext);
  g_closeNext = nullptr;
}

TEST(StreamFiles, ClosingWhileReadsAreInFlightEndsEachReadOnceWithoutData) {
  TestFile();
  WithStreamSystem([&] {
    Deliveries().clear();
    // Closed at once: the read ends without data once the file server is done.
    AudioFile* f = AudioFile::Open("streams/reads.str");
    ASSERT_NE(f, nullptr);
    int first = 1;
    ASSERT_TRUE(AudioFile::Read(f, 0, kStreamFirstRead, Record, &first));
    AudioFile::Close(f);
    AudioFile::Close(f);  // a second close changes nothing
    EXPECT_TRUE(FramesUntil(AllIdle));
    ASSERT_EQ(Deliveries().size(), 1u);
    EXPECT_EQ(Deliveries()[0].buffer, 0u);
    EXPECT_EQ(Deliveries()[0].user, &first);

    // A callback of the first file, run inside the open-file walk, closes
    // the second, next in the walk; the walk goes on to the third.
    Deliveries().clear();
    AudioFile* a = AudioFile::Open("streams/reads.str");
    AudioFile* b = AudioFile::Open("streams/reads.str");
    AudioFile* c = AudioFile::Open("streams/reads.str");
    ASSERT_TRUE(a && b && c);
    int ua = 0, ub = 0, uc = 0;
    ASSERT_TRUE(AudioFile::Read(a, 0, 0x800, Record, &ua));  // the header, so that a's next read wants none
    ASSERT_TRUE(FramesUntil([] { return Deliveries().size() == 1; }));
    StreamFrames(1);
    Deliveries().clear();
    g_closeNext = b;
    ASSERT_TRUE(AudioFile::Read(a, 0x800, 0x800, CloseOther, &ua));
    ASSERT_TRUE(AudioFile::Read(b, 0x1000, 0x1000, Record, &ub));
    ASSERT_TRUE(AudioFile::Read(c, 0x2000, 0x1000, Record, &uc));
    EXPECT_TRUE(FramesUntil([] { return Deliveries().size() == 3; }));
    EXPECT_EQ(g_closeNext, nullptr);
    AudioFile::Close(a);
    AudioFile::Close(c);
    EXPECT_TRUE(FramesUntil(AllIdle));
    int seen[3] = {0, 0, 0};
    for (const Delivery& d : Deliveries()) {
      seen[0] += d.user == &ua ? 1 : 0;
      seen[1] += d.user == &ub ? 1 : 0;
      seen[2] += d.user == &uc ? 1 : 0;
      if (d.user == &uc) {
        EXPECT_EQ(d.data, Slice(TestFile(), 0x2000, 0x1000));
      }
    }
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen[2], 1);
  });
}

}  // namespace
}  // namespace sound_test
