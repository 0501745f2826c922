// Save-state streams: values written by a StateWriter read back in order;
// readers without a buffer and readers of cut-off or overlong states answer
// the caller's defaults and never touch bytes outside their buffer.
#include "world/creatures/StateStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/String.h"
#include "foundation/Vector.h"
#include "support/EeRunner.h"

namespace {

using vrk::StateReader;
using vrk::StateWriter;
using vrk::Vector3;

// The values of one behaviour's state, written and read in the same order.
struct Sample {
  bool flag = true;
  uint8_t byte = 0xA5;
  int32_t count = -123456;
  float speed = 2.5f;
  Vector3 at{1.0f, -2.0f, 3.5f, 9.0f};
  std::string name = "turret_07";
};

void WriteSample(StateWriter& w, const Sample& s) {
  w.WriteBool(s.flag);
  w.WriteByte(s.byte);
  w.WriteInt(s.count);
  w.WriteFloat(s.speed);
  w.WriteVector3(s.at);
  w.WriteString(vrk::String(s.name.c_str()));
}

// Reads a Sample with the defaults of a fresh start.
Sample ReadSample(StateReader& r) {
  Sample s;
  s.flag = r.ReadBool(false);
  s.byte = r.ReadByte(7);
  s.count = r.ReadInt(42);
  s.speed = r.ReadFloat(1.0f);
  Vector3 at(0.0f, 0.0f, 0.0f, 4.0f);
  r.ReadVector3(at, Vector3(5.0f, 6.0f, 7.0f, 8.0f));
  s.at = at;
  vrk::String name;
  r.ReadString(name, vrk::String("nobody"));
  s.name = name.CStr();
  return s;
}

constexpr uint32_t kSampleSize = 1 + 1 + 4 + 4 + 12 + 1 + 9;

void ExpectDefaults(const Sample& s) {
  EXPECT_FALSE(s.flag);
  EXPECT_EQ(s.byte, 7);
  EXPECT_EQ(s.count, 42);
  EXPECT_EQ(s.speed, 1.0f);
  EXPECT_EQ(s.at.x, 5.0f);
  EXPECT_EQ(s.at.w, 8.0f);  // the whole default, w included
  EXPECT_EQ(s.name, "nobody");
}

TEST(StateStreamTest, ValuesRoundTripInTheDocumentedByteFormat) {
  console::test::RunOnEe([] {
    std::vector<uint8_t> buffer(64, 0xEE);
    StateWriter w(buffer.data(), buffer.size());
    WriteSample(w, Sample{});
    ASSERT_FALSE(w.Overflowed());
    ASSERT_EQ(w.GetOffset(), kSampleSize);
    // Little-endian, no padding: bool 1, byte, int, then the float's bits.
    const uint8_t head[] = {1, 0xA5, 0xC0, 0x1D, 0xFE, 0xFF, 0x00, 0x00, 0x20, 0x40};
    EXPECT_EQ(std::memcmp(buffer.data(), head, sizeof head), 0);
    EXPECT_EQ(buffer[22], 9);  // string length byte, then the characters
    EXPECT_EQ(std::memcmp(&buffer[23], "turret_07", 9), 0);
    EXPECT_EQ(buffer[kSampleSize], 0xEE) << "nothing written past the values";

    StateReader r(buffer.data(), kSampleSize);
    const Sample s = ReadSample(r);
    EXPECT_TRUE(s.flag);
    EXPECT_EQ(s.byte, 0xA5);
    EXPECT_EQ(s.count, -123456);
    EXPECT_EQ(s.speed, 2.5f);
    EXPECT_EQ(s.at.x, 1.0f);
    EXPECT_EQ(s.at.y, -2.0f);
    EXPECT_EQ(s.at.z, 3.5f);
    EXPECT_EQ(s.at.w, 4.0f) << "the fourth component of the output is kept";
    EXPECT_EQ(s.name, "turret_07");
    EXPECT_EQ(r.GetOffset(), kSampleSize);
    EXPECT_FALSE(r.Failed());
  });
}

TEST(StateStreamTest, StringsUpTo255CharactersRoundTripAndLongerOnesAreCut) {
  console::test::RunOnEe([] {
    std::vector<uint8_t> buffer(600);
    StateWriter w(buffer.data(), buffer.size());
    w.WriteString(vrk::String());
    EXPECT_EQ(w.GetOffset(), 1u);
    EXPECT_EQ(buffer[0], 0);  // the empty string is the single byte 0
    w.WriteString(vrk::String(255, 'a'));
    testing::internal::CaptureStderr();
    w.WriteString(vrk::String(300, 'b'));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cut"), std::string::npos);
    w.WriteInt(77);
    EXPECT_EQ(w.GetOffset(), 1u + 256u + 256u + 4u);

    StateReader r(buffer.data(), w.GetOffset());
    vrk::String s("x");
    r.ReadString(s, vrk::String("default"));
    EXPECT_TRUE(s.IsEmpty());
    r.ReadString(s, vrk::String("default"));
    EXPECT_EQ(s.Length(), 255);
    EXPECT_EQ(s.CStr()[254], 'a');
    r.ReadString(s, vrk::String("default"));
    EXPECT_EQ(s.Length(), 255);
    EXPECT_EQ(s.CStr()[0], 'b');
    EXPECT_EQ(r.ReadInt(0), 77) << "the stream stays readable after a cut string";
  });
}

TEST(StateStreamTest, TheEmptyReaderAnswersDefaultsAndNeverMoves) {
  console::test::RunOnEe([] {
    for (StateReader* r : {&StateReader::Empty(), new StateReader(nullptr, 100)}) {
      EXPECT_FALSE(r->HasSource());
      ExpectDefaults(ReadSample(*r));
      EXPECT_EQ(r->Skip(16), 0u);
      EXPECT_EQ(r->EnterBlock(), 0);
      r->Align();
      r->LeaveBlock();
      EXPECT_EQ(r->GetOffset(), 0u);
      EXPECT_EQ(r->GetDepth(), 0);
      EXPECT_FALSE(r->Failed());
      if (r != &StateReader::Empty()) delete r;
    }
  });
}

// Every cut of a valid state: the values before the cut are read, the cut
// value and every later one answer their defaults, and the truncation is
// reported once. The buffer is copied to an exact-size heap block so that
// the sanitizers catch any read past it.
TEST(StateStreamTest, TruncatedStatesGiveDefaultsFromTheCutOn) {
  console::test::RunOnEe([] {
    std::vector<uint8_t> full(kSampleSize);
    StateWriter w(full.data(), full.size());
    WriteSample(w, Sample{});
    for (uint32_t cut = 0; cut < kSampleSize; ++cut) {
      std::unique_ptr<uint8_t[]> part(new uint8_t[cut]);  // not null, even for 0 bytes
      std::copy(full.begin(), full.begin() + cut, part.get());
      StateReader r(part.get(), cut);
      testing::internal::CaptureStderr();
      const Sample s = ReadSample(r);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_TRUE(r.Failed()) << cut;
      EXPECT_EQ(r.GetOffset(), cut) << cut;
      EXPECT_NE(err.find("cut off"), std::string::npos) << cut;
      EXPECT_EQ(err.find("cut off"), err.rfind("cut off")) << "reported once, cut " << cut;
      // Whole values before the cut keep their saved values.
      EXPECT_EQ(s.flag, cut >= 1) << cut;
      EXPECT_EQ(s.count, cut >= 6 ? -123456 : 42) << cut;
      EXPECT_EQ(s.at.x, cut >= 22 ? 1.0f : 5.0f) << cut;
      EXPECT_EQ(s.name, "nobody") << cut;  // the string is last: always cut
    }
  });
}

// A length byte or block header that claims more than the buffer holds.
TEST(StateStreamTest, OverlongLengthsAndSkipsStopAtTheEnd) {
  console::test::RunOnEe([] {
    const uint8_t str[] = {200, 'a', 'b', 'c'};
    StateReader r(str, sizeof str);
    vrk::String s;
    testing::internal::CaptureStderr();
    r.ReadString(s, vrk::String("kept"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cut off"), std::string::npos);
    EXPECT_STREQ(s.CStr(), "kept");
    EXPECT_EQ(r.ReadByte(9), 9) << "no stray byte after the failure";

    // A block whose header says to skip more than there is.
    std::vector<uint8_t> buffer(8);
    StateWriter w(buffer.data(), buffer.size());
    w.WriteInt(0x7FFFFFF0);
    w.WriteInt(5);
    StateReader b(buffer.data(), buffer.size());
    const int32_t header = b.EnterBlock();
    EXPECT_EQ(b.GetDepth(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(b.Skip(static_cast<uint32_t>(header)), 4u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.GetOffset(), 8u);
    EXPECT_EQ(b.ReadInt(-1), -1);
    b.LeaveBlock();
    EXPECT_EQ(b.GetDepth(), 0);
  });
}

TEST(StateStreamTest, BlocksAndAlignment) {
  console::test::RunOnEe([] {
    std::vector<uint8_t> buffer(32);
    StateWriter w(buffer.data(), buffer.size());
    w.WriteInt(5);  // block header: the size of its values
    w.WriteByte(1);
    w.WriteInt(0x11223344);  // an unknown block's values
    w.WriteByte(0);
    w.WriteByte(0);
    w.WriteByte(0);
    w.WriteInt(99);  // after alignment

    StateReader r(buffer.data(), w.GetOffset());
    r.Align();
    EXPECT_EQ(r.GetOffset(), 0u) << "an aligned cursor does not move";
    const int32_t size = r.EnterBlock();
    EXPECT_EQ(size, 5);
    EXPECT_EQ(r.Skip(static_cast<uint32_t>(size)), 4u);  // the offset before the skip
    r.LeaveBlock();
    EXPECT_EQ(r.GetDepth(), 0);
    r.Align();
    EXPECT_EQ(r.GetOffset(), 12u);
    EXPECT_EQ(r.ReadInt(0), 99);
    EXPECT_FALSE(r.Failed());

    // Leaving a block never entered is reported and keeps the depth at 0.
    testing::internal::CaptureStderr();
    r.LeaveBlock();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not entered"), std::string::npos);
    EXPECT_EQ(r.GetDepth(), 0);
  });
}

// A writer never writes past its capacity: the write that does not fit and
// every later one are dropped, with one report.
TEST(StateStreamTest, WritersStopAtTheirCapacity) {
  console::test::RunOnEe([] {
    for (uint32_t capacity = 0; capacity < kSampleSize; ++capacity) {
      std::vector<uint8_t> buffer(capacity + 4, 0xEE);
      StateWriter w(buffer.data(), capacity);
      testing::internal::CaptureStderr();
      WriteSample(w, Sample{});
      w.WriteByte(1);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_TRUE(w.Overflowed()) << capacity;
      EXPECT_LE(w.GetOffset(), capacity);
      EXPECT_EQ(err.find("does not fit"), err.rfind("does not fit")) << capacity;
      EXPECT_NE(err.find("does not fit"), std::string::npos) << capacity;
      for (uint32_t i = capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << capacity;
    }
    StateWriter none;
    testing::internal::CaptureStderr();
    none.WriteInt(1);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(none.Overflowed());
  });
}

}  // namespace
