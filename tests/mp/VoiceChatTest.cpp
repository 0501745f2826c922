// The voice chat's game side without a session: each talk stream's voice
// reaches only its own earpiece, a muted talker's voice is dropped while
// others' plays, the listener hears who starts and stops talking, the mute
// list keeps its handles in place, and push-to-talk follows the button, the
// stream and its timings. With a session on a started kit: the round puts
// the local player in one channel to talk and hear, by game type, team and
// round state.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../net/objdup/ObjDupFixture.h"
#include "support/EeRunner.h"
#include "console/host/wav/WavHeadset.h"
#include "console/usb/LgAud.h"
#include "foundation/CommandLine.h"
#include "kit/Core/Scheduler.h"
#include "kit/Extensions/Codec.h"
#include "kit/Extensions/StreamingDevice.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/Plugins/Message.h"
#include "kit/VoiceChat/DemuxEventHandler.h"
#include "kit/VoiceChat/VoiceChannel.h"
#include "mp/LocalPlayer.h"
#include "mp/MuteList.h"
#include "mp/NetObjectManager.h"
#include "mp/Network.h"
#include "mp/NetVoiceManager.h"
#include "mp/VOIPController.h"
#include "mp/VoiceChatListener.h"
#include "net/ddl/GameDDL.h"

namespace {

// An earpiece that keeps what it is given; it can be told to fail.
class RecordingSink : public Kit::SinkDevice {
 public:
  bool Open() override { return ++opens, m_open = 1, true; }
  bool Close() override { return ++closes, m_open = 0, true; }
  int Write(const void* data, uint32_t length) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    written.insert(written.end(), bytes, bytes + length);
    return fail ? kFailed : kWritten;
  }
  std::vector<uint8_t> written;
  int opens = 0, closes = 0;
  bool fail = false;
};

class MutingListener : public VoiceChatListener {
 public:
  bool IsMuted(Kit::DOHandle h) override { return h == muted; }
  void OnTalkStart(Kit::DOHandle h) override { events.push_back(+static_cast<int64_t>(h.GetValue())); }
  void OnTalkStop(Kit::DOHandle h) override { events.push_back(-static_cast<int64_t>(h.GetValue())); }
  Kit::DOHandle muted;
  std::vector<int64_t> events;
};

const Kit::DOHandle kAlice(0x0B000101), kBob(0x0B000202);

