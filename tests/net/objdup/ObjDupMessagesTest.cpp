// DO messages in one kit instance: the builders against the layouts that the
// message writer spells out, the receive path's jobs and their order, the
// refusal of untrusted input, the bundles, and the extrapolation of the
// datasets that travel unreliably.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ObjDupFixture.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/Extrapolation.h"
#include "kit/ObjDup/MessageBundle.h"
#include "kit/ObjDup/ObjDupJobs.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Plugins/Transport.h"
#include "kit/Session/Station.h"
#include "support/EeRunner.h"
#include "tools/net/DOMessageWriter.h"

namespace objdup_test {
namespace {

using console::test::RunOnEe;
using W = tools::DOMessageWriter;

W::Bytes BytesOf(const Kit::Message& m) {
  const Kit::Buffer* b = m.GetBuffer();
  return W::Bytes(b->GetData(), b->GetData() + b->GetSize());
}

Kit::Message* MessageOf(const W::Bytes& bytes) {
  auto* buffer = new Kit::Buffer(static_cast<uint32_t>(bytes.size()));
  buffer->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  return new Kit::Message(buffer);
}

Kit::ObjDupProtocol& Protocol() { return *Kit::ObjDupProtocol::GetInstance(); }

void RunJobs() {
  for (int i = 0; i < 8; ++i) Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), Kit::Scheduler::kNoTimeout, 0);
}

// A health update of the player, as its master sends it.
W::Bytes Health(uint32_t player, int32_t health) {
  W::Bytes v;
  W::U32(v, static_cast<uint32_t>(health));
  return W::Update(player, 1, v);
}

TEST(ObjDupMessages, BuildersWriteTheLayoutsAndDescribeThem) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    const uint32_t p = Kit::DOHandle::Make(TestPlayer::s_uiClassID, 5).GetValue();
    const uint32_t s1 = Station(1).GetValue(), s2 = Station(2).GetValue();
    Kit::ObjDupProtocol& protocol = Protocol();
    std::unique_ptr<Kit::Message> inner(protocol.CreateDelete(p));
    struct Case {
      std::unique_ptr<Kit::Message> built;
      W::Bytes expected;
      std::string text;
    } cases[] = {
        {std::unique_ptr<Kit::Message>(protocol.CreateUpdate(p, 3)), W::Update(p, 3, {}),
         "UPDATE message for object TestPlayer 8c00005, dataset 3"},
        {std::move(inner), W::Delete(p), "DELETE message for object TestPlayer 8c00005"},
        {std::unique_ptr<Kit::Message>(protocol.CreateAction(p, 7)), W::Action(p, 7, {}),
         "ACTION message for object TestPlayer 8c00005. MethodID: 7"},
        {std::unique_ptr<Kit::Message>(protocol.CreateCallOutcome(9, 0x80060004u)), W::CallOutcome(9, 0x80060004u),
         "CALL_OUTCOME message for call 9. Outcome is ErrorObjectNotFound"},
        {std::unique_ptr<Kit::Message>(protocol.CreateFetch(4, p)), W::Fetch(4, p, s1),
         "FETCH message for object TestPlayer 8c00005, SourceStation: c00001"},
        {std::unique_ptr<Kit::Message>(protocol.CreateEOS(s2)), W::EOS(s2), "EOS message for station c00002"},
        {std::unique_ptr<Kit::Message>(protocol.CreateJoinResponse(3)), W::JoinResponse(3, 0, 0),
         "JOIN_RESPONSE message. Response is 3"},
        {std::unique_ptr<Kit::Message>(protocol.CreateDOProtocolMessage()), W::Message(16, {}), "DOPROTOCOL message"},
    };
    std::unique_ptr<Kit::Message> route(protocol.CreateRoute(s2, *cases[1].built));
    EXPECT_EQ(BytesOf(*route), W::Route(s2, s1, W::Delete(p)));
    Kit::String text;
    protocol.Describe(*route, text);
    EXPECT_STREQ(text.CStr(), "ROUTE message. TargetStation: c00002. SourceStation: c00001.  OriginalMessage: "
                              "DELETE message for object TestPlayer 8c00005");
    for (Case& c : cases) {
      EXPECT_EQ(BytesOf(*c.built), c.expected) << c.text;
      std::unique_ptr<Kit::Message> read(MessageOf(c.expected));
      protocol.Describe(*read, text);
      EXPECT_STREQ(text.CStr(), c.text.c_str());
    }
  });
}

