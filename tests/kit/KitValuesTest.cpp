// Kit values: dates, results, strings, buffers and bit streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/Core/BitStream.h"
#include "kit/Core/Buffer.h"
#include "kit/Core/ProductInfo.h"
#include "kit/Core/Result.h"
#include "kit/Core/String.h"
#include "kit/Core/SystemError.h"
#include "kit/Core/Time.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;

namespace {

TEST(KitValues, DatesPackTheirFields) {
  struct Case {
    uint32_t y, mo, d, h, mi, s;
    uint64_t packed;
  };
  const Case cases[] = {
      {2004, 5, 6, 7, 8, 9, 0x1F514C7209ull},
      {0, 0, 0, 0, 0, 59, 59},
      {2047, 12, 31, 23, 59, 59, (2047ull << 26) | (12ull << 22) | (31ull << 17) | (23ull << 12) | (59ull << 6) | 59},
  };
  for (const Case& c : cases) {
    const Kit::DateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(t.GetValue(), c.packed) << c.y;
    EXPECT_EQ(t.GetYear(), c.y);
    EXPECT_EQ(t.GetMonth(), c.mo);
    EXPECT_EQ(t.GetDay(), c.d);
    EXPECT_EQ(t.GetHour(), c.h);
    EXPECT_EQ(t.GetMinute(), c.mi);
    EXPECT_EQ(t.GetSecond(), c.s);
  }
  EXPECT_EQ(Kit::DateTime().GetValue(), 0u);
}

TEST(KitValues, ResultsSucceedWhileTheSignBitIsClear) {
  struct Case {
    Kit::Result result;
    uint32_t code;
    bool success;
  };
  const Case cases[] = {
      {Kit::Result(true), 0x00010001u, true},
      {Kit::Result(false), 0x80010001u, false},
      {Kit::Result(), 0x80010001u, false},
      {Kit::Result(0x80010002u), 0x80010002u, false},
      {Kit::Result(0x7FFFFFFFu), 0x7FFFFFFFu, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result.GetCode(), c.code);
    EXPECT_EQ(c.result.IsSuccess(), c.success);
    EXPECT_TRUE(c.result == c.success);
    EXPECT_FALSE(c.result == !c.success);
    EXPECT_TRUE(c.result == c.code);
    EXPECT_FALSE(c.result == (c.code ^ 1u));
  }
  Kit::Result copy(0x00010001u, "file", 12);
  Kit::Result target;
  target = copy;
  EXPECT_EQ(target.GetLine(), 12);
  EXPECT_STREQ(target.GetFile(), "file");
}

TEST(KitValues, AStringFormatsFromItsOwnText) {
  RunOnEe([] {
    Kit::String s("abc");
    s.Format("%s-%s", s.CStr(), s.CStr());
    EXPECT_STREQ(s.CStr(), "abc-abc");
  });
}

TEST(KitValues, StringsTreatNullAsEmpty) {
  RunOnEe([] {
    const Kit::String null(nullptr), empty(""), never, abc("abc"), abd("abd");
    EXPECT_TRUE(null.IsNull());
    EXPECT_TRUE(never.IsNull());
    EXPECT_FALSE(empty.IsNull());
    struct Case {
      const Kit::String& a;
      const Kit::String& b;
      bool equal;
      bool less;
    };
    const Case cases[] = {
        {null, empty, true, false}, {empty, null, true, false}, {null, abc, false, true},
        {abc, null, false, false},  {abc, abd, false, true},    {abd, abc, false, false},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(c.a == c.b, c.equal) << c.a.CStr() << " vs " << c.b.CStr();
      EXPECT_EQ(c.a < c.b, c.less) << c.a.CStr() << " vs " << c.b.CStr();
    }
    EXPECT_EQ(null.GetLength(), 0u);
    EXPECT_TRUE(null == "");
    EXPECT_STREQ(null.CStr(), "");

    Kit::String s("ab");
    s.Concatenate("cd");
    EXPECT_STREQ(s.CStr(), "abcd");
    s = s;  // self-assignment keeps the text
    EXPECT_STREQ(s.CStr(), "abcd");
    Kit::String copy = s;
    s.Format("%s-%d", copy.CStr(), 42);
    EXPECT_STREQ(s.CStr(), "abcd-42");
    EXPECT_STREQ(copy.CStr(), "abcd");
    // Format sizes the text to its result, however long.
    const std::string wide(5000, 'x');
    s.Format("%s!", wide.c_str());
    EXPECT_EQ(s.GetLength(), 5001u);
    s.Reserve(16);
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_FALSE(s.IsNull());
  });
}

TEST(KitValues, BuffersDoubleAndWriteAtPositions) {
  RunOnEe([] {
    struct Step {
      const char* bytes;
      int32_t position;
      uint32_t size;
      uint32_t capacity;
    };
    const std::string big(1500, 'b');
    Kit::Buffer buffer;
    EXPECT_EQ(buffer.GetCapacity(), 1024u);
    const Step steps[] = {
        {"hello", -1, 5, 1024},        // append
        {"HE", 0, 5, 1024},            // inside: the size stays
        {"xy", 4, 6, 1024},            // across the end
        {big.c_str(), -1, 1506, 2048}, // doubles once
        {"z", 4000, 4001, 4096},       // a gap, then doubles twice
    };
    for (const Step& s : steps) {
      ASSERT_TRUE(buffer.Write(s.bytes, static_cast<uint32_t>(std::strlen(s.bytes)), s.position));
      EXPECT_EQ(buffer.GetSize(), s.size);
      EXPECT_EQ(buffer.GetCapacity(), s.capacity);
    }
    EXPECT_EQ(std::memcmp(buffer.GetData(), "HEllxy", 6), 0);
    EXPECT_EQ(buffer.GetData()[1506], 0);  // the gap is zero
    EXPECT_EQ(buffer.GetData()[4000], 'z');

    Kit::Buffer copy(16);
    copy = buffer;
    EXPECT_EQ(copy.GetSize(), 4001u);
    EXPECT_EQ(std::memcmp(copy.GetData(), buffer.GetData(), 4001), 0);
    buffer.Clear();
    EXPECT_EQ(buffer.GetSize(), 0u);

    // A write ending past the limit is refused and changes nothing.
    Kit::SystemError::ClearLastError();
    EXPECT_FALSE(copy.Write("q", 1, static_cast<int32_t>(Kit::Buffer::kMaxSize)));
    EXPECT_EQ(Kit::SystemError::GetLastError(), Kit::kErrValueOutOfRange);
    EXPECT_EQ(copy.GetSize(), 4001u);
  });
}

TEST(KitValues, BuffersWriteTheirOwnBytesWhileTheyGrow) {
  RunOnEe([] {
    // Each write reads the buffer's own bytes and must grow it, which moves
    // them: the copy has to come from the bytes, not the block given back.
    const std::string text = "0123456789abcdef";
    Kit::Buffer buffer(16);
    ASSERT_TRUE(buffer.Write(text.data(), 16, 0));
    ASSERT_TRUE(buffer.Write(buffer.GetData(), 16));  // appended
    ASSERT_EQ(buffer.GetCapacity(), 32u);
    ASSERT_TRUE(buffer.Write(buffer.GetData() + 4, 8, 60));  // after a gap
    ASSERT_EQ(buffer.GetCapacity(), 128u);
    std::string expected = text + text + std::string(28, '\0') + "456789ab";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()), expected);
  });
}

