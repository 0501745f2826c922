// Chunk files end to end: files written by the chunk-file writer, read from
// the host folder through the file server by ChunkFileLoader, their chunks
// handed to the test types by tag.
#include <gtest/gtest.h>

#include "ChunkFileTestSupport.h"
#include "platform/LzssStream.h"
#include "tools/ArchiveWriter.h"
#include "tools/LzssWriter.h"

namespace {

using namespace chunktest;
using console::test::RunOnEe;

std::vector<uint8_t> Bytes(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
  return v;
}

std::vector<uint8_t> Build(tools::ChunkFileWriter& w) {
  std::vector<uint8_t> out;
  std::string why;
  EXPECT_TRUE(w.Write(out, &why)) << why;
  return out;
}

using ChunkFileTest = ChunkFileFixture;

TEST_F(ChunkFileTest, ChunksReachTheirTypesInOrderWithTheirSymbols) {
  tools::ChunkFileWriter w;
  // The file's list starts with names that the local lists do not start
  // with: index 0 in a body must be the chunk's first local symbol.
  w.AddName("first");
  w.AddName("second");
  w.AddResource({"testsync", "alpha", "", {"red", "green"}, BodySpec{{1, 0, 7}, Bytes(10, 1), {}}.Write()});
  w.AddResource({"unknown", "skipped", "", {}, BodySpec{{}, Bytes(5000, 2), {}}.Write()});
  w.AddResource({"testasyn", "beta", "", {"blue"}, BodySpec{{0}, Bytes(100000, 3), {}}.Write()});
  w.AddResource({"testsync", "french", "french", {}, BodySpec{}.Write()});
  w.AddResource({"testsync", "english", "english", {"second"}, BodySpec{{0}, {}, {}}.Write()});
  w.AddResource({"testsync", "default", "default", {}, BodySpec{}.Write()});
  // A body larger than the window: the synchronous reader reads it whole.
  w.AddResource({"testsync", "large", "", {}, BodySpec{{}, Bytes(300000, 4), {"inner", "second"}}.Write()});
  w.AddResource({"testsyn2", "other", "", {}, BodySpec{}.Write()});
  PutFile("chunks/order.vrk", Build(w));

  RunOnEe([&] {
    GetResourcePaths()->AddVariant("default");
    GetResourcePaths()->AddVariant("english");
    GetResourcePaths()->AddVariant("french");
    ASSERT_TRUE(GetResourcePaths()->SelectVariant("english"));
    auto* sync = new SyncType("testsync");
    auto* async = new AsyncType("testasyn");
    auto* sync2 = new SyncType("testsyn2");

    testing::internal::CaptureStderr();
    ChunkFileLoader* loader = GetStreamManager()->OpenChunkFile("chunks/order.vrk");
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(GetStreamManager()->GetLoaderCount(), 1);
    Drive(*loader);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(loader->state, ChunkFileLoader::kDone);
    EXPECT_EQ(GetStreamManager()->GetLoaderCount(), 0);
    EXPECT_FALSE(ChunkFileLoader::IsWindowInUse());

    ASSERT_EQ(sync->received.size(), 4u);
    EXPECT_EQ(sync->received[0]->name, "alpha");
    EXPECT_EQ(sync->received[0]->symbols, (std::vector<std::string>{"green", "red", ""}));
    EXPECT_EQ(sync->received[0]->bytes, Bytes(10, 1));
    EXPECT_EQ(sync->received[1]->name, "english");
    EXPECT_EQ(sync->received[1]->symbols, (std::vector<std::string>{"second"}));
    EXPECT_EQ(sync->received[2]->name, "default");
    ASSERT_EQ(async->received.size(), 1u);
    EXPECT_EQ(async->received[0]->name, "beta");
    EXPECT_EQ(async->received[0]->symbols, (std::vector<std::string>{"blue"}));
    EXPECT_EQ(async->received[0]->bytes, Bytes(100000, 3));
    EXPECT_EQ(sync->received[3]->name, "large");
    EXPECT_EQ(sync->received[3]->bytes, Bytes(300000, 4));
    EXPECT_EQ(sync->received[3]->nested, (std::vector<std::string>{"inner", "second"}));
    ASSERT_EQ(sync2->received.size(), 1u);

    // The contents hold every resource, in load order.
    ChunkFileContents* contents = loader->GetContents();
    ASSERT_EQ(contents->GetCount(), 6);
    EXPECT_EQ(contents->GetAt(0), sync->received[0]);
    EXPECT_EQ(contents->GetAt(1), async->received[0]);
    EXPECT_EQ(contents->GetAt(5), sync2->received[0]);
    EXPECT_EQ(contents->GetAt(6), nullptr);
    EXPECT_EQ(loader->GetSymbols().GetAt(0), vrk::Symbol("first"));

    delete loader;
    EXPECT_EQ(TestResource::live, 0);
    delete sync;
    delete async;
    delete sync2;
  });
}

// Types that do less than a whole read: one that reads nothing of its body,
// one that leaves a nested chunk open, one that produces nothing, one that
// keeps its own reference to what it produces.
class SloppyType : public ResourceType {
 public:
  enum Kind { kReadsNothing, kLeavesChunkOpen, kNoResult, kKeeps };
  SloppyType(const char* tag, Kind kind) : ResourceType(tag), kind_(kind) {}
  vrk::RefObject* Read(vrk::ResourceInput& in, const vrk::Symbol& name) override {
    ++calls;
    if (kind_ == kNoResult) return nullptr;
    auto* r = new TestResource;
    r->name = name.GetText();
    if (kind_ == kLeavesChunkOpen) {
      in.ReadU16();
      in.ReadAndBeginChunk();
      in.ReadU8();
    }
    if (kind_ == kKeeps) kept.Reset(r);
    return r;
  }
  int calls = 0;
  vrk::RefPtr<TestResource> kept;

