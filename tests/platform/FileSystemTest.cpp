// The file system end to end: volumes over the console's devices, files laid
// out by the disc writer read back through every kind of file, open modes,
// the settings file and the log file. Runs on the console's EE main thread
// with the real file server module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/Alloc.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/SymbolManager.h"
#include "platform/BufferedStream.h"
#include "platform/FileServer.h"
#include "platform/FileSystem.h"
#include "platform/LzssStream.h"
#include "platform/PS2System.h"
#include "support/EeRunner.h"
#include "support/FileServerModule.h"
#include "tools/DiscWriter.h"
#include "tools/LzssWriter.h"

namespace {

namespace fs = std::filesystem;
using console::test::RunOnEe;

std::vector<uint8_t> Pattern(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 13 + i / 509 + seed) & 0xFF);
  return v;
}

std::string ReadHostFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files every test finds, by the paths the game opens them with.
struct Placed {
  const char* path;
  size_t size;
};
const Placed kPlaced[] = {
    {"data/Levels/level one.lvl", 20000},
    {"a/b.tune", 5000},
    {"x/abcdefghij", 100},
    {"Streams/big chunk file.bin", 300000},
    {"empty.dat", 0},
};

// An LZSS-compressed file beside them: the pattern, compressed.
constexpr const char* kPackedPath = "packed/data.lzs";
constexpr size_t kPackedSize = 50000;

// One temporary disc and host folder per process, with the file server
// module where both the disc's and the host's module directory name it.
struct Folders {
  fs::path root;
  tools::DiscWriter* writer = nullptr;
};

Folders& TheFolders() {
  static Folders* folders = [] {
    auto* f = new Folders;
    char pattern[] = "/tmp/vx-files-XXXXXX";
    f->root = ::mkdtemp(pattern);
    f->writer = new tools::DiscWriter((f->root / "disc").string(), (f->root / "host").string());
    test_support::PlaceFileServerModule(*f->writer);
    for (const Placed& p : kPlaced) {
      f->writer->AddDiscFile(p.path, Pattern(p.size, 1));
      f->writer->AddHostFile(p.path, Pattern(p.size, 2));
    }
    for (int seed : {1, 2}) {
      const std::vector<uint8_t> plain = Pattern(kPackedSize, seed);
      const std::vector<uint8_t> packed = tools::CompressLzss(plain.data(), plain.size());
      seed == 1 ? f->writer->AddDiscFile(kPackedPath, packed) : f->writer->AddHostFile(kPackedPath, packed);
    }
    std::atexit([] { fs::remove_all(TheFolders().root); });
    return f;
  }();
  return *folders;
}

// Data from the disc (a console system that has not booted takes modules and
// data from the disc) or from the host (no console system).
class FileSystemTest : public ::testing::TestWithParam<bool> {
 protected:
  bool Disc() const { return GetParam(); }
  tools::DiscWriter& Writer() { return *TheFolders().writer; }
  int Seed() const { return Disc() ? 1 : 2; }

  void SetUp() override {
    Folders& f = TheFolders();
    console::Settings s = console::GetSettings();
    s.discDir = f.writer->DiscDir();
    s.hostDir = f.writer->HostDir();
    console::SetSettings(s);
    RunOnEe([&] {
      sceSifInitRpc(0);  // as the boot does
      if (Disc()) {
        CreatePS2System();
      } else {
        vrk::SymbolManager::Create();
        vrk::CommandLine::Create();
      }
      CreateFileSystem();
    });
    ASSERT_NE(GetFileSystem(), nullptr);
    ASSERT_NE(GetFileServerClient(), nullptr);
  }

  void TearDown() override {
    RunOnEe([&] {
      DestroyFileSystem();
      if (Disc()) {
        DestroyPS2System();
      } else {
        vrk::CommandLine::Destroy();
        vrk::SymbolManager::Release();
      }
    });
    EXPECT_EQ(GetFileSystem(), nullptr);
    EXPECT_EQ(FileSystem::GetCurrentVolume(), nullptr);
  }
};

