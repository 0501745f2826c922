// The lobby's records on the back end: their wire forms byte for byte, the
// match record through a gathering holder, their names and kinds, and the
// lobby's account prototypes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kit/Core/Core.h"
#include "kit/Plugins/Message.h"
#include "kit/Services/Data.h"
#include "kit/Services/Gathering.h"
#include "net/lobby/LobbyRecords.h"
#include "support/EeRunner.h"
#include "tools/net/LobbyWriter.h"

using console::test::RunOnEe;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Payload(const Kit::Message& m) {
  const Kit::Buffer* b = m.GetBuffer();
  return Bytes(b->GetData() + Kit::Message::kHeaderSize, b->GetData() + b->GetSize());
}

template <class R>
Bytes Encode(const R& record) {
  Kit::Message m;
  EXPECT_TRUE(record.AddToMessage(m));
  return Payload(m);
}

Kit::Message* Incoming(const Bytes& bytes) {
  Kit::Message out;
  out.AddUInt8Array(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return new Kit::Message(new Kit::Buffer(*out.GetBuffer()));
}

struct KitCore {
  KitCore() { Kit::Core::Acquire(); }
  ~KitCore() { Kit::Core::Release(); }
};

struct GatheringUser {
  GatheringUser() { Kit::AnyGatheringAdapter::GetInstance().Acquire(); }
  ~GatheringUser() { Kit::AnyGatheringAdapter::GetInstance().Release(); }
};

VX2Match SampleMatch() {
  VX2Match match;
  match.m_id = 0x11;
  match.m_ownerPID = 0x22;
  match.m_hostPID = 0x33;
  match.m_minParticipants = 1;
  match.m_maxParticipants = 16;
  match.SetPolicy(7, 0);
  match.m_flags = 0x10;
  match.SetDescription("den");
  match.m_fixedA = 1;
  match.m_gameType = 2;
  match.m_gameModFlags = 0x81;
  match.m_loadouts = 0xFF;
  match.m_fixedB = 1;
  match.m_mapID = 42;
  return match;
}

using W = tools::LobbyWriter;

W::Match SampleMatchFields() {
  W::Match m;
  m.gathering = {0x11, 0x22, 0x33, 1, 16, 7, 0, 0x10, 0, "den"};
  m.fixedA = 1;
  m.gameType = 2;
  m.mods = 0x81;
  m.loadouts = 0xFF;
  m.fixedB = 1;
  m.mapID = 42;
  return m;
}

const Bytes kSampleMatch = W::VX2Match(SampleMatchFields());

TEST(LobbyRecords, EachRecordWritesItsFieldsInOrder) {
  RunOnEe([] {
    KitCore core;
    // The gathering's 38 bytes, then five bytes and the map.
    ASSERT_EQ(kSampleMatch.size(), 38u + 5u + 4u);
    EXPECT_EQ(Bytes(kSampleMatch.begin() + 38, kSampleMatch.end()), (Bytes{1, 2, 0x81, 0xFF, 1, 42, 0, 0, 0}));

    SvcAccountPrivate empty;
    SvcAccountPrivate filled;
    filled.m_options = 0x5;
    filled.m_postalCode = "N1 9GU";
    filled.m_birthDate = Kit::DateTime(1980, 3, 2, 1, 0, 0);
    SvcAccountPublic value;
    value.m_publicValue = -2;
    struct Written {
      const char* what;
      Bytes encoded;
      Bytes expected;
    };
    const Written written[] = {
        {"match", Encode(SampleMatch()), kSampleMatch},
        // An empty text is its length 1 and a NUL; a date-time 0 is eight zeros.
        {"empty private", Encode(empty), Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"private", Encode(filled), W::AccountPrivate(5, "N1 9GU", W::DateTime(1980, 3, 2, 1, 0, 0))},
        {"public", Encode(value), W::AccountPublic(-2)},
    };
    for (const Written& w : written) EXPECT_EQ(w.encoded, w.expected) << w.what;
    // 2 March 1980 at 01:00:00.
    EXPECT_EQ(W::DateTime(1980, 3, 2, 1, 0, 0), (uint64_t{1980} << 26 | 3u << 22 | 2u << 17 | 1u << 12));

    // Each reads back to the same bytes; one byte short does not read.
    struct Case {
      const char* what;
      std::unique_ptr<Kit::Gathering> gathering;
      std::unique_ptr<Kit::Data> data;
      Bytes bytes;
    };
    Case cases[] = {
        {"match", std::unique_ptr<Kit::Gathering>(LobbyRecords::NewVX2Match()), nullptr, kSampleMatch},
        {"private", nullptr, std::unique_ptr<Kit::Data>(LobbyRecords::NewSvcAccountPrivate()), Encode(filled)},
        {"public", nullptr, std::unique_ptr<Kit::Data>(LobbyRecords::NewSvcAccountPublic()), Encode(value)},
    };
    for (Case& c : cases) {
      auto read = [&](const Bytes& bytes, Bytes* out) {
        std::unique_ptr<Kit::Message> m(Incoming(bytes));
        const bool ok = c.gathering ? c.gathering->ExtractFromMessage(*m) : c.data->ExtractFromMessage(*m);
        if (ok && out) *out = c.gathering ? Encode(*c.gathering) : Encode(*c.data);
        return ok;
      };
      Bytes again;
      EXPECT_TRUE(read(c.bytes, &again)) << c.what;
      EXPECT_EQ(again, c.bytes) << c.what;
      EXPECT_FALSE(read(Bytes(c.bytes.begin(), c.bytes.end() - 1), nullptr)) << c.what;
    }
  });
}

TEST(LobbyRecords, TheMatchKeepsItsNameAndKindsAndTravelsInAHolder) {
  RunOnEe([] {
    KitCore core;
    GatheringUser user;
    const VX2Match match = SampleMatch();
    EXPECT_TRUE(match.IsA("VX2Match"));
    EXPECT_FALSE(match.IsA("Gathering"));
    EXPECT_TRUE(match.IsAKindOf("VX2Match"));
    EXPECT_TRUE(match.IsAKindOf("Gathering"));
    EXPECT_FALSE(match.IsAKindOf("DynamicGathering"));

    Kit::AnyGatheringAdapter& adapter = Kit::AnyGatheringAdapter::GetInstance();
    Kit::Message m;
    ASSERT_TRUE(adapter.AddToMessage(m, &match));
    EXPECT_EQ(Payload(m), W::Holder("VX2Match", kSampleMatch));
    // Without its prototype the match comes back as a dynamic gathering
    // that keeps the six fields raw.
    Kit::GatheringHolder holder;
    ASSERT_TRUE(adapter.ExtractFromMessage(m, holder));
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->IsA("DynamicGathering"));
    EXPECT_STREQ(holder->GetTypeName().CStr(), "VX2Match");
    EXPECT_EQ(static_cast<Kit::DynamicGathering*>(holder.Get())->GetAttributes().GetSize(), 9u);

    ASSERT_TRUE(LobbyRecords::RegisterMatchPrototype());
    EXPECT_FALSE(LobbyRecords::RegisterMatchPrototype());
    m.Rewind();
    ASSERT_TRUE(adapter.ExtractFromMessage(m, holder));
    ASSERT_TRUE(holder && holder->IsA("VX2Match"));
    EXPECT_EQ(Encode(*holder.Get()), kSampleMatch);
  });
}

