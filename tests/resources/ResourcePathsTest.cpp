// Resource paths: the file-kind table, roots, locale variants, the override
// file (built with the .dir writer, parsed directly and read through the
// file system), resource names, the start-up locale set-up and the
// string-list helpers. Runs on the console's EE main thread.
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
#include "foundation/String.h"
#include "foundation/SymbolManager.h"
#include "platform/FileSystem.h"
#include "platform/ResourcePaths.h"
#include "support/EeRunner.h"
#include "tools/DirFileWriter.h"
#include "support/FileServerModule.h"
#include "tools/DiscWriter.h"

namespace {

using console::test::RunOnEe;
namespace fs = std::filesystem;

std::string S(const vrk::String& s) { return std::string(s.CStr(), static_cast<size_t>(s.Length())); }

// Symbols and options around each test; resource paths rooted at
// /proj/vx2/ that never read an override file on their own.
class ResourcePathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {
      vrk::SymbolManager::Create();
      vrk::CommandLine::Create();
    });
  }
  void TearDown() override {
    RunOnEe([] {
      DestroyResourcePaths();
      vrk::CommandLine::Destroy();
      vrk::SymbolManager::Release();
    });
  }
  // Fresh paths with variants default + locales, current = current.
  static ResourcePaths* MakePaths(const std::vector<const char*>& locales = {}, const char* current = nullptr) {
    ResourcePaths* p = CreateResourcePaths("/proj/vx2/");
    p->SetLoadOverrideFile(false);
    for (const char* l : locales) p->AddVariant(vrk::Symbol(l));
    if (current) {
      EXPECT_TRUE(p->SelectVariant(vrk::Symbol(current)));
    }
    return p;
  }
  static bool Parse(ResourcePaths* p, const std::string& text) {
    return p->ParseOverrideText(text.data(), static_cast<uint32_t>(text.size()));
  }
};

TEST_F(ResourcePathsTest, ResolvesByKindAndPlatformWithEmptyTree) {
  struct Case {
    int kind;
    const char* name;
    int slot;
    const char* expected;
  };
  const Case cases[] = {
      {3, "Soldier", 0, "/proj/vx2/objects/soldier.mdl"},
      {4, "rock", 0, "/proj/vx2/ps2/rock.raw"},
      {28, "intro", 0, "/proj/vx2/movies/ps2/intro.pss"},
      {19, "ambient", 0, "/proj/vx2/sounds/ps2/ambient.spl"},
      {28, "intro", 1, "/proj/vx2/movies/pc/intro.bik"},
      {28, "intro", 3, "/proj/vx2/movies/xbox/intro.xmv"},
      {4, "rock", 3, "/proj/vx2/rock.tga"},          // own extension, no folder
      {4, "rock", 1, "/proj/vx2/rock.tga"},          // nothing for pc
      {14, "theme", 2, "/proj/vx2/sounds/ps2/theme.mus"},
      {30, "Intro\\Scene", 0, "/proj/vx2/cinematics/intro/scene.cin"},
      {3, "$/Props/Crate", 0, "/proj/vx2/props/crate.mdl"},   // no kind folder
      {3, "$crate", 0, "/proj/vx2/crate.mdl"},
      {4, "$/skies/dawn", 0, "/proj/vx2/skies/ps2/dawn.raw"},
      {3, "/abs/Soldier", 0, "/abs/soldier"},                 // absolute: unchanged
      {3, "C:\\Data\\Soldier", 0, "c:/data/soldier"},
      {3, "soldier", 9, "/proj/vx2/objects/soldier.mdl"},     // unknown slot: this platform
      {99, "thing", 0, "/proj/vx2/thing"},                    // unknown kind
      {-1, "", 0, "/proj/vx2/"},
  };
  RunOnEe([&] {
    ResourcePaths* p = MakePaths();
    for (const Case& c : cases)
      EXPECT_EQ(S(p->ResolvePath(c.kind, c.name, c.slot)), c.expected) << c.kind << " " << c.name << " " << c.slot;
    EXPECT_EQ(S(p->ResolveFilePath(3, "Soldier")), "objects/soldier.mdl");
    EXPECT_EQ(S(p->ResolvePath(3, nullptr)), "/proj/vx2/objects/.mdl");
  });
}