 private:
  Kind kind_;
};

TEST_F(ChunkFileTest, BodiesReadInPartLeaveTheNextChunksIntact) {
  tools::ChunkFileWriter w;
  const std::vector<uint8_t> body = BodySpec{{}, Bytes(3000, 5), {"n1", "n2"}}.Write();
  w.AddResource({"nothing", "a", "", {}, body});
  w.AddResource({"testsync", "b", "", {"s"}, BodySpec{{0}, Bytes(20, 6), {"n3"}}.Write()});
  w.AddResource({"open", "c", "", {}, BodySpec{{}, {}, {"n4", "n5"}}.Write()});
  w.AddResource({"noresult", "d", "", {}, body});
  w.AddResource({"keeps", "e", "", {}, body});
  w.AddResource({"testsync", "f", "", {"t"}, BodySpec{{0}, Bytes(20, 7), {"n6"}}.Write()});
  PutFile("chunks/partial.vrk", Build(w));

  RunOnEe([&] {
    auto* nothing = new SloppyType("nothing", SloppyType::kReadsNothing);
    auto* open = new SloppyType("open", SloppyType::kLeavesChunkOpen);
    auto* noResult = new SloppyType("noresult", SloppyType::kNoResult);
    auto* keeps = new SloppyType("keeps", SloppyType::kKeeps);
    auto* sync = new SyncType("testsync");

    ChunkFileLoader* loader = GetStreamManager()->OpenChunkFile("chunks/partial.vrk");
    ASSERT_NE(loader, nullptr);
    Drive(*loader);
    EXPECT_EQ(loader->state, ChunkFileLoader::kDone);
    ASSERT_EQ(sync->received.size(), 2u);
    EXPECT_EQ(sync->received[0]->symbols, (std::vector<std::string>{"s"}));
    EXPECT_EQ(sync->received[0]->bytes, Bytes(20, 6));
    EXPECT_EQ(sync->received[1]->symbols, (std::vector<std::string>{"t"}));
    EXPECT_EQ(sync->received[1]->nested, (std::vector<std::string>{"n6"}));
    EXPECT_EQ(noResult->calls, 1);

    // Recorded: a, b, c, e, f (d produced nothing). Each is held once by the
    // contents; e also by its type.
    ChunkFileContents* contents = loader->GetContents();
    ASSERT_EQ(contents->GetCount(), 5);
    EXPECT_EQ(contents->GetAt(0)->GetRefCount(), 1);
    EXPECT_EQ(contents->GetAt(3), keeps->kept.Get());
    EXPECT_EQ(keeps->kept->GetRefCount(), 2);

    // A caller that takes the contents keeps the resources past the loader.
    vrk::RefPtr<ChunkFileContents> held = contents;
    delete loader;
    EXPECT_EQ(TestResource::live, 5);
    EXPECT_EQ(held->GetAt(1), sync->received[0]);
    held.Reset();
    EXPECT_EQ(TestResource::live, 1);
    EXPECT_EQ(keeps->kept->GetRefCount(), 1);
    keeps->kept.Reset();
    EXPECT_EQ(TestResource::live, 0);
    delete nothing;
    delete open;
    delete noResult;
    delete keeps;
    delete sync;
  });
}

TEST_F(ChunkFileTest, AFileOfOnlyItsSymbolListGoesStraightToDone) {
  tools::ChunkFileWriter w;
  w.AddName("lonely");
  PutFile("chunks/empty.vrk", Build(w));
  RunOnEe([&] {
    ChunkFileLoader* loader = GetStreamManager()->OpenChunkFile("chunks/empty.vrk");
    ASSERT_NE(loader, nullptr);
    std::vector<int32_t> states;
    for (int i = 0; i < 100000 && loader->state < ChunkFileLoader::kDone; ++i) {
      const int32_t before = loader->state;
      const int32_t result = loader->Step();
      if (loader->state != before) {
        states.push_back(loader->state);
        EXPECT_EQ(result, 1);
      } else {
        EXPECT_EQ(result, 0);  // waited for the stream or the first bytes
        FileSpin();
      }
    }
    EXPECT_EQ(states, (std::vector<int32_t>{ChunkFileLoader::kReadChunk, ChunkFileLoader::kDone}));
    EXPECT_EQ(loader->GetContents()->GetCount(), 0);
    EXPECT_EQ(loader->GetSymbols().GetCount(), 1);
    EXPECT_EQ(loader->Step(), 0);  // nothing left to do
    loader->Close();               // a second close changes nothing
    delete loader;
  });
}

// Files that fail in the open: the reason is reported once and nothing is
// loaded.
TEST_F(ChunkFileTest, OpenErrorsAreReportedOnceAndLoadNothing) {
  tools::ChunkFileWriter good;
  good.AddResource({"testsync", "x", "", {}, BodySpec{}.Write()});
  const std::vector<uint8_t> file = Build(good);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<uint8_t> badMagic = file;
  badMagic[3] = 'F';
  std::vector<uint8_t> noNul = file;
  noNul[7] = 'x';
  std::vector<uint8_t> version2 = file;
  version2[12] = 2;
  const Case cases[] = {
      {"magic", badMagic, "Invalid file header"},
      {"magic without its NUL", noNul, "Invalid file header"},
      {"version", version2, "Invalid file version"},
      {"shorter than a header", std::vector<uint8_t>(file.begin(), file.begin() + 10), "Invalid file header"},
      {"empty", {}, "Invalid file header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutFile("chunks/bad.vrk", c.bytes);
    RunOnEe([&] {
      auto* sync = new SyncType("testsync");
      testing::internal::CaptureStderr();
      ChunkFileLoader* loader = GetStreamManager()->OpenChunkFile("chunks/bad.vrk");
      ASSERT_NE(loader, nullptr);
      Drive(*loader);
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                std::string("*** Error loading chunk file chunks/bad.vrk: ") + c.reason + "\n");
      EXPECT_EQ(loader->state, ChunkFileLoader::kFailed);
      EXPECT_EQ(loader->GetContents()->GetCount(), 0);
      EXPECT_TRUE(sync->received.empty());
      EXPECT_FALSE(ChunkFileLoader::IsWindowInUse());
      EXPECT_EQ(GetStreamManager()->GetLoaderCount(), 0);
      delete loader;
      delete sync;
    });
  }

  RunOnEe([&] {
    // Neither in an archive nor on the file system: no loader, no message.
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetStreamManager()->OpenChunkFile("chunks/missing.vrk"), nullptr);
    EXPECT_EQ(GetStreamManager()->GetLoaderCount(), 0);
    // A loader made for a file that is not there fails in its first steps.
    ChunkFileLoader loader("chunks/missing.vrk", GetStreamManager(), false);
    Drive(loader);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "*** Error loading chunk file chunks/missing.vrk: Unable to open file\n");
    EXPECT_EQ(loader.state, ChunkFileLoader::kFailed);
  });
}