// A bundle's messages run in bundle order, ahead of a job that was waiting
// when the bundle was opened; its terminating 0 is no message.
TEST(ObjDupMessages, ABundleRunsInOrderAheadOfWaitingJobs) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    TestPlayer* p = NewDuplica(9, 2);
    ASSERT_NE(p, nullptr);
    const uint32_t h = p->GetHandle().GetValue();
    Kit::ObjDupProtocol& protocol = Protocol();
    const uint64_t processed = protocol.GetCounters().processed;
    protocol.QueueReceivedMessage(MessageOf(W::Bundle({Health(h, 1), Health(h, 2), Health(h, 3)})), Station(2),
                                  nullptr, false);
    protocol.QueueReceivedMessage(MessageOf(Health(h, 10)), Station(2), nullptr, false);
    // The bundle alone: its entries go to the front of the ready queue.
    Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), Kit::Scheduler::kNoTimeout, 1);
    EXPECT_EQ(p->ds_state.health, 100) << "nothing is processed on the receiving side";
    RunJobs();
    EXPECT_EQ(p->ds_state.health, 10);
    EXPECT_EQ(protocol.GetCounters().processed - processed, 5u);
  });
}

// An end point that the session's stream does not have, as one that ended
// and was reaped after a message from it was queued: its memory is no
// longer an end point's, so reading its state is counted as a fault.
class ReapedEndPoint : public Kit::EndPoint {
 public:
  explicit ReapedEndPoint(Kit::Transport* transport) : EndPoint(transport, Kit::StationURL()) {
    SetFarStation(Station(2).GetValue());
  }
  int GetState() const override {
    ++reads;
    return kNotConnected;
  }
  mutable int reads = 0;
};

// A station's last update, queued with the connection it came over, is
// processed after that connection is gone, without reading it.
TEST(ObjDupMessages, AnUpdateWhoseConnectionWasReapedIsProcessedWithoutIt) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    TestPlayer* p = NewDuplica(9, 2);
    ASSERT_NE(p, nullptr);
    Kit::RUDPTransport elsewhere(Kit::DOTransportProtocol::kStreamType);
    ReapedEndPoint gone(&elsewhere);
    Protocol().QueueReceivedMessage(MessageOf(Health(p->GetHandle().GetValue(), 7)), Station(2), &gone, false);
    RunJobs();
    EXPECT_EQ(p->ds_state.health, 7);
    EXPECT_EQ(gone.reads, 0);
  });
}

