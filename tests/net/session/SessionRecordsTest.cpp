// The session layer's records: the join authentication record (its bytes,
// its checksum and the compatibility rule), the joining messages' payloads,
// and the session description (attributes, their block, its message form
// and its change notice).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/ObjDup/JoinPayloads.h"
#include "kit/Plugins/Message.h"
#include "kit/Session/AuthenticationInfo.h"
#include "kit/Session/SessionDataSets.h"
#include "kit/Session/SessionDescription.h"
#include "kit/Session/SessionDiscoveryTable.h"
#include "kit/Session/StationDataSets.h"
#include "support/EeRunner.h"
#include "tools/net/DOMessageWriter.h"
#include "tools/net/DiscoveryWriter.h"

namespace {

using console::test::RunOnEe;
using W = tools::DOMessageWriter;
using D = tools::DiscoveryWriter;
using Kit::AuthenticationInfo;
using Kit::SessionDescription;

W::Bytes BytesOf(const Kit::Message& m) {
  const Kit::Buffer* b = m.GetBuffer();
  return W::Bytes(b->GetData() + Kit::Message::kHeaderSize, b->GetData() + b->GetSize());
}

// An incoming message whose payload is bytes.
std::unique_ptr<Kit::Message> Incoming(const W::Bytes& payload) {
  auto* buffer = new Kit::Buffer(16);
  W::Bytes all;
  W::U32(all, static_cast<uint32_t>(payload.size()));
  W::Append(all, payload);
  buffer->Write(all.data(), static_cast<uint32_t>(all.size()), 0);
  return std::make_unique<Kit::Message>(buffer);
}

// The key is kept by pointer: each test sets its own and clears it.
struct KeyScope {
  explicit KeyScope(const char* key) { AuthenticationInfo::SetAccessKey(key); }
  ~KeyScope() { AuthenticationInfo::SetAccessKey(nullptr); }
};

TEST(SessionAuthentication, RecordBytesChecksumAndDescription) {
  RunOnEe([] {
    static const char key[] = "ab\xC8";  // 97 + 98 - 56
    KeyScope scope(key);
    AuthenticationInfo local;
    Kit::Message m;
    ASSERT_TRUE(local.AddToMessage(m));
    W::Authentication expected;
    expected.accessKeyChecksum = 139;
    EXPECT_EQ(BytesOf(m), W::AuthenticationRecord(expected));
    EXPECT_EQ(AuthenticationInfo::ChecksumOf("ba\xC8"), 139u) << "the order of the characters does not matter";
    EXPECT_EQ(AuthenticationInfo::ChecksumOf(nullptr), 0u);
    EXPECT_EQ(AuthenticationInfo::ChecksumOf(""), 0u);

    expected.optionFlags = 4;
    auto in = Incoming(W::AuthenticationRecord(expected));
    AuthenticationInfo received;
    Kit::String text;
    ASSERT_TRUE(received.ExtractFromMessage(*in, true, &text));
    EXPECT_STREQ(text.CStr(), "Authentication info: 2,2,12,262145,80150529,139");
    EXPECT_TRUE(received.RequestsParseTree());
    EXPECT_TRUE(local.IsCompatible(received));

    const W::Bytes record = W::AuthenticationRecord(expected);
    auto cut = Incoming(W::Bytes(record.begin(), record.begin() + 12));
    EXPECT_FALSE(received.ExtractFromMessage(*cut, false, nullptr));
  });
}

TEST(SessionAuthentication, CompatibilityRule) {
  RunOnEe([] {
    static const char key[] = "VX2LANKEY";
    KeyScope scope(key);
    const uint32_t sum = AuthenticationInfo::ChecksumOf(key);
    struct Case {
      const char* what;
      uint8_t localClass;
      W::Authentication received;
      bool checkVersions;
      bool compatible;
    };
    auto R = [&](auto change) {
      W::Authentication a;
      a.accessKeyChecksum = sum;
      change(a);
      return a;
    };
    const Case cases[] = {
        {"the same record", 2, R([](W::Authentication&) {}), true, true},
        {"another sub-build", 2, R([](W::Authentication& a) { a.kitBuild = 0x04C70007u; }), true, true},
        {"another build", 2, R([](W::Authentication& a) { a.kitBuild = 0x04C80001u; }), true, false},
        {"another build, versions unchecked", 2, R([](W::Authentication& a) { a.kitBuild = 0x04C80001u; }), false,
         true},
        {"another version", 2, R([](W::Authentication& a) { a.kitVersion = 0x00040002u; }), true, false},
        {"another protocol level", 2, R([](W::Authentication& a) { a.protocolLevel = 3; }), true, false},
        {"another revision", 2, R([](W::Authentication& a) { a.protocolRevision = 99; }), true, true},
        {"class 2 against 0", 0, R([](W::Authentication&) {}), true, true},
        {"class 2 against 1", 1, R([](W::Authentication&) {}), true, true},
        {"class 0 against 2", 2, R([](W::Authentication& a) { a.compatibilityClass = 0; }), true, false},
        {"class 1 against 0", 0, R([](W::Authentication& a) { a.compatibilityClass = 1; }), true, false},
        {"no key", 2, R([](W::Authentication& a) { a.accessKeyChecksum = 0; }), true, false},
        {"no key, the test waived", 2,
         R([](W::Authentication& a) {
           a.accessKeyChecksum = 0;
           a.optionFlags = 2;
         }),
         true, true},
        {"an option not accepted", 2, R([](W::Authentication& a) { a.optionFlags = 8; }), true, false},
    };
    for (const Case& c : cases) {
      AuthenticationInfo local;
      local.SetCompatibilityClass(c.localClass);
      local.SetCheckVersions(c.checkVersions);
      AuthenticationInfo received;
      auto in = Incoming(W::AuthenticationRecord(c.received));
      ASSERT_TRUE(received.ExtractFromMessage(*in, false, nullptr));
      EXPECT_EQ(local.IsCompatible(received), c.compatible) << c.what;
    }
    // Both without a key pass.
    AuthenticationInfo::SetAccessKey(nullptr);
    AuthenticationInfo local, received;
    EXPECT_TRUE(local.IsCompatible(received));
  });
}

TEST(SessionAuthentication, JoinPayloadsAgainstTheirLayouts) {
  RunOnEe([] {
    W::Authentication a;
    a.accessKeyChecksum = 700;
    Kit::JoinRequestPayload request;
    request.authentication = {2, 2, 12, 0x00040001u, 0x04C70001u, 700, 0};
    request.identification.token = "tok";
    request.identification.processName = "skirmish";
    request.identification.processType = 3;
    request.identification.productVersion = 9;
    Kit::Message m;
    m.AddUInt32(Kit::kDOJoinRequest);
    ASSERT_TRUE(Kit::AddJoinRequest(m, request));
    const W::Bytes expected = W::JoinRequest(a, "tok", "skirmish", 3, 9);
    EXPECT_EQ(BytesOf(m), W::Bytes(expected.begin() + 4, expected.end()));

    auto in = Incoming(W::Bytes(expected.begin() + 8, expected.end()));
    Kit::JoinRequestPayload back;
    ASSERT_TRUE(Kit::ExtractJoinRequest(*in, back));
    EXPECT_EQ(back.authentication.accessKeyChecksum, 700u);
    EXPECT_STREQ(back.identification.processName.CStr(), "skirmish");
    EXPECT_EQ(back.identification.productVersion, 9u);
    // Every cut of the payload is refused.
    const W::Bytes payload(expected.begin() + 8, expected.end());
    for (size_t n = 0; n < payload.size(); ++n) {
      auto cut = Incoming(W::Bytes(payload.begin(), payload.begin() + static_cast<long>(n)));
      Kit::JoinRequestPayload r;
      EXPECT_FALSE(Kit::ExtractJoinRequest(*cut, r)) << n;
    }

    const W::Bytes welcome = W::JoinResponse(1, 0x00C00002u, 0x00C00001u);
    auto w = Incoming(W::Bytes(welcome.begin() + 8, welcome.end()));
    Kit::JoinResponsePayload response;
    ASSERT_TRUE(Kit::ExtractJoinResponse(*w, response));
    EXPECT_EQ(response.station.GetValue(), 0x00C00002u);
    EXPECT_EQ(response.master.GetValue(), 0x00C00001u);
    Kit::Message out;
    out.AddUInt32(Kit::kDOJoinResponse);
    ASSERT_TRUE(Kit::AddJoinResponse(out, response));
    EXPECT_EQ(BytesOf(out), W::Bytes(welcome.begin() + 4, welcome.end()));
    auto refusal = Incoming({3});
    ASSERT_TRUE(Kit::ExtractJoinResponse(*refusal, response));
    EXPECT_EQ(response.response, 3);
    auto cutWelcome = Incoming({1, 2, 0, 0xC0});
    EXPECT_FALSE(Kit::ExtractJoinResponse(*cutWelcome, response));
  });
}

TEST(SessionDescription, AttributesAndTheirLimits) {
  RunOnEe([] {
    SessionDescription d;
    const std::string k127(127, 'k'), k128(128, 'k');
    struct Case {
      const char* key;
      const char* value;
      bool stored;
    } cases[] = {
        {"gt", "ctf", true},         {"", "empty key", true},        {"a=b", "x", false},
        {"mp", "8|9", false},        {nullptr, "x", false},          {"x", nullptr, false},
        {k127.c_str(), "v", true},   {k128.c_str(), "v", false},     {"v", k128.c_str(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(d.SetAttribute(c.key, c.value), c.stored) << (c.key ? c.key : "null");
    EXPECT_EQ(d.GetAttributes().size(), 3u);
    ASSERT_TRUE(d.SetAttribute("gt", "dm"));  // replaces
    EXPECT_EQ(d.GetAttributes().size(), 3u);

    SessionDescription e;
    for (const char* k : {"np", "gt", "mi"}) e.SetAttribute(k, "1");
    e.SetAttribute("gt", "dm");
    char block[64];
    ASSERT_TRUE(e.FormatAttributes(block, sizeof block));
    EXPECT_STREQ(block, "gt=dm|mi=1|np=1|") << "in key order";
    char shortBlock[10];
    e.FormatAttributes(shortBlock, sizeof shortBlock);
    EXPECT_STREQ(shortBlock, "gt=dm|mi=");
    SessionDescription cut;
    cut.SetAttribute("old", "gone");
    cut.ParseAttributes(shortBlock);
    ASSERT_EQ(cut.GetAttributes().size(), 1u) << "the cut pair is dropped, the old ones removed";
    char value[3];
    EXPECT_TRUE(cut.GetAttribute("gt", value, sizeof value));
    EXPECT_STREQ(value, "dm");
    EXPECT_TRUE(e.GetAttribute("gt", value, 2));
    EXPECT_STREQ(value, "d");
    EXPECT_FALSE(e.GetAttribute("zz", value, sizeof value));
    EXPECT_FALSE(e.GetAttribute("gt", value, 0));
    // Pairs over the limits inside a block are skipped, the rest kept.
    SessionDescription parsed;
    parsed.ParseAttributes(("a=1|" + k128 + "=2|b=x|c").c_str());
    ASSERT_EQ(parsed.GetAttributes().size(), 2u);
  });
}

TEST(SessionDescription, MessageFormRoundTripAndRefusals) {
  RunOnEe([] {
    D::Description fields;
    fields.accessKey = "VX2LANKEY";
    fields.sessionName = "Harbour";
    fields.sessionID = 0x1234;
    fields.reservedWord = 7;
    fields.discoveryProtocol = "LAN";
    fields.hostStationURL = "rudp:/address=127.0.0.5;port=4659";
    fields.attributes = {{"gt", "ctf"}, {"mp", "8"}};

    SessionDescription d;
    auto in = Incoming(D::DescriptionBytes(fields));
    ASSERT_TRUE(d.ExtractFromMessage(*in));
    EXPECT_STREQ(d.GetAccessKey(), "VX2LANKEY");
    EXPECT_STREQ(d.GetSessionName(), "Harbour");
    EXPECT_EQ(d.GetSessionID(), 0x1234u);
    EXPECT_EQ(d.GetReservedWord(), 7u);
    EXPECT_EQ(d.GetBuild(), 0x04C70001u);
    EXPECT_STREQ(d.GetHostStationURL(), "rudp:/address=127.0.0.5;port=4659");
    char value[8];
    ASSERT_TRUE(d.GetAttribute("mp", value, sizeof value));
    EXPECT_STREQ(value, "8");
    Kit::Message out;
    ASSERT_TRUE(d.AddToMessage(out));
    EXPECT_EQ(BytesOf(out), D::DescriptionBytes(fields));

    // Another format, or any field cut short, is refused.
    D::Description other = fields;
    other.format = 2;
    auto wrong = Incoming(D::DescriptionBytes(other));
    EXPECT_FALSE(SessionDescription().ExtractFromMessage(*wrong));
    const W::Bytes whole = D::DescriptionBytes(fields);
    const size_t blockAt = whole.size() - (2 + std::string("gt=ctf|mp=8|").size() + 1);
    for (size_t n = 0; n < blockAt; ++n) {
      auto cut = Incoming(W::Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
      EXPECT_FALSE(SessionDescription().ExtractFromMessage(*cut)) << n;
    }
    // Without the attribute block the attributes are gone; a text of length
    // 0 empties its field.
    W::Bytes noBlock(whole.begin(), whole.begin() + static_cast<long>(blockAt));
    auto in2 = Incoming(noBlock);
    ASSERT_TRUE(d.ExtractFromMessage(*in2));
    EXPECT_TRUE(d.GetAttributes().empty());
    W::Bytes absentName = D::DescriptionBytes(fields);
    const size_t nameAt = 1 + 2 + fields.accessKey.size() + 1;
    absentName.erase(absentName.begin() + static_cast<long>(nameAt),
                     absentName.begin() + static_cast<long>(nameAt + 2 + fields.sessionName.size() + 1));
    absentName.insert(absentName.begin() + static_cast<long>(nameAt), {0, 0});
    SessionDescription emptied;
    emptied.SetSessionName("before");
    auto in3 = Incoming(absentName);
    ASSERT_TRUE(emptied.ExtractFromMessage(*in3));
    EXPECT_STREQ(emptied.GetSessionName(), "");
    EXPECT_STREQ(emptied.GetAccessKey(), "VX2LANKEY") << "the fields around it read in their places";
    EXPECT_STREQ(emptied.GetDiscoveryProtocol(), "LAN");
  });
}

// The empty text has one form wherever the session layer writes one (a
// joining station's identification, a station's identification and
// connection data, a session's description and datasets): its length 0
// alone, whether the text has no storage or holds "". Each reader takes both
// forms and the length 1 of a lone NUL, and both empty the field.
TEST(SessionRecords, TheEmptyTextHasOneFormAndReadersTakeBoth) {
  RunOnEe([] {
    struct Case {
      const char* name;
      // Writes the record with every text empty: without storage, or
      // holding "" where the record lets a text hold it.
      bool (*write)(Kit::Message&, bool viaEmptyStorage);
      // Reads the record into one whose texts are "x" and answers whether
      // every text came out empty.
      bool (*readsEmpty)(Kit::Message&);
      uint32_t texts;  // texts leading the record (0: the description's layout)
    };
    const Case cases[] = {
        {"join identification",
         [](Kit::Message& m, bool storage) {
           Kit::JoinIdentification id;
           if (storage) id.token = id.processName = "";
           return Kit::AddJoinIdentification(m, id);
         },
         [](Kit::Message& m) {
           Kit::JoinIdentification id;
           id.token = id.processName = "x";
           return Kit::ExtractJoinIdentification(m, id) && id.token.GetLength() == 0 &&
                  id.processName.GetLength() == 0;
         },
         2},
        {"station identification",
         [](Kit::Message& m, bool storage) {
           Kit::StationIdentification id;
           if (storage) id.m_strIdentificationToken = id.m_strProcessName = "";
           return id.Write(m);
         },
         [](Kit::Message& m) {
           Kit::StationIdentification id;
           id.m_strIdentificationToken = id.m_strProcessName = "x";
           return id.Read(m) && id.m_strIdentificationToken.GetLength() == 0 && id.m_strProcessName.GetLength() == 0;
         },
         2},
        {"session description",
         [](Kit::Message& m, bool storage) {
           SessionDescription d;
           if (storage) d.SetSessionName("");
           return d.AddToMessage(m);
         },
         [](Kit::Message& m) {
           SessionDescription d;
           d.SetAccessKey("x");
           d.SetSessionName("x");
           d.SetDiscoveryProtocol("x");
           d.SetReservedText("x");
           d.SetHostStationURL("x");
           return d.ExtractFromMessage(m) && !*d.GetAccessKey() && !*d.GetSessionName() &&
                  !*d.GetDiscoveryProtocol() && !*d.GetReservedText() && !*d.GetHostStationURL();
         },
         0},
        {"shared session description",
         [](Kit::Message& m, bool) { return Kit::SharedSessionDescription().Write(m); },
         [](Kit::Message& m) {
           Kit::SharedSessionDescription d;
           std::strcpy(d.m_szAttributes, "x");
           std::strcpy(d.m_szReservedText, "x");
           std::strcpy(d.m_szDiscoveryProtocol, "x");
           return d.Read(m) && !*d.m_szAttributes && !*d.m_szReservedText && !*d.m_szDiscoveryProtocol;
         },
         3},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Kit::Message m, viaStorage;
      ASSERT_TRUE(c.write(m, false));
      ASSERT_TRUE(c.write(viaStorage, true));
      const W::Bytes bytes = BytesOf(m);
      EXPECT_EQ(BytesOf(viaStorage), bytes) << "a text holding \"\" goes out as one without storage";
      auto in = Incoming(bytes);
      EXPECT_TRUE(c.readsEmpty(*in));
      EXPECT_EQ(in->GetBytesLeft(), 0u);
      // Each text is the lone length 0; widened to the length 1 and its
      // NUL, the record reads the same.
      W::Bytes widened;
      size_t at = 0;
      const auto text = [&] {
        EXPECT_EQ(bytes[at], 0) << at;
        EXPECT_EQ(bytes[at + 1], 0) << at;
        widened.insert(widened.end(), {1, 0, 0});
        at += 2;
      };
      const auto word = [&](size_t n) {
        widened.insert(widened.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
        at += n;
      };
      if (c.texts != 0) {
        for (uint32_t i = 0; i < c.texts; ++i) text();
      } else {
        word(1);  // format
        text();
        text();
        word(16);  // version, build, reserved word, session ID
        for (int i = 0; i < 4; ++i) text();  // protocol, reserved text, host URL, attribute block
      }
      word(bytes.size() - at);
      auto wide = Incoming(widened);
      EXPECT_TRUE(c.readsEmpty(*wide));
      EXPECT_EQ(wide->GetBytesLeft(), 0u);
    }
  });
}

// A discovery method that counts what the table asks of it.
class CountingProtocol : public Kit::SessionDiscoveryProtocol {
 public:
  const char* GetName() const override { return "Counting"; }
  void StartSearch() override {}
  void StopSearch() override {}
  void UpdateAnnouncement(SessionDescription&) override { ++updates; }
  void StartAnnouncement(SessionDescription&) override {}
  void StopAnnouncement(SessionDescription&) override {}
  void Detach() override {}
  int updates = 0;
};

int s_changes = 0;

TEST(SessionDescription, ChangeNoticeOnlyWhileHosting) {
  RunOnEe([] {
    Kit::SessionDiscoveryTable table;
    CountingProtocol protocol;
    table.RegisterProtocol(&protocol, true);
    table.StartAnnouncing();
    SessionDescription& local = table.GetLocalDescription();
    EXPECT_STREQ(local.GetDiscoveryProtocol(), "Counting");
    s_changes = 0;
    local.SetChangeCallback([] { ++s_changes; });
    EXPECT_FALSE(local.NotifyChange());
    EXPECT_FALSE(SessionDescription().NotifyChange()) << "a description of no table";
    table.SetHosting(true);
    EXPECT_TRUE(local.NotifyChange());
    EXPECT_EQ(protocol.updates, 1);
    EXPECT_EQ(s_changes, 1);
    SessionDescription copy = local;
    EXPECT_EQ(copy.GetOwner(), &table) << "a copy keeps its source's owner";
    table.UnregisterProtocol(&protocol);
  });
}

}  // namespace
