// The CD/DVD library over the disc folder, the system configuration and
// program exec.
#include <gtest/gtest.h>

#include <cstdlib>

#include "console/cdvd/Cdvd.h"
#include "console/ee/Exec.h"
#include "support/EeRunner.h"
#include "SifTestSupport.h"

namespace console::test {
namespace {

using CdvdTest = ConsoleFolders;

TEST_F(CdvdTest, TheDiscFolderIsAReadyDvd) {
  RunOnEe([&] {
    EXPECT_EQ(sceCdInit(SCECdINIT), 1);
    EXPECT_EQ(sceCdDiskReady(0), SCECdComplete);
    EXPECT_EQ(sceCdGetDiskType(), SCECdPS2DVD);
    EXPECT_EQ(sceCdMmode(SCECdDVD), 1);
    EXPECT_EQ(sceCdMmode(7), 0);
    EXPECT_EQ(sceCdSync(0), 0);
    EXPECT_NE(sceCdStatus(), SCECdStatShellOpen);

    std::filesystem::remove_all(disc_);
    EXPECT_EQ(sceCdGetDiskType(), SCECdNODISC);
    EXPECT_EQ(sceCdStatus(), SCECdStatShellOpen);
    EXPECT_EQ(sceCdDiskReady(1), SCECdNotReady);
    EXPECT_EQ(sceCdInit(SCECdEXIT), 1);
  });
}

TEST_F(CdvdTest, LanguageAndClock) {
  EXPECT_EQ(sceScfGetLanguage(), SCE_ENGLISH_LANGUAGE);
  SetConsoleLanguage(SCE_GERMAN_LANGUAGE);
  EXPECT_EQ(sceScfGetLanguage(), SCE_GERMAN_LANGUAGE);
  SetConsoleLanguage(SCE_ENGLISH_LANGUAGE);

  sceCdCLOCK clock{};
  ASSERT_EQ(sceCdReadClock(&clock), 1);
  auto bcdOk = [](uint8_t b, int max) { return (b & 0x0F) <= 9 && (b >> 4) <= 9 && (b >> 4) * 10 + (b & 0x0F) <= max; };
  EXPECT_TRUE(bcdOk(clock.second, 59));
  EXPECT_TRUE(bcdOk(clock.minute, 59));
  EXPECT_TRUE(bcdOk(clock.hour, 23));
  EXPECT_TRUE(bcdOk(clock.month, 12));

  // Japan time to local time, here with the host in UTC: nine hours back,
  // across a month and a year.
  const char* tz = std::getenv("TZ");
  std::string savedTz = tz ? tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  sceCdCLOCK jst{0, 0x30, 0x15, 0x05, 0, 0x01, 0x01, 0x24};  // 2024-01-01 05:15:30
  sceScfGetLocalTimefromRTC(&jst);
  EXPECT_EQ(jst.hour, 0x20);
  EXPECT_EQ(jst.minute, 0x15);
  EXPECT_EQ(jst.second, 0x30);
  EXPECT_EQ(jst.day, 0x31);
  EXPECT_EQ(jst.month, 0x12);
  EXPECT_EQ(jst.year, 0x23);
  if (tz) setenv("TZ", savedTz.c_str(), 1); else unsetenv("TZ");
  tzset();
}

int g_powerCalls = 0;
void OnPowerOff(void* param) { g_powerCalls += *static_cast<int*>(param); }

TEST_F(CdvdTest, PowerButtonRunsTheCallback) {
  static int two = 2;
  g_powerCalls = 0;
  EXPECT_EQ(sceCdPOffCallback(OnPowerOff, &two), nullptr);
  PressPowerButton();
  EXPECT_EQ(g_powerCalls, 2);
  EXPECT_EQ(sceCdPOffCallback(nullptr, nullptr), OnPowerOff);
}

using CdvdDeathTest = CdvdTest;

TEST_F(CdvdDeathTest, ExecOfAProgramWithoutAHostProgramEndsWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunOnEe([] {
                char arg[] = "-fromgame=1";
                char* argv[] = {arg};
                LoadExecPS2("cdrom0:\\NOSUCHPROGRAM.ELF;1", 1, argv);
              }),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace console::test
