// The services' records by type name: gathering and data prototypes in
// their registries, holders streamed as a type name and a nested message,
// unknown types rebuilt as dynamic gatherings and dynamic data, malformed
// holders; the result range; the notification protocol's station side.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KitTestSupport.h"
#include "kit/Plugins/Message.h"
#include "kit/Services/Data.h"
#include "kit/Services/Gathering.h"
#include "kit/Services/NotificationEventManager.h"
#include "kit/Services/ResultRange.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Payload(const Kit::Message& m) {
  const Kit::Buffer* b = m.GetBuffer();
  return Bytes(b->GetData() + Kit::Message::kHeaderSize, b->GetData() + b->GetSize());
}

// An incoming message over bytes.
Kit::Message* Incoming(const Bytes& bytes) {
  Kit::Message out;
  out.AddUInt8Array(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return new Kit::Message(new Kit::Buffer(*out.GetBuffer()));
}

// A holder block by hand: type name, N, and a nested message whose header
// says declared (by default the truth) over body.
Bytes HolderBytes(const char* type, const Bytes& body, int64_t declared = -1, int64_t n = -1) {
  Kit::Message m;
  m.AddString(type);
  m.AddUInt32(static_cast<uint32_t>(n >= 0 ? n : static_cast<int64_t>(body.size()) + 4));
  m.AddUInt32(static_cast<uint32_t>(declared >= 0 ? declared : static_cast<int64_t>(body.size())));
  m.AddUInt8Array(body.data(), static_cast<uint32_t>(body.size()));
  return Payload(m);
}

Bytes GatheringFields(const char* description) {
  Kit::Gathering g;
  g.m_id = 7;
  g.SetDescription(description);
  Kit::Message m;
  g.AddToMessage(m);
  return Payload(m);
}

// A class whose clones carry another type name.
class Impostor : public Kit::Gathering {
 public:
  Kit::String GetTypeName() const override { return Kit::String("Impostor"); }
};

// Log lines carry a prefix: whether one holds text.
bool Logged(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

struct AdapterScope {
  AdapterScope() : adapter(Kit::AnyGatheringAdapter::GetInstance()) { adapter.Acquire(); }
  ~AdapterScope() { adapter.Release(); }
  Kit::AnyGatheringAdapter& adapter;
};

TEST(KitServices, AGatheringHolderCarriesItsTypeNameAndANestedMessage) {
  RunOnEe([] {
    kittest::CoreScope core;
    AdapterScope scope;
    Kit::Gathering g;
    Kit::Message m;
    ASSERT_TRUE(scope.adapter.AddToMessage(m, &g));
    const Bytes bytes = Payload(m);
    // "Gathering" as a kit string, N = 39 (the header and 4*3 + 2*2 + 4*4 +
    // 3), then the nested header holding 35.
    ASSERT_EQ(bytes.size(), 12u + 4u + 39u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), (Bytes{10, 0, 'G', 'a', 't', 'h', 'e', 'r', 'i', 'n', 'g', 0}));
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 20), (Bytes{39, 0, 0, 0, 35, 0, 0, 0}));
    // A dynamic gathering with nothing of its own streams the same fields.
    Kit::DynamicGathering d;
    Kit::Message fields, dynamic;
    g.AddToMessage(fields);
    d.AddToMessage(dynamic);
    EXPECT_EQ(Payload(dynamic), Payload(fields));

    // Read back, under the prototype of its name.
    g.m_id = 0x01020304;
    g.m_maxParticipants = 16;
    g.SetPolicy(7, 0);
    g.m_flags = 0x10;
    g.SetDescription("den");
    Kit::Message again;
    ASSERT_TRUE(scope.adapter.AddToMessage(again, &g));
    again.Rewind();
    Kit::GatheringHolder holder;
    ASSERT_TRUE(scope.adapter.ExtractFromMessage(again, holder));
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->IsA("Gathering"));
    EXPECT_EQ(holder->m_id, 0x01020304u);
    EXPECT_EQ(holder->m_maxParticipants, 16);
    EXPECT_EQ(holder->m_policy, 7u);
    EXPECT_EQ(holder->m_flags, 0x10u);
    EXPECT_STREQ(holder->m_description.CStr(), "den");
    EXPECT_EQ(again.GetBytesLeft(), 0u);
  });
}

