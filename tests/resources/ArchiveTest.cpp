// Archives written by the archive writer, read through a volume over files
// in memory: variants, stream kinds, lookups by path and name, reads through
// entries, compressed entries, and damaged or truncated tables. The last test
// mounts an archive from the disc through the file server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/Alloc.h"
#include "foundation/CommandLine.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolManager.h"
#include "platform/Archive.h"
#include "platform/FileDevice.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "platform/FileVolume.h"
#include "platform/LzssStream.h"
#include "support/EeRunner.h"
#include "support/MemoryDevice.h"
#include "tools/ArchiveWriter.h"
#include "support/FileServerModule.h"
#include "tools/DiscWriter.h"
#include "tools/LzssWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

using console::test::MemoryDevice;

Bytes Pattern(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + i / 251 + static_cast<size_t>(seed) * 31) & 0xFF);
  return b;
}

// Reads an entry file whole, as the stream and file wrappers do.
Bytes ReadEntry(AsyncFile* file, int32_t ask = -1) {
  const int32_t size = file->WaitOpen();
  Bytes out(static_cast<size_t>(std::max(size, ask)), 0);
  AsyncRequest* request = file->Read(0, ask < 0 ? size : ask, out.data());
  EXPECT_NE(request, nullptr);
  if (request == nullptr) return {};
  EXPECT_EQ(request->GetState(), AsyncRequest::kDone);
  out.resize(static_cast<size_t>(request->GetSize()));
  request->Wait();
  return out;
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vrk::SymbolManager::Create();
    device_ = new MemoryDevice;
    volume_ = new FileVolume("Memory", 0, device_);
  }
  void TearDown() override {
    volume_ = nullptr;
    vrk::SymbolManager::Release();
  }

  Archive* Mount(const Bytes& bytes, const char* variant, const char* name = "data/test.arc") {
    device_->files[name] = bytes;
    return Archive::Open(vrk::Symbol(name), vrk::Symbol(variant), volume_.Get());
  }

  // Two variants; a shared entry in two kinds and one entry per variant.
  static tools::ArchiveWriter Sample() {
    tools::ArchiveWriter w;
    w.SetVariants({"default", "english"});
    w.AddEntry("Town", "null", Pattern(5000, 1));
    w.AddEntry("Town", "StrStream", Pattern(2048, 2));
    w.AddEntry("Menus\\Main", "null", Pattern(10, 3), {"default"});
    w.AddEntry("Menus\\Main", "tunedata", Pattern(300, 4), {"english"});
    w.AddEntry("Both", "tunedata", Pattern(0, 5), {"default", "english"});
    return w;
  }

  MemoryDevice* device_ = nullptr;
  vrk::RefPtr<FileVolume> volume_;
};

TEST(ArchiveNames, KindTagsAndEntryNames) {
  const auto tag = [](const char* text) {
    uint64_t v = 0;
    std::memcpy(&v, text, std::min<size_t>(8, std::strlen(text)));
    return v;
  };
  for (const char* s : {"StrStream", "strstream", "STRSTREAM"}) EXPECT_EQ(Archive::KindTag(s), tag("strstrem")) << s;
  EXPECT_EQ(Archive::KindTag("tunedata"), tag("tunedata"));
  EXPECT_EQ(Archive::KindTag("null"), tag("null"));
  EXPECT_EQ(Archive::KindTag("strstreamer"), tag("strstrea"));

  const std::pair<const char*, const char*> names[] = {
      {"Levels\\Town.Lvl", "Town"}, {"a/b/c.d.e", "c.d"},  {"noext", "noext"},
      {"dir.x/file", "file"},       {"a\\b/c.txt", "b/c"}, {"x\\.hidden", ""},
  };
  for (const auto& [path, name] : names) EXPECT_STREQ(Archive::EntryName(path).CStr(), name) << path;
}

