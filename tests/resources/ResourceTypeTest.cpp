// Resource types and the stream manager: registration and lookup by the
// 8-byte tag, the synchronous and asynchronous forms of a load, the default
// request's wait for buffered data, DemandLoad, the registry's lifetime and
// archive mounting. Runs on the console's EE main thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolManager.h"
#include "platform/Archive.h"
#include "platform/FileSystem.h"
#include "platform/LoadRequest.h"
#include "platform/ResourcePaths.h"
#include "platform/ResourceType.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "tools/ArchiveWriter.h"
#include "support/FileServerModule.h"
#include "tools/DiscWriter.h"

namespace {

using console::test::RunOnEe;
namespace fs = std::filesystem;

struct Blob : vrk::RefObject {
  vrk::Symbol key;  // held while the resource lives, so its index stays
  std::string name;
  std::string text;
};

// The usual shape of a synchronous type: a map of name to resource; Read
// returns the one it holds or reads a new one (a NUL-terminated text).
class TextType : public ResourceType {
 public:
  explicit TextType(const char* tag) : ResourceType(tag) {}
  ~TextType() override {
    for (auto& [index, blob] : held_) blob->Release();
  }
  vrk::RefObject* Read(vrk::ResourceInput& in, const vrk::Symbol& name) override {
    ++reads;
    auto it = held_.find(name.GetIndex());
    if (it != held_.end()) return it->second;
    auto* b = new Blob;
    b->key = name;
    b->name = name.GetText();
    vrk::String text;
    in.ReadString(text);
    b->text = text.CStr();
    b->AddRef();
    held_[name.GetIndex()] = b;
    return b;
  }
  vrk::RefObject* Find(const vrk::Symbol& name) override {
    auto it = held_.find(name.GetIndex());
    return it == held_.end() ? nullptr : it->second;
  }
  int reads = 0;

 private:
  std::map<uint16_t, Blob*> held_;
};

// An asynchronous type: its request finishes after `steps` polls.
class StepType : public ResourceType {
 public:
  explicit StepType(const char* tag, int steps) : ResourceType(tag), steps_(steps) {}
  class Request : public LoadRequest {
   public:
    Request(int steps, std::string name) : left_(steps), name_(std::move(name)) {}
    int32_t GetStatus() override {
      ++polls;
      return left_-- > 0 ? kWorking : kFinished;
    }
    vrk::RefObject* GetResult() override {
      auto* b = new Blob;
      b->name = name_;
      return b;
    }
    static inline int polls = 0;

   private:
    int left_;
    std::string name_;
  };
  LoadRequest* BeginLoad(vrk::ResourceInput&, const vrk::Symbol& name) override {
    return new Request(steps_, name.GetText());
  }

 private:
  int steps_;
};

// Overrides neither Read nor BeginLoad.
class EmptyType : public ResourceType {
 public:
  using ResourceType::ResourceType;
};

// A source whose bytes arrive bit by bit: `shown` of them are there.
class TrickleInput : public vrk::ResourceInput {
 public:
  explicit TrickleInput(std::vector<uint8_t> bytes)
      : vrk::ResourceInput(static_cast<uint32_t>(bytes.size())), bytes_(std::move(bytes)) {}
  int32_t GetBlock(const uint8_t*& start) override {
    start = bytes_.data() + consumed_;
    return static_cast<int32_t>(shown - consumed_);
  }
  void Consume(uint32_t n) override { consumed_ += n; }
  vrk::MemoryBuffer ReadBuffer(uint32_t) override { return vrk::MemoryBuffer(); }
  int32_t GetSourceAvailable() override { return static_cast<int32_t>(shown - consumed_); }
  uint32_t shown = 0;

 private:
  std::vector<uint8_t> bytes_;
  uint32_t consumed_ = 0;
};

std::vector<uint8_t> Text(const std::string& s) {
  std::vector<uint8_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

class ResourceTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {
      vrk::SymbolManager::Create();
      CreateStreamManager();
    });
  }
  void TearDown() override {
    RunOnEe([] {
      DestroyStreamManager();
      vrk::SymbolManager::Release();
    });
  }
};