std::vector<uint8_t> ReadSync(File* file) {
  std::vector<uint8_t> out(static_cast<size_t>(file->GetSize()));
  EXPECT_EQ(file->Read(static_cast<int32_t>(out.size()), out.data()), static_cast<int32_t>(out.size()));
  return out;
}

TEST_P(FileSystemTest, EveryPlacedFileReadsBackWhole) {
  RunOnEe([&] {
    FileVolume* volume = FileSystem::GetCurrentVolume();
    ASSERT_NE(volume, nullptr);
    vrk::Alloc::EnsureInit();
    constexpr uint32_t kWindow = 16384;
    auto* window = static_cast<uint8_t*>(vrk::Alloc::s_systemHeap->AllocAligned(64, kWindow));

    for (const Placed& p : kPlaced) {
      SCOPED_TRACE(p.path);
      const std::vector<uint8_t> expected = Pattern(p.size, Seed());
      EXPECT_TRUE(volume->FileExists(p.path));

      // The console's synchronous file calls.
      File* sync = volume->OpenFile(p.path, kOpenRead);
      ASSERT_NE(sync, nullptr);
      EXPECT_EQ(ReadSync(sync), expected);
      delete sync;

      vrk::MemoryBuffer loaded;
      ASSERT_TRUE(volume->LoadFile(p.path, loaded));
      ASSERT_EQ(loaded.GetSize(), p.size);
      EXPECT_TRUE(p.size == 0 || std::equal(expected.begin(), expected.end(), loaded.Data()));

      // The file server, through the 8 KB buffer (an empty file is refused).
      AsyncFile* async = volume->OpenAsync(p.path, kOpenRead);
      ASSERT_NE(async, nullptr);
      File* buffered = MakeBufferedFile(async);
      if (p.size == 0) {
        EXPECT_EQ(buffered, nullptr);
        async->Close();
      } else {
        ASSERT_NE(buffered, nullptr);
        EXPECT_EQ(ReadSync(buffered), expected);
        delete buffered;
      }

      // The file server, streamed through a ring.
      FileStream* stream = volume->OpenStream(p.path, false);
      ASSERT_NE(stream, nullptr);
      {
        ResourceInputStream input(stream, window, kWindow);
        vrk::MemoryBuffer all = input.ReadBuffer(static_cast<uint32_t>(p.size));
        ASSERT_EQ(all.GetSize(), p.size);
        EXPECT_TRUE(p.size == 0 || std::equal(expected.begin(), expected.end(), all.Data()));
        EXPECT_EQ(stream->Poll(), FileStream::kClosed);
      }
    }
    vrk::Alloc::s_systemHeap->Free(window);
  });
}

// The file system installs the decoder of compressed streams itself: a
// fresh one decodes them whatever was installed before.
TEST_P(FileSystemTest, AFreshFileSystemDecodesCompressedStreams) {
  RunOnEe([&] {
    DestroyFileSystem();
    FileDevice::SetCompressedStreamFactory(nullptr);
    CreateFileSystem();
    FileVolume* volume = FileSystem::GetCurrentVolume();
    ASSERT_NE(volume, nullptr);
    FileStream* stream = volume->OpenStream(kPackedPath, true);
    ASSERT_NE(stream, nullptr);
    const std::vector<uint8_t> expected = Pattern(kPackedSize, Seed());
    auto* window = static_cast<uint8_t*>(vrk::Alloc::s_systemHeap->AllocAligned(64, LzssStream::kRingSize));
    {
      ResourceInputStream input(stream, window, LzssStream::kRingSize);
      const vrk::MemoryBuffer got = input.ReadBuffer(static_cast<uint32_t>(kPackedSize) + 100);
      ASSERT_EQ(got.GetSize(), kPackedSize);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.Data()));
    }
    vrk::Alloc::s_systemHeap->Free(window);
  });
}