TEST_F(ArchiveTest, VariantsSelectEntries) {
  const Bytes bytes = Sample().Build();
  const uint64_t null = Archive::KindTag("null");
  const uint64_t tune = Archive::KindTag("tunedata");
  struct Case {
    const char* variant;
    int32_t mask;
    bool defaultMenu, englishMenu;
  };
  const Case cases[] = {
      {"default", 2, true, false},
      {"english", 1, false, true},
      {"french", -1, true, true},
      {"", -1, true, true},
  };
  for (const Case& c : cases) {
    Archive* archive = Mount(bytes, c.variant);
    ASSERT_NE(archive, nullptr) << c.variant;
    EXPECT_EQ(archive->GetVariantMask(), c.mask) << c.variant;
    EXPECT_EQ(archive->ContainsSymbol(vrk::Symbol("Menus\\Main"), null), c.defaultMenu) << c.variant;
    EXPECT_EQ(archive->ContainsSymbol(vrk::Symbol("Menus\\Main"), tune), c.englishMenu) << c.variant;
    EXPECT_TRUE(archive->ContainsSymbol(vrk::Symbol("town"), null));
    EXPECT_TRUE(archive->ContainsSymbol(vrk::Symbol("Both"), tune));
    EXPECT_STREQ(archive->GetName().CStr(), "data/test.arc");
    delete archive;
  }
}

TEST_F(ArchiveTest, LooksUpAndReadsEntries) {
  Archive* archive = Mount(Sample().Build(), "default");
  ASSERT_NE(archive, nullptr);
  const uint64_t null = Archive::KindTag("null");
  const uint64_t str = Archive::KindTag("strstrem");
  // Base name, lower case; the kind tag must match too.
  AsyncFile* town = archive->OpenEntry("Levels\\Town.Lvl", null);
  ASSERT_NE(town, nullptr);
  EXPECT_EQ(town->GetMode(), kOpenRead);
  EXPECT_EQ(ReadEntry(town), Pattern(5000, 1));
  // A read never goes past the entry, nor starts outside it.
  EXPECT_EQ(ReadEntry(town, 9000), Pattern(5000, 1));
  EXPECT_EQ(town->Read(5001, 10, nullptr), nullptr);
  EXPECT_EQ(town->Write(0, 1, "x"), nullptr);
  town->Close();

  AsyncFile* stream = archive->OpenEntry("town", str);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadEntry(stream), Pattern(2048, 2));
  stream->Close();
  // Names inside the archive with '\' are found through '/' and '\'.
  AsyncFile* menu = archive->OpenEntryBySymbol(vrk::Symbol("MENUS/main"), null);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(ReadEntry(menu), Pattern(10, 3));
  menu->Close();
  EXPECT_TRUE(archive->ContainsSymbol(vrk::Symbol("menus\\MAIN"), null));

  EXPECT_EQ(archive->OpenEntry("Levels\\Town.Lvl", Archive::KindTag("tunedata")), nullptr);
  EXPECT_EQ(archive->OpenEntry("Levels\\Nowhere.Lvl", null), nullptr);
  EXPECT_FALSE(archive->Contains("tow", null));
  delete archive;
}

TEST_F(ArchiveTest, DataAreaFollowsTheTable) {
  // T = 4088: the data area begins at byte 4096; sector 3 is byte 4096 + 6144.
  Bytes table;
  tools::PutU32(table, 0);
  tools::PutU32(table, 1);
  tools::PutArchiveString(table, "null");
  tools::PutU32(table, 1);
  tools::PutU32(table, 0);
  tools::PutArchiveString(table, "e");
  tools::PutU32(table, 0);
  tools::PutU32(table, 3);
  tools::PutU32(table, 16);
  table.resize(4088, 0);
  Bytes bytes;
  tools::PutU32(bytes, 1);
  tools::PutU32(bytes, 4088);
  bytes.insert(bytes.end(), table.begin(), table.end());
  bytes.resize(4096 + 6144, 0xEE);
  const Bytes data = Pattern(16, 9);
  bytes.insert(bytes.end(), data.begin(), data.end());

  Archive* archive = Mount(bytes, "default");
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetDataSectorBase(), 2);
  AsyncFile* entry = archive->OpenEntry("e", Archive::KindTag("null"));
  ASSERT_NE(entry, nullptr);
  device_->log.reads.clear();
  EXPECT_EQ(ReadEntry(entry), data);
  ASSERT_EQ(device_->log.reads.size(), 1u);
  EXPECT_EQ(device_->log.reads[0].first, 4096 + 6144);
  entry->Close();
  delete archive;
}

