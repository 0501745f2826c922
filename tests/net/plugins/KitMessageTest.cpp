// The kit's message buffer: every writer's bytes, reading them back, the
// reads that must fail without touching their targets, and replies read by
// the client protocol through the message.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/Core/Buffer.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/ClientProtocol.h"
#include "kit/Core/Core.h"
#include "kit/Core/String.h"
#include "kit/Plugins/Message.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes BytesOf(const Kit::Message& m) {
  const Kit::Buffer* b = m.GetBuffer();
  return Bytes(b->GetData(), b->GetData() + b->GetSize());
}

// An incoming message over exactly these bytes.
std::unique_ptr<Kit::Message> Incoming(const Bytes& bytes) {
  auto* buffer = new Kit::Buffer(16);
  buffer->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  return std::make_unique<Kit::Message>(buffer);
}

// A message whose header counts the given payload.
std::unique_ptr<Kit::Message> WithPayload(const Bytes& payload) {
  Bytes bytes = {static_cast<uint8_t>(payload.size()), 0, 0, 0};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return Incoming(bytes);
}

TEST(KitMessage, EveryWriterLaysDownItsBytesAndReadsBack) {
  RunOnEe([] {
    const uint8_t u8s[] = {1, 2, 3};
    const int8_t i8s[] = {-1, 5};
    const uint32_t u32s[] = {0x11223344u, 5};
    const int32_t i32s[] = {-2};
    Kit::Buffer carried;
    carried.Write("xyz", 3);
    struct Case {
      const char* what;
      std::function<bool(Kit::Message&)> add;
      Bytes payload;
      std::function<bool(Kit::Message&)> readBack;
    };
    const Case cases[] = {
        {"int8", [](Kit::Message& m) { return m.AddInt8(-2); }, {0xFE},
         [](Kit::Message& m) { int8_t v = 0; return m.ExtractInt8(v) && v == -2; }},
        {"uint8", [](Kit::Message& m) { return m.AddUInt8(0xAB); }, {0xAB},
         [](Kit::Message& m) { uint8_t v = 0; return m.ExtractUInt8(v) && v == 0xAB; }},
        {"int16", [](Kit::Message& m) { return m.AddInt16(-2); }, {0xFE, 0xFF},
         [](Kit::Message& m) { int16_t v = 0; return m.ExtractInt16(v) && v == -2; }},
        {"uint16", [](Kit::Message& m) { return m.AddUInt16(0x1234); }, {0x34, 0x12},
         [](Kit::Message& m) { uint16_t v = 0; return m.ExtractUInt16(v) && v == 0x1234; }},
        {"int32", [](Kit::Message& m) { return m.AddInt32(1); }, {1, 0, 0, 0},
         [](Kit::Message& m) { int32_t v = 0; return m.ExtractInt32(v) && v == 1; }},
        {"uint32", [](Kit::Message& m) { return m.AddUInt32(0xA1B2C3D4u); }, {0xD4, 0xC3, 0xB2, 0xA1},
         [](Kit::Message& m) { uint32_t v = 0; return m.ExtractUInt32(v) && v == 0xA1B2C3D4u; }},
        {"int64", [](Kit::Message& m) { return m.AddInt64(-3); }, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         [](Kit::Message& m) { int64_t v = 0; return m.ExtractInt64(v) && v == -3; }},
        {"uint64", [](Kit::Message& m) { return m.AddUInt64(0x0102030405060708ull); }, {8, 7, 6, 5, 4, 3, 2, 1},
         [](Kit::Message& m) { uint64_t v = 0; return m.ExtractUInt64(v) && v == 0x0102030405060708ull; }},
        {"float", [](Kit::Message& m) { return m.AddFloat(1.5f); }, {0x00, 0x00, 0xC0, 0x3F},
         [](Kit::Message& m) { float v = 0; return m.ExtractFloat(v) && v == 1.5f; }},
        {"bool true", [](Kit::Message& m) { return m.AddBool(true); }, {1},
         [](Kit::Message& m) { bool v = false; return m.ExtractBool(v) && v; }},
        {"bool false", [](Kit::Message& m) { return m.AddBool(false); }, {0},
         [](Kit::Message& m) { bool v = true; return m.ExtractBool(v) && !v; }},
        {"time", [](Kit::Message& m) { return m.AddTime(Kit::Time(0x100000001ll)); }, {1, 0, 0, 0, 1, 0, 0, 0},
         [](Kit::Message& m) { Kit::Time t; return m.ExtractTime(t) && t.GetValue() == 0x100000001ll; }},
        {"date", [](Kit::Message& m) { return m.AddDateTime(Kit::DateTime(0x1F514C7209ull)); },
         {0x09, 0x72, 0x4C, 0x51, 0x1F, 0, 0, 0},
         [](Kit::Message& m) { Kit::DateTime t; return m.ExtractDateTime(t) && t.GetValue() == 0x1F514C7209ull; }},
        {"result", [](Kit::Message& m) { return m.AddResult(Kit::Result(0x80010002u)); }, {0x02, 0x00, 0x01, 0x80},
         [](Kit::Message& m) { Kit::Result r; return m.ExtractResult(r) && r == 0x80010002u; }},
        {"uint8 array, no count", [&](Kit::Message& m) { return m.AddUInt8Array(u8s, 3); }, {1, 2, 3},
         [](Kit::Message& m) { uint8_t v[3] = {}; return m.ExtractUInt8Array(v, 3) && v[0] == 1 && v[2] == 3; }},
        {"uint8 array of one", [&](Kit::Message& m) { return m.AddUInt8Array(u8s, 1); }, {1},
         [](Kit::Message& m) { uint8_t v = 0; return m.ExtractUInt8Array(&v, 1) && v == 1; }},
        {"int8 array", [&](Kit::Message& m) { return m.AddInt8Array(i8s, 2); }, {0xFF, 5},
         [](Kit::Message& m) { int8_t v[2] = {}; return m.ExtractInt8Array(v, 2) && v[0] == -1 && v[1] == 5; }},
        {"uint32 array", [&](Kit::Message& m) { return m.AddUInt32Array(u32s, 2); }, {0x44, 0x33, 0x22, 0x11, 5, 0, 0, 0},
         [](Kit::Message& m) { uint32_t v[2] = {}; return m.ExtractUInt32Array(v, 2) && v[0] == 0x11223344u && v[1] == 5; }},
        {"int32 array", [&](Kit::Message& m) { return m.AddInt32Array(i32s, 1); }, {0xFE, 0xFF, 0xFF, 0xFF},
         [](Kit::Message& m) { int32_t v = 0; return m.ExtractInt32Array(&v, 1) && v == -2; }},
        {"string", [](Kit::Message& m) { return m.AddString("ab"); }, {3, 0, 'a', 'b', 0},
         [](Kit::Message& m) { Kit::String s; return m.ExtractString(s) && s == "ab"; }},
        {"string cut to its maximum", [](Kit::Message& m) { return m.AddString("abcdef", 2); }, {3, 0, 'a', 'b', 0},
         [](Kit::Message& m) { char s[8] = {}; return m.ExtractString(s, 8) && std::strcmp(s, "ab") == 0; }},
        {"kit string", [](Kit::Message& m) { return m.AddString(Kit::String("q")); }, {2, 0, 'q', 0},
         [](Kit::Message& m) { Kit::String s; return m.ExtractString(s) && s == "q"; }},
        {"empty string", [](Kit::Message& m) { return m.AddString(""); }, {1, 0, 0},
         [](Kit::Message& m) { Kit::String s("old"); return m.ExtractString(s) && s == "" && !s.IsNull(); }},
        // A length of 0 answers false and leaves the target as it was, but
        // is read, so the fields after it read in their places.
        {"null string", [](Kit::Message& m) { return m.AddString(Kit::String()); }, {0, 0},
         [](Kit::Message& m) { Kit::String s("old"); return !m.ExtractString(s) && s == "old"; }},
        {"null string into a buffer", [](Kit::Message& m) { return m.AddString(static_cast<const char*>(nullptr)); },
         {0, 0}, [](Kit::Message& m) { char c[4] = "old"; return !m.ExtractString(c, 4) && std::strcmp(c, "old") == 0; }},
        {"null string, then a value",
         [](Kit::Message& m) { return m.AddString(Kit::String()) && m.AddUInt32(7) && m.AddString("z"); },
         {0, 0, 7, 0, 0, 0, 2, 0, 'z', 0},
         [](Kit::Message& m) {
           Kit::String s("old");
           uint32_t v = 0;
           return !m.ExtractString(s) && m.ExtractUInt32(v) && v == 7 && m.ExtractString(s) && s == "z";
         }},
        {"buffer with its length", [&](Kit::Message& m) { return m.AddBuffer(carried); }, {3, 0, 0, 0, 'x', 'y', 'z'},
         [](Kit::Message& m) {
           Kit::Buffer b;
           return m.ExtractBuffer(b) && b.GetSize() == 3 && std::memcmp(b.GetData(), "xyz", 3) == 0;
         }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Kit::Message out;
      ASSERT_TRUE(c.add(out));
      Bytes expected = {static_cast<uint8_t>(c.payload.size()), 0, 0, 0};
      expected.insert(expected.end(), c.payload.begin(), c.payload.end());
      EXPECT_EQ(BytesOf(out), expected);
      EXPECT_TRUE(out.IsComplete());
      auto in = Incoming(expected);
      EXPECT_EQ(in->GetReadPosition(), 4u);
      EXPECT_TRUE(c.readBack(*in));
      EXPECT_EQ(in->GetBytesLeft(), 0u);
      EXPECT_TRUE(in->GetResult().IsSuccess());
    }
  });
}

TEST(KitMessage, ValuesFollowEachOtherWithTheHeaderKeptCurrent) {
  RunOnEe([] {
    Kit::Message m;
    EXPECT_EQ(m.GetBuffer()->GetCapacity(), 1024u);
    EXPECT_EQ(Kit::Message::GetHeaderSize(), 4u);
    EXPECT_EQ(BytesOf(m), (Bytes{0, 0, 0, 0}));
    m.AddInt32(1);
    m.AddString("ab");
    EXPECT_EQ(BytesOf(m), (Bytes{9, 0, 0, 0, 1, 0, 0, 0, 3, 0, 'a', 'b', 0}));
    EXPECT_EQ(m.GetDeclaredLength(), 9u);
    EXPECT_EQ(m.GetPayloadSize(), 9u);

    // Reading, saving and restoring the position, rewinding.
    int32_t i = 0;
    ASSERT_TRUE(m.ExtractInt32(i));
    const uint32_t saved = m.GetReadPosition();
    Kit::String s;
    ASSERT_TRUE(m.ExtractString(s));
    EXPECT_FALSE(m.ExtractInt8(*reinterpret_cast<int8_t*>(&i)));
    m.SetReadPosition(saved);
    ASSERT_TRUE(m.ExtractString(s));
    EXPECT_EQ(s, "ab");
    m.Rewind();
    EXPECT_EQ(m.GetReadPosition(), 4u);
    EXPECT_TRUE(m.GetResult().IsSuccess());

    m.Reset();
    EXPECT_EQ(BytesOf(m), (Bytes{0, 0, 0, 0}));
  });
}

TEST(KitMessage, MessagesNestWholeOrAsPayload) {
  RunOnEe([] {
    Kit::Message inner;
    inner.AddUInt16(0xBEEF);
    inner.AddString("hi");

    Kit::Message outer;
    outer.AddUInt8(7);
    ASSERT_TRUE(outer.AddBuffer(inner));
    ASSERT_TRUE(outer.AddMessage(inner));
    const Bytes innerBytes = BytesOf(inner);
    Bytes expected = {static_cast<uint8_t>(1 + innerBytes.size() + innerBytes.size() - 4), 0, 0, 0, 7};
    expected.insert(expected.end(), innerBytes.begin(), innerBytes.end());
    expected.insert(expected.end(), innerBytes.begin() + 4, innerBytes.end());
    EXPECT_EQ(BytesOf(outer), expected);

    auto in = Incoming(BytesOf(outer));
    uint8_t seven = 0;
    ASSERT_TRUE(in->ExtractUInt8(seven));
    std::unique_ptr<Kit::Message> back(in->ExtractMessage());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(BytesOf(*back), innerBytes);
    EXPECT_EQ(back->GetReadPosition(), 4u);
    uint16_t beef = 0;
    EXPECT_TRUE(back->ExtractUInt16(beef));
    EXPECT_EQ(beef, 0xBEEF);

    // A message added to itself, past the point where its buffer must grow.
    Kit::Message self;
    const std::string text(600, 's');
    self.AddString(text.c_str());
    const Bytes once = BytesOf(self);
    ASSERT_TRUE(self.AddMessage(self));
    ASSERT_TRUE(self.AddBuffer(self));
    Bytes twice = {0, 0, 0, 0};
    twice.insert(twice.end(), once.begin() + 4, once.end());
    twice.insert(twice.end(), once.begin() + 4, once.end());
    const uint32_t length = static_cast<uint32_t>(twice.size() - 4);
    for (int i = 0; i < 4; ++i) twice[i] = static_cast<uint8_t>(length >> (8 * i));
    Bytes expectedSelf = twice;
    expectedSelf.insert(expectedSelf.end(), twice.begin(), twice.end());
    const uint32_t total = static_cast<uint32_t>(expectedSelf.size() - 4);
    for (int i = 0; i < 4; ++i) expectedSelf[i] = static_cast<uint8_t>(total >> (8 * i));
    EXPECT_EQ(BytesOf(self), expectedSelf);
  });
}

TEST(KitMessage, CompletenessComparesTheHeaderWithTheBytesAfterIt) {
  RunOnEe([] {
    struct Case {
      Bytes bytes;
      bool complete;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, true},
        {{2, 0, 0, 0, 9, 9}, true},
        {{3, 0, 0, 0, 9, 9}, false},          // cut
        {{1, 0, 0, 0, 9, 9}, false},          // trailing bytes
        {{0, 0, 0, 1}, false},                // a header far beyond the bytes
        {{2, 0, 0}, false},                   // no whole header
        {{}, false},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(Incoming(c.bytes)->IsComplete(), c.complete) << ::testing::PrintToString(c.bytes);
    }
  });
}