TEST_F(ResourcePathsTest, RootsAndDevicesAreNormalised) {
  struct Case {
    const char* root;  // null: none
    const char* device;  // null: not set
    const char* expectDevice;
    const char* expectRoot;
    const char* expectFull;
  };
  const Case cases[] = {
      {"/proj/vx2/", nullptr, "/", "proj/vx2/", "/proj/vx2/"},
      {"C:\\Proj\\VX2", nullptr, "c:/", "proj/vx2/", "c:/proj/vx2/"},
      {"d:", nullptr, "d:/", "", "d:/"},
      {"data", nullptr, "/", "data/", "/data/"},
      {nullptr, nullptr, "/", "", "/"},
      {"/proj/vx2/", "E:", "e:/", "proj/vx2/", "e:/proj/vx2/"},
      {"/proj/vx2/", "", "/", "proj/vx2/", "/proj/vx2/"},
      {"c:/proj/", "", "/", "proj/", "/proj/"},
  };
  RunOnEe([&] {
    for (const Case& c : cases) {
      ResourcePaths* p = CreateResourcePaths(c.root);
      if (c.device) p->SetDevice(c.device);
      EXPECT_EQ(S(p->GetDevice()), c.expectDevice) << (c.root ? c.root : "(null)");
      EXPECT_EQ(S(p->GetRootDirectory()), c.expectRoot) << (c.root ? c.root : "(null)");
      EXPECT_EQ(S(p->GetFullRoot()), c.expectFull) << (c.root ? c.root : "(null)");
    }
    // A root set later keeps a device given before it.
    ResourcePaths* p = CreateResourcePaths(nullptr);
    p->SetDevice("x:");
    p->SetRoot("Game\\Data");
    EXPECT_EQ(S(p->GetFullRoot()), "x:/game/data/");
  });
}

TEST_F(ResourcePathsTest, SignModelOverridesThroughTheDirWriter) {
  struct Case {
    int variant;  // flag set in the .dir file
    int slot;
    const char* expected;
  };
  const Case cases[] = {
      {1, 2, "/proj/vx2/objects/ps2/english/sign.mdl"},  // line ...:0000000100
      {1, 0, "/proj/vx2/objects/english/sign.mdl"},      // line ...:0000010000
      {0, 2, "/proj/vx2/objects/ps2/sign.mdl"},          // line ...:0010000000
      {1, 1, "/proj/vx2/objects/sign.mdl"},              // a pc copy only
  };
  for (const Case& c : cases) {
    tools::DirFileWriter w(2);
    ASSERT_TRUE(w.SetFlag("Objects/Sign.mdl", c.variant, c.slot));
    RunOnEe([&] {
      ResourcePaths* p = MakePaths({"english"}, "english");
      EXPECT_TRUE(Parse(p, w.Text()));
      EXPECT_EQ(S(p->ResolvePath(3, "sign")), c.expected) << w.Text();
      // Other files are not affected.
      EXPECT_EQ(S(p->ResolvePath(3, "post")), "/proj/vx2/objects/post.mdl");
    });
  }
  // The exact lines of the three cases.
  EXPECT_EQ([] { tools::DirFileWriter w(2); w.SetFlag("objects/sign.mdl", 1, 2); return w.Text(); }(),
            "objects/sign.mdl:0000000100\n");
  EXPECT_EQ([] { tools::DirFileWriter w(2); w.SetFlag("objects/sign.mdl", 1, 0); return w.Text(); }(),
            "objects/sign.mdl:0000010000\n");
  EXPECT_EQ([] { tools::DirFileWriter w(2); w.SetFlag("objects/sign.mdl", 0, 2); return w.Text(); }(),
            "objects/sign.mdl:0010000000\n");
}