TEST_P(FileSystemTest, MissingFilesAndPathsOutsideTheFolder) {
  RunOnEe([&] {
    FileVolume* volume = FileSystem::GetCurrentVolume();
    EXPECT_FALSE(volume->FileExists("data/Levels/missing.lvl"));
    EXPECT_EQ(volume->OpenFile("data/Levels/missing.lvl", kOpenRead), nullptr);
    vrk::MemoryBuffer buffer;
    EXPECT_FALSE(volume->LoadFile("missing.dat", buffer));

    // A stream over a missing file fails in its open.
    FileStream* stream = volume->OpenStream("missing.dat", false);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSize(), 0);
    EXPECT_EQ(stream->Poll(), FileStream::kFailed);
    delete stream;

    // ".." never leaves the folder, on either volume and in any mode.
    FileVolume* host = GetFileSystem()->GetVolume(FileSystem::kHostVolume);
    EXPECT_FALSE(volume->FileExists("../host/a/b.tune"));
    EXPECT_EQ(host->OpenFile("../escaped.txt", kOpenWrite), nullptr);
    EXPECT_EQ(host->OpenFile("a/../../escaped.txt", kOpenAppend), nullptr);
  });
  EXPECT_FALSE(fs::exists(TheFolders().root / "escaped.txt"));
}

TEST_P(FileSystemTest, VolumesAndTheCurrentVolume) {
  if (Disc()) {
    ASSERT_TRUE(Writer().AddHostFile("a/B~1.TUN", Pattern(5000, 2)));
  }
  RunOnEe([&] {
    FileSystem* fsys = GetFileSystem();
    FileVolume* dvd = fsys->GetVolume(FileSystem::kDvdVolume);
    FileVolume* host = fsys->GetVolume(FileSystem::kHostVolume);
    ASSERT_NE(dvd, nullptr);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(fsys->GetVolume(2), nullptr);
    EXPECT_EQ(fsys->GetVolume(-1), nullptr);
    EXPECT_STREQ(dvd->GetName().CStr(), "DVD");
    EXPECT_EQ(dvd->GetFlag(), 1);
    EXPECT_STREQ(host->GetName().CStr(), "Host");
    EXPECT_EQ(host->GetFlag(), 0);
    EXPECT_STREQ(fsys->GetDeviceRoot().CStr(), Disc() ? "cdrom0:" : "host0:");
    auto* dvdDevice = static_cast<ConsoleFileDevice*>(dvd->GetDevice());
    EXPECT_STREQ(dvdDevice->GetDevicePath("a/b.tune").CStr(), Disc() ? "cdrom0:\\A\\B~1.TUN;1" : "host0:a/b.tune");
    EXPECT_STREQ(static_cast<ConsoleFileDevice*>(host->GetDevice())->GetPrefix().CStr(), "host:");
    EXPECT_EQ(FileSystem::GetCurrentVolume(), dvd);
    EXPECT_EQ(dvd->GetRefCount(), 2);  // the slot and the current volume

    // The host volume reads the host folder; while data comes from the disc,
    // its paths follow the disc's rules too.
    EXPECT_STREQ(static_cast<ConsoleFileDevice*>(host->GetDevice())->GetDevicePath("a/b.tune").CStr(),
                 Disc() ? "host:\\A\\B~1.TUN;1" : "host:a/b.tune");
    fsys->SetCurrentVolume(host);
    EXPECT_EQ(FileSystem::GetCurrentVolume(), host);
    EXPECT_EQ(dvd->GetRefCount(), 1);
    File* file = FileSystem::GetCurrentVolume()->OpenFile("a\\b.tune", kOpenRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadSync(file), Pattern(5000, 2));
    delete file;

    // A filter sees the path first and may refuse it.
    static std::string seen;
    host->SetFilter([](const char* path) -> int32_t {
      seen = path;
      return std::string(path).find("refuse") == std::string::npos;
    });
    EXPECT_TRUE(host->FileExists("a/b.tune"));
    EXPECT_EQ(seen, "a/b.tune");
    host->SetFilter([](const char*) -> int32_t { return 0; });
    EXPECT_FALSE(host->FileExists("a/b.tune"));
    EXPECT_EQ(host->OpenFile("a/b.tune", kOpenRead), nullptr);
    EXPECT_EQ(host->OpenStream("a/b.tune", false), nullptr);
    vrk::MemoryBuffer refused;
    EXPECT_FALSE(host->LoadFile("a/b.tune", refused));
    AsyncFile* unfiltered = host->OpenAsync("a/b.tune", kOpenRead);
    ASSERT_NE(unfiltered, nullptr);
    EXPECT_EQ(unfiltered->WaitOpen(), 5000);
    unfiltered->Close();
    host->SetFilter(nullptr);
    EXPECT_TRUE(host->FileExists("a/b.tune"));
  });
}

