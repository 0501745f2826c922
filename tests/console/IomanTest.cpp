// File calls on both CPUs: how console paths map to host files, round trips
// through the IOP's calls and the EE's (which the console's file service on
// the IOP serves with the IOP's), and what the two share.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "console/sif/FileIo.h"
#include "console/core/Memory.h"
#include "console/sif/Sif.h"
#include "console/sif/internal/FileService.h"
#include "console/sif/internal/PowerOn.h"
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
    // Links that stay inside: to a folder (absolute and relative), a link
    // to a link, and links that lead nowhere or out through a relative
    // target; names that differ only in case.
    std::filesystem::create_directory_symlink(host_ / "sub", host_ / "links" / "subdir");
    std::filesystem::create_directory_symlink("../sub", host_ / "links" / "Rel");
    std::filesystem::create_symlink(host_ / "links" / "in.bin", host_ / "links" / "chain.bin");
    std::filesystem::create_symlink(host_ / "links" / "gone.bin", host_ / "links" / "dangling.bin");
    std::filesystem::create_symlink("../../secret.txt", host_ / "links" / "RelOut.txt");
    WriteFile(host_ / "cases" / "b.txt", "lower");
    WriteFile(host_ / "cases" / "B.txt", "upper");
    WriteFile(host_ / "cases" / "c.TXT", "one");
    std::filesystem::create_symlink(root_ / "secret.txt", host_ / "cases" / "Out.txt");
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
      {"host0:links/subdir/Name.bin", 0, host + "/sub/Name.bin"},
      {"host0:LINKS/SUBDIR/name.bin", 0, host + "/sub/Name.bin"},
      {"host0:links/rel/Name.bin", 0, host + "/sub/Name.bin"},
      {"host0:links/chain.bin", 0, host + "/sub/Name.bin"},
      {"host0:links/subdir", 0, host + "/sub"},
      {"host0:links/dangling.bin", -EACCES, ""},
      {"host0:links/relout.txt", -EACCES, ""},
      {"host0:cases/b.txt", 0, host + "/cases/b.txt"},   // the exact name first
      {"host0:cases/B.txt", 0, host + "/cases/B.txt"},
      {"host0:cases/b.TXT", 0, host + "/cases/B.txt"},   // else the first in name order
      {"host0:cases/C.txt", 0, host + "/cases/c.TXT"},
      {"host0:cases/out.TXT", -EACCES, ""},              // a match ignoring case is checked as a link too
      {"host0:cases/b.txt/x", -ENOENT, ""},              // a file is no folder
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
  // Through a link to a folder inside, the file lands in that folder.
  created = ResolveConsolePath("host0:links/SubDir/new.txt", true);
  EXPECT_EQ(created.error, 0);
  EXPECT_EQ(created.hostPath.c_str(), host + "/sub/new.txt");
  EXPECT_EQ(ResolveConsolePath("host0:links/up/new.txt", true).error, -EACCES);
  EXPECT_EQ(ResolveConsolePath("host0:links/dangling.bin", true).error, -EACCES) << "not created through";
}

// The device's folder may itself be reached through a link: its files are
// named by its real place, and its links are checked against that place.
TEST_F(IomanTest, AFolderGivenThroughALinkIsItsRealPlace) {
  const std::filesystem::path alias = root_ / "host-alias";
  std::filesystem::create_directory_symlink(host_, alias);
  Settings s = GetSettings();
  s.hostDir = alias.string();
  SetSettings(s);
  const std::string host = std::filesystem::canonical(host_).string();
  EXPECT_EQ(ResolveConsolePath("host0:SUB/name.bin").hostPath.c_str(), host + "/sub/Name.bin");
  EXPECT_EQ(ResolveConsolePath("host0:links/in.bin").hostPath.c_str(), host + "/sub/Name.bin");
  EXPECT_EQ(ResolveConsolePath("host0:links/out.txt").error, -EACCES);
  s.hostDir = (root_ / "no-such-folder").string();
  SetSettings(s);
  EXPECT_EQ(ResolveConsolePath("host0:sub/Name.bin").error, -ENOENT);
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

    EXPECT_EQ(sceDevctl("dev9x:", kDevctlDev9Shutdown, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(sceDevctl("pfs0:", kDevctlDev9Shutdown, nullptr, 0, nullptr, 0), -ENODEV);
  });
  EXPECT_FALSE(std::filesystem::exists(root_ / "escape.txt"));
}

