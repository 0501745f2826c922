// Console paths: the disc's naming rules and the host's.
#include <gtest/gtest.h>

#include <string>

#include "platform/FileSystemPath.h"
#include "platform/PS2System.h"

namespace {

struct PathCase {
  const char* prefix;
  const char* path;
  bool shortNames;
  bool disc;
  const char* expected;
};

TEST(FilePathTest, BuildsConsolePathsByTheRulesInForce) {
  const PathCase cases[] = {
      // The disc: upper case, '\', ";1", 8.3 names.
      {"cdrom0:", "data/Levels/level one.lvl", true, true, "cdrom0:\\DATA\\LEVELS\\LEVELO~1.LVL;1"},
      {"cdrom0:", "a/b.tune", true, true, "cdrom0:\\A\\B~1.TUN;1"},
      {"cdrom0:", "x/abcdefghij", true, true, "cdrom0:\\X\\ABCDEF~1;1"},
      {"cdrom0:", "\\MODULES\\IOPRP300.IMG", true, true, "cdrom0:\\MODULES\\IOPRP300.IMG;1"},
      {"cdrom0:", "/proj/vx2/game.ini", true, true, "cdrom0:\\PROJ\\VX2\\GAME.INI;1"},
      {"cdrom0:", "C:/proj/vx2/game.ini", true, true, "cdrom0:\\PROJ\\VX2\\GAME.INI;1"},
      {"cdrom0:", "c:\\x.txt", true, true, "cdrom0:\\X.TXT;1"},
      // Directories: a space always shortens, otherwise 9 characters or more.
      {"cdrom0:", "my files/x.txt", true, true, "cdrom0:\\MYFILE~1\\X.TXT;1"},
      {"cdrom0:", "a b/x.txt", true, true, "cdrom0:\\AB~1\\X.TXT;1"},
      {"cdrom0:", "eightchr/ninechars/x", true, true, "cdrom0:\\EIGHTCHR\\NINECH~1\\X;1"},
      // Names without an extension: more than 8 characters shortens.
      {"cdrom0:", "abcdefgh", true, true, "cdrom0:\\ABCDEFGH;1"},
      {"cdrom0:", "abcdefghi", true, true, "cdrom0:\\ABCDEF~1;1"},
      // ... keeping its spaces: only names with an extension lose them.
      {"cdrom0:", "level one", true, true, "cdrom0:\\LEVEL ~1;1"},
      {"cdrom0:", "a b c d e", true, true, "cdrom0:\\A B C ~1;1"},
      {"cdrom0:", "a b", true, true, "cdrom0:\\A B;1"},
      // Names with an extension.
      {"cdrom0:", "verylongname.txt", true, true, "cdrom0:\\VERYLO~1.TXT;1"},
      {"cdrom0:", "eightchr.txt", true, true, "cdrom0:\\EIGHTCHR.TXT;1"},
      {"cdrom0:", "name.jpeg", true, true, "cdrom0:\\NAME~1.JPE;1"},
      {"cdrom0:", "a b.c", true, true, "cdrom0:\\AB~1.C;1"},
      {"cdrom0:", "long name here.text", true, true, "cdrom0:\\LONGNA~1.TEX;1"},
      {"cdrom0:", "archive.tar.gz", true, true, "cdrom0:\\ARCHIV~1.TAR;1"},
      {"cdrom0:", "x.ab", true, true, "cdrom0:\\X.AB;1"},
      // Without shortening only case, separators and the suffix change.
      {"cdrom0:", "data/Levels/level one.lvl", false, true, "cdrom0:\\DATA\\LEVELS\\LEVEL ONE.LVL;1"},
      // The host: '\' becomes '/', nothing else changes.
      {"host:", "data\\x.tun", true, false, "host:data/x.tun"},
      {"host0:", "/proj/engine/bin/SIO2MAN.IRX", true, false, "host0:/proj/engine/bin/SIO2MAN.IRX"},
      {"host:", "Long Name Here.text", true, false, "host:Long Name Here.text"},
  };
  for (const PathCase& c : cases) {
    EXPECT_STREQ(BuildDevicePath(c.prefix, c.path, c.shortNames, c.disc).CStr(), c.expected)
        << c.prefix << " + " << c.path;
  }
}

TEST(FilePathTest, RefusesPathsLongerThanTheConsoleTakes) {
  const std::string fits(kMaxDevicePath - 10, 'a');
  const std::string tooLong(kMaxDevicePath, 'a');
  EXPECT_FALSE(BuildDevicePath("cdrom0:", fits.c_str(), false, true).IsEmpty());
  EXPECT_TRUE(BuildDevicePath("cdrom0:", tooLong.c_str(), false, true).IsEmpty());
  EXPECT_TRUE(BuildDevicePath("host:", tooLong.c_str(), false, false).IsEmpty());
}

TEST(FilePathTest, ShortPathKeepsTheHeadAndEndsWithTheVersion) {
  EXPECT_STREQ(MakeShortPath("cdrom0:\\LONGDIRECTORY\\FILE.TXT;1").CStr(), "cdrom0:\\LONGDI~1\\FILE.TXT;1");
  EXPECT_STREQ(MakeShortPath("cdrom0:\\FILE.TXT").CStr(), "cdrom0:\\FILE.TXT;1");
  EXPECT_STREQ(MakeShortPath("no separator here").CStr(), "no separator here");
  EXPECT_STREQ(StripSpaces(" a b  c ").CStr(), "abc");
  EXPECT_STREQ(StripSpaces("   ").CStr(), "");
}

TEST(FilePathTest, FollowsTheConsoleSystemsDataSource) {
  // Without the console system (tools, tests) the host's rules apply.
  ASSERT_EQ(GetPS2System(), nullptr);
  EXPECT_STREQ(BuildDevicePath("host0:", "a\\b.tune", true).CStr(), "host0:a/b.tune");
  // A console system that has not booted yet takes everything from the disc.
  CreatePS2System();
  ASSERT_NE(GetPS2System(), nullptr);
  EXPECT_STREQ(BuildDevicePath("cdrom0:", "a/b.tune", true).CStr(), "cdrom0:\\A\\B~1.TUN;1");
  DestroyPS2System();
}

}  // namespace