TEST(KitMessage, ReadsPastTheEndFailAndLeaveTheirTargets) {
  RunOnEe([] {
    struct Case {
      const char* what;
      Bytes payload;
      std::function<bool(Kit::Message&)> read;  // true when the target stayed unchanged
    };
    const Case cases[] = {
        {"int8 of nothing", {}, [](Kit::Message& m) { int8_t v = 5; return !m.ExtractInt8(v) && v == 5; }},
        {"int16 of one byte", {1}, [](Kit::Message& m) { int16_t v = 5; return !m.ExtractInt16(v) && v == 5; }},
        {"int32 of three", {1, 2, 3}, [](Kit::Message& m) { int32_t v = 5; return !m.ExtractInt32(v) && v == 5; }},
        {"uint32 of three", {1, 2, 3}, [](Kit::Message& m) { uint32_t v = 5; return !m.ExtractUInt32(v) && v == 5; }},
        {"int64 of seven", Bytes(7, 1), [](Kit::Message& m) { int64_t v = 5; return !m.ExtractInt64(v) && v == 5; }},
        {"float of two", {1, 2}, [](Kit::Message& m) { float v = 5; return !m.ExtractFloat(v) && v == 5; }},
        {"bool of nothing", {}, [](Kit::Message& m) { bool v = true; return !m.ExtractBool(v) && v; }},
        {"byte array longer than the rest", {1, 2},
         [](Kit::Message& m) { uint8_t v[3] = {7, 7, 7}; return !m.ExtractUInt8Array(v, 3) && v[0] == 7; }},
        {"word array with a trailing partial word", {1, 2, 3, 4, 5, 6, 7},
         [](Kit::Message& m) { uint32_t v[2] = {7, 7}; return !m.ExtractUInt32Array(v, 2) && v[0] == 7 && v[1] == 7; }},
        {"word array with a huge count", {1, 2, 3, 4},
         [](Kit::Message& m) { uint32_t v = 7; return !m.ExtractUInt32Array(&v, 0x40000001u) && v == 7; }},
        {"string length beyond the bytes", {9, 0, 'a', 0},
         [](Kit::Message& m) { Kit::String s("old"); return !m.ExtractString(s) && s == "old"; }},
        {"string one byte past the end, its last byte a NUL", {3, 0, 'a', 0},
         [](Kit::Message& m) { Kit::String s("old"); return !m.ExtractString(s) && s == "old"; }},
        {"string two bytes past the end", {4, 0, 'a', 0},
         [](Kit::Message& m) { char s[8] = "old"; return !m.ExtractString(s, 8) && std::strcmp(s, "old") == 0; }},
        {"string without its NUL", {2, 0, 'a', 'b'},
         [](Kit::Message& m) { Kit::String s("old"); return !m.ExtractString(s) && s == "old"; }},
        {"string into a buffer without its NUL", {2, 0, 'a', 'b'},
         [](Kit::Message& m) { char s[4] = "old"; return !m.ExtractString(s, 4) && std::strcmp(s, "old") == 0; }},
        {"string of one length byte", {3},
         [](Kit::Message& m) { Kit::String s("old"); return !m.ExtractString(s) && s == "old"; }},
        {"buffer length beyond the bytes", {5, 0, 0, 0, 'a'},
         [](Kit::Message& m) { Kit::Buffer b; b.Write("k", 1); return !m.ExtractBuffer(b) && b.GetSize() == 1; }},
        {"message length beyond the bytes", {0xFF, 0xFF, 0xFF, 0x7F, 'a'},
         [](Kit::Message& m) { return m.ExtractMessage() == nullptr; }},
        {"message of two bytes", {1, 0}, [](Kit::Message& m) { return m.ExtractMessage() == nullptr; }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      auto m = WithPayload(c.payload);
      EXPECT_TRUE(c.read(*m));
      EXPECT_EQ(m->GetResult().GetCode(), Kit::kErrMessageOverrun);
      EXPECT_EQ(m->GetReadPosition(), 4u);  // nothing consumed
      m->Rewind();
      EXPECT_TRUE(m->GetResult().IsSuccess());
    }
  });
}

TEST(KitMessage, StringsAreCutToAFixedBufferAndBoolsTakeAnyNonZeroByte) {
  RunOnEe([] {
    auto m = WithPayload({5, 0, 'a', 'b', 'c', 'd', 0, 0x80, 0x00, 'z'});
    char cut[3] = {};
    EXPECT_TRUE(m->ExtractString(cut, 3));
    EXPECT_STREQ(cut, "ab");
    EXPECT_EQ(m->GetResult().GetCode(), Kit::kResultStringTruncated);
    bool b = false;
    EXPECT_TRUE(m->ExtractBool(b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(m->ExtractBool(b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(m->ExtractBool(b));
    EXPECT_TRUE(b);  // 'z'
  });
}

TEST(KitMessage, TextsTooLongForTheLengthAreRefusedWhole) {
  RunOnEe([] {
    Kit::Message m;
    m.AddUInt8(1);
    // 65,534 characters and the NUL make the largest length, 0xFFFF.
    const std::string longest(65534, 'x');
    const std::string tooLong(65535, 'x');
    const std::string wraps(0x10000, 'x');
    EXPECT_FALSE(m.AddString(tooLong.c_str()));
    EXPECT_FALSE(m.AddString(wraps.c_str()));
    EXPECT_EQ(BytesOf(m), (Bytes{1, 0, 0, 0, 1}));  // nothing written
    // A maximum length shortens a long text to one that fits.
    EXPECT_TRUE(m.AddString(wraps.c_str(), 3));
    ASSERT_TRUE(m.AddString(longest.c_str()));
    const Bytes written = BytesOf(m);
    ASSERT_EQ(written.size(), 4u + 1 + 6 + 2 + 65535);
    EXPECT_EQ(written[11], 0xFF);
    EXPECT_EQ(written[12], 0xFF);
    auto in = Incoming(written);
    uint8_t one;
    Kit::String s;
    ASSERT_TRUE(in->ExtractUInt8(one));
    ASSERT_TRUE(in->ExtractString(s));
    EXPECT_EQ(s, "xxx");
    ASSERT_TRUE(in->ExtractString(s));
    EXPECT_EQ(s.GetLength(), 65534u);
  });
}

TEST(KitMessage, ReceivedMessagesCarryTheirAnnotations) {
  RunOnEe([] {
    Kit::Message m(nullptr);
    EXPECT_EQ(BytesOf(m), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(m.GetSourceEndPoint(), nullptr);
    EXPECT_EQ(m.GetSourceStation(), 0u);
    EXPECT_STREQ(m.GetSourceURL().GetURL(), "");
    m.SetReceptionTime(Kit::Time(1234));
    m.SetSourceStation(0x00400001u);
    m.SetSourceURL(Kit::StationURL("rudp:/address=10.0.0.2;port=5"));
    EXPECT_EQ(m.GetReceptionTime().GetValue(), 1234);
    EXPECT_EQ(m.GetSourceStation(), 0x00400001u);
    EXPECT_EQ(m.GetSourceURL().GetPort(), 5);
  });
}

TEST(KitMessage, WritesToAShortReceivedBufferStartWithAHeader) {
  RunOnEe([] {
    auto m = Incoming({7, 7});
    EXPECT_TRUE(m->AddUInt8(9));
    EXPECT_TRUE(m->IsComplete());
    EXPECT_EQ(BytesOf(*m), (Bytes{1, 0, 0, 0, 9}));
  });
}

// A protocol whose results are two u32s.
class PairProtocol : public Kit::ClientProtocol {
 public:
  PairProtocol() : ClientProtocol("Pair") {}
  uint32_t first = 0;
  uint32_t second = 0;

 protected:
  bool ExtractCallResults(Kit::MessageReader& reply, Kit::CallContext*) override {
    return reply.ReadUInt32(first) && reply.ReadUInt32(second);
  }
};

TEST(KitMessage, ProtocolRepliesAreReadThroughTheMessage) {
  RunOnEe([] {
    Kit::Core::Acquire();
    auto* protocol = new PairProtocol;
    struct Case {
      const char* what;
      std::function<void(Kit::Message&, uint32_t callId)> write;
      int state;
      uint32_t outcome;
    };
    const Case cases[] = {
        {"success",
         [](Kit::Message& m, uint32_t id) { m.AddUInt8(1), m.AddUInt32(id), m.AddUInt32(0xCAFE), m.AddInt32(-2); },
         Kit::CallContext::kCallSuccess, Kit::Result::kSuccess},
        {"error", [](Kit::Message& m, uint32_t id) { m.AddUInt8(0), m.AddUInt32(0x8068000Bu), m.AddUInt32(id); },
         Kit::CallContext::kCallFailure, 0x8068000Bu},
        {"results cut short", [](Kit::Message& m, uint32_t id) { m.AddUInt8(1), m.AddUInt32(id), m.AddUInt16(7); },
         Kit::CallContext::kCallFailure, Kit::Result::kFailure},
        // Too short for the call ID: dropped, the call keeps waiting.
        {"truncated", [](Kit::Message& m, uint32_t) { m.AddUInt8(1), m.AddUInt16(1); },
         Kit::CallContext::kCallInProgress, Kit::Result::kFailure},
    };
    for (const Case& c : cases) {
      auto* context = new Kit::CallContext;
      ASSERT_TRUE(context->RegisterCall());
      ASSERT_TRUE(context->Start());
      Kit::Message sent;
      sent.AddUInt8(42);  // the protocol byte, which the broker reads
      c.write(sent, context->GetCallId());
      // As received: a message over a copy of the bytes.
      Kit::Message reply(new Kit::Buffer(*sent.GetBuffer()));
      uint8_t protocolId = 0;
      ASSERT_TRUE(reply.ExtractUInt8(protocolId));
      const bool processed = Kit::ClientProtocol::ProcessResponse(protocol, reply, nullptr);
      EXPECT_EQ(processed, c.state == Kit::CallContext::kCallSuccess || c.state == Kit::CallContext::kCallFailure)
          << c.what;
      EXPECT_EQ(context->GetState(), c.state) << c.what;
      EXPECT_EQ(context->GetOutcome().GetCode(), c.outcome) << c.what;
      if (c.state == Kit::CallContext::kCallSuccess) {
        EXPECT_EQ(protocol->first, 0xCAFEu);
        EXPECT_EQ(protocol->second, 0xFFFFFFFEu);
        EXPECT_EQ(reply.GetBytesLeft(), 0u);
      } else if (c.state == Kit::CallContext::kCallInProgress) {
        EXPECT_EQ(reply.GetResult().GetCode(), Kit::kErrMessageOverrun);
      }
      context->ReleaseRef();
    }
    protocol->ReleaseRef();
    Kit::Core::Release();
  });
}

}  // namespace