TEST_P(FileSystemTest, OpenModesOnTheHostVolume) {
  const fs::path folder = TheFolders().writer->HostDir();
  const std::string name = Disc() ? "MODES.TXT" : "modes.txt";  // the disc's rules reach host paths too (without ";1")
  fs::remove(folder / "MODES.TXT");  // names match case-insensitively: clear both spellings
  fs::remove(folder / "modes.txt");
  RunOnEe([&] {
    FileVolume* host = GetFileSystem()->GetVolume(FileSystem::kHostVolume);
    EXPECT_EQ(host->OpenFile("modes.txt", kOpenRead), nullptr);  // missing
    EXPECT_EQ(host->OpenFile("modes.txt", 3), nullptr);          // no such mode

    // Append creates a missing file.
    File* file = host->OpenFile("modes.txt", kOpenAppend);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetPosition(), 0);
    EXPECT_EQ(file->Write(5, "hello"), 5);
    EXPECT_EQ(file->GetSize(), 5);
    delete file;

    // Append keeps the contents and starts at the end.
    file = host->OpenFile("modes.txt", kOpenAppend);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetPosition(), 5);
    EXPECT_EQ(file->Write(6, " world"), 6);
    delete file;

    // Read: from the start; seeks clamp to the file.
    file = host->OpenFile("modes.txt", kOpenRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), 11);
    char text[16] = {};
    EXPECT_EQ(file->Read(100, text), 11);
    EXPECT_STREQ(text, "hello world");
    EXPECT_EQ(file->Read(1, text), 0);
    EXPECT_EQ(file->Seek(kSeekSet, -5), 0);
    EXPECT_EQ(file->GetPosition(), 0);
    file->Seek(kSeekEnd, 10);
    EXPECT_EQ(file->GetPosition(), 11);
    file->Seek(kSeekEnd, -5);
    EXPECT_EQ(file->Read(5, text), 5);
    EXPECT_EQ(std::string(text, 5), "world");
    delete file;

    // Write truncates.
    file = host->OpenFile("modes.txt", kOpenWrite);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), 0);
    EXPECT_EQ(file->Write(3, "new"), 3);
    delete file;
  });
  EXPECT_EQ(ReadHostFile(folder / name), "new");
}

TEST_P(FileSystemTest, SettingsFileGoesIntoTheOptionStore) {
  tools::KeywordList options;
  options.Int32("GarbageTime", {50}).Int32("WriteLogFile", {1}).Symbols("LogFile", {"mylog.txt"});
  std::string why;
  ASSERT_TRUE(Writer().WriteGameIni(options, Disc(), &why)) << why;
  RunOnEe([&] {
    vrk::CommandLine* store = vrk::CommandLine::s_instance;
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(vrk::CommandLine::GetFileReader(), &ReadSettingsFile);
    EXPECT_FALSE(store->LoadFile("/proj/vx2/missing.ini"));
    EXPECT_EQ(store->GetInt("garbagetime", 7), 7);
    ASSERT_TRUE(store->LoadFile("/proj/vx2/game.ini"));
    EXPECT_EQ(store->GetInt("GarbageTime", 0), 50);
    EXPECT_EQ(store->GetInt("WriteLogFile", 0), 1);
    EXPECT_STREQ(store->GetSymbol("LogFile", vrk::Symbol("vx2log.txt")).GetText(), "mylog.txt");
  });
}