TEST(KitServices, AnUnknownTypeComesBackDynamicOrAsNothing) {
  RunOnEe([] {
    kittest::CoreScope core;
    kittest::Captured log(Kit::EventLog::GetInstance());
    AdapterScope scope;
    Bytes body = GatheringFields("far");
    const Bytes own = {1, 2, 3, 0xFF};
    body.insert(body.end(), own.begin(), own.end());
    const Bytes block = HolderBytes("Mystery", body);

    std::unique_ptr<Kit::Message> m(Incoming(block));
    Kit::GatheringHolder holder;
    ASSERT_TRUE(scope.adapter.ExtractFromMessage(*m, holder));
    ASSERT_TRUE(holder);
    EXPECT_STREQ(holder->GetTypeName().CStr(), "Mystery");
    EXPECT_TRUE(holder->IsA("DynamicGathering"));
    EXPECT_TRUE(holder->IsAKindOf("Gathering"));
    EXPECT_FALSE(holder->IsA("Mystery"));
    EXPECT_EQ(holder->m_id, 7u);
    const Kit::Buffer& kept = static_cast<Kit::DynamicGathering*>(holder.Get())->GetAttributes();
    EXPECT_EQ(Bytes(kept.GetData(), kept.GetData() + kept.GetSize()), own);

    // Without the dynamic stand-in the block is skipped and the holder
    // stays empty; what follows still reads.
    ASSERT_TRUE(scope.adapter.UnregisterPrototype("DynamicGathering"));
    Bytes twice = block;
    twice.push_back(0x5A);
    m.reset(Incoming(twice));
    ASSERT_TRUE(scope.adapter.ExtractFromMessage(*m, holder));
    EXPECT_FALSE(holder);
    uint8_t after = 0;
    EXPECT_TRUE(m->ExtractUInt8(after));
    EXPECT_EQ(after, 0x5A);
    EXPECT_TRUE(Logged(log.lines, "Prototype for gathering of type Mystery wasn't found"));
  });
}

TEST(KitServices, TheRegistriesKeepOnePrototypePerNameAndRefuseFalseClones) {
  RunOnEe([] {
    kittest::CoreScope core;
    kittest::Captured log(Kit::EventLog::GetInstance());
    Kit::AnyGatheringAdapter& adapter = Kit::AnyGatheringAdapter::GetInstance();
    {
      AdapterScope scope;
      EXPECT_EQ(Kit::AnyGatheringAdapter::s_current, &adapter);
      Kit::Gathering* first = adapter.FindPrototype("Gathering");
      ASSERT_NE(first, nullptr);
      auto* second = new Kit::Gathering;
      EXPECT_FALSE(adapter.RegisterPrototype(second));
      delete second;
      EXPECT_EQ(adapter.FindPrototype("Gathering"), first);
      auto* impostor = new Impostor;
      EXPECT_FALSE(adapter.RegisterPrototype(impostor));
      delete impostor;
      EXPECT_EQ(adapter.FindPrototype("Impostor"), nullptr);
      EXPECT_TRUE(Logged(log.lines, "Prototype for gathering Impostor wasn't registered.  It produces invalid clones"));
      EXPECT_FALSE(adapter.UnregisterPrototype("Nothing"));
      // A second user changes nothing; the last release clears the lot.
      EXPECT_EQ(adapter.Acquire(), 2u);
      EXPECT_EQ(adapter.Release(), 1u);
      EXPECT_EQ(adapter.GetPrototypeCount(), 2u);
    }
    EXPECT_EQ(adapter.FindPrototype("Gathering"), nullptr);
    EXPECT_EQ(adapter.GetPrototypeCount(), 0u);
    EXPECT_EQ(Kit::AnyGatheringAdapter::s_current, nullptr);

    // A data record without members travels as its name, the length 4 and
    // a nested header of 0.
    Kit::AnyDataAdapter& data = Kit::AnyDataAdapter::GetInstance();
    ASSERT_TRUE(data.RegisterPrototype(new Kit::Data));
    auto* again = new Kit::Data;
    EXPECT_FALSE(data.RegisterPrototype(again));
    delete again;
    Kit::Data record;
    Kit::Message m;
    ASSERT_TRUE(data.AddToMessage(m, &record));
    EXPECT_EQ(Payload(m), (Bytes{5, 0, 'D', 'a', 't', 'a', 0, 4, 0, 0, 0, 0, 0, 0, 0}));
    m.Rewind();
    Kit::AnyDataHolder held;
    ASSERT_TRUE(data.ExtractFromMessage(m, held));
    EXPECT_TRUE(held && held->IsA("Data"));
    EXPECT_TRUE(data.UnregisterPrototype("Data"));
    EXPECT_FALSE(data.UnregisterPrototype("Data"));
    // No prototype and no stand-in: nothing, reported.
    m.Rewind();
    EXPECT_TRUE(data.ExtractFromMessage(m, held));
    EXPECT_FALSE(held);
    EXPECT_TRUE(Logged(log.lines, "Prototype for Data of type Data wasn't found"));
  });
}