TEST_F(ArchiveTest, StreamsCompressedEntries) {
  std::mt19937 gen(3);
  Bytes data(300000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (gen() % 3 == 0) ? static_cast<uint8_t>(gen()) : data[i / 2];
  tools::ArchiveWriter w;
  w.AddEntry("before", "null", Pattern(3000, 1));
  w.AddEntry("packed", "null", tools::CompressLzss(data));
  w.AddEntry("after", "null", Pattern(5000, 2));
  Archive* archive = Mount(w.Build(), "default");
  ASSERT_NE(archive, nullptr);

  LzssStream::Install();
  AsyncFile* entry = archive->OpenEntry("packed.chunk", Archive::KindTag("null"));
  ASSERT_NE(entry, nullptr);
  FileStream* stream = volume_->WrapStream(entry, true);
  ASSERT_NE(stream, nullptr);
  std::vector<uint8_t> window(LzssStream::kRingSize);
  {
    ResourceInputStream input(stream, window.data(), LzssStream::kRingSize);
    const vrk::MemoryBuffer got = input.ReadBuffer(static_cast<uint32_t>(data.size()) + 1000);
    ASSERT_EQ(got.GetSize(), data.size());  // the entry's end ends the data
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got.Data()));
    EXPECT_EQ(stream->Poll(), FileStream::kClosed);
  }
  delete archive;
}

TEST_F(ArchiveTest, RefusesWhatIsNotAnArchive) {
  Bytes version2 = Sample().Build();
  version2[0] = 2;
  EXPECT_EQ(Mount(version2, "default"), nullptr);
  EXPECT_EQ(Mount({1, 0}, "default"), nullptr);
  EXPECT_EQ(Archive::Open(vrk::Symbol("data/missing.arc"), vrk::Symbol("default"), volume_.Get()), nullptr);
  EXPECT_EQ(Archive::Open(vrk::Symbol(), vrk::Symbol("default"), volume_.Get()), nullptr);
}

// Builds version 1 around a table and enough data for entries at sector 0.
Bytes AroundTable(const Bytes& table, size_t data = 4096) {
  Bytes bytes;
  tools::PutU32(bytes, 1);
  tools::PutU32(bytes, static_cast<uint32_t>(table.size()));
  bytes.insert(bytes.end(), table.begin(), table.end());
  bytes.resize(bytes.size() + data, 0);
  return bytes;
}

Bytes OneEntryTable(uint32_t variants, uint32_t nameLength, uint32_t kindIndex, uint32_t offset, uint32_t size,
                    uint32_t entries = 1) {
  Bytes t;
  tools::PutU32(t, variants);
  for (uint32_t i = 0; i < std::min(variants, 40u); ++i) tools::PutArchiveString(t, "v" + std::to_string(i));
  tools::PutU32(t, 1);
  tools::PutArchiveString(t, "null");
  tools::PutU32(t, entries);
  tools::PutU32(t, kindIndex);
  tools::PutArchiveString(t, std::string(nameLength, 'n'));
  tools::PutU32(t, 0);
  tools::PutU32(t, offset);
  tools::PutU32(t, size);
  return t;
}

TEST_F(ArchiveTest, ChecksTheTable) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool readable;
  };
  Bytes tableTooLong = AroundTable(OneEntryTable(1, 4, 0, 0, 16));
  tableTooLong[4] = 0xFF;
  tableTooLong[5] = 0xFF;
  const Case cases[] = {
      {"sound", AroundTable(OneEntryTable(1, 4, 0, 0, 16)), true},
      {"name of 1023 bytes", AroundTable(OneEntryTable(1, 1023, 0, 0, 16)), true},
      {"32 variants", AroundTable(OneEntryTable(32, 4, 0, 0, 16)), true},
      {"name of 1024 bytes", AroundTable(OneEntryTable(1, 1024, 0, 0, 16)), false},
      {"33 variants", AroundTable(OneEntryTable(33, 4, 0, 0, 16)), false},
      {"kind index outside the list", AroundTable(OneEntryTable(1, 4, 1, 0, 16)), false},
      {"entry past the end", AroundTable(OneEntryTable(1, 4, 0, 3, 16)), false},
      {"entry at the end", AroundTable(OneEntryTable(1, 4, 0, 2, 0)), true},
      {"entry size past the end", AroundTable(OneEntryTable(1, 4, 0, 0, 0x7FFFFFFF)), false},
      {"huge entry count", AroundTable(OneEntryTable(1, 4, 0, 0, 16, 0x10000000)), false},
      {"table past the end", tableTooLong, false},
  };
  for (const Case& c : cases) {
    Archive* archive = Mount(c.bytes, "v0");
    EXPECT_EQ(archive != nullptr, c.readable) << c.what;
    delete archive;
  }
}

