// The EE sound driver's link to audiodrv: start-up, one frame's batch on the
// SPU2 with every voice reported back, replies reaching their handlers, and
// an out-ring that waits for room instead of overwriting.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DriverFixture.h"

namespace sound_test {
namespace {

TEST(SoundDriverLink, StartUpSetsTheMastersAndAFrameReachesEveryVoice) {
  WithDriver([] {
    ASSERT_TRUE(vrk::SND_IsInitialised());
    EXPECT_TRUE(vrk::SND_SpuInitialised());
    const uint32_t waiting = vrk::GetSoundLink().OutRingWaiting();
    vrk::SND_Init();  // a second start-up changes nothing
    EXPECT_EQ(vrk::GetSoundLink().OutRingWaiting(), waiting);

    // Every voice's next address set through the batch comes back in the
    // voice report, by the EE's voice index.
    for (int i = 0; i < 48; ++i)
      vrk::SND_QueueCommand(vrk::kSndBatchAddr, iop::kSdVoiceNext | VoiceEntry(i), 0x10000 + 0x100 * i);
    vrk::SND_QueueCommand(vrk::kSndBatchParam, iop::kSdVoicePitch | VoiceEntry(47), 0x0ABC);
    RunFrame();
    for (int core = 0; core < 2; ++core) {
      EXPECT_EQ(iop::sceSdGetParam(iop::kSdMasterVolL | core), 0x3FFF) << core;
      EXPECT_EQ(iop::sceSdGetParam(iop::kSdMasterVolR | core), 0x3FFF) << core;
    }
    EXPECT_EQ(iop::sceSdGetParam(iop::kSdVoicePitch | VoiceEntry(47)), 0x0ABC);
    for (int i = 0; i < 48; ++i) {
      // The SPU2 reports the next address inside the block it was set to.
      const uint32_t reported = vrk::SND_VoiceAddress(i);
      EXPECT_EQ(reported, iop::sceSdGetAddr(iop::kSdVoiceNext | VoiceEntry(i))) << i;
      EXPECT_EQ((reported - 0x10000) / 0x100, static_cast<uint32_t>(i)) << std::hex << reported;
    }

    // Re-initialising the SPU2 brings the start-up settings back before it
    // returns.
    vrk::SND_QueueCommand(vrk::kSndBatchParam, iop::kSdMasterVolL | 1, 0x100);
    RunFrame();
    ASSERT_EQ(iop::sceSdGetParam(iop::kSdMasterVolL | 1), 0x100);
    vrk::SND_InitSPU();
    EXPECT_TRUE(vrk::SND_SpuInitialised());
    EXPECT_EQ(iop::sceSdGetParam(iop::kSdMasterVolL | 1), 0x3FFF);
  });
}

struct Seen {
  std::vector<uint32_t> uploads, streamUploads, headerTags;
  std::vector<uint8_t> header;
};
Seen* g_seen = nullptr;

TEST(SoundDriverLink, RepliesReachTheirHandlers) {
  IopBlock memory(256);
  const Bytes pattern = Pattern(256, 9);
  std::memcpy(memory.data(), pattern.data(), pattern.size());
  Seen seen;
  g_seen = &seen;
  WithDriver([&] {
    vrk::SndReplyHandlers handlers;
    handlers.sampleUploaded = [](uint32_t tag) { g_seen->uploads.push_back(tag); };
    handlers.streamUploaded = [](uint32_t tag) { g_seen->streamUploads.push_back(tag); };
    handlers.headerRead = [](uint32_t tag, const uint8_t* bytes, uint32_t n) {
      g_seen->headerTags.push_back(tag);
      g_seen->header.assign(bytes, bytes + n);
    };
    vrk::SND_SetReplyHandlers(handlers);
    vrk::EeSndRpc& link = vrk::GetSoundLink();
    const Bytes upload = Concat({Encoded(UploadHeader{0x60000, 71}), Pattern(1024, 1)});
    link.PostMessage(SNDMSG_UPLOAD, upload.data(), static_cast<uint32_t>(upload.size()));
    const Bytes read = Encoded(IopMemRead{0xBEEF, 20, memory.address() + 30});
    link.PostMessage(SNDMSG_READIOPMEM, read.data(), static_cast<uint32_t>(read.size()));
    const Bytes list = Encoded(StreamUploadList{0, 93, {}});
    link.PostMessage(SNDMSG_STREAMUPLOAD, list.data(), static_cast<uint32_t>(list.size()));
    vrk::SND_ClearFrameDone();
    vrk::SND_FlushCommands(true);
    EXPECT_TRUE(vrk::SND_FrameDone());
    Settle();
  });
  g_seen = nullptr;
  EXPECT_EQ(seen.uploads, std::vector<uint32_t>{71});
  EXPECT_EQ(seen.streamUploads, std::vector<uint32_t>{93});
  ASSERT_EQ(seen.headerTags, std::vector<uint32_t>{0xBEEF});
  ASSERT_EQ(seen.header.size(), 124u);
  EXPECT_TRUE(std::equal(seen.header.begin(), seen.header.begin() + 20, pattern.begin() + 30));
}

TEST(SoundDriverLink, AFullOutRingWaitsInsteadOfOverwriting) {
  WithDriver([] {
    vrk::EeSndRpc& link = vrk::GetSoundLink();
    // Three uploads of 32 KB: more than the 40 KB ring holds at once, posted
    // back to back.
    std::vector<Bytes> data;
    std::vector<uint32_t> tags;
    vrk::SndReplyHandlers handlers;
    static std::vector<uint32_t>* uploaded = nullptr;
    uploaded = &tags;
    handlers.sampleUploaded = [](uint32_t tag) { uploaded->push_back(tag); };
    vrk::SND_SetReplyHandlers(handlers);
    for (uint32_t i = 0; i < 3; ++i) {
      data.push_back(Pattern(UploadHeader::kMaxData, static_cast<uint8_t>(17 * i + 1)));
      const Bytes message = Concat({Encoded(UploadHeader{0x80000 + i * 0x8000, 500 + i}), data.back()});
      ASSERT_TRUE(vrk::SND_MessageFits(static_cast<int>(message.size())));
      link.PostMessage(SNDMSG_UPLOAD, message.data(), static_cast<uint32_t>(message.size()));
      EXPECT_LE(link.OutRingWaiting(), vrk::EeRpc::kOutRingBytes);
    }
    EXPECT_FALSE(vrk::SND_PipeHasRoom(32784)) << "the last upload still waits";
    vrk::SND_WaitMessagesSent();
    EXPECT_TRUE(vrk::SND_PipeHasRoom(static_cast<int>(vrk::EeRpc::kOutRingBytes - 64)));
    Settle();
    EXPECT_EQ(tags, (std::vector<uint32_t>{500, 501, 502}));
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(SpuRead(0x80000 + i * 0x8000, UploadHeader::kMaxData), data[i]) << i;
    uploaded = nullptr;
  });
}

TEST(SoundDriverLink, MessageFitsKeepsOneHeaderSpare) {
  EXPECT_TRUE(vrk::SND_MessageFits(40895));
  EXPECT_FALSE(vrk::SND_MessageFits(40896));
}

TEST(SoundDriverLink, ShutdownBeforeStartUpAndPostingBeforeItDoNothing) {
  console::test::RunOnEe([] {
    ASSERT_FALSE(vrk::SND_IsInitialised());
    vrk::SND_Shutdown();
    EXPECT_FALSE(vrk::SND_IsInitialised());
    vrk::SND_Update(0.0f);
    EXPECT_EQ(vrk::SND_QueuedCommands(), 0u) << "no frame step before start-up";
  });
}

// A link that records each handler call: the id, the payload bytes left,
// and what it read (id 7 reads 8 bytes; everything else is skipped).
class RecordingLink : public vrk::EeRpc {
 public:
  struct Call {
    uint32_t id;
    uint32_t left;
    Bytes read;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;