// Whatever arrives is checked: each message below is dropped with the
// duplica unchanged and the station running.
TEST(ObjDupMessages, UntrustedInputIsDropped) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    ASSERT_NE(kit.AddStation(3), nullptr);
    TestPlayer* p = NewDuplica(9, 2);
    ASSERT_NE(p, nullptr);
    const uint32_t h = p->GetHandle().GetValue();
    W::Bytes shortEntry = W::Bundle({Health(h, 5)});
    shortEntry[8] = 0x7F;  // the entry's length runs past the bundle
    W::Bytes unterminated = W::Message(15, Health(h, 6));
    W::Bytes badIndex;
    W::U32(badIndex, 7);
    W::Bytes routeTooDeep = W::Bundle({W::Bundle({W::Route(Station(1).GetValue(), Station(2).GetValue(),
                                                          W::Bundle({Health(h, 8)}))})});
    const struct {
      const char* what;
      W::Bytes bytes;
      uint32_t source;
    } cases[] = {
        {"an UPDATE cut short", W::Message(2, {1, 2}), 2},
        {"an UPDATE from a station that is not the master", Health(h, 4), 3},
        {"an UPDATE of a dataset the class does not have", W::Update(h, 7, badIndex), 2},
        {"a bundle entry past its end", shortEntry, 2},
        {"a bundle without its end", unterminated, 2},
        {"a message of type 3", W::Message(3, {}), 2},
        {"a DOPROTOCOL creation whose datasets run past the message",
         [&] {
           W::Bytes b = W::Creation(1, h, Station(2).GetValue(), 2, {1, 2, 3});
           b.resize(b.size() - 2);
           b[0] = static_cast<uint8_t>(b.size() - 4);
           return b;
         }(),
         2},
    };
    Kit::ObjDupProtocol& protocol = Protocol();
    for (const auto& c : cases) {
      protocol.QueueReceivedMessage(MessageOf(c.bytes), Station(c.source), nullptr, false);
      RunJobs();
      EXPECT_EQ(p->ds_state.health, 100) << c.what;
    }
    EXPECT_EQ(protocol.GetCounters().unknown, 1u);
    EXPECT_STREQ(Kit::SystemError::GetErrorText(0xE0030006u), "Duplicated object cannot emmigrate");
    EXPECT_STREQ(Kit::SystemError::GetErrorText(0xE0030019u), "Transport not found");
    // Nesting is checked where packets become messages.
    Kit::DOTransportProtocol& transport = *protocol.GetTransportProtocol();
    std::unique_ptr<Kit::Message> deep(MessageOf(routeTooDeep));
    std::unique_ptr<Kit::Buffer> packet(transport.MessageToBuffer(*deep));
    const uint64_t dropped = protocol.GetCounters().dropped;
    protocol.ReceiveBuffer(nullptr, *packet);
    RunJobs();
    EXPECT_EQ(protocol.GetCounters().dropped, dropped + 1);
    EXPECT_EQ(p->ds_state.health, 100);
    // And a good update still applies.
    protocol.QueueReceivedMessage(MessageOf(Health(h, 42)), Station(2), nullptr, false);
    RunJobs();
    EXPECT_EQ(p->ds_state.health, 42);
  });
}

// The bundle's own rules, without sending: a message that does not fit a
// bundle that holds others waits as the pending message and opens the next
// bundle with its send options.
TEST(ObjDupBundling, PendingMessageOpensTheNextBundle) {
  RunOnEe([] {
    KitScope kit;
    Kit::BundlingPolicy* policy = Kit::BundlingPolicy::GetInstance();
    ASSERT_NE(policy, nullptr);
    policy->SetMaxBundleSize(40);
    Kit::MessageBundle bundle;
    EXPECT_TRUE(bundle.IsEmpty());
    std::unique_ptr<Kit::Message> small(MessageOf(W::Delete(0x08C00001u)));  // 12 bytes whole
    std::unique_ptr<Kit::Message> large(MessageOf(W::Action(0x08C00001u, 1, W::Bytes(20, 0))));
    EXPECT_FALSE(bundle.Add(*small, 0));
    EXPECT_FALSE(bundle.Add(*small, 0));
    EXPECT_TRUE(bundle.Add(*large, 1)) << "no room: send now";
    EXPECT_TRUE(bundle.HasPending());
    EXPECT_EQ(BytesOf(bundle.GetBundle()), W::Message(15, [&] {
                W::Bytes b = W::Delete(0x08C00001u);
                W::Append(b, W::Delete(0x08C00001u));
                return b;
              }()));
    bundle.Reset();
    EXPECT_FALSE(bundle.HasPending());
    EXPECT_EQ(bundle.GetSendOptions(), 1u);
    EXPECT_EQ(BytesOf(bundle.GetBundle()), W::Message(15, W::Action(0x08C00001u, 1, W::Bytes(20, 0))));
    // Alone, a message larger than the limit still goes into the bundle,
    // which is then sent at once.
    Kit::MessageBundle alone;
    EXPECT_TRUE(alone.Add(*large, 0));
    EXPECT_FALSE(alone.HasPending());
    policy->SetMaxBundleSize(0xFFFFFFFFu);
  });
}

