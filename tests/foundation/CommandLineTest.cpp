#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "foundation/CommandLine.h"
#include "foundation/KeywordSet.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "KeywordSetSupport.h"
#include "tools/KeywordWriter.h"

namespace {

using tools::KeywordList;
using vrk::CommandLine;
using vrk::String;
using vrk::Symbol;

// Settings files served from memory, standing in for the file system.
std::map<std::string, std::string> g_files;

bool ReadTestFile(const char* path, String& contents) {
  auto it = g_files.find(path);
  if (it == g_files.end()) return false;
  contents = String(it->second.c_str());
  return true;
}

class CommandLineTest : public testing::Test {
 protected:
  void SetUp() override {
    store_ = CommandLine::Create();
    g_files.clear();
    CommandLine::SetFileReader(ReadTestFile);
  }
  void TearDown() override {
    CommandLine::SetFileReader(nullptr);
    CommandLine::Destroy();
  }

  void Parse(std::vector<const char*> words) {
    store_->Parse(static_cast<int>(words.size()), words.data());
  }
  std::string Text(const char* name) {
    return store_->GetSymbol(name, Symbol("<none>")).GetText();
  }

  CommandLine* store_ = nullptr;
};

TEST_F(CommandLineTest, TheFiveWords) {
  Parse({"-Fast", "count=12", "name=\"a b\"", "level=3x", "foo"});
  EXPECT_EQ(store_->GetInt("fast", 0), 1);
  EXPECT_EQ(store_->GetInt("count", 0), 12);
  EXPECT_EQ(Text("name"), "a b");
  EXPECT_EQ(Text("level"), "3x");
  EXPECT_EQ(store_->GetInt("level", -1), -1);  // a text option is not an integer
  ASSERT_EQ(store_->GetPlainWords().GetCount(), 1);
  EXPECT_STREQ(store_->GetPlainWords()[0].CStr(), "foo");
  EXPECT_EQ(store_->GetWords().GetCount(), 5);
  EXPECT_STREQ(store_->GetCommandLine().CStr(), "-Fast count=12 name=\"a b\" level=3x foo");
  EXPECT_EQ(kwtest::ToList(store_->GetCommandLineOptions()), KeywordList()
                                                              .Int32("fast", {1})
                                                              .Int32("count", {12})
                                                              .Symbols("name", {"a b"})
                                                              .Symbols("level", {"3x"}));
}

TEST_F(CommandLineTest, OptionWords) {
  struct Case {
    const char* word;
    const char* name;
    bool isInt;
    int32_t value;
    const char* text;
  };
  const Case cases[] = {
      {"-nosound", "nosound", true, 1, nullptr},
      {"x=", "x", true, 0, nullptr},
      {"GARBAGETIME=200", "garbagetime", true, 200, nullptr},
      {"-Level=007", "level", true, 7, nullptr},
      {"big=99999999999", "big", true, INT32_MAX, nullptr},
      {"neg=-5", "neg", false, 0, "-5"},
      {"pi=3.14", "pi", false, 0, "3.14"},
      {"tab=\"a\\tb\"", "tab", false, 0, "a\tb"},
      {"raw=a\\tb", "raw", false, 0, "a\\tb"},
      {"q=\"", "q", false, 0, "\""},
      {"empty=\"\"", "empty", false, 0, ""},
      {"-sep value", "sep", false, 0, "value"},
      {"-tabbed\t42", "tabbed", true, 42, nullptr},
      {"a=b=c", "a", false, 0, "b=c"},
      {"-Path=C:\\Dir", "path", false, 0, "C:\\Dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Parse({c.word});
    EXPECT_EQ(store_->GetPlainWords().GetCount(), 0);
    if (c.isInt) {
      EXPECT_EQ(store_->GetInt(c.name, -99), c.value);
    } else {
      EXPECT_EQ(Text(c.name), c.text);
    }
  }
}

TEST_F(CommandLineTest, PlainWords) {
  Parse({"=5", "map01", "", "Mixed"});
  ASSERT_EQ(store_->GetPlainWords().GetCount(), 4);
  EXPECT_STREQ(store_->GetPlainWords()[0].CStr(), "=5");
  EXPECT_STREQ(store_->GetPlainWords()[3].CStr(), "Mixed");
  EXPECT_STREQ(store_->GetCommandLine().CStr(), "=5 map01  Mixed");
  EXPECT_EQ(store_->GetCommandLineOptions().GetData()->entries.GetCount(), 0);

  // A second parse starts the words afresh; options given before stay.
  Parse({"-a"});
  Parse({"b", "-c=1"});
  EXPECT_EQ(store_->GetWords().GetCount(), 2);
  ASSERT_EQ(store_->GetPlainWords().GetCount(), 1);
  EXPECT_STREQ(store_->GetPlainWords()[0].CStr(), "b");
  EXPECT_STREQ(store_->GetCommandLine().CStr(), "b -c=1");
  EXPECT_EQ(store_->GetInt("a", 0), 1);
}

TEST_F(CommandLineTest, LookupIsLowerCaseCommandLineFirst) {
  g_files["game.ini"] = "{ int32 GarbageTime 50; int32 only_ini 3; symbol Volume \"Host\"; }";
  Parse({"GARBAGETIME=200"});
  ASSERT_TRUE(store_->LoadFile("game.ini"));
  EXPECT_STREQ(store_->GetSettingsPath().CStr(), "game.ini");

  EXPECT_EQ(store_->GetInt("GarbageTime", 0), 200);
  EXPECT_EQ(store_->GetInt("Only_Ini", 0), 3);
  EXPECT_EQ(store_->GetInt("absent", 17), 17);
  EXPECT_EQ(Text("VOLUME"), "Host");
  EXPECT_EQ(store_->GetSymbol("absent", Symbol("dflt")), Symbol("dflt"));

  // A value set at run time wins over the command line.
  store_->SetInt("GarbageTime", 75);
  EXPECT_EQ(store_->GetInt("garbagetime", 0), 75);
  store_->SetSymbol("Level", Symbol("map02"));
  EXPECT_EQ(Text("level"), "map02");
  Parse({"level=map03"});
  EXPECT_EQ(Text("level"), "map03");
  store_->SetSymbol("LEVEL", Symbol("map04"));
  EXPECT_EQ(Text("level"), "map04");
}

TEST_F(CommandLineTest, SettingsFiles) {
  // No such file: false, options unchanged, the path still remembered.
  EXPECT_FALSE(store_->LoadFile("missing.ini"));
  EXPECT_STREQ(store_->GetSettingsPath().CStr(), "missing.ini");
  EXPECT_EQ(store_->GetSettings().GetData()->entries.GetCount(), 0);

  // Later files add to earlier ones; a key given again takes the new value.
  g_files["a.ini"] = "; a comment line\n{ int32 w 640; int32 h 480; }";
  g_files["b.ini"] = "{ int32 h 512; }";
  ASSERT_TRUE(store_->LoadFile("a.ini"));
  ASSERT_TRUE(store_->LoadFile("b.ini"));
  EXPECT_EQ(kwtest::ToList(store_->GetSettings()), KeywordList().Int32("w", {640}).Int32("h", {512}));

  // A file with faults: each reported with the file and its line, false,
  // and the well-formed statements kept.
  g_files["bad.ini"] = "{\n  int32 w 800;\n  int32 startscreennum abc;\n  int32 lan 1\n  symbol s x;\n";
  bool loaded = true;
  const std::string errors = kwtest::Reported([&] { loaded = store_->LoadFile("bad.ini"); });
  EXPECT_FALSE(loaded);
  EXPECT_EQ(errors,
            "Settings file \"bad.ini\", line 3: int32 startscreennum: \"abc\" is not a whole number\n"
            "Settings file \"bad.ini\", line 4: int32 lan: no ';' at its end (the statement runs on into \"symbol\" on "
            "line 5)\n"
            "Settings file \"bad.ini\", line 5: the text ends without its closing '}'\n");
  EXPECT_EQ(store_->GetInt("w", 0), 800);
  EXPECT_EQ(store_->GetInt("startscreennum", -1), -1);

  // Without a file reader installed nothing can be loaded.
  CommandLine::SetFileReader(nullptr);
  EXPECT_FALSE(store_->LoadFile("a.ini"));
}

TEST_F(CommandLineTest, OneInstance) {
  EXPECT_EQ(CommandLine::s_instance, store_);
  EXPECT_EQ(CommandLine::Create(), store_);
  store_->SetProgramName("cdrom0:\\SKIRMISH.ELF;1");
  EXPECT_STREQ(store_->GetProgramName().CStr(), "cdrom0:\\SKIRMISH.ELF;1");
  CommandLine::Destroy();
  EXPECT_EQ(CommandLine::s_instance, nullptr);
  store_ = CommandLine::Create();
  EXPECT_EQ(store_->GetInt("anything", 5), 5);
}

}  // namespace