TEST_P(FileSystemTest, OversizedSettingsFilesAreRefused) {
  std::vector<uint8_t> big(kMaxSettingsFileSize + 1, ' ');
  const std::string text = "{ int32 toolarge 1; }";
  std::copy(text.begin(), text.end(), big.begin());
  ASSERT_TRUE(Disc() ? Writer().AddDiscFile("/proj/vx2/big.ini", big) : Writer().AddHostFile("/proj/vx2/big.ini", big));
  RunOnEe([&] {
    vrk::String contents;
    EXPECT_FALSE(ReadSettingsFile("/proj/vx2/big.ini", contents));
    EXPECT_FALSE(vrk::CommandLine::s_instance->LoadFile("/proj/vx2/big.ini"));
    EXPECT_EQ(vrk::CommandLine::s_instance->GetInt("toolarge", 0), 0);
  });
}

TEST_P(FileSystemTest, TheLogFileGetsDosLineEnds) {
  // While data comes from the disc the host's file is named by the disc's
  // rules as well.
  const fs::path folder = fs::path(TheFolders().writer->HostDir()) / "proj" / "vx2";
  fs::create_directories(folder);
  const fs::path log = folder / (Disc() ? "VX2LOG.TXT" : "vx2log.txt");
  fs::remove(folder / "VX2LOG.TXT");  // names match case-insensitively: clear both spellings
  fs::remove(folder / "vx2log.txt");
  RunOnEe([&] {
    vrk::SetLogFile("/proj/vx2/vx2log.txt");
    vrk::GetDebugOutput()->Printf("line one\nline two\n");
    vrk::GetDebugOutput()->Printf("%s", "appended\n");
    vrk::SetLogFile(nullptr);
    vrk::GetDebugOutput()->Printf("not in the file\n");
  });
  EXPECT_EQ(ReadHostFile(log), "line one\r\nline two\r\nappended\r\n");
}

INSTANTIATE_TEST_SUITE_P(DataSource, FileSystemTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Disc" : "Host"; });

// The writer names disc files as the engine's disc rules do, which the
// console maps back without ";1".
TEST(DiscWriterTest, NamesFilesAsTheDiscRulesDo) {
  const char* paths[] = {"data/Levels/level one.lvl", "a/b.tune", "x/abcdefghij", "my files/Long Name Here.text",
                         "C:/proj/vx2/game.ini", "\\MODULES\\discio.IRX",
                         "data/level one", "a b/c d"};
  for (const char* p : paths) {
    std::string engine = BuildDevicePath("cdrom0:", p, true, true).CStr();
    engine = engine.substr(std::string("cdrom0:\\").size());
    engine.resize(engine.size() - 2);  // ";1"
    for (char& c : engine)
      if (c == '\\') c = '/';
    EXPECT_EQ(tools::DiscName(p), engine) << p;
  }
  EXPECT_EQ(tools::DiscName("a/../../x"), "");
  EXPECT_EQ(tools::HostName("a\\..\\x"), "");
  EXPECT_EQ(tools::HostName("\\proj\\vx2/Game.ini"), "proj/vx2/Game.ini");
  tools::DiscWriter writer(TheFolders().writer->DiscDir(), TheFolders().writer->HostDir());
  std::string why;
  EXPECT_FALSE(writer.AddDiscFile("../escape.bin", {1}, &why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