TEST(ObjDupExtrapolation, WorkedFigures) {
  Kit::ExtrapolationPolicy policy;
  policy.SetBlendingEnabled(0);
  Kit::TimedHistory history;
  Kit::ExtrapolationFilter<int16_t> filter;
  Kit::DataSetControl normal;
  normal.SetRaw(0);
  const Kit::Time now(1000);
  const struct {
    int64_t t;
    int16_t value;
    int code;
  } samples[] = {{100, 0, 3}, {200, 10, 3}, {300, 20, 3}, {300, 99, 0}};
  for (const auto& s : samples) {
    const int code = history.Insert(Kit::Time(s.t), 0, false, now);
    EXPECT_EQ(code, s.code) << s.t;
    filter.PushValue(s.value, code);
    filter.UpdateModel(policy, history, true, code, normal, now);
  }
  EXPECT_EQ(history.GetState(), 3);
  EXPECT_EQ(history.GetInterval(1), 100);
  EXPECT_EQ(history.GetInterval(2), 100);
  EXPECT_EQ(filter.Extrapolate(policy, history, Kit::Time(350)), 25);
  EXPECT_FLOAT_EQ(filter.GetVelocity(), 0.1f);

  // Between the middle and the newest a sample becomes the middle one;
  // between the oldest and the middle it replaces the oldest.
  EXPECT_EQ(history.Insert(Kit::Time(250), 0, false, now), 2);
  EXPECT_EQ(history.Insert(Kit::Time(225), 0, false, now), 1);
  EXPECT_EQ(history.Insert(Kit::Time(150), 0, false, now), 0) << "older than the oldest";
  // A reset collapses the window to three equal samples: a constant.
  Kit::DataSetControl reset;
  const int code = history.Insert(Kit::Time(400), 1, false, now);
  EXPECT_EQ(code, 5);
  filter.PushValue(7, code);
  filter.UpdateModel(policy, history, true, code, reset, now);
  EXPECT_EQ(history.GetInterval(1), 0);
  EXPECT_EQ(filter.Extrapolate(policy, history, Kit::Time(5000)), 7);
  EXPECT_FALSE(filter.IsBlending());

  // Early samples wait, with their values, until they are due.
  Kit::TimedHistory early;
  for (int64_t t : {100, 200, 300}) early.Insert(Kit::Time(t), 0, true, Kit::Time(1000));
  EXPECT_EQ(early.Insert(Kit::Time(400), 0, true, Kit::Time(250)), 6);
  EXPECT_FALSE(early.IsPendingDue(Kit::Time(250)));
  EXPECT_TRUE(early.IsPendingDue(Kit::Time(300)));
}

TEST(ObjDupExtrapolation, PolicyControlAndTolerance) {
  Kit::ExtrapolationPolicy policy;
  EXPECT_EQ(policy.ClampBlend(100), 250);
  EXPECT_EQ(policy.ClampBlend(5000), 1000);
  EXPECT_FALSE(policy.SetBlendRange(300, 200));
  EXPECT_EQ(policy.ClampBlend(100), 250);
  Kit::DataSetControl control;
  EXPECT_FALSE(control.SetMode(4));
  EXPECT_EQ(control.GetMode(), 1);
  const struct {
    uint8_t from, to;
  } steps[] = {{0, 0}, {1, 4}, {3, 4}, {2, 0}, {4, 5}, {0x84, 5}, {5, 0}, {0x81, 0x84}, {0x83, 0x84}};
  for (const auto& s : steps) {
    control.SetRaw(s.from);
    control.Step();
    EXPECT_EQ(control.GetMode(), s.to) << int{s.from};
  }
  Kit::ErrorTolerance tolerance;
  tolerance.SetConstant(3);
  EXPECT_FLOAT_EQ(tolerance.Evaluate(0), 9);
  EXPECT_FLOAT_EQ(tolerance.Evaluate(50), 9);
  EXPECT_FALSE(tolerance.DependsOnDistance());
  tolerance.Set(1, 1, 0, 2);
  EXPECT_FLOAT_EQ(tolerance.Evaluate(0.5f), 2.25f);
  EXPECT_FLOAT_EQ(tolerance.Evaluate(3), 4);
  EXPECT_TRUE(tolerance.DependsOnDistance());
}