TEST(VoiceDemux, EachStreamPlaysIntoItsOwnSink) {
  Kit::DemuxEventHandler demux;
  RecordingSink s0, s1;
  demux.SetStreamSink(0, &s0);
  demux.SetStreamSink(1, &s1);
  EXPECT_EQ(demux.GetStreamSink(1), &s1);
  EXPECT_EQ(demux.GetStreamSink(64), nullptr) << "past the table";
  EXPECT_TRUE(demux.ApproveJoin(kAlice));
  const uint8_t a[] = {1, 2, 3}, b[] = {9, 8};
  demux.OnVoiceData(0, kAlice, a, 3);  // a closed sink opens itself for voice
  demux.OnVoiceData(1, kBob, b, 2);
  demux.OnVoiceData(0, kAlice, a, 3);
  demux.OnVoiceData(5, kBob, b, 2);  // a stream without a sink: nowhere to go
  EXPECT_EQ(s0.written, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(s1.written, (std::vector<uint8_t>{9, 8}));
  EXPECT_EQ(s0.opens, 1);
  demux.OnStreamClosed(0, kAlice);
  EXPECT_FALSE(s0.IsOpen());
  // Without auto-open a closed sink takes nothing; a failed write closes it.
  demux.SetAutoOpen(false);
  demux.OnVoiceData(0, kAlice, a, 3);
  EXPECT_EQ(s0.written.size(), 6u);
  s1.fail = true;
  demux.OnVoiceData(1, kBob, b, 2);
  EXPECT_FALSE(s1.IsOpen());
  demux.OnStreamOpened(1, kBob);
  EXPECT_TRUE(s1.IsOpen()) << "a stream that opens opens its sink";
}

TEST(VoiceManager, MutedTalkersAreSkippedAndTalkIsReported) {
  NetVoiceManager* manager = NetVoiceManager::Create();
  ASSERT_NE(manager, nullptr);
  Kit::Codec* codec = Kit::CodecTable::Find(NetVoiceManager::kCodecId);
  ASSERT_NE(codec, nullptr);
  EXPECT_STREQ(codec->GetName(), "LPC10");
  EXPECT_EQ(codec->GetBytesPerPacket(), 63u) << "9 frames of 7 bytes in 200 ms";
  MutingListener listener;
  listener.muted = kBob;
  manager->SetListener(&listener);
  RecordingSink s0, s1;
  manager->SetStreamSink(0, &s0);
  manager->SetStreamSink(1, &s1);
  const uint8_t a[] = {1, 2}, b[] = {7, 7};
  manager->OnStreamOpened(0, kAlice);
  manager->OnStreamOpened(1, kBob);
  manager->OnVoiceData(0, kAlice, a, 2);
  manager->OnVoiceData(1, kBob, b, 2);
  manager->OnVoiceData(1, Kit::DOHandle(), b, 2);  // an owner of 0 is nobody to mute
  manager->OnStreamClosed(1, kBob);
  EXPECT_EQ(s0.written, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(s1.written, (std::vector<uint8_t>{7, 7})) << "only the unowned packet";
  EXPECT_EQ(listener.events, (std::vector<int64_t>{+0x0B000101, +0x0B000202, -0x0B000202}));
  manager->SetListener(nullptr);
  manager->SetStreamSink(0, nullptr);
  manager->SetStreamSink(1, nullptr);
  NetVoiceManager::Destroy();
  EXPECT_EQ(Kit::CodecTable::Find(NetVoiceManager::kCodecId), nullptr);
}

TEST(VoiceManager, ThePacketPeriodFollowsItsOptionAndAValueBelowOneKeepsTheDefault) {
  console::test::RunOnEe([] {
    vrk::CommandLine::Create();
    const struct {
      int32_t minFps;
      uint32_t bytes;
    } cases[] = {{45, 7u}, {90, 7u}, {10, 28u}, {0, 63u}, {-3, 63u}};
    for (const auto& c : cases) {
      vrk::CommandLine::s_instance->SetInt(vrk::Symbol("netvoiceminfps"), c.minFps);
      NetVoiceManager::Create();
      Kit::Codec* codec = Kit::CodecTable::Find(NetVoiceManager::kCodecId);
      ASSERT_NE(codec, nullptr);
      EXPECT_EQ(codec->GetBytesPerPacket(), c.bytes) << "netvoiceminfps " << c.minFps;
      NetVoiceManager::Destroy();
    }
    vrk::CommandLine::Destroy();
  });
}

TEST(VoiceMuteList, KeepsHandlesInPlace) {
  MuteList list;
  EXPECT_EQ(list.Add(kAlice), 1u);
  EXPECT_EQ(list.Add(kBob), 2u);
  EXPECT_TRUE(list.Contains(kBob));
  EXPECT_FALSE(list.Contains(Kit::DOHandle())) << "a removed entry mutes nobody";
  list.Zero(0);
  EXPECT_FALSE(list.Contains(kAlice));
  EXPECT_EQ(list.GetCount(), 2u) << "a removed entry stays until the owner compacts";
  MuteList copy(list);
  EXPECT_EQ(copy.GetCount(), 2u);
  EXPECT_EQ(copy.Get(1), kBob);
  const MuteList& same = copy;
  copy = same;
  EXPECT_EQ(copy.Get(1), kBob);
  for (uint32_t i = 0; i < MuteList::kCapacity; ++i) list.Add(kAlice);
  EXPECT_TRUE(list.IsFull());
  EXPECT_EQ(list.GetCount(), MuteList::kCapacity) << "never past its 16 places";
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0u);
}

// Push-to-talk frame by frame (0.1 s frames; press delay 0.25 s, talk at
// most 0.45 s, cool-downs 0.25 s after a release and 0.55 s after a
// time-out).
struct TalkFrame {
  bool held, pressed, stream;
  uint32_t state;  // after the frame
  bool talk;
};

void RunTalk(const char* what, uint32_t start, const std::vector<TalkFrame>& frames) {
  const VOIPController::TalkTimes times{0.25f, 0.45f, 0.25f, 0.55f};
  uint32_t state = start;
  float timer = 0.0f;
  for (size_t i = 0; i < frames.size(); ++i) {
    const TalkFrame& f = frames[i];
    const bool talk = VOIPController::StepTalk(state, timer, 0.1f, f.held, f.pressed, f.stream, times);
    EXPECT_EQ(state, f.state) << what << ", frame " << i;
    EXPECT_EQ(talk, f.talk) << what << ", frame " << i;
  }
}

TEST(VoicePushToTalk, FollowsTheButtonTheStreamAndTheTimings) {
  using C = VOIPController;
  RunTalk("a tap shorter than the press delay", C::kIdle,
          {{true, true, false, C::kPressed, false}, {true, false, false, C::kPressed, false},
           {false, false, false, C::kIdle, false}});
  RunTalk("no stream free: the request waits, then the talk time starts", C::kIdle,
          {{true, true, false, C::kPressed, false}, {true, false, false, C::kPressed, false},
           {true, false, false, C::kPressed, false}, {true, false, false, C::kRequested, true},
           {true, false, false, C::kRequested, true}, {true, false, false, C::kRequested, true},
           {true, false, true, C::kTalking, true}, {true, false, true, C::kTalking, true},
           {false, false, true, C::kReleaseCooldown, false}});
  RunTalk("a press during the release cool-down does nothing", C::kIdle,
          {{true, true, false, C::kPressed, false}, {true, false, false, C::kPressed, false},
           {true, false, false, C::kPressed, false}, {true, false, true, C::kRequested, true},
           {true, false, true, C::kTalking, true}, {false, false, true, C::kReleaseCooldown, false},
           {true, true, false, C::kReleaseCooldown, false}, {true, false, false, C::kReleaseCooldown, false},
           {true, false, false, C::kIdle, false}, {true, false, false, C::kIdle, false},
           {true, true, false, C::kPressed, false}});
  RunTalk("held past the longest talk", C::kRequested,
          {{true, false, true, C::kTalking, true}, {true, false, true, C::kTalking, true},
           {true, false, true, C::kTalking, true}, {true, false, true, C::kTalking, true},
           {true, false, true, C::kTalking, true}, {true, false, true, C::kTimeoutCooldown, false},
           {true, false, true, C::kTimeoutCooldown, false}});
  RunTalk("a lost stream ends the talk", C::kTalking, {{true, false, false, C::kReleaseCooldown, false}});
  RunTalk("a session without voice chat", C::kNoVoiceChat,
          {{true, true, true, C::kNoVoiceChat, false}, {true, false, true, C::kNoVoiceChat, false}});
}

// ---- the round's channel ----

void RegisterGame() {
  RegisterGameDDLDeclarations();
  Kit::VoiceChannel::InstallHooks();
  Kit::RegisterExtensionDeclarations();
}

Kit::VoiceChannel* ChannelOf(Kit::WKHandle& handle) {
  return dynamic_cast<Kit::VoiceChannel*>(Kit::DuplicatedObjectStore::GetInstance()->Find(handle.GetHandle()));
}

// The host of a voice chat session with a headset plugged in: the session
// object, the local participant and the three channels, mastered here. The
// player is a member of the one channel it is in, the host's own player
// included: it leaves the channel it moves away from.
TEST(VoiceRounds, TheRoundPutsThePlayerInOneChannelToTalkAndHear) {
  console::host::WavHeadset headset("", "", [] { return uint64_t{0}; });
  console::usb::SetHeadsetBackend(&headset);
  console::test::RunOnEe([] {
    // Also when a step fails before the end.
    struct Voice {
      ~Voice() { VOIPController::Destroy(); }
    } voice;
    objdup_test::KitScope kit{false, &RegisterGame};
    ASSERT_TRUE(kit.IsValid());
    ASSERT_NE(kit.StartSession(), nullptr);
    DOSession* session = Kit::_DO_DOSession::CreateWellKnownDO(Kit::g_hSession);
    ASSERT_NE(session, nullptr);
    session->ds_desc.m_gameModFlags = VOIPController::kVoiceChatFlag;
    ASSERT_TRUE(session->Publish(0));
    NetObjectManager::Create();
    ASSERT_TRUE(NetObjectManager::CreateLocalParticipant(NetProfile{"me", ""}));
    auto* persona =
        dynamic_cast<DOPersona*>(Kit::DuplicatedObjectStore::GetInstance()->Find(NetObjectManager::GetLocalPersona()));
    ASSERT_NE(persona, nullptr);
    VOIPController::Create();
    VOIPController* voip = VOIPController::Get();
    NetVoiceManager* manager = NetVoiceManager::Get();
    voip->CreateChannels();
    voip->Start();
    ASSERT_EQ(voip->GetState(), VOIPController::kIdle);
    ASSERT_EQ(manager->GetSelectedName(), "All") << "everyone starts together";
    Kit::WKHandle* handles[] = {&Kit::g_hVoiceChannelAll, &Kit::g_hVoiceChannelTeam0, &Kit::g_hVoiceChannelTeam1};

    // In turn, as a match goes: the game type, the round's state, the
    // player's team, and the one channel it then talks and hears in.
    const struct {
      int8_t gameType, roundState, team;
      const char* channel;
    } rows[] = {
        {ddl::kTypeTDM, 0, 0, "Team0"},  {ddl::kTypeTDM, 0, 1, "Team1"},  {ddl::kTypeTDM, 1, 1, "All"},
        {ddl::kTypeCTF, 0, 1, "Team1"},  {ddl::kTypeCTF, 0, -1, "All"},   {ddl::kTypeAT, 0, 0, "Team0"},
        {ddl::kTypeDM, 0, 1, "All"},     {ddl::kTypeTAT, 0, 1, "Team1"},  {ddl::kTypeHNT, 0, 0, "Team0"},
        {ddl::kTypeDEM, 0, 1, "Team1"},  {ddl::kTypeSTF, 0, 0, "Team0"},  {ddl::kTypeHOT, 0, 1, "Team1"},
        {ddl::kTypeHOT, 1, 1, "All"},    {ddl::kTypeDM, 1, 0, "All"},     {ddl::kTypeTDM, 0, 7, "All"},
    };
    for (const auto& r : rows) {
      session->ds_desc.m_gameType = r.gameType;
      session->ds_map.m_roundState = r.roundState;
      persona->ds_team.m_value = r.team;
      for (int frame = 0; frame < 3; ++frame) {
        IGOLocalPlayer::Get()->Update(0.02f);
        voip->Update(0.02f, false, false);
        for (int i = 0; i < 8; ++i)
          Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), Kit::Scheduler::kNoTimeout, 0);
      }
      const std::string what = "game type " + std::to_string(r.gameType) + ", round state " +
                               std::to_string(r.roundState) + ", team " + std::to_string(r.team);
      EXPECT_EQ(manager->GetSelectedName(), r.channel) << what << ": talks";
      for (Kit::WKHandle* h : handles) {
        Kit::VoiceChannel* channel = ChannelOf(*h);
        ASSERT_NE(channel, nullptr);
        const bool selected = channel->m_dsChannelInfo.m_strDescription.CStr() == std::string(r.channel);
        EXPECT_EQ(channel->GetEventHandler() == manager, selected)
            << what << ": hears \"" << channel->m_dsChannelInfo.m_strDescription.CStr() << "\"";
        EXPECT_EQ(channel->IsMember(NetObjectManager::GetLocalPlayer()), selected)
            << what << ": a member of \"" << channel->m_dsChannelInfo.m_strDescription.CStr() << "\"";
      }
    }
    voip->Stop();
    NetObjectManager::Destroy();
    // As the program ends a session: the voice goes before the kit and its
    // channels.
    VOIPController::Destroy();
  });
  console::usb::SetHeadsetBackend(nullptr);
}

