// The IOP module loader: the console's own modules by name, our shared-object
// modules from the boot device's module folder, search, stop and unload.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "console/iop/Module.h"
#include "console/sif/Sif.h"
#include "support/EeRunner.h"
#include "SifTestSupport.h"

namespace console::test {
namespace {

using ModuleTest = ConsoleFolders;

int Load(const std::string& path, const std::string& args = "") {
  return sceSifLoadModule(path.c_str(), args.empty() ? 0 : static_cast<int>(args.size() + 1),
                          args.empty() ? nullptr : args.c_str());
}

TEST_F(ModuleTest, TheConsolesOwnModulesLoadWithoutAFile) {
  RunOnEe([] {
    for (const char* path : {"cdrom0:\\MODULES\\SIO2MAN.IRX;1", "cdrom0:\\MODULES\\DBCMAN.IRX;1",
                             "cdrom0:\\MODULES\\SIO2D.IRX;1", "host0:/proj/engine/bin/LIBSD.IRX",
                             "host0:/proj/engine/bin/sdrdrv.irx", "cdrom0:\\MODULES\\MCMAN.IRX;1",
                             "cdrom0:\\MODULES\\MCSERV.IRX;1"})
      EXPECT_GT(Load(path), 0) << path;
    // Their module names are the file names' bases in lower case; a second
    // load finds the first; they may be stopped and unloaded, as the memory
    // card does with "mcserv".
    int id = sceSifSearchModuleByName("mcserv");
    ASSERT_GT(id, 0);
    EXPECT_EQ(Load("cdrom0:\\MODULES\\MCSERV.IRX;1"), id);
    int result = -1;
    EXPECT_EQ(sceSifUnloadModule(id), kSifErrNotStopped);
    EXPECT_EQ(sceSifStopModule(id, 0, nullptr, &result), id);
    EXPECT_EQ(result, iop::kNoResidentEnd);
    EXPECT_EQ(sceSifUnloadModule(id), id);
    EXPECT_EQ(sceSifSearchModuleByName("mcserv"), kSifErrModuleNotFound);
    int again = Load("cdrom0:\\MODULES\\MCSERV.IRX;1");
    EXPECT_GT(again, id) << "loads anew once unloaded";
    EXPECT_EQ(sceSifSearchModuleByName("mcserv"), again);
  });
}

TEST_F(ModuleTest, MissingOrBrokenModulesFail) {
  WriteFile(disc_ / "MODULES" / "JUNK.IRX", "not a shared object");
  InstallModule(disc_ / "MODULES", "REFUSE.IRX");
  RunOnEe([] {
    EXPECT_EQ(Load("cdrom0:\\MODULES\\NOPE.IRX;1"), kSifErrNoModule);
    EXPECT_EQ(Load("host0:/proj/engine/bin/nope.IRX"), kSifErrNoModule);
    EXPECT_EQ(Load("cdrom0:\\MODULES\\JUNK.IRX;1"), kSifErrNoModule);
    EXPECT_EQ(Load("mc0:/MODULES/ECHO.IRX"), kSifErrNoModule);
    EXPECT_EQ(Load("cdrom0:\\MODULES\\REFUSE.IRX;1", "-fail"), kSifErrNotResident);
  });
}

// Module files cut short or built for another machine are refused before the
// dynamic loader maps them (a segment past the file's end would fault on
// first touch): the load fails as a missing module's does, with a report.
// Where the last loadable segment of a 64-bit ELF image ends in the file.
size_t LoadableEnd(const std::string& elf) {
  auto le = [&](size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(elf.at(at + i));
    return static_cast<size_t>(v);
  };
  size_t end = 0, phoff = le(32, 8);
  for (size_t i = 0; i < le(56, 2); ++i) {
    size_t ph = phoff + 56 * i;
    if (le(ph, 4) == 1) end = std::max(end, le(ph + 8, 8) + le(ph + 32, 8));  // PT_LOAD
  }
  return end;
}

TEST_F(ModuleTest, TruncatedOrForeignModuleFilesAreRefused) {
  std::ifstream in(BuiltModulesDir() / "SifEcho.IRX", std::ios::binary);
  const std::string module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t loadable = LoadableEnd(module);
  ASSERT_GT(loadable, 4096u);
  auto patched = [&](size_t at, char byte) {
    std::string copy = module;
    copy[at] = byte;
    return copy;
  };
  const struct {
    const char* file;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"EMPTY.IRX", "", "not an ELF file"},
      {"MAGIC.IRX", module.substr(0, 40), "not an ELF file"},
      {"HEADER.IRX", module.substr(0, 64), "program headers past the end of the file"},
      {"HALF.IRX", module.substr(0, loadable / 2), "reaches past the end of the file"},
      {"SHORT.IRX", module.substr(0, loadable - 1), "reaches past the end of the file"},
      {"CLASS.IRX", patched(4, 1), "not a 64-bit little-endian ELF file"},
      {"MACHINE.IRX", patched(18, 8), "built for another machine"},
  };
  for (const auto& c : cases) WriteFile(disc_ / "MODULES" / c.file, c.bytes);
  InstallModule(disc_ / "MODULES", "WHOLE.IRX");
  RunOnEe([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.file);
      testing::internal::CaptureStderr();
      EXPECT_EQ(Load(std::string("cdrom0:\\MODULES\\") + c.file + ";1"), kSifErrNoModule);
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find("cannot be loaded: "), std::string::npos) << err;
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    // The whole file passes the check and loads.
    sceSifInitRpc(0);
    const std::string args = std::string("-removable") + '\0' + "-id=" + std::to_string(NextServerId());
    int id = Load("cdrom0:\\MODULES\\WHOLE.IRX;1", args);
    ASSERT_GT(id, 0);
    int result = -1;
    EXPECT_EQ(sceSifStopModule(id, 0, nullptr, &result), id);
    EXPECT_EQ(sceSifUnloadModule(id), id);
  });
}

