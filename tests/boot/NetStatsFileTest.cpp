// The session master's capture files: one per reporting station, in the
// host folder's netstats directory (made by the first), replaced by the
// station's next report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SampleDisc.h"
#include "mp/Network.h"
#include "platform/PS2System.h"
#include "support/EeRunner.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(NetStatsFiles, EachStationsReportReplacesItsOwnFile) {
  const fs::path host = boot_test::UseSampleDisc("vx_netstats");
  const fs::path folder = host / "proj" / "vx2" / "netstats";
  console::test::RunOnEe([&] {
    boot_test::BootSkirmishFromDisc();
    NetStatsCapture::Record record = {};
    record[5] = 4096;
    // The first report makes the missing netstats folder.
    ASSERT_FALSE(fs::exists(folder));
    EXPECT_TRUE(Network::WriteStatsCapture(7, 1, record));
    record[5] = 12;
    EXPECT_TRUE(Network::WriteStatsCapture(7, 2, record));
    EXPECT_TRUE(Network::WriteStatsCapture(123, 5, record));
    DestroyPS2System();
  });
  NetStatsCapture::Record second = {};
  second[5] = 12;
  EXPECT_EQ(Read(folder / "cap07.ncp"), NetStatsCapture::FormatFile(7, 2, second));
  EXPECT_NE(Read(folder / "cap123.ncp").find("Capture#:\t       5\r\n"), std::string::npos);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 2);
  fs::remove_all(host);
}

}  // namespace