// Folders on the host: made once, inside the host folder only, never on the
// disc; a file then goes into the new one.
TEST_F(IomanTest, EeCallsMakeHostFolders) {
  RunOnEe([] {
    sceSifInitRpc(0);
    EXPECT_EQ(sceMkdir("host0:made", 0777), 0);
    EXPECT_EQ(sceMkdir("host0:made/inner", 0777), 0);
    EXPECT_EQ(sceMkdir("host:MADE", 0777), -EEXIST);
    EXPECT_EQ(sceMkdir("host0:sub/Name.bin", 0777), -EEXIST);
    EXPECT_EQ(sceMkdir("host0:none/inner", 0777), -ENOENT);
    EXPECT_EQ(sceMkdir("host0:../escape", 0777), -EACCES);
    EXPECT_EQ(sceMkdir("cdrom0:\\NEW", 0777), -EROFS);
    EXPECT_EQ(sceMkdir("pfs0:new", 0777), -ENODEV);
    const int fd = sceOpen("host0:made/inner/file.txt", SCE_WRONLY | SCE_CREAT | SCE_TRUNC);
    ASSERT_GT(fd, 0);
    sceClose(fd);
  });
  EXPECT_TRUE(std::filesystem::is_regular_file(host_ / "made" / "inner" / "file.txt"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "escape"));
  EXPECT_FALSE(std::filesystem::exists(disc_ / "NEW"));
}

TEST_F(IomanTest, EeAndIopShareOneDescriptorTableAndItsLimit) {
  RunOnEe([] {
    sceSifInitRpc(0);
    const int iopFd = iop::open("host0:sub/Name.bin", iop::kIoRdOnly);
    const int eeFd = sceOpen("host0:sub/Name.bin", SCE_RDONLY);
    ASSERT_GT(iopFd, 0);
    ASSERT_GT(eeFd, 0);
    EXPECT_NE(eeFd, iopFd);
    // The EE's descriptor is the IOP's: a read there moves the EE's position.
    char buf[8] = {};
    EXPECT_EQ(iop::read(eeFd, buf, 4), 4);
    EXPECT_EQ(sceLseek(eeFd, 0, SCE_SEEK_CUR), 4);
    EXPECT_EQ(sceRead(eeFd, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), " file");

    // Both CPUs' files count against one limit.
    std::vector<int> fds;
    for (int i = 0; i < iop::kIoMaxFiles; ++i) {
      const int f = sceOpen("cdrom0:\\MODULES\\DISCIO.IRX;1", SCE_RDONLY);
      if (f <= 0) {
        EXPECT_EQ(f, -EMFILE);
        break;
      }
      fds.push_back(f);
    }
    EXPECT_EQ(static_cast<int>(fds.size()), iop::kIoMaxFiles - 2);
    EXPECT_EQ(iop::open("host0:sub/Name.bin", iop::kIoRdOnly), -EMFILE);
    EXPECT_EQ(iop::close(fds.back()), 0) << "the IOP may close what the EE opened";
    EXPECT_EQ(sceClose(fds.back()), -EBADF);
    fds.pop_back();
    for (int f : fds) EXPECT_EQ(sceClose(f), 0);
    EXPECT_EQ(sceClose(eeFd), 0);
    EXPECT_EQ(iop::close(iopFd), 0);
  });
}