// An extrapolated dataset in a creation message always starts a new window
// (control 1); in an UPDATE it carries its own control.
TEST(ObjDupExtrapolation, CreationMessagesCarryAReset) {
  Kit::DDExPos3Protocol protocol;
  Kit::DDExPos3 ds;
  ds.m_control.SetRaw(0);
  ds.m_values[0] = -2;
  Kit::Message full, update;
  ASSERT_TRUE(protocol.AddToMessage(nullptr, &ds, 3, Kit::Time(0x0102030405LL), full, true));
  ASSERT_TRUE(protocol.AddToMessage(nullptr, &ds, 3, Kit::Time(0x0102030405LL), update, false));
  W::Bytes expected;
  W::U32(expected, 15);
  W::U64(expected, 0x0102030405ULL);
  W::U8(expected, 1);
  for (uint16_t v : {0xFFFEu, 0u, 0u}) W::U16(expected, v);
  EXPECT_EQ(BytesOf(full), expected);
  // The creation forces the master's next samples: the update that follows
  // carries the reset too.
  EXPECT_EQ(ds.m_control.GetMode(), 1);
  EXPECT_EQ(BytesOf(update), expected);
}

// A ROUTE is passed on only between stations that take part in the
// session; one naming a joining or leaving station is dropped.
TEST(ObjDupMessages, RoutesOnlyBetweenParticipatingStations) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    auto* from = static_cast<LinkedStation*>(kit.AddStation(2));
    auto* to = static_cast<LinkedStation*>(kit.AddStation(3));
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    to->silent = true;
    const W::Bytes route = W::Route(Station(3).GetValue(), Station(2).GetValue(), W::Message(3, {}));
    const struct {
      uint16_t source, target;
      int passed;
    } cases[] = {{3, 3, 1}, {3, 1, 0}, {1, 3, 0}, {4, 3, 0}, {3, 5, 0}};
    Kit::ObjDupProtocol& protocol = Protocol();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.source) + " to " + std::to_string(c.target));
      from->state = c.source;
      to->state = c.target;
      const int before = to->sends;
      protocol.QueueReceivedMessage(MessageOf(route), Station(2), nullptr, false);
      RunJobs();
      EXPECT_EQ(to->sends - before, c.passed);
    }
  });
}

// A DO that moved from station 2 to station 3: what station 2 still sends
// of it (its state as it was, its deletion) is a former master's word and
// changes nothing; the new master's does. The copy that came late does not
// end the wait for the master's own state either.
TEST(ObjDupMessages, AFormerMastersStateAndDeletionAreRefused) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    for (uint32_t s : {2u, 3u, 4u}) ASSERT_NE(kit.AddStation(s), nullptr);
    TestPlayer* p = NewDuplica(9, 2);
    ASSERT_NE(p, nullptr);
    Kit::DORef hold(p);
    ASSERT_TRUE(p->StartChangeMasterStation(Station(2), Station(2), Station(3), 3, nullptr,
                                            Kit::ChangeMasterStationOperation::kFromProtocol));
    p->SetFlags(Kit::DuplicatedObject::kAwaitingMasterState);
    const uint32_t h = p->GetHandle().GetValue();
    // The datasets of a player whose health is 77.
    TestPlayer* model = NewPlayer();
    ASSERT_NE(model, nullptr);
    model->ds_state.health = 77;
    Kit::Message datasets;
    Kit::DOClass::FindDOClass(TestPlayer::s_uiClassID)->AddDataSetsToMessage(model, Station(3), &datasets);
    const uint8_t* at = datasets.GetBuffer()->GetData() + Kit::Message::kHeaderSize;
    const W::Bytes state(at, at + datasets.GetPayloadSize());
    Kit::ObjDupProtocol& protocol = Protocol();
    const struct {
      const char* what;
      uint32_t source, master;
      uint8_t sequence;
      int health;
      bool waiting;
    } copies[] = {
        {"the former master's copy", 2, 2, 2, 100, true},
        {"a copy naming the new master from another station", 4, 3, 3, 100, true},
        {"the new master's copy", 3, 3, 3, 77, false},
    };
    for (const auto& c : copies) {
      protocol.QueueReceivedMessage(MessageOf(W::Creation(1, h, Station(c.master).GetValue(), c.sequence, state)),
                                    Station(c.source), nullptr, false);
      RunJobs();
      EXPECT_EQ(p->ds_state.health, c.health) << c.what;
      EXPECT_EQ(p->GetMasterStation(), Station(3)) << c.what;
      EXPECT_EQ((p->GetFlags() & Kit::DuplicatedObject::kAwaitingMasterState) != 0, c.waiting) << c.what;
    }
    // Deleted by the former master, then by another station, then by the
    // master; a station's DO likewise.
    Kit::DuplicatedObject* station4 = kit.Store()->Find(Station(4));
    ASSERT_NE(station4, nullptr);
    Kit::DORef holdStation(station4);
    const struct {
      Kit::DuplicatedObject* object;
      uint32_t source;
      bool held;
    } deletions[] = {{p, 2, true}, {p, 4, true}, {p, 3, false}, {station4, 3, true}, {station4, 4, false}};
    for (const auto& d : deletions) {
      SCOPED_TRACE(std::to_string(d.object->GetHandle().GetValue()) + " from station " + std::to_string(d.source));
      protocol.QueueReceivedMessage(MessageOf(W::Delete(d.object->GetHandle().GetValue())), Station(d.source),
                                    nullptr, false);
      RunJobs();
      EXPECT_EQ(d.object->HoldsSelfReference(), d.held);
    }
    // A DO mastered here keeps its own state against a copy that another
    // station sends under the DO's present or an older migration sequence,
    // even one naming that station as the master.
    model->ds_state.health = 50;
    const uint32_t own = model->GetHandle().GetValue();
    const uint8_t sequence = model->GetMigrationSequence();
    for (const uint8_t copySequence : {sequence, static_cast<uint8_t>(sequence - 1)}) {
      SCOPED_TRACE(static_cast<int>(copySequence));
      protocol.QueueReceivedMessage(MessageOf(W::Creation(1, own, Station(2).GetValue(), copySequence, state)),
                                    Station(2), nullptr, false);
      RunJobs();
      EXPECT_EQ(model->ds_state.health, 50);
      EXPECT_TRUE(model->IsADuplicationMaster());
    }
    EXPECT_TRUE(model->Delete());
  });
}