TEST(KitValues, BitStreamsAreLittleEndianAndStopAtTheEnd) {
  RunOnEe([] {
    Kit::Buffer buffer;
    Kit::BitStream out(&buffer);
    ASSERT_TRUE(out.Write(uint32_t{0x11223344}));
    ASSERT_TRUE(out.WriteField(0x5, 3));
    ASSERT_TRUE(out.WriteField(0x1F, 5));
    ASSERT_TRUE(out.Write(uint16_t{0xBEEF}));
    Kit::Buffer inner;
    inner.Write("kit", 3);
    ASSERT_TRUE(out.WriteBuffer(inner));
    const uint8_t expect[] = {0x44, 0x33, 0x22, 0x11, 0xFD, 0xEF, 0xBE, 3, 0, 0, 0, 'k', 'i', 't'};
    ASSERT_EQ(buffer.GetSize(), sizeof(expect));
    EXPECT_EQ(std::memcmp(buffer.GetData(), expect, sizeof(expect)), 0);

    Kit::BitStream in(&buffer);
    uint32_t word = 0, a = 0, b = 0;
    uint16_t half = 0;
    Kit::Buffer back;
    EXPECT_TRUE(in.Read(word));
    EXPECT_TRUE(in.ReadField(a, 3));
    EXPECT_TRUE(in.ReadField(b, 5));
    EXPECT_TRUE(in.Read(half));
    EXPECT_TRUE(in.ReadBuffer(back));
    EXPECT_EQ(word, 0x11223344u);
    EXPECT_EQ(a, 5u);
    EXPECT_EQ(b, 0x1Fu);
    EXPECT_EQ(half, 0xBEEF);
    EXPECT_EQ(back.GetSize(), 3u);
    EXPECT_FALSE(in.GetError());

    // Past the end: the flag is set and the target keeps its value.
    uint8_t last = 0x5A;
    EXPECT_FALSE(in.Read(last));
    EXPECT_TRUE(in.GetError());
    EXPECT_EQ(last, 0x5A);

    // A buffer length beyond what remains.
    Kit::Buffer lying;
    lying.Write("\xFF\x00\x00\x00" "ab", 6);
    Kit::BitStream liar(&lying);
    Kit::Buffer target;
    target.Write("keep", 4);
    EXPECT_FALSE(liar.ReadBuffer(target));
    EXPECT_TRUE(liar.GetError());
    EXPECT_EQ(target.GetSize(), 4u);

    in.Rewind();
    EXPECT_EQ(in.GetBitsLeft(), sizeof(expect) * 8u);
  });
}

TEST(KitValues, ProductRecordAndRandomNumbers) {
  EXPECT_STREQ(Kit::ProductInfo::GetProductName(), "Kit Net-Z");
  EXPECT_EQ(Kit::ProductInfo::GetVersion(), 0x00040001u);
  EXPECT_EQ(Kit::ProductInfo::GetBuild(), 0x04C70001u);
  EXPECT_STREQ(Kit::ProductInfo::GetTag(), "SP2");
  EXPECT_EQ(Kit::g_machineIdentifier, 0u);
  bool seen[7] = {};
  for (int i = 0; i < 500; ++i) {
    const uint32_t r = Kit::RandomNumberGenerator::GetRandomNumber(7);
    ASSERT_LT(r, 7u);
    seen[r] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
  EXPECT_EQ(Kit::GetRandomUInt32(0), 0u);
}

}  // namespace
