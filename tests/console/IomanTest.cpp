// File calls on both CPUs: how console paths map to host files, and round
// trips through the IOP's and the EE's calls.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/sif/FileIo.h"
#include "console/sif/Sif.h"
#include "console/iop/DevicePath.h"
#include "console/iop/Ioman.h"
#include "support/EeRunner.h"
#include "SifTestSupport.h"

namespace console::test {
namespace {

class IomanTest : public ConsoleFolders {
 protected:
  void SetUp() override {
    ConsoleFolders::SetUp();
    WriteFile(disc_ / "DATA" / "Levels" / "LEVELO~1.LVL", "level");
    WriteFile(disc_ / "MODULES" / "DISCIO.IRX", "module");
    WriteFile(host_ / "sub" / "Name.bin", "host file");
    WriteFile(root_ / "secret.txt", "outside");
    std::filesystem::create_directories(host_ / "links");
    std::filesystem::create_symlink(root_ / "secret.txt", host_ / "links" / "out.txt");
    std::filesystem::create_symlink(host_ / "sub" / "Name.bin", host_ / "links" / "in.bin");
    std::filesystem::create_directory_symlink(root_, host_ / "links" / "up");
  }
};

TEST_F(IomanTest, ConsolePathsMapIntoTheirFolderOnly) {
  const std::string disc = std::filesystem::canonical(disc_).string();
  const std::string host = std::filesystem::canonical(host_).string();
  struct Case {
    const char* path;
    int error;
    std::string hostPath;  // checked when error is 0
  } cases[] = {
      {"cdrom0:\\DATA\\LEVELS\\LEVELO~1.LVL;1", 0, disc + "/DATA/Levels/LEVELO~1.LVL"},
      {"cdrom0:/data/levels/levelo~1.lvl", 0, disc + "/DATA/Levels/LEVELO~1.LVL"},
      {"cdrom0:\\MODULES\\discio.irx;1", 0, disc + "/MODULES/DISCIO.IRX"},
      {"cdrom:\\MODULES\\DISCIO.IRX;1", 0, disc + "/MODULES/DISCIO.IRX"},
      {"host0:sub\\name.BIN", 0, host + "/sub/Name.bin"},
      {"host:/sub/Name.bin", 0, host + "/sub/Name.bin"},
      {"host:\\SUB\\NAME.BIN;1", 0, host + "/sub/Name.bin"},  // a disc boot's naming rules
      {"host0:./sub//Name.bin", 0, host + "/sub/Name.bin"},
      {"host0:links/in.bin", 0, host + "/sub/Name.bin"},
      {"cdrom0:\\DATA\\MISSING.LVL;1", -ENOENT, ""},
      {"cdrom0:\\NOPE\\X.LVL;1", -ENOENT, ""},
      {"cdrom0:\\..\\secret.txt;1", -EACCES, ""},
      {"host0:../secret.txt", -EACCES, ""},
      {"host0:sub/../../secret.txt", -EACCES, ""},
      {"host0:sub\\..\\Name.bin", -EACCES, ""},
      {"host0:links/out.txt", -EACCES, ""},
      {"host0:links/up/secret.txt", -EACCES, ""},
      {"mc0:/BESLES/icon.sys", -ENODEV, ""},
      {"no device", -ENODEV, ""},
  };
  for (const Case& c : cases) {
    ResolvedPath r = ResolveConsolePath(c.path);
    EXPECT_EQ(r.error, c.error) << c.path;
    if (c.error == 0) {
      EXPECT_EQ(r.hostPath.c_str(), c.hostPath) << c.path;
      EXPECT_TRUE(r.exists) << c.path;
    }
  }
  // A file to be created needs only its folder.
  ResolvedPath created = ResolveConsolePath("host0:SUB/new.txt", true);
  EXPECT_EQ(created.error, 0);
  EXPECT_FALSE(created.exists);
  EXPECT_EQ(created.hostPath.c_str(), host + "/sub/new.txt");
  EXPECT_EQ(ResolveConsolePath("host0:nofolder/new.txt", true).error, -ENOENT);
}

TEST_F(IomanTest, IopCallsReadTheDiscAndWriteTheHost) {
  RunOnEe([] {
    int fd = iop::open("cdrom0:\\DATA\\LEVELS\\LEVELO~1.LVL;1", iop::kIoRdOnly);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(iop::lseek(fd, 0, iop::kIoSeekEnd), 5);
    EXPECT_EQ(iop::lseek(fd, 1, iop::kIoSeekSet), 1);
    char buf[16] = {};
    EXPECT_EQ(iop::read(fd, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "evel");
    EXPECT_EQ(iop::read(fd, buf, 4), 0) << "at the end";
    EXPECT_EQ(iop::write(fd, "x", 1), -EBADF) << "opened for reading";
    EXPECT_EQ(iop::lseek(fd, 0, 7), -EINVAL);
    EXPECT_EQ(iop::close(fd), 0);
    EXPECT_EQ(iop::close(fd), -EBADF);
    EXPECT_EQ(iop::read(fd, buf, 1), -EBADF);

    EXPECT_EQ(iop::open("cdrom0:\\DATA\\NEW.BIN;1", iop::kIoWrOnly | iop::kIoCreat), -EROFS);
    EXPECT_EQ(iop::open("cdrom0:\\DATA;1", iop::kIoRdOnly), -EISDIR);
    EXPECT_EQ(iop::open("cdrom0:\\DATA\\LEVELS\\LEVELO~1.LVL;1", 0), -EINVAL);

    int out = iop::open("host0:sub/out.bin", iop::kIoWrOnly | iop::kIoCreat | iop::kIoTrunc);
    ASSERT_GT(out, 0);
    EXPECT_EQ(iop::write(out, "abc", 3), 3);
    iop::close(out);
  });
  std::ifstream in(host_ / "sub" / "out.bin");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "abc");
}

TEST_F(IomanTest, EeCallsRoundTrip) {
  RunOnEe([] {
    sceSifInitRpc(0);
    // Open for writing as the file system does (read-write, create, truncate).
    int fd = sceOpen("host0:sub/save.dat", SCE_RDWR | SCE_CREAT | SCE_TRUNC);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(sceWrite(fd, "0123456789", 10), 10);
    EXPECT_EQ(sceLseek(fd, 0, SCE_SEEK_END), 10);
    EXPECT_EQ(sceLseek(fd, 4, SCE_SEEK_SET), 4);
    char buf[8] = {};
    EXPECT_EQ(sceRead(fd, buf, 3), 3);
    EXPECT_STREQ(buf, "456");
    EXPECT_EQ(sceLseek(fd, -2, SCE_SEEK_CUR), 5);
    EXPECT_EQ(sceClose(fd), 0);

    fd = sceOpen("host:SUB\\SAVE.DAT", SCE_RDONLY);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(sceRead(fd, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "01");
    EXPECT_EQ(sceRead(fd, buf, -1), -EINVAL);
    sceClose(fd);

    EXPECT_EQ(sceOpen("cdrom0:\\DATA\\GONE.LVL;1", SCE_RDONLY), -ENOENT);
    EXPECT_EQ(sceOpen("host0:../escape.txt", SCE_RDWR | SCE_CREAT), -EACCES);

    // The table has room for a fixed number of files.
    int fds[40];
    int opened = 0;
    for (int& f : fds) {
      f = sceOpen("cdrom0:\\MODULES\\DISCIO.IRX;1", SCE_RDONLY);
      if (f > 0) ++opened;
    }
    EXPECT_EQ(opened, 32);
    EXPECT_EQ(fds[39], -EMFILE);
    for (int f : fds)
      if (f > 0) sceClose(f);

    EXPECT_EQ(sceDevctl("dev9x:", kDevctlDev9Shutdown, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(sceDevctl("pfs0:", kDevctlDev9Shutdown, nullptr, 0, nullptr, 0), -ENODEV);
  });
  EXPECT_FALSE(std::filesystem::exists(root_ / "escape.txt"));
}

}  // namespace
}  // namespace console::test