TEST_F(ArchiveTest, TruncatedOrDamagedArchivesFailCleanly) {
  const Bytes whole = Sample().Build();
  const uint64_t null = Archive::KindTag("null");
  // Any cut loses data of the last entry, or the table itself.
  for (size_t cut = 0; cut < whole.size(); cut += (cut < 300 ? 1 : 97)) {
    Archive* archive = Mount(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), "default");
    EXPECT_EQ(archive, nullptr) << cut;
    delete archive;
  }
  // Flipped table bytes: refused, or an archive whose entries read back
  // within the file.
  for (size_t at = 8; at < 300; ++at) {
    for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes bad = whole;
      bad[at] ^= flip;
      Archive* archive = Mount(bad, "default");
      if (archive == nullptr) continue;
      for (const auto& e : archive->GetEntries()) {
        AsyncFile* file = archive->OpenEntryBySymbol(e.name, e.kind);
        ASSERT_NE(file, nullptr);
        uint32_t offset = 0, size = 0;
        ASSERT_TRUE(archive->FindEntry(e.name, e.kind, offset, size));
        EXPECT_EQ(ReadEntry(file).size(), size);
        file->Close();
      }
      archive->Contains("town", null);
      delete archive;
    }
  }
}

// ---- On the disc, through the file server ----

namespace fs = std::filesystem;

tools::DiscWriter& DiscFolder() { return test_support::ProcessDiscFolder(); }

TEST(ArchiveOnDisc, MountsAndStreamsEntries) {
  const Bytes plain = Pattern(70000, 4);
  const Bytes text = Pattern(20000, 5);
  tools::ArchiveWriter w;
  w.SetVariants({"default", "english"});
  w.AddEntry("Town", "null", plain);
  w.AddEntry("Packed", "null", tools::CompressLzss(text), {"english"});
  std::string why;
  ASSERT_TRUE(DiscFolder().AddHostFile("data/game.arc", w.Build(), &why)) << why;
  console::Settings s = console::GetSettings();
  s.discDir = DiscFolder().DiscDir();
  s.hostDir = DiscFolder().HostDir();
  console::SetSettings(s);

  console::test::RunOnEe([&] {
    sceSifInitRpc(0);
    vrk::SymbolManager::Create();
    vrk::CommandLine::Create();
    CreateFileSystem();
    ASSERT_NE(FileSystemBase::GetCurrentVolume(), nullptr);
    Archive* archive = Archive::Open(vrk::Symbol("data/game.arc"), vrk::Symbol("english"));
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->GetEntries().GetCount(), 2);
    const uint64_t null = Archive::KindTag("null");
    for (const auto& [name, expected, compressed] :
         {std::tuple{"Levels\\Town.lvl", &plain, false}, std::tuple{"Packed.lvl", &text, true}}) {
      AsyncFile* entry = archive->OpenEntry(name, null);
      ASSERT_NE(entry, nullptr) << name;
      FileStream* stream = FileSystemBase::GetCurrentVolume()->WrapStream(entry, compressed);
      ASSERT_NE(stream, nullptr) << name;
      auto* window = static_cast<uint8_t*>(vrk::Alloc::s_systemHeap->AllocAligned(64, LzssStream::kRingSize));
      {
        ResourceInputStream input(stream, window, LzssStream::kRingSize);
        const vrk::MemoryBuffer got = input.ReadBuffer(static_cast<uint32_t>(expected->size()) + 100);
        EXPECT_EQ(got.GetSize(), expected->size()) << name;
        EXPECT_TRUE(got.GetSize() == expected->size() && std::equal(expected->begin(), expected->end(), got.Data()))
            << name;
      }
      vrk::Alloc::s_systemHeap->Free(window);
    }
    delete archive;
    DestroyFileSystem();
    vrk::CommandLine::Destroy();
    vrk::SymbolManager::Release();
  });
}

}  // namespace