// ---- the channel's calls from other stations ----

// A channel mastered here (station 1) with one talk stream, and a player
// of each of stations 1, 2 and 3, the last two held here as duplicas.
class ChannelCalls {
 public:
  ChannelCalls() : s{objdup_test::Station(1), objdup_test::Station(1), objdup_test::Station(2), objdup_test::Station(3)} {
    valid = kit.IsValid() && kit.StartSession() != nullptr && kit.AddStation(2) != nullptr &&
            kit.AddStation(3) != nullptr;
    if (!valid) return;
    channel = static_cast<Kit::VoiceChannel*>(Kit::DuplicatedObject::Create(Kit::_DO_VoiceChannel::s_uiClassID, 0));
    Kit::DuplicatedObject* own = Kit::DuplicatedObject::Create(Kit::_DO_DOPlayer::s_uiClassID, 0);
    valid = channel != nullptr && channel->SetPacketSize(160) && channel->Publish() && own != nullptr &&
            own->Publish(0);
    if (!valid) return;
    p[1] = own->GetHandle();
    for (uint32_t station : {2u, 3u}) {
      const Kit::DOHandle h = Kit::DOHandle::Make(Kit::_DO_DOPlayer::s_uiClassID, 0x100 * station);
      Kit::DuplicatedObject* o = Kit::DOCore::CreateDuplicaInstance(h, s[station], 2);
      valid = valid && o != nullptr && o->StartAddDuplica(nullptr, s[station]);
      p[station] = h;
    }
  }