// Only one loader reads at a time: a second one waits in the open state
// until the first has finished and freed the window.
TEST_F(ChunkFileTest, LoadersTakeTheWindowOneAtATime) {
  tools::ChunkFileWriter a;
  a.AddResource({"testasyn", "a1", "", {}, BodySpec{{}, Bytes(60000, 8), {}}.Write()});
  a.AddResource({"testasyn", "a2", "", {}, BodySpec{{}, Bytes(60000, 9), {}}.Write()});
  PutFile("chunks/a.vrk", Build(a));
  tools::ChunkFileWriter b;
  b.AddResource({"testasyn", "b1", "", {}, BodySpec{{}, Bytes(1000, 10), {}}.Write()});
  PutFile("chunks/b.vrk", Build(b));

  RunOnEe([&] {
    auto* async = new AsyncType("testasyn");
    StreamManager* manager = GetStreamManager();
    ChunkFileLoader* first = manager->OpenChunkFile("chunks/a.vrk");
    ChunkFileLoader* second = manager->OpenChunkFile("chunks/b.vrk");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(manager->GetLoaderCount(), 2);
    EXPECT_EQ(manager->GetLoader(0), first);

    // The first takes the window; the second, stepped directly, waits.
    for (int i = 0; i < 100000 && first->state == ChunkFileLoader::kOpen; ++i) {
      if (first->Step() == 0) FileSpin();
    }
    ASSERT_EQ(first->state, ChunkFileLoader::kReadChunk);
    EXPECT_TRUE(ChunkFileLoader::IsWindowInUse());
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(second->Step(), 0);
      FileSpin();
    }
    EXPECT_EQ(second->state, ChunkFileLoader::kOpen);

    // The manager steps the oldest loader: the first runs to its end while
    // the second never leaves the open state.
    int steps = 0;
    while (manager->GetLoaderCount() == 2 && ++steps < 200000) {
      if (manager->Update() == 0) FileSpin();
      EXPECT_EQ(second->state, ChunkFileLoader::kOpen);
    }
    EXPECT_EQ(first->state, ChunkFileLoader::kDone);
    EXPECT_FALSE(ChunkFileLoader::IsWindowInUse());
    ASSERT_EQ(manager->GetLoader(0), second);
    while (manager->GetLoaderCount() > 0 && ++steps < 400000) {
      if (manager->Update() == 0) FileSpin();
    }
    EXPECT_EQ(second->state, ChunkFileLoader::kDone);
    EXPECT_EQ(manager->Update(), 0);
    ASSERT_EQ(async->received.size(), 3u);
    EXPECT_EQ(async->received[0]->name, "a1");
    EXPECT_EQ(async->received[1]->bytes, Bytes(60000, 9));
    EXPECT_EQ(async->received[2]->name, "b1");

    // A loader destroyed while it holds the window frees it.
    ChunkFileLoader* third = manager->OpenChunkFile("chunks/a.vrk");
    for (int i = 0; i < 100000 && third->state == ChunkFileLoader::kOpen; ++i) {
      if (third->Step() == 0) FileSpin();
    }
    EXPECT_TRUE(ChunkFileLoader::IsWindowInUse());
    delete third;
    EXPECT_FALSE(ChunkFileLoader::IsWindowInUse());
    EXPECT_EQ(manager->GetLoaderCount(), 0);

    delete first;
    delete second;
    delete async;
  });
}