TEST_F(ResourcePathsTest, LocaleCopyOfAKindInPlatformFoldersAndExplicitArguments) {
  tools::DirFileWriter w(3);
  ASSERT_TRUE(w.SetFlag("movies/intro.avi", 1, 0));  // english copy for every platform
  ASSERT_TRUE(w.SetFlag("objects/sign.mdl", 2, 2));  // french ps2 copy
  ASSERT_TRUE(w.SetFlag("objects/sign.mdl", 0, 2));  // default ps2 copy
  RunOnEe([&] {
    ResourcePaths* p = MakePaths({"english", "french"}, "english");
    ASSERT_TRUE(Parse(p, w.Text()));
    // The locale folder first, then the kind's platform folder.
    EXPECT_EQ(S(p->ResolvePath(28, "intro")), "/proj/vx2/movies/english/ps2/intro.pss");
    EXPECT_EQ(S(p->ResolvePath(28, "intro", 1)), "/proj/vx2/movies/english/pc/intro.bik");
    EXPECT_EQ(S(p->ResolvePath(28, "intro", 0, 2)), "/proj/vx2/movies/ps2/intro.pss");
    EXPECT_EQ(S(p->ResolvePath(3, "sign", 0, 2)), "/proj/vx2/objects/ps2/french/sign.mdl");
    EXPECT_EQ(S(p->ResolvePath(3, "sign")), "/proj/vx2/objects/ps2/sign.mdl");
    EXPECT_EQ(S(p->ResolvePath(3, "sign", 0, 7)), "/proj/vx2/objects/ps2/sign.mdl");  // unknown: current
    // With "default" current, the default ps2 copy gets no "default" folder.
    ASSERT_TRUE(p->SelectVariant(vrk::Symbol("default")));
    EXPECT_EQ(S(p->ResolvePath(3, "sign")), "/proj/vx2/objects/ps2/sign.mdl");
    EXPECT_TRUE(p->HasOverrideFlag("Objects\\Sign.mdl", 2, 2));
    EXPECT_FALSE(p->HasOverrideFlag("objects/sign.mdl", 1, 2));
    EXPECT_FALSE(p->HasOverrideFlag("objects", 0, 2));
  });
}

TEST_F(ResourcePathsTest, MalformedOverrideFilesStopTheParseAndKeepWhatCameBefore) {
  struct Case {
    const char* what;
    std::string bad;  // the line after a good one
  };
  const std::string big(2000, 'a');
  const Case cases[] = {
      {"flag other than 0 or 1", "objects/post.mdl:0020000000"},
      {"flags cut short", "objects/post.mdl:00"},
      {"no colon", "objects/post.mdl"},
      {"over-long component", "objects/" + big + ".mdl:0010000000"},
      {"binary bytes", std::string("\x01\xff\x80:\x7f", 5)},
  };
  for (const Case& c : cases) {
    tools::DirFileWriter w(2);
    ASSERT_TRUE(w.SetFlag("objects/sign.mdl", 0, 2));
    w.AddRawLine(c.bad);
    w.AddRawLine("objects/crate.mdl:0010000000");  // after the fault: ignored
    RunOnEe([&] {
      ResourcePaths* p = MakePaths({"english"}, "english");
      EXPECT_FALSE(Parse(p, w.Text())) << c.what;
      EXPECT_EQ(S(p->ResolvePath(3, "sign")), "/proj/vx2/objects/ps2/sign.mdl") << c.what;
      EXPECT_EQ(S(p->ResolvePath(3, "crate")), "/proj/vx2/objects/crate.mdl") << c.what;
      EXPECT_EQ(S(p->ResolvePath(3, "post")), "/proj/vx2/objects/post.mdl") << c.what;
    });
  }
  RunOnEe([&] {
    // Flags set before the bad character of a line stay; extra characters
    // and CR line ends are skipped; an empty text is no fault.
    ResourcePaths* p = MakePaths({"english"}, "english");
    EXPECT_FALSE(Parse(p, "objects/sign.mdl:00100x\n"));
    EXPECT_TRUE(p->HasOverrideFlag("objects/sign.mdl", 0, 2));
    EXPECT_TRUE(Parse(p, "objects/post.mdl:0010000000 trailing\r\nobjects/crate.mdl:0000000100\r\n"));
    EXPECT_EQ(S(p->ResolvePath(3, "crate")), "/proj/vx2/objects/ps2/english/crate.mdl");
    EXPECT_EQ(S(p->ResolvePath(3, "post")), "/proj/vx2/objects/ps2/post.mdl");
    EXPECT_TRUE(Parse(p, ""));
    EXPECT_TRUE(p->ParseOverrideText(nullptr, 10));
  });
}