  // "s1:p1 s2:p2 | 0:p2 in use 1": the members, stream 0's owner and the
  // streams handed out.
  std::string State() const {
    std::string out;
    for (const Kit::VoiceChannelMember& m : channel->GetMembers()) out += Name(m.station, "s") + ":" + Name(m.member, "p") + " ";
    out += "| 0:" + Name(channel->GetStreamOwner(0), "p") + " in use " + std::to_string(channel->GetStreamsInUse());
    return out;
  }
  std::string Name(Kit::DOHandle h, const char* prefix) const {
    for (int i = 1; i <= 3; ++i)
      if (h == (prefix[0] == 's' ? s[i] : p[i])) return prefix + std::to_string(i);
    return "-";
  }
  // A stream request's answer as the table writes it.
  std::string Ask(int member, int station) {
    uint8_t index = 0;
    if (!channel->GetAvailableStream(p[member], s[station], index)) return "refused";
    return index == Kit::VoiceChannel::kNoStream ? "waits" : "stream " + std::to_string(index);
  }
  static std::string Said(bool accepted) { return accepted ? "ok" : "refused"; }

  // A call of method as it arrives from station.
  std::unique_ptr<Kit::CallMethodOperation> Wire(int station, const char* method, const Kit::Message& args) {
    const Kit::Buffer* b = args.GetBuffer();
    Kit::Message body;
    body.AddUInt8Array(b->GetData() + Kit::Message::kHeaderSize, b->GetSize() - Kit::Message::kHeaderSize);
    in.reset(new Kit::Message(new Kit::Buffer(*body.GetBuffer())));
    return std::make_unique<Kit::CallMethodOperation>(1, 0, s[station], channel->GetHandle(),
                                                      Kit::MethodIDGenerator::GetID(method), in.get());
  }

