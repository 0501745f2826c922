// Shared pieces of the chunk-file tests: a host folder the console's file
// server reads (with the discio module where the host volume looks for it),
// a file system, a stream manager, resource types that record what they
// receive, and a loop that drives a loader to its end.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/String.h"
#include "foundation/SymbolManager.h"
#include "foundation/SymbolTable.h"
#include "platform/ChunkFileLoader.h"
#include "platform/File.h"
#include "platform/FileServer.h"
#include "platform/FileSystem.h"
#include "platform/LoadRequest.h"
#include "platform/ResourcePaths.h"
#include "platform/ResourceType.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "tools/ChunkFileWriter.h"
#include "support/FileServerModule.h"
#include "tools/DiscWriter.h"
#include "tools/ResourceWriter.h"

namespace chunktest {

namespace fs = std::filesystem;

// One temporary disc and host folder per process.
inline tools::DiscWriter& Folder() { return test_support::ProcessDiscFolder(); }

inline void PutFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::string why;
  ASSERT_TRUE(Folder().AddHostFile(path, data, &why)) << why;
}

// What a test type got from one chunk.
struct TestResource : vrk::RefObject {
  static inline int live = 0;
  TestResource() { ++live; }
  ~TestResource() override { --live; }

  std::string type;
  std::string name;
  std::vector<std::string> symbols;  // the body's symbol indexes, looked up
  std::vector<uint8_t> bytes;
  std::vector<std::string> nested;  // tags of nested chunks the body held
};

// The body the test types read:
//   uint16 k, k symbol indexes (into the chunk's local list),
//   uint32 n, n bytes,
//   uint16 m, m nested chunks (each a header and a body of bytes).
struct BodySpec {
  std::vector<uint16_t> symbols;
  std::vector<uint8_t> bytes;
  std::vector<std::string> nested;  // tags; each nested body holds 8 bytes
  std::vector<uint8_t> Write() const {
    tools::ResourceWriter w;
    w.WriteU16(static_cast<uint16_t>(symbols.size()));
    for (uint16_t s : symbols) w.WriteSymbolIndex(s);
    w.WriteU32(static_cast<uint32_t>(bytes.size()));
    w.WriteBytes(bytes.data(), bytes.size());
    w.WriteU16(static_cast<uint16_t>(nested.size()));
    for (const std::string& tag : nested) {
      w.BeginChunk(tag);
      w.WriteBytes("nestdata", 8);
      w.EndChunk();
    }
    return w.Take();
  }
};

// Reads a BodySpec, checking every count against what is left.
inline void ReadTestBody(vrk::ResourceInput& in, TestResource& r) {
  const uint16_t k = in.ReadU16();
  for (uint16_t i = 0; i < k && in.GetLimitRemaining() >= 2; ++i) r.symbols.push_back(in.ReadSymbolRaw().GetText());
  const uint32_t n = static_cast<uint32_t>(in.ReadI32());
  if (n <= in.GetLimitRemaining()) {
    r.bytes.resize(n);
    in.Read(r.bytes.data(), n);
  }
  const uint16_t m = in.ReadU16();
  for (uint16_t i = 0; i < m && in.GetLimitRemaining() >= vrk::ChunkHeader::kSize; ++i) {
    vrk::ChunkHeader h;
    in.ReadAndBeginChunk(&h);
    r.nested.emplace_back(h.tag.text, strnlen(h.tag.text, 8));
    in.EndChunk();
  }
}

// A synchronous type: overrides Read and keeps the base BeginLoad.
class SyncType : public ResourceType {
 public:
  explicit SyncType(const char* tag) : ResourceType(tag), tag_(tag) {}
  vrk::RefObject* Read(vrk::ResourceInput& in, const vrk::Symbol& name) override {
    auto* r = new TestResource;
    r->type = tag_;
    r->name = name.GetText();
    ReadTestBody(in, *r);
    received.push_back(r);
    return r;
  }
  std::vector<TestResource*> received;  // not held

 private:
  std::string tag_;
};

// An asynchronous type: its request takes the body 512 bytes a step, waiting
// while they are not buffered, then reads it as a BodySpec.
class AsyncType : public ResourceType {
 public:
  explicit AsyncType(const char* tag) : ResourceType(tag) {}

  class Request : public LoadRequest {
   public:
    Request(AsyncType& type, vrk::ResourceInput& in, const vrk::Symbol& name) : type_(type), in_(in) {
      body_.resize(in.GetLimitRemaining());
      name_ = name.GetText();
      symbols_ = in.GetSymbolTable();
    }
    int32_t GetStatus() override {
      if (done_ == body_.size()) return kFinished;
      const uint32_t piece = std::min<uint32_t>(512, static_cast<uint32_t>(body_.size() - done_));
      if (in_.GetAvailable() < piece) return kWaiting;
      done_ += in_.Read(body_.data() + done_, piece);
      return done_ == body_.size() ? kFinished : kWorking;
    }
    vrk::RefObject* GetResult() override {
      auto* r = new TestResource;
      r->type = "async";
      r->name = name_;
      vrk::MemoryInputStream copy(body_.data(), static_cast<uint32_t>(body_.size()));
      copy.SetSymbolTable(symbols_);
      ReadTestBody(copy, *r);
      type_.received.push_back(r);
      return r;
    }

   private:
    AsyncType& type_;
    vrk::ResourceInput& in_;
    std::vector<uint8_t> body_;
    size_t done_ = 0;
    std::string name_;
    vrk::SymbolTable* symbols_;
  };

  LoadRequest* BeginLoad(vrk::ResourceInput& in, const vrk::Symbol& name) override {
    return new Request(*this, in, name);
  }
  std::vector<TestResource*> received;
};

// Steps the loader until it ends or maxSteps have passed, letting the file
// server run whenever a step waited. The steps taken.
inline int Drive(ChunkFileLoader& loader, int maxSteps = 200000) {
  int steps = 0;
  while (loader.state < ChunkFileLoader::kDone && steps < maxSteps) {
    ++steps;
    if (loader.Step() == 0) FileSpin();
  }
  return steps;
}

// The number of times text occurs in s.
inline int Count(const std::string& s, const std::string& text) {
  int n = 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
}

// A file system over the host folder (no console system: data from the
// host), symbols, the resource paths and a stream manager.
class ChunkFileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tools::DiscWriter& f = Folder();
    console::Settings s = console::GetSettings();
    s.discDir = f.DiscDir();
    s.hostDir = f.HostDir();
    console::SetSettings(s);
    console::test::RunOnEe([&] {
      sceSifInitRpc(0);
      vrk::SymbolManager::Create();
      vrk::CommandLine::Create();
      CreateFileSystem();
      CreateResourcePaths(nullptr);
      CreateStreamManager();
    });
    ASSERT_NE(FileSystem::GetCurrentVolume(), nullptr);
    TestResource::live = 0;
  }

  void TearDown() override {
    console::test::RunOnEe([&] {
      DestroyStreamManager();
      DestroyResourcePaths();
      DestroyFileSystem();
      vrk::CommandLine::Destroy();
      vrk::SymbolManager::Release();
    });
  }
};

}  // namespace chunktest
