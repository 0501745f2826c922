// What the stream tests share: stream files written by the tools' stream
// writer into the process's host folder, read by the real file server
// (discio.IRX) through the file system, while the driver runs against the
// real audiodrv.IRX with the sound manager made; an owner that frees its
// stream when told to stop; and the frame loop.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "EffectFixture.h"
#include "foundation/CommandLine.h"
#include "platform/FileSystem.h"
#include "support/FileServerModule.h"
#include "tools/StreamFileWriter.h"
#include "vrkSound/ps2/StreamBufAllocator.h"
#include "vrkSound/ps2/StreamFile.h"
#include "vrkSound/ps2/Streams.h"

namespace sound_test {

// Removes the stream files a test put when the test ends: the host folder
// serves the whole process, and a test repeated in it (--gtest_repeat) must
// find the folder as the first run did.
class PutStreamFiles : public testing::EmptyTestEventListener {
 public:
  static void Add(const std::string& hostFile) {
    static const bool listening = [] {
      testing::UnitTest::GetInstance()->listeners().Append(new PutStreamFiles);
      return true;
    }();
    (void)listening;
    Files().push_back(hostFile);
  }

 private:
  static std::vector<std::string>& Files() {
    static std::vector<std::string> files;
    return files;
  }
  void OnTestEnd(const testing::TestInfo&) override {
    for (const std::string& f : Files()) std::remove(f.c_str());
    Files().clear();
  }
};

// Puts a stream file at `path` (a host path the file system opens) for the
// rest of the test.
inline void PutStreamFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string why;
  tools::DiscWriter& folder = test_support::ProcessDiscFolder();
  ASSERT_TRUE(folder.AddHostFile(path, bytes, &why)) << why;
  PutStreamFiles::Add(folder.HostFile(path));
}

// A mono or stereo stream file of sines at 48 kHz.
inline std::vector<uint8_t> SineStream(double seconds, double leftHz, double rightHz = 0.0, bool loop = false) {
  tools::StreamFileHeader header;
  header.startLoop = loop ? 0 : -1;
  const std::vector<int16_t> left = tools::SinePcm(leftHz, 48000, seconds, 0.5);
  const std::vector<int16_t> right = rightHz > 0.0 ? tools::SinePcm(rightHz, 48000, seconds, 0.5) : std::vector<int16_t>{};
  return tools::WriteStreamFile(header, left, right);
}

// Settings whose disc and host folders are the process's.
inline console::Settings StreamSettings() {
  tools::DiscWriter& folder = test_support::ProcessDiscFolder();
  console::Settings s = console::GetSettings();
  s.discDir = folder.DiscDir();
  s.hostDir = folder.HostDir();
  return s;
}

// Runs body (on the EE, inside a running sound system) with the file system
// over the process's folders. Every stream must be freed by then: the file
// system goes before the sound manager.
inline void WithStreamFiles(const std::function<void()>& body) {
  console::SetSettings(StreamSettings());  // after the driver's module came from its own folder
  vrk::CommandLine::Create();
  CreateFileSystem();
  body();
  DestroyFileSystem();
  vrk::CommandLine::Destroy();
}

// Runs body with the driver started, the sound manager made and the stream
// files readable.
inline void WithStreamSystem(const std::function<void()>& body) {
  WithSoundSystem([&] { WithStreamFiles(body); });
}

// As WithStreamSystem, with the SPU2 mixing into the WAV file at `wav`
// (none when it is empty).
inline void WithStreamOutput(const std::string& wav, const std::function<void()>& body) {
  WithSoundOutput(wav, [&] { WithStreamFiles(body); });
}

// Frames of the game: a frame of console time, the sound manager's step (the
// stream files, the driver's frame with the streams' refills), the module's
// answers.
inline void StreamFrames(int n) {
  for (int i = 0; i < n; ++i) {
    Wait(1.0 / 60.0);
    vrk::GetSoundManager()->Advance(1.0f / 60.0f);
    while (!vrk::SND_FrameDone()) vrk::GetSoundLink().Pump();
    Settle();
  }
}

// Frames until `done` holds, at most `limit`; whether it came to hold.
inline bool FramesUntil(const std::function<bool()>& done, int limit = 600) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    StreamFrames(1);
  }
  return done();
}

// An owner that frees its stream when told to stop, as the streamed sounds
// do, and counts what it was told.
struct TestOwner : vrk::SndStreamOwner {
  vrk::StreamStruct* stream = nullptr;
  int stops = 0;
  void StopNow() override {
    ++stops;
    vrk::StreamStruct* s = stream;
    stream = nullptr;
    vrk::SNDSTRM_FreeStream(s);
  }
};

// The callbacks a stream was created with, recorded.
struct StreamEvents {
  static std::vector<int>& Started() {
    static std::vector<int> v;
    return v;
  }
  static std::vector<int>& Stopped() {
    static std::vector<int> v;
    return v;
  }
  static void Clear() {
    Started().clear();
    Stopped().clear();
  }
  static void OnStarted(vrk::StreamStruct*, int voice) { Started().push_back(voice); }
  static void OnStopped(int voice) { Stopped().push_back(voice); }
};

// Creates a stream of `path` for owner with the recording callbacks.
inline vrk::StreamStruct* CreateStream(const std::string& path, TestOwner& owner) {
  owner.stream = vrk::SNDSTRM_CreateStream(path.c_str(), &owner, 0, StreamEvents::OnStarted, StreamEvents::OnStopped);
  return owner.stream;
}

}  // namespace sound_test