  objdup_test::KitScope kit{false, &RegisterGame};
  bool valid = false;
  Kit::VoiceChannel* channel = nullptr;
  Kit::DOHandle s[4], p[4];  // by station number, 0 unused
  std::unique_ptr<Kit::Message> in;
};

struct CallRow {
  const char* what;
  std::function<std::string()> call;
  const char* answer;
  const char* state;  // after the call
};

// Every stream and membership call acts for a member or a stream of the
// station it came from, or (closing, releasing) is the master's own; any
// other is refused, traced and changes nothing. Each row starts from
// station 1's and station 2's players as members and stream 0 handed to
// station 2 and open for its player.
TEST(VoiceChannelCalls, EachActsOnlyForTheCallingStation) {
  console::test::RunOnEe([] {
    ChannelCalls c;
    ASSERT_TRUE(c.valid);
    Kit::VoiceChannel& ch = *c.channel;
    const auto& s = c.s;
    const auto& p = c.p;
    auto reset = [&] {
      ch.m_dsChannelMembers.m_dsMemberList = {{s[1], p[1]}, {s[2], p[2]}};
      ch.CloseLocalStream(0, s[1]);
      ch.ReleaseStream(0, s[1]);
      uint8_t index = 0;
      ch.GetAvailableStream(p[2], s[2], index);
      ch.OpenLocalStream(index, p[2], s[2]);
    };
    reset();
    const std::string start = c.State();
    ASSERT_EQ(start, "s1:p1 s2:p2 | 0:p2 in use 1");
    const auto said = &ChannelCalls::Said;
    const CallRow rows[] = {
        {"station 3 joins its player", [&] { return said(ch.HandleJoin(p[3], s[3])); }, "ok",
         "s1:p1 s2:p2 s3:p3 | 0:p2 in use 1"},
        {"station 2 joins station 3's player", [&] { return said(ch.HandleJoin(p[3], s[2])); }, "refused", ""},
        {"station 3 joins station 2's player", [&] { return said(ch.HandleJoin(p[2], s[3])); }, "refused", ""},
        {"station 3 joins no player", [&] { return said(ch.HandleJoin(Kit::DOHandle(), s[3])); }, "refused", ""},
        {"station 2 leaves", [&] { return said(ch.HandleLeave(p[2], s[2])); }, "ok", "s1:p1 | 0:p2 in use 1"},
        {"station 3 takes station 2's player out", [&] { return said(ch.HandleLeave(p[2], s[3])); }, "refused", ""},
        {"station 1 asks for its player", [&] { return c.Ask(1, 1); }, "waits", ""},
        {"station 3 asks for station 2's player", [&] { return c.Ask(2, 3); }, "refused", ""},
        {"station 3 asks for a player not a member", [&] { return c.Ask(3, 3); }, "refused", ""},
        {"station 2 opens its stream", [&] { return said(ch.OpenLocalStream(0, p[2], s[2])); }, "ok", ""},
        {"station 3 opens it for station 2's player", [&] { return said(ch.OpenLocalStream(0, p[2], s[3])); },
         "refused", ""},
        {"station 3 opens it for its own player", [&] { return said(ch.OpenLocalStream(0, p[3], s[3])); },
         "refused", ""},
        {"station 2 closes its stream", [&] { return said(ch.CloseLocalStream(0, s[2])); }, "ok",
         "s1:p1 s2:p2 | 0:- in use 1"},
        {"the master closes it", [&] { return said(ch.CloseLocalStream(0, s[1])); }, "ok",
         "s1:p1 s2:p2 | 0:- in use 1"},
        {"station 3 closes station 2's stream", [&] { return said(ch.CloseLocalStream(0, s[3])); }, "refused", ""},
        {"station 2 releases its stream", [&] { return said(ch.ReleaseStream(0, s[2])); }, "ok",
         "s1:p1 s2:p2 | 0:p2 in use 0"},
        {"the master releases it", [&] { return said(ch.ReleaseStream(0, s[1])); }, "ok",
         "s1:p1 s2:p2 | 0:p2 in use 0"},
        {"station 3 releases station 2's stream", [&] { return said(ch.ReleaseStream(0, s[3])); }, "refused", ""},
        {"station 2 reclaims its stream", [&] { return said(ch.ReclaimStream(p[2], 0, s[2])); }, "ok", ""},
        {"station 3 reclaims it for station 2's player", [&] { return said(ch.ReclaimStream(p[2], 0, s[3])); },
         "refused", ""},
        {"station 3 reclaims it for its own player", [&] { return said(ch.ReclaimStream(p[3], 0, s[3])); },
         "refused", ""},
    };
    for (const CallRow& r : rows) {
      reset();
      objdup_test::CapturedLog log(Kit::TraceLog::GetInstance());
      EXPECT_EQ(r.call(), r.answer) << r.what;
      EXPECT_EQ(c.State(), *r.state != 0 ? r.state : start) << r.what;
      EXPECT_EQ(log.Has("refused"), std::string(r.answer) == "refused") << r.what << ": traced";
    }

    // Off the wire the caller is the station the call came from.
    for (int station : {3, 2}) {
      reset();
      Kit::Message args;
      args.AddUInt8(0);
      c.Wire(station, "CloseLocalStream", args)->Execute();
      EXPECT_EQ(ch.IsStreamOpen(0), station == 3) << "a close from station " << station;
    }
    reset();
    Kit::Message join;
    join.AddUInt32(p[2].GetValue());
    ch.m_dsChannelMembers.m_dsMemberList.clear();
    c.Wire(3, "HandleJoin", join)->Execute();
    EXPECT_FALSE(ch.IsMember(p[2])) << "a join from station 3 under station 2's player";
  });
}