TEST(KitServices, MalformedHoldersLeaveTheHolderEmpty) {
  RunOnEe([] {
    kittest::CoreScope core;
    kittest::Captured log(Kit::EventLog::GetInstance());
    AdapterScope scope;
    const Bytes fields = GatheringFields("x");
    const Bytes shortFields(fields.begin(), fields.end() - 3);
    struct Case {
      const char* what;
      Bytes bytes;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"a name only", {2, 0, 'G', 0}},
        {"N past the end", HolderBytes("Gathering", fields, -1, 4 + fields.size() + 1)},
        {"N below a header", HolderBytes("Gathering", {}, -1, 3)},
        {"a header that disagrees", HolderBytes("Gathering", fields, fields.size() + 2)},
        {"a record cut short", HolderBytes("Gathering", shortFields)},
        {"a name without its NUL", {3, 0, 'G', 'a', 'x', 4, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
      std::unique_ptr<Kit::Message> m(Incoming(c.bytes));
      Kit::GatheringHolder holder(new Kit::Gathering);
      EXPECT_FALSE(scope.adapter.ExtractFromMessage(*m, holder)) << c.what;
      EXPECT_FALSE(holder) << c.what;
    }
  });
}

TEST(KitServices, AnUnknownDataRecordComesBackAsDynamicDataAndWritesAgainUnchanged) {
  RunOnEe([] {
    kittest::CoreScope core;
    kittest::Captured log(Kit::EventLog::GetInstance());
    Kit::AnyDataAdapter& data = Kit::AnyDataAdapter::GetInstance();
    const Bytes members = {9, 8, 7, 0, 1};
    const Bytes block = HolderBytes("SvcSomething", members);

    std::unique_ptr<Kit::Message> m(Incoming(block));
    Kit::AnyDataHolder held;
    ASSERT_TRUE(data.ExtractFromMessage(*m, held));
    EXPECT_FALSE(held) << "no stand-in registered: nothing";
    EXPECT_TRUE(Logged(log.lines, "Prototype for Data of type SvcSomething wasn't found"));

    ASSERT_TRUE(data.RegisterPrototype(new Kit::DynamicData));
    std::unique_ptr<Kit::Data> made(data.CreateData("Data"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsA("DynamicData")) << "Data itself is not registered here";
    EXPECT_STREQ(made->GetTypeName().CStr(), "Data");
    m.reset(Incoming(block));
    ASSERT_TRUE(data.ExtractFromMessage(*m, held));
    ASSERT_TRUE(held);
    EXPECT_STREQ(held->GetTypeName().CStr(), "SvcSomething");
    EXPECT_TRUE(held->IsA("DynamicData"));
    EXPECT_TRUE(held->IsAKindOf("Data"));
    const Kit::Buffer& kept = static_cast<Kit::DynamicData*>(held.Get())->GetMembers();
    EXPECT_EQ(Bytes(kept.GetData(), kept.GetData() + kept.GetSize()), members);
    Kit::Message out;
    ASSERT_TRUE(data.AddToMessage(out, held.Get()));
    EXPECT_EQ(Payload(out), block);
    // A stand-in renamed is no prototype: its clones carry another name.
    auto* renamed = new Kit::DynamicData;
    renamed->SetTypeName("Other");
    EXPECT_FALSE(data.RegisterPrototype(renamed));
    delete renamed;
    EXPECT_TRUE(data.UnregisterPrototype("DynamicData"));
  });
}

TEST(KitServices, AResultRangeTravelsAsOffsetThenSize) {
  Kit::ResultRange range(0, 25);
  Kit::Message m;
  ASSERT_TRUE(range.AddToMessage(m));
  EXPECT_EQ(Payload(m), (Bytes{0, 0, 0, 0, 25, 0, 0, 0}));
  std::unique_ptr<Kit::Message> in(Incoming({3, 0, 0, 0, 0x10, 0x20, 0, 0}));
  Kit::ResultRange read;
  ASSERT_TRUE(read.ExtractFromMessage(*in));
  EXPECT_EQ(read.GetOffset(), 3u);
  EXPECT_EQ(read.GetSize(), 0x2010u);
  in.reset(Incoming({1, 0, 0, 0, 2, 0, 0}));
  EXPECT_FALSE(read.ExtractFromMessage(*in));
  EXPECT_EQ(read.GetOffset(), 3u) << "a range cut short changes nothing";
}

struct Heard : Kit::NotificationEventListener {
  void ProcessNotificationEvent(const Kit::NotificationEvent& e) override {
    events.push_back(std::string(e.text.CStr()) + "/" + std::to_string(e.values[0]) + "," +
                     std::to_string(e.values[3]));
  }
  std::vector<std::string> events;
};

// A request to protocol 14 of broker, dispatched as the broker does after
// the protocol byte and call ID: the call's result and the reply's bytes.
std::pair<uint32_t, Bytes> Notify(Kit::ProtocolRequestBroker& broker, const Bytes& request) {
  std::unique_ptr<Kit::Message> m(Incoming(request));
  auto* server = static_cast<Kit::ServerProtocol*>(broker.FindProtocol(14, Kit::Protocol::kServer));
  Kit::CallProtocolMethodOperation operation;
  operation.BeginCall();
  broker.GetOperationStack().Push(&operation);
  Kit::Message reply;
  bool written = false;
  broker.DispatchToProtocol(server, *m, reply, written, nullptr);
  broker.GetOperationStack().Pop(&operation);
  EXPECT_TRUE(written);
  return {operation.GetOutcome().GetCode(), Payload(reply)};
}

Bytes EventRequest(uint32_t method, uint32_t first, uint32_t last, const std::string& text) {
  Kit::Message m;
  m.AddUInt32(method);
  Kit::NotificationEvent e;
  e.values[0] = first;
  e.values[3] = last;
  e.text = text.c_str();
  e.AddToMessage(m);
  return Payload(m);
}

TEST(KitServices, NotificationsReachEveryListenerOrTheDelegateAndBadCallsAreRefused) {
  kittest::Captured log(Kit::EventLog::GetInstance());
  Kit::ProtocolRequestBroker broker;
  Kit::NotificationEventManager manager;
  ASSERT_TRUE(broker.RegisterProtocol(&manager, 14));
  Heard a, b;
  EXPECT_TRUE(manager.AddListener(&a));
  EXPECT_TRUE(manager.AddListener(&b));
  EXPECT_FALSE(manager.AddListener(&a));

  const Bytes good = EventRequest(1, 7, 9, "friend online");
  const Bytes cut(good.begin(), good.end() - 2);
  const Bytes longText = EventRequest(1, 1, 1, std::string(Kit::Notification::kMaxTextBytes + 1, 'x'));
  const struct {
    const char* what;
    Bytes request;
    uint32_t result;
    const char* heard;  // null: nobody hears anything
  } cases[] = {
      {"an event", good, 0x00010001u, "friend online/7,9"},
      {"an empty text", EventRequest(1, 0, 2, ""), 0x00010001u, "/0,2"},
      {"another method", EventRequest(2, 7, 9, "x"), 0x80010002u, nullptr},
      {"no method", {}, 0x80010002u, nullptr},
      {"an event cut short", cut, 0x80010002u, nullptr},
      {"a text over the cap", longText, 0x80010002u, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    a.events.clear();
    b.events.clear();
    const auto [result, reply] = Notify(broker, c.request);
    EXPECT_EQ(result, c.result);
    if (c.heard != nullptr) {
      EXPECT_EQ(a.events, std::vector<std::string>{c.heard});
      EXPECT_EQ(b.events, a.events);
      EXPECT_EQ(reply, (Bytes{0x01, 0x80, 0, 0})) << "the answer carries method 0x8001 and no values";
    } else {
      EXPECT_TRUE(a.events.empty() && b.events.empty());
      EXPECT_TRUE(reply.empty());
    }
  }
  EXPECT_TRUE(Logged(log.lines, "an event that does not read whole is refused"));

  // A manager with a delegate hands its events on and calls none of its own.
  Kit::NotificationEventManager* relay = Kit::NotificationEventManager::Create(&manager);
  Heard own;
  relay->AddListener(&own);
  a.events.clear();
  Kit::NotificationEvent e;
  e.text = "relayed";
  relay->ProcessNotificationEvent(e);
  EXPECT_EQ(a.events, std::vector<std::string>{"relayed/0,0"});
  EXPECT_TRUE(own.events.empty());
  delete relay;
  EXPECT_TRUE(manager.RemoveListener(&a));
  EXPECT_FALSE(manager.RemoveListener(&a));
  broker.UnregisterProtocol(&manager);
}

}  // namespace