TEST_F(ResourceTypeTest, TagsMatchAllEightBytes) {
  RunOnEe([] {
    StreamManager* m = GetStreamManager();
    TextType sound("sound"), reel("animreel"), reeX("animree"), bsd("bsdfile "), bsd2("bsdfile");
    EXPECT_EQ(m->GetTypeCount(), 5);
    struct Case {
      const char bytes[8];
      ResourceType* expected;
    };
    const Case cases[] = {
        {{'s', 'o', 'u', 'n', 'd', 0, 0, 0}, &sound},
        {{'s', 'o', 'u', 'n', 'd', 0, 0, 'x'}, nullptr},  // differs in the eighth byte only
        {{'s', 'o', 'u', 'n', 'd', 's', 0, 0}, nullptr},
        {{'a', 'n', 'i', 'm', 'r', 'e', 'e', 'l'}, &reel},
        {{'a', 'n', 'i', 'm', 'r', 'e', 'e', 0}, &reeX},
        {{'a', 'n', 'i', 'm', 'r', 'e', 'e', 'm'}, nullptr},
        {{'b', 's', 'd', 'f', 'i', 'l', 'e', ' '}, &bsd},
        {{'b', 's', 'd', 'f', 'i', 'l', 'e', 0}, &bsd2},
        {{0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
    };
    for (const Case& c : cases) {
      vrk::ChunkTag tag;
      std::memcpy(tag.text, c.bytes, 8);
      EXPECT_EQ(m->FindType(tag), c.expected) << std::string(c.bytes, 8);
    }
    EXPECT_EQ(m->FindType("animreel-long"), &reel);  // the first eight characters
    EXPECT_EQ(m->FindType(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_STREQ(std::string(sound.GetTag().text, 8).c_str(), "sound");
  });
}

TEST_F(ResourceTypeTest, RegistryKeepsCreationOrderAndForgetsDestroyedTypes) {
  RunOnEe([] {
    StreamManager* m = GetStreamManager();
    auto* older = new TextType("texture");
    auto* newer = new TextType("texture");
    EXPECT_EQ(m->FindType("texture"), older);
    EXPECT_TRUE(older->IsRegistered());
    delete older;
    EXPECT_EQ(m->FindType("texture"), newer);
    delete newer;
    EXPECT_EQ(m->FindType("texture"), nullptr);
    EXPECT_EQ(m->GetTypeCount(), 0);
    m->AddType(nullptr);
    EXPECT_EQ(m->GetTypeCount(), 0);

    // A type that outlives the manager, and one made without a manager.
    auto* survivor = new TextType("model");
    DestroyStreamManager();
    EXPECT_FALSE(survivor->IsRegistered());
    delete survivor;
    TextType orphan("orphan");
    EXPECT_FALSE(orphan.IsRegistered());
    CreateStreamManager();
    EXPECT_EQ(GetStreamManager()->FindType("orphan"), nullptr);
  });
}

TEST_F(ResourceTypeTest, SyncTypeLoadsTheSameDirectlyAndThroughTheDefaultRequest) {
  RunOnEe([] {
    TextType type("strtable");
    vrk::MemoryInputStream direct(Text("hello").data(), 6);
    auto* a = static_cast<Blob*>(type.Read(direct, vrk::Symbol("first")));
    ASSERT_NE(a, nullptr);

    vrk::MemoryInputStream viaRequest(Text("hello").data(), 6);
    LoadRequest* request = type.BeginLoad(viaRequest, vrk::Symbol("second"));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetStatus(), LoadRequest::kFinished);  // all buffered
    auto* b = static_cast<Blob*>(request->GetResult());
    delete request;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->text, b->text);
    EXPECT_EQ(b->name, "second");

    // Read returns the resource it holds; DemandLoad only finds.
    vrk::MemoryInputStream again(Text("other").data(), 6);
    EXPECT_EQ(type.Read(again, vrk::Symbol("first")), a);
    StreamManager* m = GetStreamManager();
    EXPECT_EQ(m->DemandLoad(vrk::Symbol("second"), &type), b);
    const int reads = type.reads;
    EXPECT_EQ(m->DemandLoad(vrk::Symbol("never"), &type), nullptr);
    EXPECT_EQ(type.reads, reads);  // nothing loaded
    EXPECT_EQ(m->DemandLoad(vrk::Symbol("first"), nullptr), nullptr);
  });
}

TEST_F(ResourceTypeTest, DefaultRequestWaitsUntilTheChunkBodyIsBuffered) {
  RunOnEe([] {
    TextType type("tunedata");
    std::vector<uint8_t> bytes = Text("0123456789abcdef");  // 17 bytes
    bytes.resize(24, 0xEE);                                 // data after the body
    TrickleInput in(bytes);
    in.PushLimit(17);
    LoadRequest* request = type.BeginLoad(in, vrk::Symbol("tune"));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetStatus(), LoadRequest::kWaiting);
    in.shown = 16;
    EXPECT_EQ(request->GetStatus(), LoadRequest::kWaiting);
    in.shown = 17;
    EXPECT_EQ(request->GetStatus(), LoadRequest::kFinished);
    EXPECT_EQ(type.reads, 0);  // nothing read while waiting
    auto* blob = static_cast<Blob*>(request->GetResult());
    delete request;
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->text, "0123456789abcdef");
  });
}