// An end point whose far side is a station of the session; its state is
// never read (the stream does not have it).
class FarStationEndPoint : public Kit::EndPoint {
 public:
  FarStationEndPoint(Kit::Transport* transport, uint32_t station) : EndPoint(transport, Kit::StationURL()) {
    SetFarStation(station);
  }
  int GetState() const override { return kNotConnected; }
};

// Bundles and routes hold each other at most two deep as packets arrive:
// one three deep, in any mix, is dropped whole before anything in it runs.
TEST(ObjDupMessages, BundlesAndRoutesNestedThreeDeepAreDropped) {
  RunOnEe([] {
    KitScope kit;
    ASSERT_NE(kit.StartSession(), nullptr);
    ASSERT_NE(kit.AddStation(2), nullptr);
    TestPlayer* p = NewDuplica(9, 2);
    ASSERT_NE(p, nullptr);
    const uint32_t h = p->GetHandle().GetValue();
    const uint32_t here = Station(1).GetValue(), two = Station(2).GetValue();
    const auto bundle = [](const W::Bytes& inner) { return W::Bundle({inner}); };
    const auto route = [&](const W::Bytes& inner) { return W::Route(here, two, inner); };
    const struct {
      const char* what;
      W::Bytes bytes;
      bool dropped;
    } cases[] = {
        {"a bundle", bundle(Health(h, 11)), false},
        {"a bundle in a bundle", bundle(bundle(Health(h, 12))), false},
        {"three bundles", bundle(bundle(bundle(Health(h, 14)))), true},
        {"a bundle, a route, a bundle", bundle(route(bundle(Health(h, 15)))), true},
        {"a route, two bundles", route(bundle(bundle(Health(h, 16)))), true},
        {"three routes", route(route(route(Health(h, 17)))), true},
    };
    Kit::ObjDupProtocol& protocol = Protocol();
    Kit::DOTransportProtocol& transport = *protocol.GetTransportProtocol();
    Kit::RUDPTransport elsewhere(Kit::DOTransportProtocol::kStreamType);
    FarStationEndPoint from(&elsewhere, two);
    for (const auto& c : cases) {
      const int before = p->ds_state.health;
      const uint64_t dropped = protocol.GetCounters().dropped;
      std::unique_ptr<Kit::Message> m(MessageOf(c.bytes));
      std::unique_ptr<Kit::Buffer> packet(transport.MessageToBuffer(*m));
      protocol.ReceiveBuffer(&from, *packet);
      RunJobs();
      EXPECT_EQ(protocol.GetCounters().dropped - dropped, c.dropped ? 1u : 0u) << c.what;
      if (c.dropped) EXPECT_EQ(p->ds_state.health, before) << c.what;
    }
    EXPECT_EQ(p->ds_state.health, 12) << "what two deep held ran";
  });
}