TEST_F(ResourcePathsTest, OverrideTreeIsCappedAgainstHugeFiles) {
  // One path deeper than the cap, after a good line: the parse stops, the
  // deep tree built so far is freed without trouble.
  std::string deep;
  for (int i = 0; i < ResourcePaths::kMaxOverrideNodes + 10; ++i) deep += "d/";
  const std::string text = "objects/sign.mdl:00100\n" + deep + "f:00100\n";
  RunOnEe([&] {
    ResourcePaths* p = MakePaths();
    EXPECT_FALSE(Parse(p, text));
    EXPECT_TRUE(p->HasOverrideFlag("objects/sign.mdl", 0, 2));
    EXPECT_FALSE(p->HasOverrideFlag((deep + "f").c_str(), 0, 2));
    DestroyResourcePaths();
  });
}

TEST_F(ResourcePathsTest, OverrideFileNamesFollowTheVariants) {
  RunOnEe([] {
    ResourcePaths* p = MakePaths();
    EXPECT_EQ(S(p->GetOverrideFileName()), "/proj/vx2/default.dir");
    p->AddVariant(vrk::Symbol("english"));
    EXPECT_EQ(S(p->GetOverrideFileName()), "/proj/vx2/english.dir");
    p->AddVariant(vrk::Symbol("french"));
    EXPECT_EQ(S(p->GetOverrideFileName()), "/proj/vx2/english_french.dir");
    EXPECT_FALSE(p->SelectVariant(vrk::Symbol("german")));
    EXPECT_STREQ(p->GetCurrentVariant().GetText(), "default");
    EXPECT_TRUE(p->SelectVariant(vrk::Symbol("french")));
    EXPECT_EQ(p->GetCurrentVariantIndex(), 2);
  });
  EXPECT_EQ(tools::DirFileWriter::FileName("/proj/vx2/", {"english", "french"}), "/proj/vx2/english_french.dir");
  EXPECT_EQ(tools::DirFileWriter::FileName("/proj/vx2/", {}), "/proj/vx2/default.dir");
}

TEST_F(ResourcePathsTest, ResourceNamesOfFullPaths) {
  struct Case {
    const char* path;
    int kind;  // -1: MakeResourceName
    const char* expected;
  };
  const Case cases[] = {
      {"/proj/vx2/objects/soldier.mdl", 3, "soldier"},
      {"C:\\Proj\\VX2\\Objects\\Soldier.MDL", 3, "soldier"},
      {"/proj/vx2/levels/town.chn", 3, "levels/town"},  // not the kind's folder
      {"/proj/vx2/ps2/rock.raw", 4, "ps2/rock"},
      {"/proj/vx2/objects/props/crate.v2.mdl", 3, "props/crate.v2"},
      {"/proj/vx2/sounds/ps2/ambient", 19, "ps2/ambient"},
      {"other/file.txt", 3, "other/file"},
      {"/proj/vx2/levels/town.chn", -1, "town"},
      {"/proj/vx2/movies/ps2/intro.pss", -1, "ps2/intro"},
      {"/proj/vx2/objectsx/a.mdl", -1, "objectsx/a"},
      {"/proj/vx2/dir.d/file", -1, "dir.d/file"},
  };
  RunOnEe([&] {
    ResourcePaths* p = MakePaths();
    for (const Case& c : cases) {
      const vrk::String got = c.kind < 0 ? p->MakeResourceName(c.path) : p->GetResourceName(c.path, c.kind);
      EXPECT_EQ(S(got), c.expected) << c.path;
    }
    vrk::String name("/PROJ/VX2/Levels\\Town.CHN");
    p->NormalizeResourceName(name);
    EXPECT_EQ(S(name), "town");
    vrk::Symbol sym("/proj/vx2/objects/soldier.mdl");
    p->NormalizeResourceSymbol(sym);
    EXPECT_STREQ(sym.GetText(), "soldier");
  });
}

