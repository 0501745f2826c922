// The designers' data rates in the extrapolated types, and the network
// statistics capture: its samples, its record and its file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/Core/Time.h"
#include "kit/ObjDup/Extrapolation.h"
#include "kit/Product/KitGlue.h"
#include "mp/DataRates.h"
#include "mp/NetStatsCapture.h"

namespace {

TEST(DataRatesTest, PairsGoToTheirTypesAndRatesBecomePeriods) {
  Kit::ExtrapolationSettings* all[] = {&Kit::DDExPos3Settings(), &Kit::DDExRot3Settings(), &Kit::DDExRot1Settings(),
                                       &Kit::DDExAngleSettings()};
  Kit::ExtrapolationSettings saved[4];
  for (int i = 0; i < 4; ++i) saved[i] = *all[i];

  const MPDataRate rates[3] = {{4, 3}, {7, 1000}, {2, 20}};
  ApplyDataRates(rates);
  const struct {
    Kit::ExtrapolationSettings* settings;
    int32_t period;
    float tolerance;
  } expected[] = {{all[0], 333, 4}, {all[1], 1, 7}, {all[2], 50, 2}, {all[3], 50, 2}};
  for (const auto& e : expected) {
    EXPECT_EQ(e.settings->minInterval, e.period);
    // A constant tolerance at any distance (held squared).
    EXPECT_FLOAT_EQ(e.settings->tolerance.Evaluate(0), e.tolerance * e.tolerance);
    EXPECT_FLOAT_EQ(e.settings->tolerance.Evaluate(500), e.tolerance * e.tolerance);
    EXPECT_FALSE(e.settings->tolerance.DependsOnDistance());
  }
  // A rate that is not positive is refused; the other pairs still apply.
  const MPDataRate bad[3] = {{9, 0}, {5, -4}, {3, 10}};
  ApplyDataRates(bad);
  EXPECT_EQ(all[0]->minInterval, 333);
  EXPECT_FLOAT_EQ(all[0]->tolerance.Evaluate(0), 16.0f);
  EXPECT_EQ(all[1]->minInterval, 1);
  EXPECT_EQ(all[3]->minInterval, 100);

  for (int i = 0; i < 4; ++i) *all[i] = saved[i];
}

TEST(DataRatesTest, OnlyALanSessionWithTheOptionTakesTheLanTable) {
  MPGameData data{};
  const struct {
    bool lan, option, lanTable;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const auto& c : cases)
    EXPECT_EQ(&ChooseDataRates(data, c.lan, c.option), c.lanTable ? &data.lanRates : &data.onlineRates)
        << c.lan << c.option;
}

TEST(NetStatsCaptureTest, SamplesKeepTheirCountTotalAndExtremes) {
  NetStatsCapture::Samples s;
  s.Add(7);
  EXPECT_EQ(s.minimum, 7u);
  EXPECT_EQ(s.maximum, 7u);
  for (uint32_t v : {3u, 0xFFFFFFF0u, 5u}) s.Add(v);
  EXPECT_EQ(s.count, 4u);
  EXPECT_EQ(s.minimum, 3u);
  EXPECT_EQ(s.maximum, 0xFFFFFFF0u) << "unsigned comparison";
  EXPECT_EQ(s.total, 7u + 3u + 0xFFFFFFF0u + 5u);
}

TEST(NetStatsCaptureTest, ACaptureFinishesOnceItsEndHasPassed) {
  // A clock of its own: an end of 0 means no capture, and the console's
  // clock may read 1 ms when a test before this one has just reset it.
  struct Clock : Kit::ClockSource {
    Kit::Time GetTime() override { return Kit::Time(5000); }
  } clock;
  Kit::InstallClock(&clock);
  NetStatsCapture capture;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(capture.Update()) << "no capture started";
  // An end already past: the next update finishes with one sample.
  capture.Start(Kit::Time(Kit::Time::GetTime().GetValue() - 1));
  EXPECT_TRUE(capture.IsRunning());
  EXPECT_TRUE(capture.Update());
  EXPECT_FALSE(capture.IsRunning());
  EXPECT_EQ(capture.GetRecord()[0], 1u);
  EXPECT_EQ(capture.GetRecord()[4], capture.GetRecord()[1]) << "the average of one sample";
  for (int w = 5; w < NetStatsCapture::kRecordWords; ++w) EXPECT_EQ(capture.GetRecord()[w], 0u) << "no kit: " << w;
  EXPECT_FALSE(capture.Update());
  // An end far ahead: frames are sampled, nothing finishes.
  capture.Start(Kit::Time(Kit::Time::GetTime().GetValue() + 3600000));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(capture.Update());
  EXPECT_EQ(capture.GetRecord()[0], 0u) << "the record is filled only at the end";
  Kit::InstallClock(nullptr);
}

TEST(NetStatsCaptureTest, TheFileListsBytesBeforePackets) {
  NetStatsCapture::Record r;
  for (int i = 0; i < NetStatsCapture::kRecordWords; ++i) r[i] = 100 + i;
  const std::string text = NetStatsCapture::FormatFile(7, 3, r);
  const std::string expected =
      "Capture#:\t       3\r\n"
      "StationID:\t       7\r\n"
      "\r\n\t\t\t   Total\t     Min\t     Max\t     Avg\r\n"
      "BPS sent:\t     105\t     106\t     107\t     108\r\n"
      "BPS recv:\t     113\t     114\t     115\t     116\r\n"
      "Pkts sent:\t     109\t     110\t     111\t     112\r\n"
      "Pkts recv:\t     117\t     118\t     119\t     120\r\n"
      "CPU usec:\t     101\t     102\t     103\t     104\r\n"
      "\r\n\t\t\t   Bytes\t  Allocs\r\n"
      "Memory:\t\t     121\t     122\r\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(NetStatsCapture::FileName(7), "host0:/proj/vx2/netstats/cap07.ncp");
  EXPECT_EQ(NetStatsCapture::FileName(123), "host0:/proj/vx2/netstats/cap123.ncp");
  EXPECT_EQ(NetStatsCapture::FileName(-2), "host0:/proj/vx2/netstats/cap-2.ncp");
}

}  // namespace