// The master hands out its one stream to one requester at a time: a
// second waits until the first releases it. A member joins once. A stream
// reclaimed after a change of master counts as handed out, once, so it is
// not handed out twice. The rows run in order.
TEST(VoiceChannelCalls, OneStreamGoesToOneRequesterAtATime) {
  console::test::RunOnEe([] {
    ChannelCalls c;
    ASSERT_TRUE(c.valid);
    Kit::VoiceChannel& ch = *c.channel;
    const auto& s = c.s;
    const auto& p = c.p;
    ch.m_dsChannelMembers.m_dsMemberList = {{s[1], p[1]}, {s[2], p[2]}, {s[3], p[3]}};
    auto joined = [](bool yes) { return std::string(yes ? "joined" : "not joined"); };
    auto done = [](bool yes) { return std::string(yes ? "done" : "refused"); };
    const CallRow rows[] = {
        {"station 2 joins its player again", [&] { return joined(ch.HandleJoin(p[2], s[2])); }, "not joined",
         "s1:p1 s2:p2 s3:p3 | 0:- in use 0"},
        {"station 2 asks", [&] { return c.Ask(2, 2); }, "stream 0", "s1:p1 s2:p2 s3:p3 | 0:- in use 1"},
        {"station 3 asks", [&] { return c.Ask(3, 3); }, "waits", "s1:p1 s2:p2 s3:p3 | 0:- in use 1"},
        {"station 2 opens it", [&] { return done(ch.OpenLocalStream(0, p[2], s[2])); }, "done",
         "s1:p1 s2:p2 s3:p3 | 0:p2 in use 1"},
        {"station 3 asks while it talks", [&] { return c.Ask(3, 3); }, "waits", "s1:p1 s2:p2 s3:p3 | 0:p2 in use 1"},
        {"station 2 closes and releases it",
         [&] { return done(ch.CloseLocalStream(0, s[2]) && ch.ReleaseStream(0, s[2])); }, "done",
         "s1:p1 s2:p2 s3:p3 | 0:- in use 0"},
        {"station 3 asks again", [&] { return c.Ask(3, 3); }, "stream 0", "s1:p1 s2:p2 s3:p3 | 0:- in use 1"},
        {"station 2 asks now", [&] { return c.Ask(2, 2); }, "waits", "s1:p1 s2:p2 s3:p3 | 0:- in use 1"},
        {"station 3 releases it unopened", [&] { return done(ch.ReleaseStream(0, s[3])); }, "done",
         "s1:p1 s2:p2 s3:p3 | 0:- in use 0"},
        {"a second release counts nothing back", [&] { return done(ch.ReleaseStream(0, s[3])); }, "done",
         "s1:p1 s2:p2 s3:p3 | 0:- in use 0"},
        // As on a new master, which never handed the stream out.
        {"station 3 reclaims it for its player", [&] { return done(ch.ReclaimStream(p[3], 0, s[3])); }, "done",
         "s1:p1 s2:p2 s3:p3 | 0:p3 in use 1"},
        {"and again", [&] { return done(ch.ReclaimStream(p[3], 0, s[3])); }, "done",
         "s1:p1 s2:p2 s3:p3 | 0:p3 in use 1"},
        {"station 2 asks for the reclaimed stream", [&] { return c.Ask(2, 2); }, "waits",
         "s1:p1 s2:p2 s3:p3 | 0:p3 in use 1"},
        {"station 3 closes and releases it",
         [&] { return done(ch.CloseLocalStream(0, s[3]) && ch.ReleaseStream(0, s[3])); }, "done",
         "s1:p1 s2:p2 s3:p3 | 0:- in use 0"},
        {"station 2 asks at last", [&] { return c.Ask(2, 2); }, "stream 0", "s1:p1 s2:p2 s3:p3 | 0:- in use 1"},
    };
    for (const CallRow& r : rows) {
      EXPECT_EQ(r.call(), r.answer) << r.what;
      EXPECT_EQ(c.State(), r.state) << r.what;
    }

    // Off the wire a request that waits is run again 50 ms later, and
    // answered once the stream is free.
    Kit::Message args;
    args.AddUInt32(p[3].GetValue());
    std::unique_ptr<Kit::CallMethodOperation> ask = c.Wire(3, "GetAvailableStream", args);
    const uint32_t arguments = ask->GetCallMessage()->GetReadPosition();
    ask->Execute();
    EXPECT_TRUE(ask->IsPostponed());
    EXPECT_EQ(ask->GetPostponeDelay(), Kit::VoiceChannel::kStreamWaitMs);
    ASSERT_TRUE(ch.ReleaseStream(0, s[2]));
    ask->GetCallMessage()->SetReadPosition(arguments);
    EXPECT_TRUE(ask->Execute());
    EXPECT_FALSE(ask->IsPostponed());
    EXPECT_EQ(c.State(), "s1:p1 s2:p2 s3:p3 | 0:- in use 1") << "handed to station 3";
  });
}

}  // namespace