TEST_F(ResourcePathsTest, KindTableCanBeChanged) {
  RunOnEe([] {
    ResourcePaths* p = MakePaths();
    EXPECT_EQ(S(p->GetKindFolder(3)), "objects/");
    EXPECT_EQ(S(p->GetKindFolder(4)), "");
    EXPECT_EQ(S(p->GetKindExtension(35)), ".fsfx");
    EXPECT_EQ(p->GetKindPlatformMask(28), 0xEu);
    p->SetKindFolder(3, "\\Models\\Hi");
    EXPECT_EQ(S(p->GetKindFolder(3)), "models/");
    p->SetKindFolder(5, "models");  // shares the folder entry
    EXPECT_EQ(S(p->ResolvePath(5, "run")), "/proj/vx2/models/run.ani");
    p->SetKindFolder(5, "");
    EXPECT_EQ(S(p->GetKindFolder(5)), "");
    p->SetKindPlatformExtension(3, 2, ".pmd");
    EXPECT_EQ(S(p->ResolvePath(3, "soldier")), "/proj/vx2/models/ps2/soldier.pmd");
    p->SetKindExtension(99, ".x");  // unknown kinds change nothing
    p->SetKindPlatformExtension(3, 7, ".x");
    EXPECT_EQ(S(p->GetKindPlatformExtension(3, 7)), "");
    EXPECT_EQ(S(p->MakeResourceName("/proj/vx2/models/a.pmd")), "a");
  });
}

// The override file read from the data root through the file system, once,
// on the first resolve.
TEST_F(ResourcePathsTest, OverrideFileIsReadThroughTheFileSystemOnFirstResolve) {
  char pattern[] = "/tmp/vx-respaths-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  tools::DiscWriter folder((root / "disc").string(), (root / "host").string());
  ASSERT_TRUE(test_support::PlaceFileServerModule(folder));
  tools::DirFileWriter w(2);
  ASSERT_TRUE(w.SetFlag("objects/sign.mdl", 1, 2));
  const std::string text = w.Text();
  ASSERT_TRUE(folder.AddHostFile("/proj/vx2/english.dir", std::vector<uint8_t>(text.begin(), text.end())));

  console::Settings s = console::GetSettings();
  s.discDir = folder.DiscDir();
  s.hostDir = folder.HostDir();
  console::SetSettings(s);
  RunOnEe([&] {
    sceSifInitRpc(0);
    CreateFileSystem();
    ASSERT_NE(FileSystem::GetCurrentVolume(), nullptr);
    ResourcePaths* p = CreateResourcePaths("/proj/vx2/");
    p->AddVariant(vrk::Symbol("english"));
    p->SelectVariant(vrk::Symbol("english"));
    EXPECT_FALSE(p->IsOverrideTreeLoaded());
    EXPECT_EQ(S(p->ResolvePath(3, "sign")), "/proj/vx2/objects/ps2/english/sign.mdl");
    EXPECT_TRUE(p->IsOverrideTreeLoaded());

    // With the flag off nothing is read; a missing file leaves no copies.
    ResourcePaths* off = CreateResourcePaths("/proj/vx2/");
    off->AddVariant(vrk::Symbol("english"));
    off->SelectVariant(vrk::Symbol("english"));
    off->SetLoadOverrideFile(false);
    EXPECT_EQ(S(off->ResolvePath(3, "sign")), "/proj/vx2/objects/sign.mdl");
    ResourcePaths* missing = CreateResourcePaths("/proj/elsewhere/");
    missing->AddVariant(vrk::Symbol("english"));
    EXPECT_EQ(S(missing->ResolvePath(3, "sign")), "/proj/elsewhere/objects/sign.mdl");
    DestroyResourcePaths();
    DestroyFileSystem();
  });
  fs::remove_all(root);
}