// A loader still open when the stream manager goes forgets it: closing or
// deleting the loader later does not reach into the freed manager.
TEST_F(ChunkFileTest, ALoaderOutlivesItsManager) {
  tools::ChunkFileWriter a;
  a.AddResource({"testasyn", "a1", "", {}, BodySpec{{}, Bytes(60000, 8), {}}.Write()});
  PutFile("chunks/left.vrk", Build(a));

  RunOnEe([&] {
    ChunkFileLoader* loader = GetStreamManager()->OpenChunkFile("chunks/left.vrk");
    ASSERT_NE(loader, nullptr);
    for (int i = 0; i < 100000 && loader->state == ChunkFileLoader::kOpen; ++i) {
      if (loader->Step() == 0) FileSpin();
    }
    DestroyStreamManager();
    loader->Close();
    delete loader;
    EXPECT_FALSE(ChunkFileLoader::IsWindowInUse());
    CreateStreamManager();  // for the fixture's shutdown
  });
}

// The same chunk file from a mounted archive (which wins over a loose file
// of the name) and LZSS-compressed; a compressed file cut short fails once.
TEST_F(ChunkFileTest, FilesLoadFromTheArchiveAndCompressed) {
  tools::ChunkFileWriter w;
  w.AddResource({"testsync", "packed", "", {"p"}, BodySpec{{0}, Bytes(9000, 11), {"q"}}.Write()});
  w.AddResource({"testasyn", "streamed", "", {}, BodySpec{{}, Bytes(70000, 12), {}}.Write()});
  const std::vector<uint8_t> plain = Build(w);
  const std::vector<uint8_t> packed = tools::CompressLzss(plain);
  ASSERT_LT(packed.size(), plain.size());

  tools::ChunkFileWriter decoy;
  decoy.AddResource({"testsync", "loose", "", {}, BodySpec{}.Write()});
  PutFile("chunks/inarchive.vrk", Build(decoy));
  tools::ArchiveWriter archive;
  archive.AddEntry("inarchive", "null", plain);
  archive.AddEntry("onlyinarchive", "null", plain);
  archive.AddEntry("onlyinarchive", "tunedata", Build(decoy));
  PutFile("chunks/test.arc", archive.Build());
  PutFile("chunks/compressed.vrk", packed);
  PutFile("chunks/cut.vrk", std::vector<uint8_t>(packed.begin(), packed.begin() + packed.size() / 2));

  struct Case {
    const char* path;
    bool archive;
    bool compressed;
  };
  const Case cases[] = {
      {"chunks/inarchive.vrk", true, false},
      {"other/place/OnlyInArchive.vrk", true, false},
      {"chunks/compressed.vrk", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RunOnEe([&] {
      LzssStream::Install();
      StreamManager* manager = GetStreamManager();
      if (c.archive) {
        ASSERT_NE(manager->MountArchive("chunks/test.arc", "default"), nullptr);
      }
      manager->SetCompressed(c.compressed);
      auto* sync = new SyncType("testsync");
      auto* async = new AsyncType("testasyn");
      testing::internal::CaptureStderr();
      ChunkFileLoader* loader = manager->OpenChunkFile(c.path);
      ASSERT_NE(loader, nullptr);
      const int steps = Drive(*loader);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      EXPECT_LT(steps, 200000);
      EXPECT_EQ(loader->state, ChunkFileLoader::kDone);
      ASSERT_EQ(sync->received.size(), 1u);
      EXPECT_EQ(sync->received[0]->name, "packed");
      EXPECT_EQ(sync->received[0]->symbols, (std::vector<std::string>{"p"}));
      EXPECT_EQ(sync->received[0]->bytes, Bytes(9000, 11));
      ASSERT_EQ(async->received.size(), 1u);
      EXPECT_EQ(async->received[0]->bytes, Bytes(70000, 12));
      delete loader;
      delete sync;
      delete async;
    });
  }

  RunOnEe([&] {
    StreamManager* manager = GetStreamManager();
    manager->SetCompressed(1);
    auto* sync = new SyncType("testsync");
    auto* async = new AsyncType("testasyn");
    testing::internal::CaptureStderr();
    ChunkFileLoader* loader = manager->OpenChunkFile("chunks/cut.vrk");
    ASSERT_NE(loader, nullptr);
    EXPECT_LT(Drive(*loader), 200000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "*** Error loading chunk file chunks/cut.vrk: Unexpected end of file\n");
    EXPECT_EQ(loader->state, ChunkFileLoader::kFailed);
    EXPECT_FALSE(ChunkFileLoader::IsWindowInUse());
    // The first resource lay before the cut and stays loaded.
    ASSERT_EQ(loader->GetContents()->GetCount(), 1);
    EXPECT_EQ(sync->received.size(), 1u);
    delete loader;
    delete sync;
    delete async;
  });
}

}  // namespace
