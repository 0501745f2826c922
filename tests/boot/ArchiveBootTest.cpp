// The resource start-up steps on the sample disc: the game archive that
// "game.ini" names is mounted for the selected locale, and the chunk file,
// string tables and value graph it holds are found through it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/GameApplication.h"
#include "app/GameStartup.h"
#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "platform/Archive.h"
#include "platform/AsyncFile.h"
#include "platform/ChunkFileLoader.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/LzssStream.h"
#include "platform/PS2System.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "platform/ValueGraph.h"
#include "SampleDisc.h"
#include "support/EeRunner.h"
#include "support/ProgramFiles.h"
#include "world/creatures/BehaviorRegistry.h"

namespace {

namespace fs = std::filesystem;

using boot_test::BuildDir;


// Loads the archive's start-up chunk file through the stream manager's
// per-frame step; the loader is returned still holding what it read.
ChunkFileLoader* LoadBootChunkFile() {
  StreamManager* manager = GetStreamManager();
  ChunkFileLoader* loader = manager->OpenChunkFile("MPCode");
  if (!loader) return nullptr;
  for (int i = 0; i < 200000 && loader->state < ChunkFileLoader::kDone; ++i) {
    if (manager->Update() == 0) FileSpin();
  }
  return loader;
}

std::string Text(const char* table, const char* key) {
  vrk::StringTable* strings = vrk::FindStringTable(vrk::StringTableType::s_instance, vrk::Symbol(table));
  vrk::UTF8String text;
  if (!strings || !strings->Lookup(vrk::Symbol(key), text)) return "<missing>";
  return text.CStr();
}

std::string ReadEntry(Archive& archive, const char* name, const char* kind) {
  AsyncFile* file = archive.OpenEntry(name, Archive::KindTag(kind));
  if (!file) return "<missing>";
  const int32_t size = file->WaitOpen();
  std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    AsyncRequest* request = file->Read(0, size, text.data());
    if (request) request->Wait();
  }
  file->Close();
  return text;
}

TEST(ArchiveBoot, TheSampleArchiveMountsAndItsResourcesAreFound) {
  const fs::path host = boot_test::UseSampleDisc("vx_archive_boot");

  console::test::RunOnEe([] {
    boot_test::BootSkirmishFromDisc();

    // The start-up steps that lead to the archive, in start-up order.
    CreateFileSystem();
    LzssStream::Install();
    GameApplication app;
    LoadGameIni(app);
    CreateStreamManager();
    SetUpLocale(true);
    ResourcePaths* paths = GetResourcePaths();
    ASSERT_NE(paths, nullptr);
    ASSERT_EQ(paths->GetVariantCount(), 3);
    EXPECT_STREQ(paths->GetVariant(1).GetText(), "english");
    EXPECT_STREQ(paths->GetVariant(2).GetText(), "french");
    EXPECT_STREQ(paths->GetCurrentVariant().GetText(), "english");

    Archive* archive = MountGameArchive();
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(GetStreamManager()->GetArchive(), archive);
    EXPECT_TRUE(archive->Contains("MPCode", Archive::KindTag("null")));
    vrk::StringTableType::Create();
    vrk::CreateEtpDataType();
    vrk::CreateTuneDataType();
    vrk::CreateDefIntroType();

    // The chunk file comes from the archive: its tune records and the
    // string table of the selected locale.
    ChunkFileLoader* loader = LoadBootChunkFile();
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->state, ChunkFileLoader::kDone);
    EXPECT_EQ(GetStreamManager()->GetLoaderCount(), 0);
    vrk::TuneData* pistol = vrk::FindTuneData(vrk::GetTuneDataType(), vrk::Symbol("pistol_tune"));
    ASSERT_NE(pistol, nullptr);
    ASSERT_EQ(pistol->GetSize(), 16u);
    const int32_t* words = pistol->As<int32_t>();
    EXPECT_EQ(words[0], 12);
    EXPECT_EQ(words[1], 15);
    EXPECT_EQ(words[2], 1400);
    EXPECT_EQ(words[3], 40);
    EXPECT_NE(vrk::FindTuneData(vrk::GetTuneDataType(), vrk::Symbol("rifle_tune")), nullptr);
    EXPECT_EQ(Text("frontend", "menu_start"), "Start Game");
    EXPECT_EQ(Text("frontend", "menu_quit"), "Quit");
    delete loader;  // releases what it loaded
    EXPECT_EQ(vrk::FindTuneData(vrk::GetTuneDataType(), vrk::Symbol("pistol_tune")), nullptr);
    EXPECT_EQ(vrk::FindStringTable(vrk::StringTableType::s_instance, vrk::Symbol("frontend")), nullptr);

    // The value graph's text form plays as written: black to full in 0.5 s.
    const std::string graphText = ReadEntry(*archive, "fadein", "valgraph");
    bool ok = false;
    vrk::RefPtr<vrk::ValueGraph> graph(new vrk::ValueGraph(ok, graphText.c_str(), 1, 0));
    ASSERT_TRUE(ok) << graphText;
    EXPECT_STREQ(graph->GetName().GetText(), "fadein");
    graph->Start();
    vrk::ValueGraph::UpdateAll(0.25f);
    float value = -1.0f;
    graph->Evaluate(&value);
    EXPECT_FLOAT_EQ(value, 0.5f);
    graph->Stop();
    graph = nullptr;

    // The other locale: the archive mounted for it gives its own strings.
    ASSERT_TRUE(paths->SelectVariant(vrk::Symbol("french")));
    ASSERT_NE(MountGameArchive(), nullptr);
    loader = LoadBootChunkFile();
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->state, ChunkFileLoader::kDone);
    EXPECT_EQ(Text("frontend", "menu_start"), "Commencer la partie");
    EXPECT_EQ(Text("frontend", "menu_quit"), "Quitter");
    delete loader;

    // Shutdown's order: every resource type before the stream manager.
    vrk::DestroyDefIntroType();
    vrk::DestroyTuneDataType();
    vrk::DestroyEtpDataType();
    vrk::StringTableType::Destroy();
    DestroyStreamManager();
    DestroyResourcePaths();
    DestroyFileSystem();
    DestroyPS2System();
  });
  fs::remove_all(host);
}