// Where the loadable segment holding file offset `at` of a 64-bit ELF image
// ends in the file; 0 when no loadable segment holds it.
size_t SegmentFileEnd(const std::string& elf, size_t at) {
  auto le = [&](size_t from, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(elf.at(from + i));
    return static_cast<size_t>(v);
  };
  for (size_t i = 0, phoff = le(32, 8); i < le(56, 2); ++i) {
    const size_t ph = phoff + 56 * i, offset = le(ph + 8, 8), size = le(ph + 32, 8);
    if (le(ph, 4) == 1 && at >= offset && at < offset + size) return offset + size;  // PT_LOAD
  }
  return 0;
}

// A damaged module file whose record names the module with text that does
// not end inside the file, or that is no name, is refused: the name is read
// no further than the module's own file bytes.
TEST_F(ModuleTest, AModuleNameIsReadOnlyFromTheModulesFile) {
  std::ifstream in(BuiltModulesDir() / "SifEcho.IRX", std::ios::binary);
  const std::string module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string name("SIF_ECHO\0", 9);
  size_t at = module.find(name);
  while (at != std::string::npos && SegmentFileEnd(module, at) == 0) at = module.find(name, at + 1);
  ASSERT_NE(at, std::string::npos) << "the module name lies in a loadable segment";
  std::string unended = module;
  for (size_t i = at + name.size() - 1; i < SegmentFileEnd(module, at); ++i) unended[i] = 'A';
  std::string damaged = module;
  damaged[at] = '\x01';
  WriteFile(disc_ / "MODULES" / "UNENDED.IRX", unended);
  WriteFile(disc_ / "MODULES" / "DAMAGED.IRX", damaged);
  RunOnEe([] {
    for (const auto& [file, message] : {std::pair{"UNENDED", "its module name does not end inside the module's file"},
                                        std::pair{"DAMAGED", "its module name is damaged"}}) {
      SCOPED_TRACE(file);
      testing::internal::CaptureStderr();
      EXPECT_EQ(Load(std::string("cdrom0:\\MODULES\\") + file + ".IRX;1"), kSifErrNoModule);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find(message), std::string::npos) << err;
    }
  });
}

TEST_F(ModuleTest, SearchStopAndUnloadARemovableModule) {
  // A host boot takes its modules from the host folder, matched ignoring case.
  InstallModule(host_ / "proj" / "engine" / "bin", "SifEcho.irx", "SifEchoB.IRX");
  RunOnEe([] {
    sceSifInitRpc(0);
    const unsigned int server = NextServerId();
    const std::string args = std::string("-removable") + '\0' + "-id=" + std::to_string(server);
    int id = Load("host0:/proj/engine/bin/SIFECHO.IRX", args);
    ASSERT_GT(id, 0);
    EXPECT_EQ(sceSifSearchModuleByName("SIF_ECHO_B"), id);
    EXPECT_EQ(sceSifSearchModuleByName("sif_echo_b"), kSifErrModuleNotFound) << "names match exactly";

    sceSifClientData client{};
    ASSERT_EQ(sceSifBindRpc(&client, server, 0), 0) << "the arguments reached the entry";
    EXPECT_EQ(sceSifUnloadModule(id), kSifErrNotStopped);
    int result = -1;
    EXPECT_EQ(sceSifStopModule(id, 0, nullptr, &result), id);
    EXPECT_EQ(result, iop::kNoResidentEnd);
    EXPECT_EQ(sceSifStopModule(id, 0, nullptr, &result), kSifErrNotStopped);
    alignas(64) uint8_t buffer[16] = {};
    EXPECT_EQ(sceSifCallRpc(&client, 0, 0, buffer, 16, buffer, 16, nullptr, nullptr), kSifErrNoServer)
        << "its server went with it";
    EXPECT_EQ(sceSifUnloadModule(id), id);
    EXPECT_EQ(sceSifSearchModuleByName("SIF_ECHO_B"), kSifErrModuleNotFound);
    EXPECT_EQ(sceSifUnloadModule(id), kSifErrModuleNotFound);
  });
}

TEST_F(ModuleTest, AResidentModuleCannotBeStopped) {
  InstallModule(disc_ / "MODULES", "STAYS.IRX");
  RunOnEe([] {
    sceSifInitRpc(0);
    const std::string args = "-id=" + std::to_string(NextServerId());
    int id = Load("cdrom0:\\MODULES\\STAYS.IRX;1", args);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Load("cdrom0:\\MODULES\\stays.irx;1", args), id) << "one file, one instance";
    int result = -1;
    EXPECT_EQ(sceSifStopModule(id, 0, nullptr, &result), kSifErrNotRemovable);
    EXPECT_EQ(sceSifUnloadModule(id), kSifErrNotStopped);
    EXPECT_EQ(sceSifStopModule(12345, 0, nullptr, &result), kSifErrModuleNotFound);
  });
}

}  // namespace
}  // namespace console::test