TEST_F(ResourcePathsTest, StartUpSetsUpTheLocale) {
  struct Case {
    const char* localeSet;
    const char* locale;
    bool regionLoading;
    int loadOverrideOption;
    const char* variants;  // joined with ','
    const char* current;
    bool loadOverride;
  };
  const Case cases[] = {
      {nullptr, nullptr, true, 0, "default,english", "english", false},
      {"English;French", nullptr, true, 1, "default,english,french", "english", true},
      {"english/french\\german,", "GERMAN", false, 0, "default,english,french,german", "german", true},
      {"english,french", "spanish", true, 0, "default,english,french", "default", false},
      {",french", nullptr, true, 0, "default,english", "english", false},  // empty first piece
  };
  for (const Case& c : cases) {
    RunOnEe([&] {
      vrk::CommandLine* o = vrk::CommandLine::s_instance;
      o->SetSymbol(vrk::Symbol("basePath"), vrk::Symbol("/proj/vx2/"));
      o->SetSymbol(vrk::Symbol("Volume"), vrk::Symbol("c:"));
      o->SetSymbol(vrk::Symbol("LocaleSet"), vrk::Symbol(c.localeSet));
      o->SetSymbol(vrk::Symbol("Locale"), vrk::Symbol(c.locale));
      o->SetInt(vrk::Symbol("LoadOverrideFile"), c.loadOverrideOption);
      SetUpLocale(c.regionLoading);
      ResourcePaths* p = GetResourcePaths();
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(S(p->GetFullRoot()), "c:/proj/vx2/");
      std::string variants;
      for (int i = 0; i < p->GetVariantCount(); ++i) variants += (i ? "," : "") + std::string(p->GetVariant(i).GetText());
      EXPECT_EQ(variants, c.variants) << (c.localeSet ? c.localeSet : "(none)");
      EXPECT_STREQ(p->GetCurrentVariant().GetText(), c.current) << (c.localeSet ? c.localeSet : "(none)");
      EXPECT_EQ(p->GetLoadOverrideFile(), c.loadOverride);
      EXPECT_EQ(S(p->GetKindExtension(4)), ".tga");
      EXPECT_EQ(S(p->GetKindExtension(5)), ".anc");
    });
  }
}

TEST_F(ResourcePathsTest, StringListHelpers) {
  RunOnEe([] {
    struct Split {
      const char* text;
      const char* seps;
      std::vector<std::string> pieces;
    };
    const Split splits[] = {
        {"a//b", "/", {"a", "", "b"}},
        {"", "/", {""}},
        {"a/", "/", {"a", ""}},
        {"a,b;c\\d", ",;\\", {"a", "b", "c", "d"}},
        {"abc", "", {"abc"}},
    };
    for (const Split& c : splits) {
      StringArray list;
      SplitString(list, c.text, c.seps);
      std::vector<std::string> got;
      for (const vrk::String& s : list) got.push_back(S(s));
      EXPECT_EQ(got, c.pieces) << c.text;
    }
    StringArray list;
    SplitString(list, "x/y/z", "/");
    EXPECT_EQ(S(StringList::Get(list, -2)), "z");
    EXPECT_EQ(S(StringList::Get(list, -1)), "");
    EXPECT_EQ(S(StringList::Get(list, 0)), "x");
    EXPECT_EQ(S(StringList::Get(list, 99)), "");
    EXPECT_EQ(S(StringList::Get(list, -99)), "x");
    EXPECT_EQ(StringList::GetRef(list, -1), nullptr);
    *StringList::GetRef(list, 1) = "Y";
    StringList::Insert(list, -1, "end");
    StringList::Insert(list, 0, "start");
    StringList::Insert(list, -3, "mid");
    EXPECT_EQ(S(JoinStrings(list, 0, -1, '/')), "start/x/Y/mid/z/end");
    EXPECT_EQ(S(JoinStrings(list, 1, 3, '.')), "x.Y");
    EXPECT_EQ(S(JoinStrings(list, 4, 2, '.')), "");
    StringList::Clear(list);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(S(JoinStrings(list, 0, -1, '/')), "");
  });
}

}  // namespace