// Buffers outside EE memory (static data, literals), transfers longer than a
// piece of the staging buffer: the same results as one host read or write.
TEST_F(IomanTest, EeTransfersGoInPiecesFromAnyBuffer) {
  static uint8_t out[2 * console::sif::files::kPieceSize + 1234];
  static uint8_t in[sizeof out];
  for (size_t i = 0; i < sizeof out; ++i) out[i] = static_cast<uint8_t>(i * 7 + i / 251);
  ASSERT_FALSE(InEeMainRange(reinterpret_cast<uintptr_t>(out), sizeof out));
  const int size = static_cast<int>(sizeof out);
  RunOnEe([&] {
    sceSifInitRpc(0);
    const int fd = sceOpen("host0:sub/big.bin", SCE_RDWR | SCE_CREAT | SCE_TRUNC);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(sceWrite(fd, out, size), size);
    EXPECT_EQ(sceWrite(fd, "tail", 4), 4);
    EXPECT_EQ(sceLseek(fd, 0, SCE_SEEK_CUR), size + 4);
    EXPECT_EQ(sceLseek(fd, 100, SCE_SEEK_SET), 100);
    EXPECT_EQ(sceRead(fd, in, size), size - 96) << "short at the end of the file";
    EXPECT_EQ(std::memcmp(in, out + 100, static_cast<size_t>(size - 100)), 0);
    EXPECT_EQ(std::memcmp(in + size - 100, "tail", 4), 0);
    EXPECT_EQ(sceRead(fd, in, 10), 0) << "at the end";
    EXPECT_EQ(sceRead(fd, in, 0), 0);
    // Bad arguments: the descriptor is checked first, as on the IOP.
    EXPECT_EQ(sceRead(fd, nullptr, 4), -EINVAL);
    EXPECT_EQ(sceWrite(fd, nullptr, 4), -EINVAL);
    EXPECT_EQ(sceWrite(fd, out, -1), -EINVAL);
    EXPECT_EQ(sceRead(fd + 1, nullptr, 4), -EBADF);
    EXPECT_EQ(sceWrite(fd + 1, out, size), -EBADF);
    EXPECT_EQ(sceClose(fd), 0);
    EXPECT_EQ(sceOpen(nullptr, SCE_RDONLY), -EINVAL);
  });
  std::ifstream file(host_ / "sub" / "big.bin", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(text.size(), sizeof out + 4);
  EXPECT_EQ(std::memcmp(text.data(), out, sizeof out), 0);
}

TEST_F(IomanTest, EeCallsFailUntilTheSifRpcLayerIsUp) {
  EXPECT_EQ(sceOpen("host0:sub/Name.bin", SCE_RDONLY), -EIO) << "on a host thread";
  RunOnEe([] {
    EXPECT_EQ(sceOpen("host0:sub/Name.bin", SCE_RDONLY), -EIO);
    EXPECT_EQ(sceLseek(1, 0, SCE_SEEK_SET), -EIO);
    sceSifInitRpc(0);
    const int fd = sceOpen("host0:sub/Name.bin", SCE_RDONLY);
    ASSERT_GT(fd, 0);
    sceSifExitCmd();  // as before an IOP reboot
    char buf[4];
    EXPECT_EQ(sceRead(fd, buf, 4), -EIO);
    sceSifInitRpc(0);
    EXPECT_EQ(sceRead(fd, buf, 4), 4) << "the file stayed open on the IOP";
    EXPECT_EQ(sceClose(fd), 0);
  });
}

// The service takes its records from the EE as untrusted: a call the EE side
// would never make gets an error, and the service goes on.
TEST_F(IomanTest, TheFileServiceRefusesMalformedCalls) {
  namespace files = console::sif::files;
  RunOnEe([] {
    sceSifInitRpc(0);
    sceSifClientData client{};
    ASSERT_EQ(sceSifBindRpc(&client, files::kServerId, 0), 0);
    alignas(16) uint8_t send[64] = {};  // on the EE thread's stack: EE memory
    alignas(16) uint8_t answer[16] = {};
    auto call = [&](int fno, const files::Request& r, int size) {
      r.Write(send);
      files::Answer{12345}.Write(answer);
      EXPECT_EQ(sceSifCallRpc(&client, fno, 0, send, size, answer, files::Answer::kSize, nullptr, nullptr), 0);
      return files::Answer::Read(answer).result;
    };
    files::Request r;
    EXPECT_EQ(call(files::kClose, r, files::Request::kSize - 1), -EINVAL) << "short head";
    std::memcpy(send + files::Request::kSize, "host0:x", 7);
    r.count = 7;
    EXPECT_EQ(call(files::kOpen, r, files::Request::kSize + 7), -EINVAL) << "path without its NUL";
    r.count = 8;
    EXPECT_EQ(call(files::kOpen, r, files::Request::kSize + 7), -EINVAL) << "count past the payload";
    r.count = 7;
    EXPECT_EQ(call(files::kMkdir, r, files::Request::kSize + 7), -EINVAL) << "folder without its NUL";
    r.count = files::kPieceSize + 1;
    EXPECT_EQ(call(files::kRead, r, files::Request::kSize), -EINVAL) << "more than a piece";
    r.count = 10;
    EXPECT_EQ(call(files::kWrite, r, files::Request::kSize + 4), -EINVAL) << "count beyond the data";
    EXPECT_EQ(call(99, r, files::Request::kSize), -ENOSYS);
    // Still serving.
    const int fd = sceOpen("host0:sub/Name.bin", SCE_RDONLY);
    EXPECT_GT(fd, 0);
    EXPECT_EQ(sceClose(fd), 0);
  });
}

// What the EE opened goes when its files are closed at a reset; what the IOP
// opened is the IOP's to close. The EE's calls work again afterwards.
TEST_F(IomanTest, ClosingTheEesFilesLeavesTheIopsOpen) {
  int eeFd = 0, iopFd = 0;
  RunOnEe([&] {
    sceSifInitRpc(0);
    eeFd = sceOpen("host0:sub/Name.bin", SCE_RDONLY);
    iopFd = iop::open("host0:sub/Name.bin", iop::kIoRdOnly);
  });
  ASSERT_GT(eeFd, 0);
  ASSERT_GT(iopFd, 0);
  console::sif::CloseEeFiles();
  EXPECT_EQ(iop::close(eeFd), -EBADF);
  EXPECT_EQ(iop::close(iopFd), 0);
  RunOnEe([] {
    const int fd = sceOpen("host0:sub/Name.bin", SCE_RDONLY);
    EXPECT_GT(fd, 0);
    EXPECT_EQ(sceClose(fd), 0);
  });
}

}  // namespace
}  // namespace console::test