TEST_F(ResourceTypeTest, BaseReadRunsAnAsyncRequestToItsEnd) {
  RunOnEe([] {
    StepType type("region", 3);
    vrk::MemoryInputStream in(Text("x").data(), 2);
    StepType::Request::polls = 0;
    auto* blob = static_cast<Blob*>(type.Read(in, vrk::Symbol("town")));
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->name, "town");
    EXPECT_EQ(StepType::Request::polls, 4);
    EXPECT_EQ(type.Find(vrk::Symbol("town")), nullptr);  // the base finds nothing
    delete blob;

    LoadedResource done(nullptr);
    EXPECT_EQ(done.GetStatus(), LoadRequest::kFinished);
    EXPECT_EQ(done.GetResult(), nullptr);
  });
}

TEST_F(ResourceTypeTest, TypeOverridingNeitherReadsNothingInsteadOfRecursing) {
  RunOnEe([] {
    EmptyType type("newfx");
    vrk::MemoryInputStream in(Text("x").data(), 2);
    EXPECT_EQ(type.Read(in, vrk::Symbol("spark")), nullptr);
    LoadRequest* request = type.BeginLoad(in, vrk::Symbol("spark"));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetStatus(), LoadRequest::kFinished);
    EXPECT_EQ(request->GetResult(), nullptr);
    delete request;
  });
}

TEST_F(ResourceTypeTest, LoaderListKeepsOpeningOrder) {
  RunOnEe([] {
    StreamManager* m = GetStreamManager();
    auto* a = reinterpret_cast<ChunkFileLoader*>(0x1000);
    auto* b = reinterpret_cast<ChunkFileLoader*>(0x2000);
    m->AddLoader(a);
    m->AddLoader(b);
    m->AddLoader(a);
    EXPECT_EQ(m->GetLoaderCount(), 2);
    EXPECT_EQ(m->GetLoader(0), a);
    m->RemoveLoader(a);
    EXPECT_EQ(m->GetLoader(0), b);
    EXPECT_EQ(m->GetLoader(5), nullptr);
    m->RemoveLoader(b);
    EXPECT_EQ(m->Update(), 0);  // nothing open
    m->SetCompressed(7);
    EXPECT_EQ(m->GetCompressed(), 1);
  });
}

// Mounting archives from a host folder through the file system.
TEST_F(ResourceTypeTest, MountingAnArchiveThatCannotBeOpenedLeavesNoneMounted) {
  char pattern[] = "/tmp/vx-restypes-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  tools::DiscWriter folder((root / "disc").string(), (root / "host").string());
  ASSERT_TRUE(test_support::PlaceFileServerModule(folder));
  tools::ArchiveWriter writer;
  writer.SetVariants({"default", "english"});
  writer.AddEntry("town", "null", {1, 2, 3, 4});
  ASSERT_TRUE(folder.AddHostFile("/proj/vx2/game.arc", writer.Build()));

  console::Settings s = console::GetSettings();
  s.discDir = folder.DiscDir();
  s.hostDir = folder.HostDir();
  console::SetSettings(s);
  RunOnEe([&] {
    sceSifInitRpc(0);
    vrk::CommandLine::Create();
    CreateFileSystem();
    StreamManager* m = GetStreamManager();
    Archive* mounted = m->MountArchive(vrk::Symbol("/proj/vx2/game.arc"), vrk::Symbol("english"));
    ASSERT_NE(mounted, nullptr);
    EXPECT_EQ(m->GetArchive(), mounted);
    EXPECT_EQ(m->MountArchive(vrk::Symbol("/proj/vx2/missing.arc"), vrk::Symbol("english")), nullptr);
    EXPECT_EQ(m->GetArchive(), nullptr);

    // The start-up step: the option of a host run, the current variant.
    vrk::CommandLine::s_instance->SetSymbol(vrk::Symbol("ArchivePs2/host"), vrk::Symbol("/proj/vx2/game.arc"));
    CreateResourcePaths("/proj/vx2/")->AddVariant(vrk::Symbol("english"));
    GetResourcePaths()->SelectVariant(vrk::Symbol("english"));
    ASSERT_NE(MountGameArchive(), nullptr);
    EXPECT_NE(m->GetArchive(), nullptr);
    vrk::CommandLine::s_instance->SetSymbol(vrk::Symbol("ArchivePs2/host"), vrk::Symbol());
    EXPECT_EQ(MountGameArchive(), nullptr);  // no archive named: none mounted
    EXPECT_EQ(m->GetArchive(), nullptr);
    ASSERT_NE(m->MountArchive(vrk::Symbol("/proj/vx2/game.arc"), vrk::Symbol("default")), nullptr);
    DestroyStreamManager();  // deletes the archive it owns
    DestroyResourcePaths();
    DestroyFileSystem();
    vrk::CommandLine::Destroy();
    CreateStreamManager();
  });
  fs::remove_all(root);
}

}  // namespace