  void Handler(SoundMsgHeader& header) override {
    Call call{header.id, header.payloadBytes, {}};
    if (header.id == 7) {
      call.read.resize(8);
      call.read.resize(ReadPayload(call.read.data(), 8));
    } else {
      SkipPayload();
    }
    calls.push_back(call);
  }
};

// One answer as the module writes it: input space, reply count, sequence,
// the stretch.
Bytes Answer(const Bytes& stretch, uint32_t claimed = UINT32_MAX) {
  Bytes a(SoundRpcReply::kSize);
  SoundRpcReply{1000, claimed == UINT32_MAX ? static_cast<uint32_t>(stretch.size()) : claimed, 0}.Encode(a.data());
  a.insert(a.end(), stretch.begin(), stretch.end());
  a.resize(std::max<size_t>(a.size(), kAnswerBufferBytes), 0);
  return a;
}

TEST(SoundDriverLink, RepliesAreDispatchedWholeAndDrainedInPieces) {
  using Call = RecordingLink::Call;
  const Bytes short7 = Pattern(20, 3);
  struct Case {
    const char* name;
    std::vector<Bytes> stretches;  // one answer each
    std::vector<Call> expected;
    const char* report;  // on stderr, or null for none
  };
  const Bytes split = Message(7, short7);
  const Bytes oversized = Concat({Message(9, Bytes(8000, 0xAA)), Message(7, Bytes(short7.begin(), short7.begin() + 8))});
  const Bytes shortRead = Bytes(short7.begin(), short7.begin() + 8);
  const Case cases[] = {
      {"a reply split inside its header waits for the rest",
       {Bytes(split.begin(), split.begin() + 40), Bytes(split.begin() + 40, split.end())},
       {{7, 20, shortRead}, {UINT32_MAX, 12, {}}},
       nullptr},
      {"an unknown id is drained in pieces of 1024, then the next reply runs",
       {Concat({Message(9, Pattern(3000, 1)), Message(7, Bytes(short7.begin(), short7.begin() + 4))})},
       {{9, 3000, {}}, {UINT32_MAX, 1976, {}}, {UINT32_MAX, 952, {}}, {7, 4, Bytes(short7.begin(), short7.begin() + 4)}},
       nullptr},
      {"a reply larger than the ring is dropped as it arrives",
       {Bytes(oversized.begin(), oversized.begin() + 4000), Bytes(oversized.begin() + 4000, oversized.begin() + 8000),
        Bytes(oversized.begin() + 8000, oversized.end())},
       {{7, 8, shortRead}},
       "larger than the reply ring"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::test::RunOnEe([&] {
      auto link = std::make_unique<RecordingLink>();
      ASSERT_TRUE(link->Open());
      testing::internal::CaptureStderr();
      for (const Bytes& stretch : c.stretches) link->TakeAnswer(Answer(stretch).data(), kMaxReplyStretch);
      const std::string errors = testing::internal::GetCapturedStderr();
      EXPECT_EQ(link->calls, c.expected);
      if (c.report)
        EXPECT_NE(errors.find(c.report), std::string::npos) << errors;
      else
        EXPECT_EQ(errors, "");
      link->Close();
    });
  }
}

TEST(SoundDriverLink, AnswersThatClaimTooMuchOrRepliesTooShortAreRefused) {
  console::test::RunOnEe([] {
    auto link = std::make_unique<vrk::EeSndRpc>();
    ASSERT_TRUE(link->Open());
    Bytes addresses(kVoiceAddrPayload);
    for (uint32_t i = 0; i < kVoiceEntries; ++i) wire::PutU32(addresses.data() + 4 * i, 0x7000 + i);
    link->TakeAnswer(Answer(Message(SNDREPLY_VOICEADDR, addresses)).data(), kMaxReplyStretch);
    ASSERT_EQ(vrk::SND_VoiceAddress(5), 0x7005u);

    testing::internal::CaptureStderr();
    // A voice report of 4 bytes would read the next reply as addresses.
    vrk::SND_ClearFrameDone();
    link->TakeAnswer(Answer(Concat({Message(SNDREPLY_VOICEADDR, Word(1)), Message(SNDREPLY_FRAME, {})})).data(),
                     kMaxReplyStretch);
    EXPECT_TRUE(vrk::SND_FrameDone()) << "the reply behind it still runs";
    EXPECT_EQ(vrk::SND_VoiceAddress(5), 0x7005u);
    // An answer that claims more than the call asked for is cut to that.
    vrk::SND_ClearFrameDone();
    const Bytes frame = Message(SNDREPLY_FRAME, {});
    link->TakeAnswer(Answer(Concat({frame, frame}), 0xFFFFFF00u).data(), 64);
    EXPECT_TRUE(vrk::SND_FrameDone());
    EXPECT_EQ(link->InputSpace(), 1000u) << "the module's input space comes with every answer";
    // An input space beyond what a call can carry is held to that.
    Bytes huge = Answer({});
    wire::PutU32(huge.data() + SoundRpcReply::kInputSpaceAt, 0xFFFFFFFFu);
    link->TakeAnswer(huge.data(), kMaxReplyStretch);
    EXPECT_EQ(link->InputSpace(), kMaxMessageStretch);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("reply 4 with 4 payload bytes, 192 expected"), std::string::npos) << errors;
    EXPECT_NE(errors.find("64 asked for"), std::string::npos) << errors;
    link->Close();
  });
}

// Both programs headless on the sample disc: they load the sound modules,
// start the driver, and every frame goes through audiodrv to the SPU2, whose
// output the WAV file holds; two runs give the same file.
TEST(SoundDriverRun, TheProgramsWriteTheSameSoundOnEveryRun) {
  namespace fs = std::filesystem;
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  ASSERT_TRUE(fs::exists(build / "disc" / "MODULES" / "AUDIODRV.IRX"));
  const fs::path scratch = fs::temp_directory_path() / ("vx_sound_run_" + std::to_string(getpid()));
  auto readAll = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (const char* program : {"skirmish", "campaign"}) {
    SCOPED_TRACE(program);
    std::string first;
    for (int run = 0; run < 2; ++run) {
      const fs::path host = scratch / (std::string(program) + std::to_string(run));
      fs::create_directories(host / "proj" / "vx2");
      const fs::path wav = host / "out.wav";
      const std::string command = "timeout 120 '" + (build / "bin" / program).string() + "' --disc '" +
                                  (build / "disc").string() + "' --host '" + host.string() + "' --vblanks 90 --wav '" +
                                  wav.string() + "' >/dev/null 2>&1";
      const int raw = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
      const std::string bytes = readAll(wav);
      // A 44-byte header, then 90 VBlanks of 48 kHz 16-bit stereo.
      ASSERT_GT(bytes.size(), 44u + 4 * 48000 * 90 / 60);
      EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
      if (run == 0)
        first = bytes;
      else
        EXPECT_TRUE(bytes == first) << "the second run's sound differs";
    }
  }
  fs::remove_all(scratch);
}

// Both programs load audiodrv.IRX at start-up: without it on the disc the
// start-up ends the program with status -1 before its first frame runs out.
TEST(SoundDriverRun, WithoutTheSoundModuleBothProgramsEndWithStatusMinusOne) {
  namespace fs = std::filesystem;
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  const fs::path scratch = fs::temp_directory_path() / ("vx_sound_nomodule_" + std::to_string(getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch / "disc");
  fs::copy(build / "disc", scratch / "disc", fs::copy_options::recursive);
  ASSERT_TRUE(fs::remove(scratch / "disc" / "MODULES" / "AUDIODRV.IRX"));
  fs::create_directories(scratch / "host" / "proj" / "vx2");
  for (const char* program : {"skirmish", "campaign"}) {
    SCOPED_TRACE(program);
    const std::string command = "timeout 120 '" + (build / "bin" / program).string() + "' --disc '" +
                                (scratch / "disc").string() + "' --host '" + (scratch / "host").string() +
                                "' --vblanks 600" + (std::string(program) == "campaign" ? " -fromloader" : "") +
                                " >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 255) << command;
  }
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace sound_test