// A transport whose every send fails as the given result; it owns nothing.
class FailingTransport : public Kit::Transport {
 public:
  explicit FailingTransport(uint32_t code) : code_(code) {}
  bool ProcessPacket(Kit::PacketIn*) override { return false; }
  void Service() override {}
  const char* GetScheme() const override { return "test"; }
  Kit::EndPoint* CreateEndPoint(const Kit::StationURL&) override { return nullptr; }
  Kit::EndPoint* AcquireEndPointByConnectionID(uint32_t) override { return nullptr; }
  Kit::EndPoint* AcquireEndPoint(Kit::EndPoint* endPoint) override { return endPoint; }
  void ReleaseEndPoint(Kit::EndPoint*) override {}
  bool IsStreamTypeValid(uint32_t) const override { return true; }
  Kit::Result SetOption(uint32_t, uint32_t) override { return Kit::Result(Kit::Result::kFailure); }
  Kit::Result GetOption(uint32_t, uint32_t&) const override { return Kit::Result(Kit::Result::kFailure); }
  uint32_t GetLocalURLCount() override { return 0; }
  Kit::StationURL* GetLocalURL(uint32_t) override { return nullptr; }
  Kit::Result ConnectEndPoint(Kit::EndPoint*, const Kit::Buffer*, const Kit::StationURL*, Kit::EndPointCallback,
                              uint64_t, uint32_t) override {
    return Kit::Result(Kit::Result::kFailure);
  }
  Kit::Result DisconnectEndPoint(Kit::EndPoint*, Kit::EndPointCallback, uint64_t) override {
    return Kit::Result(Kit::Result::kFailure);
  }
  Kit::Result SendOnEndPoint(Kit::EndPoint*, const Kit::Buffer&, uint32_t) override { return Kit::Result(code_); }

 private:
  uint32_t code_;
};

class ConnectedEndPoint : public Kit::EndPoint {
 public:
  explicit ConnectedEndPoint(Kit::Transport* transport) : EndPoint(transport, Kit::StationURL()) {}
  int GetState() const override { return kConnected; }
};

// A send over a station's own connection that fails is noted in the
// sending thread's error record (send status 32); one that goes leaves it
// as it was.
TEST(ObjDupMessages, AFailedDirectSendToAStationIsNotedInTheThreadsErrorRecord) {
  RunOnEe([] {
    KitScope kit(false, &RegisterTestDeclarations, nullptr, &Kit::_DO_Station::RegisterClass);
    ASSERT_NE(kit.StartSession(), nullptr);
    auto* two = dynamic_cast<Kit::Station*>(kit.AddStation(2));
    ASSERT_NE(two, nullptr);
    Kit::BundlingPolicy* bundling = Kit::BundlingPolicy::GetInstance();
    const bool bundled = bundling != nullptr && bundling->IsEnabled();
    if (bundled) bundling->Disable();
    for (const bool fails : {false, true}) {
      SCOPED_TRACE(fails ? "failing" : "going");
      FailingTransport transport(fails ? Kit::Result::kFailure : Kit::Result::kSuccess);
      ConnectedEndPoint endPoint(&transport);
      two->SetEndPoint(&endPoint);
      ASSERT_EQ(two->GetConnectionType(), Kit::Station::kDirect);
      Kit::SystemError::SetLastSendStatus(0);
      Kit::Message m;
      m.AddUInt32(7);
      EXPECT_EQ(two->SendMessage(&m, true), !fails);
      EXPECT_EQ(Kit::SystemError::GetLastSendStatus(), fails ? Kit::SystemError::kSendStatusFailed : 0u);
      EXPECT_EQ(two->DetachEndPoint(), &endPoint);
    }
    if (bundled) bundling->Enable();
    Kit::SystemError::SetLastSendStatus(0);
  });
}

}  // namespace
}  // namespace objdup_test