TEST(LobbyRecords, TheLobbysAccountPrototypesComeAndGo) {
  RunOnEe([] {
    KitCore core;
    Kit::AnyDataAdapter& data = Kit::AnyDataAdapter::GetInstance();
    LobbyRecords::RegisterAccountPrototypes();
    ASSERT_NE(data.FindPrototype("SvcAccountPrivate"), nullptr);
    ASSERT_NE(data.FindPrototype("SvcAccountPublic"), nullptr);
    // A second lobby's registration leaves the first prototypes in place.
    Kit::Data* first = data.FindPrototype("SvcAccountPrivate");
    LobbyRecords::RegisterAccountPrototypes();
    EXPECT_EQ(data.FindPrototype("SvcAccountPrivate"), first);
    EXPECT_EQ(data.GetPrototypeCount(), 2u);

    // An account record travels as any data and comes back whole.
    SvcAccountPrivate record;
    record.m_options = 0x3;
    record.m_postalCode = "75011";
    record.m_birthDate = Kit::DateTime(1980, 3, 2, 1, 0, 0);
    Kit::Message m;
    ASSERT_TRUE(data.AddToMessage(m, &record));
    m.Rewind();
    Kit::AnyDataHolder held;
    ASSERT_TRUE(data.ExtractFromMessage(m, held));
    ASSERT_TRUE(held && held->IsA("SvcAccountPrivate") && held->IsAKindOf("Data"));
    EXPECT_EQ(Encode(*held.Get()), Encode(record));

    LobbyRecords::UnregisterAccountPrototypes();
    EXPECT_EQ(data.FindPrototype("SvcAccountPrivate"), nullptr);
    EXPECT_EQ(data.FindPrototype("SvcAccountPublic"), nullptr);
    // Unregistering again changes nothing.
    LobbyRecords::UnregisterAccountPrototypes();
    EXPECT_EQ(data.GetPrototypeCount(), 0u);
  });
}

}  // namespace
