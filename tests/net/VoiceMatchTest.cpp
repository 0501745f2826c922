// Voice across LAN matches of three skirmish stations on loopback, each a
// process with a headset of WAV files. In "dm" everyone talks in "All": the
// host's microphone speaks while its pad holds the talk button (d-pad
// right), and the joiners' earpieces play it, recognisably the phrase the
// codec gives back; a joiner that mutes the host
// hears only the other joiner, whose sends go through the console's fault
// switch. Every station lists the same members of "All" as they join and
// leave. In "tdm" each team talks in its own channel: the last joiner's
// teammate hears it, the other team's station plays nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "NetFixture.h"
#include "StationProcess.h"
#include "console/host/wav/WavHeadset.h"
#include "kit/Extensions/LPC10Codec.h"
#include "tools/MonoWavWriter.h"

namespace net_test {
namespace {

// The pad in port 0 holds d-pad right for `hold` seconds from each start.
fs::path WritePadScript(const std::string& name, const std::vector<int>& starts, int hold) {
  const fs::path path = ProcessRoot() / (name + ".pad");
  std::ofstream out(path);
  out << "0 0 plug\n";
  for (int s : starts) out << s * 60 << " 0 down right\n" << (s + hold) * 60 << " 0 up right\n";
  return path;
}

// Seconds of the earpiece's file whose 20 ms windows carry voice.
double VoicedSeconds(const fs::path& wav) {
  console::HostVector<int16_t> samples;
  int rate = 0;
  console::HostString why;
  if (!console::host::ReadMonoWav(wav.c_str(), &samples, &rate, &why) || rate <= 0) return 0;
  const size_t window = static_cast<size_t>(rate) / 50;
  size_t voiced = 0;
  for (size_t at = 0; at + window <= samples.size(); at += window) {
    double sum = 0;
    for (size_t i = at; i < at + window; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    if (std::sqrt(sum / window) > 200) ++voiced;
  }
  return static_cast<double>(voiced) / 50.0;
}

// What a 20 ms window at 8000 Hz sounds like: the log energies of eight
// 400 Hz bands from 200 Hz, and whether it carries voice at all.
struct Window {
  std::array<double, 8> bands{};
  bool voiced = false;
};

std::vector<Window> Spectra(const std::vector<int16_t>& samples) {
  constexpr size_t kWindow = 160;
  std::vector<Window> out;
  for (size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
    Window w;
    double energy = 0;
    for (size_t i = 0; i < kWindow; ++i) energy += static_cast<double>(samples[at + i]) * samples[at + i];
    w.voiced = std::sqrt(energy / kWindow) > 200;
    // DFT bins of 50 Hz; bins 4..67 make the eight bands.
    for (int bin = 4; bin < 68; ++bin) {
      double re = 0, im = 0;
      for (size_t i = 0; i < kWindow; ++i) {
        const double a = 2 * M_PI * bin * static_cast<double>(i) / kWindow;
        re += samples[at + i] * std::cos(a);
        im -= samples[at + i] * std::sin(a);
      }
      w.bands[(bin - 4) / 8] += re * re + im * im;
    }
    for (double& b : w.bands) b = std::log10(b + 1.0);
    out.push_back(w);
  }
  return out;
}

// The phrase as a listener should hear it: through the LPC-10 coder and
// back, in the match's 200 ms packets.
std::vector<int16_t> CodecRoundTrip(const std::vector<int16_t>& phrase) {
  Kit::LPC10Codec codec(200);
  const size_t n = codec.GetSamplesPerPacket();
  void* encoder = codec.CreateEncoder();
  void* decoder = codec.CreateDecoder();
  std::vector<uint8_t> bytes(codec.GetBytesPerPacket());
  std::vector<int16_t> out;
  for (size_t at = 0; at + n <= phrase.size(); at += n) {
    codec.Encode(encoder, phrase.data() + at, bytes.data());
    out.resize(out.size() + n);
    codec.Decode(decoder, bytes.data(), out.data() + out.size() - n);
  }
  codec.DestroyEncoder(encoder);
  codec.DestroyDecoder(decoder);
  return out;
}

// How much a stretch [from, to) of what an earpiece played sounds like the
// reference: the best, over every alignment of the stretch's start with a
// window of the reference, of the correlation of how each band's energy
// rises and falls over the windows both voice (at least 40 of them).
double Likeness(const std::vector<Window>& heard, size_t from, size_t to, const std::vector<Window>& ref) {
  double best = -1;
  for (size_t start = 0; start < ref.size(); ++start) {
    std::vector<size_t> hs, rs;
    for (size_t i = from, j = start; i < to && j < ref.size(); ++i, ++j)
      if (heard[i].voiced && ref[j].voiced) hs.push_back(i), rs.push_back(j);
    if (hs.size() < 40) continue;
    double ab = 0, aa = 0, bb = 0;
    for (size_t band = 0; band < 8; ++band) {
      double ma = 0, mb = 0;
      for (size_t k = 0; k < hs.size(); ++k) ma += heard[hs[k]].bands[band], mb += ref[rs[k]].bands[band];
      ma /= static_cast<double>(hs.size()), mb /= static_cast<double>(hs.size());
      for (size_t k = 0; k < hs.size(); ++k) {
        const double a = heard[hs[k]].bands[band] - ma, b = ref[rs[k]].bands[band] - mb;
        ab += a * b, aa += a * a, bb += b * b;
      }
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

std::vector<int16_t> Samples(const fs::path& wav) {
  console::HostVector<int16_t> samples;
  int rate = 0;
  console::HostString why;
  if (!console::host::ReadMonoWav(wav.c_str(), &samples, &rate, &why) || rate != 8000) return {};
  return std::vector<int16_t>(samples.begin(), samples.end());
}

// The sample data's spoken test phrase (6 s at 8000 Hz), in the host folder
// the build lays out beside the disc.
fs::path SamplePhrase() { return support::BuiltDisc().parent_path() / "host" / "voice" / "phrase.wav"; }

// The samples without their runs of 16 or more zeros: the silence an
// earpiece writes while nothing plays (the coder's voice never holds such
// a run).
std::vector<int16_t> WithoutSilences(const std::vector<int16_t>& samples) {
  std::vector<int16_t> out;
  size_t zeros = 0;
  for (size_t i = 0; i <= samples.size(); ++i) {
    if (i < samples.size() && samples[i] == 0) {
      ++zeros;
      continue;
    }
    if (zeros < 16) out.insert(out.end(), zeros, 0);
    zeros = 0;
    if (i < samples.size()) out.push_back(samples[i]);
  }
  return out;
}

// Every "voice channel" line of a station, in order.
std::vector<std::string> ChannelLines(const Station& st) {
  std::vector<std::string> lines;
  const std::string out = Read(st.out);
  const std::string prefix = "LanMatchFlow: voice channel ";
  for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1))
    lines.push_back(out.substr(at, out.find('\n', at) - at));
  return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// "PlayerN" of a joined station (its number from its join line).
std::string JoinedName(const Station& st) {
  const std::string line = Line(st, "LanMatchFlow: joined");
  const size_t at = line.rfind("station ");
  if (at == std::string::npos) return std::string();
  return "Player" + std::to_string(std::stoul(line.substr(at + 8), nullptr, 16) & 0x3FFFFFu);
}

// The host's wall-clock times, in seconds, of a station's headset lines
// "headset: <what> at console <time> s, host <time> s", in order; with
// `console`, the console's times.
std::vector<double> HeadsetTimes(const Station& st, const std::string& what, bool console = false) {
  std::vector<double> times;
  const std::string out = Read(st.out);
  const std::string prefix = "headset: " + what + " at console ";
  for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1)) {
    const size_t host = out.find(", host ", at);
    if (host == std::string::npos || host > out.find('\n', at)) continue;
    times.push_back(std::stod(console ? out.substr(at + prefix.size()) : out.substr(host + 7)));
  }
  return times;
}

// Where an earpiece started playing: its first play and each play after a
// pause, on its console's clock (where that is in its file) and on the
// host's wall clock (to compare with other stations), in order.
struct EarpieceStart {
  double console = 0, host = 0;
};

std::vector<EarpieceStart> EarpieceStarts(const Station& st) {
  std::vector<EarpieceStart> starts;
  const std::string out = Read(st.out);
  for (size_t at = out.find("headset: earpiece "); at != std::string::npos; at = out.find("headset: earpiece ", at + 1)) {
    const size_t end = out.find('\n', at), console = out.find(" at console ", at), host = out.find(", host ", at);
    if (console == std::string::npos || host == std::string::npos || host > end) continue;
    const std::string what = out.substr(at, console - at);
    if (what != "headset: earpiece on" && what != "headset: earpiece resumes") continue;
    starts.push_back({std::stod(out.substr(console + 12)), std::stod(out.substr(host + 7))});
  }
  return starts;
}

// A talk: when the microphone took its first and last sample.
struct Talk {
  double on = 0, off = 0;
};

// The station's talks: each start of its microphone with the stop after it,
// leaving out those shorter than a second (the quick open and close with
// which a channel choice tests the microphone, a talk cut off at once).
std::vector<Talk> Talks(const Station& st, bool console = false) {
  const std::vector<double> ons = HeadsetTimes(st, "microphone on", console),
                            offs = HeadsetTimes(st, "microphone off", console);
  std::vector<Talk> talks;
  for (size_t i = 0; i < ons.size() && i < offs.size(); ++i)
    if (offs[i] - ons[i] >= 1.0) talks.push_back({ons[i], offs[i]});
  return talks;
}

// The RMS of `samples` over 10 ms at `at` seconds into them (0 outside).
double Loudness(const std::vector<int16_t>& samples, double at) {
  const long first = std::lround(at * 8000);
  double sum = 0;
  for (long i = first; i < first + 80; ++i)
    if (i >= 0 && i < static_cast<long>(samples.size())) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / 80);
}

// How much later `heard` plays what `said` holds in its first `length`
// seconds, `heard` starting `offset` seconds after `said`: the lag, in 5 ms
// steps up to 1.5 s, at which the loudness of `heard` over those seconds,
// and half a second either side, best follows that of `said` (taken as
// silent outside them, so that the ends pin down which syllable is which).
// `correlation` gets how closely the two follow each other there.
double Lag(const std::vector<int16_t>& said, double length, const std::vector<int16_t>& heard, double offset,
           double* correlation) {
  std::vector<double> s;
  for (double t = -0.5; t < length + 0.5; t += 0.01) s.push_back(t >= 0 && t < length ? Loudness(said, t) : 0);
  double best = -2, bestLag = -1;
  for (int step = 0; step <= 300; ++step) {
    const double lag = step * 0.005;
    std::vector<double> h;
    for (size_t i = 0; i < s.size(); ++i)
      h.push_back(Loudness(heard, offset + lag - 0.5 + static_cast<double>(i) * 0.01));
    double ms = 0, mh = 0;
    for (size_t i = 0; i < s.size(); ++i) ms += s[i], mh += h[i];
    ms /= static_cast<double>(s.size()), mh /= static_cast<double>(s.size());
    double sh = 0, ss = 0, hh = 0;
    for (size_t i = 0; i < s.size(); ++i)
      sh += (s[i] - ms) * (h[i] - mh), ss += (s[i] - ms) * (s[i] - ms), hh += (h[i] - mh) * (h[i] - mh);
    const double c = ss > 0 && hh > 0 ? sh / std::sqrt(ss * hh) : -1;
    if (c > best) best = c, bestLag = lag;
  }
  *correlation = best;
  return bestLag;
}

TEST(VoiceMatch, SpeechCrossesStationsAndAMutedTalkerIsNotHeard) {
  const fs::path root = ProcessRoot();
  // The host speaks all the time it talks; the talking joiner one second
  // of each talk, so what the muting joiner hears tells whose voice it is.
  const fs::path hostMic = SamplePhrase(), joinerMic = root / "joiner-mic.wav";
  const std::vector<int16_t> phrase = Samples(hostMic);
  ASSERT_EQ(phrase.size(), 6u * 8000u) << hostMic;
  std::vector<int16_t> second(phrase.begin(), phrase.begin() + 8000);
  second.resize(6 * 8000, 0);
  ASSERT_TRUE(tools::MonoWavWriter::Write(joinerMic.string(), second, 8000));
  const fs::path hostEar = root / "host-ear.wav", talkerEar = root / "talker-ear.wav", muterEar = root / "muter-ear.wav";

  const std::string name = "voice" + std::to_string(::getpid());
  Station host = StartSkirmish(
      "voice-host", 140, 66 * 60,
      {"lanhost=1", "net/create/SessionName=" + name, "net/create/GameType=0"},
      {"--headset-mic", hostMic.string(), "--headset-speaker", hostEar.string(), "--pad-script",
       WritePadScript("voice-host", {12, 17}, 4).string()});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  // The talker's sends lose, double and reorder datagrams.
  Station talker = StartSkirmish("voice-talker", 141, 62 * 60, {"joinsession=" + name, "lanleave=31"},
                                 {"--headset-mic", joinerMic.string(), "--headset-speaker", talkerEar.string(),
                                  "--pad-script", WritePadScript("voice-talker", {23, 28}, 4).string(),
                                  "--net-faults", "10,10,10,7"});
  Station muter = StartSkirmish("voice-muter", 142, 62 * 60,
                                {"joinsession=" + name, "lanleave=28", "lanmute=Player1"},
                                {"--headset-speaker", muterEar.string()});
  ASSERT_TRUE(WaitFor(talker, "LanMatchFlow: joined", 60)) << Read(talker.out);
  ASSERT_TRUE(WaitFor(muter, "LanMatchFlow: joined", 60)) << Read(muter.out);
  const std::string talkerName = JoinedName(talker), muterName = JoinedName(muter);
  ASSERT_FALSE(talkerName.empty());

  // All three stations list all three members in station order, once
  // each has all three players.
  ASSERT_EQ(talkerName.size() + muterName.size(), 14u);
  const std::string three = std::string("LanMatchFlow: voice channel \"All\" members 3: Player1, ") +
                            (talkerName < muterName ? talkerName + ", " + muterName : muterName + ", " + talkerName);
  for (const Station* st : {&host, &talker, &muter}) EXPECT_TRUE(WaitFor(*st, three + "\n", 40)) << Read(st->out);

  EXPECT_TRUE(WaitFor(muter, "LanMatchFlow: muted Player1", 5)) << Read(muter.out);
  EXPECT_TRUE(WaitFor(talker, "LanMatchFlow: talking: Player1", 40)) << Read(talker.out);
  EXPECT_TRUE(WaitFor(host, "LanMatchFlow: talking: " + talkerName, 40)) << Read(host.out);
  EXPECT_TRUE(WaitFor(muter, "LanMatchFlow: talking: " + talkerName, 40)) << Read(muter.out);

  // The muter leaves, then the talker: the others' lists follow. Each is
  // powered off once it has left, the host once it is alone.
  ASSERT_TRUE(WaitFor(muter, "LanMatchFlow: left the session", 60)) << Read(muter.out);
  PowerOff(muter);
  ASSERT_TRUE(WaitFor(talker, "LanMatchFlow: left the session", 60)) << Read(talker.out);
  PowerOff(talker);
  EXPECT_TRUE(WaitFor(host, "LanMatchFlow: voice channel \"All\" members 1: Player1\n", 30)) << Read(host.out);
  PowerOff(host);
  EXPECT_EQ(Finish(muter, 30), 0) << Read(muter.out);
  EXPECT_EQ(Finish(talker, 30), 0) << Read(talker.out);
  EXPECT_EQ(Finish(host, 30), 0) << Read(host.out);

  const std::string two = "LanMatchFlow: voice channel \"All\" members 2: Player1, " + talkerName;
  EXPECT_TRUE(Has(ChannelLines(host), two)) << Read(host.out);
  EXPECT_TRUE(Has(ChannelLines(talker), two)) << Read(talker.out);
  // The muter never heard the host talk.
  EXPECT_EQ(Read(muter.out).find("LanMatchFlow: talking: Player1"), std::string::npos) << Read(muter.out);

  // Two talks of the host's continuous speech reach the talker; one
  // second of each of the talker's two talks reaches the others, some of
  // it lost on the way; of the host's voice the muter played nothing.
  const double heardHost = VoicedSeconds(talkerEar), heardTalker = VoicedSeconds(hostEar),
               muterHeard = VoicedSeconds(muterEar);
  EXPECT_GT(heardHost, 2.0);
  // And it is the host's phrase as the coder gives it back: of what the
  // talker heard, its silences taken out (the earpiece waiting between
  // talks, or for a packet a slow frame played late), taken 1.5 s at a
  // time every 0.5 s, most stretches follow the coded phrase's band
  // energies closely, and far more closely than the same sounds played
  // backwards.
  const std::vector<int16_t> coded = CodecRoundTrip(phrase);
  const std::vector<Window> ref = Spectra(coded);
  const std::vector<Window> reversed = Spectra(std::vector<int16_t>(coded.rbegin(), coded.rend()));
  const std::vector<Window> heard = Spectra(WithoutSilences(Samples(talkerEar)));
  int matching = 0;
  for (size_t from = 0; from + 75 <= heard.size(); from += 25) {
    const double like = Likeness(heard, from, from + 75, ref), unlike = Likeness(heard, from, from + 75, reversed);
    std::printf("heard from %.2f s: likeness %.3f, backwards %.3f\n", from / 50.0, like, unlike);
    if (like >= 0.9 && like - unlike >= 0.1) ++matching;
  }
  EXPECT_GE(matching, 2) << "fewer than 2 s of the host's phrase were heard recognisably";

  // How late it was heard. The listener plays a stream on the clock of its
  // jitter buffer, which starts three packets (3 x 202 ms) after the stream
  // opened there: the earpiece starts playing then, with the stream's first
  // packet, and each packet after keeps its place on that clock, a lost one
  // as silence. So, on the listener's own console clock, the phrase as the
  // coder gives it back is heard from that start: a packet handed over a
  // frame late puts those queued after it in the earpiece that much later,
  // a few frames at most (several on a loaded machine). How long the
  // stream's opening took to reach the listener is the network's and the
  // host's: it only comes after the microphone started.
  const std::vector<int16_t> talkerHeard = Samples(talkerEar);
  double codecLikeness = 0;
  const double codecLag = Lag(phrase, 5.5, coded, 0, &codecLikeness);
  std::printf("the coder's round trip lags the phrase by %.3f s (loudness correlation %.3f)\n", codecLag,
              codecLikeness);
  EXPECT_GT(codecLikeness, 0.9);
  constexpr double kBuffered = 3 * 0.202, kFrames = 0.15;
  // The talk's stream on the listener: where its earpiece started playing
  // first once the talk had begun, and how late the coded speech is heard
  // from there.
  const auto onTheWay = [&](const char* what, const Talk& talk, const std::vector<int16_t>& said,
                            const std::vector<int16_t>& heard, const std::vector<EarpieceStart>& starts,
                            double minLikeness) {
    ASSERT_FALSE(starts.empty());
    const auto start = std::find_if(starts.begin(), starts.end(), [&](const EarpieceStart& s) { return s.host >= talk.on; });
    ASSERT_NE(start, starts.end()) << "no stream started playing after the talk began";
    const double opened = start->host - talk.on;
    double likeness = 0;
    const double length = std::min(talk.off - talk.on, 1.5);
    const double late = Lag(said, length, heard, start->console - starts[0].console, &likeness);
    std::printf("%s of %.2f s: the earpiece started %.3f s after the microphone, the speech %.3f s later "
                "(loudness correlation %.3f with the coder's round trip)\n",
                what, talk.off - talk.on, opened, late, likeness);
    EXPECT_GE(opened, kBuffered - 0.02) << "the buffer played before its three packets' time";
    EXPECT_LT(opened - kBuffered, talk.off - talk.on) << "the stream opened on the listener after the talk";
    EXPECT_GE(likeness, minLikeness);
    EXPECT_LE(late, kFrames);
  };
  // The host's talks come at fixed times of its run: on a loaded machine
  // the talker may join the channel after the first, which then reaches
  // nobody. The talker lists the host once for each of its streams that
  // opened there: the last of the host's talks.
  const std::vector<Talk> talks = Talks(host);
  ASSERT_EQ(talks.size(), 2u) << Read(host.out);
  const std::string talkerLog = Read(talker.out), hostTalking = "LanMatchFlow: talking: Player1\n";
  size_t heardTalks = 0;
  for (size_t at = talkerLog.find(hostTalking); at != std::string::npos; at = talkerLog.find(hostTalking, at + 1))
    ++heardTalks;
  ASSERT_GE(heardTalks, 1u) << talkerLog;
  ASSERT_LE(heardTalks, talks.size()) << talkerLog;
  const std::vector<EarpieceStart> talkerStarts = EarpieceStarts(talker);
  for (size_t i = talks.size() - heardTalks; i < talks.size(); ++i)
    onTheWay("a talk", talks[i], coded, talkerHeard, talkerStarts, 0.6);
  // The talker's second of speech reaches the host on the same clock
  // although a tenth of its packets is lost: the gaps stay gaps. (A talk
  // is cut short when the talker dies and its input is suspended.)
  const std::vector<int16_t> secondCoded = CodecRoundTrip(second), hostHeard = Samples(hostEar);
  const std::vector<Talk> talkerTalks = Talks(talker);
  ASSERT_FALSE(talkerTalks.empty()) << Read(talker.out);
  const std::vector<EarpieceStart> hostStarts = EarpieceStarts(host);
  for (const Talk& talk : talkerTalks) onTheWay("a lossy talk", talk, secondCoded, hostHeard, hostStarts, 0.5);
  // And the talker's game keeps its pace while its sends are lossy: its
  // microphone, on the console's clock, starts after each press of the pad
  // script (once the stream is granted, some 0.7 s later) and stops within
  // a few frames of the release (some 0.15 s; or before it, when the talker
  // dies).
  const int presses[] = {23, 28};
  for (const Talk& talk : Talks(talker, true)) {
    std::printf("a lossy talk from %.3f s to %.3f s on the talker's console\n", talk.on, talk.off);
    const int* press = std::find_if(std::begin(presses), std::end(presses),
                                    [&](int p) { return talk.on >= p * 60 / 59.94 && talk.on < (p + 4) * 60 / 59.94; });
    ASSERT_NE(press, std::end(presses)) << "a talk that no press started\n" << Read(talker.out);
    EXPECT_LE(talk.off, (*press + 4) * 60 / 59.94 + 0.5) << "the release was taken late";
  }
  EXPECT_GT(heardTalker, 0.5);
  EXPECT_LE(heardTalker, 3.0);
  EXPECT_GT(muterHeard, 0.5);
  EXPECT_LE(muterHeard, 3.0);
}

// The team a station's round picked (-1 before it has).
int PickedTeam(const Station& st) {
  const std::string line = Line(st, "IGOLocalPlayer: joins team ");
  return line.empty() ? -1 : std::stoi(line.substr(std::string("IGOLocalPlayer: joins team ").size()));
}

std::string TeamChannel(int team) { return team == 0 ? "Team0" : "Team1"; }

// The host picks a team alone, the first joiner the other one; the second
// joiner, finding one player on each side, takes the low bit of its player
// handle. Whichever that is, it has one teammate and one opponent: it
// talks, and only the teammate's earpiece plays it.
TEST(VoiceTeams, ATeammateHearsTheTalkerAndTheOtherTeamDoesNot) {
  const fs::path root = ProcessRoot();
  // Each talk takes the microphone's file from its start: 4 s of it.
  const fs::path mic = SamplePhrase();
  ASSERT_EQ(Samples(mic).size(), 6u * 8000u) << mic;
  const fs::path hostEar = root / "teams-host-ear.wav", firstEar = root / "teams-first-ear.wav",
                 talkerEar = root / "teams-talker-ear.wav";

  const std::string name = "teams" + std::to_string(::getpid());
  Station host = StartSkirmish("teams-host", 150, 70 * 60,
                               {"lanhost=1", "net/create/SessionName=" + name, "net/create/GameType=1"},
                               {"--headset-speaker", hostEar.string()});
  ASSERT_TRUE(WaitFor(host, "IGOLocalPlayer: joins team ", 60)) << Read(host.out);
  Station first = StartSkirmish("teams-first", 151, 60 * 60, {"joinsession=" + name},
                                {"--headset-speaker", firstEar.string()});
  ASSERT_TRUE(WaitFor(first, "IGOLocalPlayer: joins team ", 40)) << Read(first.out);
  // The second joiner comes once the first has its team; it talks twice.
  Station talker = StartSkirmish("teams-talker", 152, 46 * 60, {"joinsession=" + name},
                                 {"--headset-mic", mic.string(), "--headset-speaker", talkerEar.string(),
                                  "--pad-script", WritePadScript("teams-talker", {16, 22}, 4).string()});
  ASSERT_TRUE(WaitFor(talker, "IGOLocalPlayer: joins team ", 40)) << Read(talker.out);
  const int hostTeam = PickedTeam(host), firstTeam = PickedTeam(first), talkerTeam = PickedTeam(talker);
  ASSERT_TRUE(hostTeam == 0 || hostTeam == 1);
  EXPECT_EQ(firstTeam, 1 - hostTeam) << "the first joiner evens the teams";
  ASSERT_TRUE(talkerTeam == 0 || talkerTeam == 1);

  const bool hostIsMate = talkerTeam == hostTeam;
  const Station& mate = hostIsMate ? host : first;
  const Station& other = hostIsMate ? first : host;
  const fs::path mateEar = hostIsMate ? hostEar : firstEar, otherEar = hostIsMate ? firstEar : hostEar;
  const std::string talkerName = JoinedName(talker);
  const std::string mateName = hostIsMate ? std::string("Player1") : JoinedName(first);
  const std::string otherName = hostIsMate ? JoinedName(first) : std::string("Player1");
  ASSERT_FALSE(talkerName.empty());
  ASSERT_FALSE(mateName.empty());
  ASSERT_FALSE(otherName.empty());

  // The talker and its mate share their team's channel; the other team's
  // station is alone in its own.
  const std::string prefix = "LanMatchFlow: voice channel \"";
  const std::string pair = prefix + TeamChannel(talkerTeam) + "\" members 2: " +
                           (mateName < talkerName ? mateName + ", " + talkerName : talkerName + ", " + mateName);
  EXPECT_TRUE(WaitFor(talker, pair + "\n", 15)) << Read(talker.out);
  EXPECT_TRUE(WaitFor(mate, pair + "\n", 15)) << Read(mate.out);

  // Both talks heard out: the mate hears the talker twice, and nobody
  // after the second. Then all three are powered off.
  const std::string talking = "LanMatchFlow: talking: " + talkerName + "\n", nobody = "LanMatchFlow: talking: nobody\n";
  const auto heardOut = [&] {
    const std::string log = Read(mate.out);
    size_t at = log.find(talking);
    if (at != std::string::npos) at = log.find(talking, at + 1);
    return at != std::string::npos && log.find(nobody, at) != std::string::npos;
  };
  for (int i = 0; i < 600 && !heardOut(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(heardOut()) << Read(mate.out);
  for (int code : PowerOffAll({&talker, &first, &host})) EXPECT_EQ(code, 0);
  EXPECT_EQ(Read(other.out).find("LanMatchFlow: talking: " + talkerName), std::string::npos) << Read(other.out);
  const std::vector<std::string> otherLines = ChannelLines(other);
  ASSERT_FALSE(otherLines.empty()) << Read(other.out);
  EXPECT_EQ(otherLines.back(), prefix + TeamChannel(1 - talkerTeam) + "\" members 1: " + otherName) << Read(other.out);

  // Two talks of continuous speech (8 s) reach the mate: more than 2 s of
  // them even on a loaded machine with the sanitizers' slow frames;
  // the other team's earpiece plays nothing of them.
  EXPECT_GT(VoicedSeconds(mateEar), 2.0);
  EXPECT_EQ(VoicedSeconds(otherEar), 0.0);
}

}  // namespace
}  // namespace net_test