TEST(ArchiveBoot, InitMountsTheArchiveAndShutdownTakesTheResourceSystemDown) {
  const fs::path host = boot_test::UseSampleDisc("vx_archive_init");

  console::test::RunOnEe([] {
    boot_test::BootSkirmishFromDisc();

    Application* app = CreateGameApplication();
    ASSERT_NE(app, nullptr);
    auto* game = static_cast<GameApplication*>(app);
    EXPECT_EQ(game->Init(), 1);
    ASSERT_NE(GetStreamManager(), nullptr);
    Archive* archive = GetStreamManager()->GetArchive();
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(archive->Contains("MPCode", Archive::KindTag("null")));
    ASSERT_NE(GetResourcePaths(), nullptr);
    EXPECT_STREQ(GetResourcePaths()->GetCurrentVariant().GetText(), "english");
    EXPECT_NE(vrk::StringTableType::s_instance, nullptr);
    EXPECT_NE(vrk::GetEtpDataType(), nullptr);
    EXPECT_NE(vrk::GetTuneDataType(), nullptr);
    EXPECT_NE(vrk::GetDefIntroType(), nullptr);
    EXPECT_NE(vrk::BehaviorRegistry::Get(), nullptr);

    // A load still in progress at shutdown is closed before its types go.
    ChunkFileLoader* pending = GetStreamManager()->OpenChunkFile("MPCode");
    ASSERT_NE(pending, nullptr);
    game->Shutdown();
    EXPECT_EQ(GetStreamManager(), nullptr);
    EXPECT_EQ(GetResourcePaths(), nullptr);
    EXPECT_EQ(vrk::StringTableType::s_instance, nullptr);
    EXPECT_EQ(vrk::GetTuneDataType(), nullptr);
    EXPECT_EQ(vrk::BehaviorRegistry::Get(), nullptr);
    delete pending;
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

// The whole program with option "b" (start-up, no frames, shutdown): it
// mounts the sample archive, takes every system down again and ends by
// itself, well before the VBlank limit, with nothing reported.
TEST(ArchiveBoot, SkirmishStartsAndShutsDownWithTheArchiveMounted) {
  const fs::path host = fs::temp_directory_path() / ("vx_archive_run_" + std::to_string(getpid()));
  fs::create_directories(host / "proj" / "vx2");
  const std::string command = "timeout 120 '" + (BuildDir() / "bin" / "skirmish").string() + "' --disc '" +
                              (BuildDir() / "disc").string() + "' --host '" + host.string() +
                              "' --vblanks 600 b=1 2>&1";
  const support::CommandRun run = support::RunCommand(command);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "PS2System::Boot - argv[0]=\"cdrom0:\\SKIRMISH.ELF;1\"\n"
            "Disk Type= PlayStation2 DVD\n");
  fs::remove_all(host);
}

}  // namespace
