// Pad scripts for the skirmish stations of the network tests (--pad-script):
// each plugs the pad at frame 0 and plays its presses at 60 frames a second.
// A station is not always as quick to get into play (a loaded machine, the
// sanitizers): a pad that waits for a line of the station's own log (the
// script's "after" lines) counts its presses from the VBlank it was printed.
#pragma once
#include <fstream>
#include <string>

#include "NetFixture.h"

namespace net_test {

// The line a station prints once its own player is in play.
inline constexpr const char* kInPlay = "PlayerState: player spawned";

// Pulls r1 (the alternate attack, on which the sniper rifle fires too) for
// a fifth of a second every second from `from` to `to` seconds (after the
// station prints `after`, when given).
inline fs::path FiringPad(const std::string& name, int from, int to, const std::string& after = "") {
  const fs::path path = ProcessRoot() / (name + ".pad");
  std::ofstream out(path);
  out << "0 0 plug\n";
  if (!after.empty()) out << "after " << after << "\n";
  for (int s = from; s < to; ++s) out << s * 60 << " 0 down r1\n" << s * 60 + 12 << " 0 up r1\n";
  return path;
}

// Walks the player: from `from` to `to` seconds, every cycle runs forward
// (left stick up) for two seconds, then back for three; with `pressAction`
// it presses the action button (square) every quarter second while it runs
// forward.
inline fs::path WalkingPad(const std::string& name, int from, int to, bool pressAction = false) {
  const fs::path path = ProcessRoot() / (name + ".pad");
  std::ofstream out(path);
  out << "0 0 plug\n";
  for (int s = from; s + 6 <= to; s += 6) {
    out << s * 60 << " 0 stick left 128 0\n";
    if (pressAction)
      for (int f = s * 60 + 15; f + 8 < (s + 2) * 60; f += 15) out << f << " 0 down square\n" << f + 6 << " 0 up square\n";
    out << (s + 2) * 60 << " 0 stick left 128 128\n";
    out << (s + 2) * 60 + 12 << " 0 stick left 128 255\n" << (s + 5) * 60 + 12 << " 0 stick left 128 128\n";
  }
  return path;
}

// The line a station prints once its own player sits in a vehicle's
// driver's seat (its vehicle controls in hand).
inline constexpr const char* kDriving = ": player enters seat 0";

// Boards the vehicle it faces, within the use ray's reach, and stays in
// it: half a second after its player is in play it presses the action
// button (square) where it stands for 1 s, until it takes the driver's
// seat (seated, square is the brake, which would back the car), then,
// seated, sounds the horn (circle) 3 and 5 s later and fires the seat's
// launcher (r1) 7 s later.
inline fs::path RidingPad(const std::string& name) {
  const fs::path path = ProcessRoot() / (name + ".pad");
  std::ofstream out(path);
  out << "0 0 plug\nafter " << kInPlay << "\n";
  for (int f = 30; f < 90; f += 15) out << f << " 0 down square\n" << f + 6 << " 0 up square\n";
  out << "after " << kDriving << "\n";
  for (int s : {3, 5}) out << s * 60 << " 0 down circle\n" << s * 60 + 12 << " 0 up circle\n";
  out << 7 * 60 << " 0 down r1\n" << 7 * 60 + 12 << " 0 up r1\n";
  return path;
}

// WalkingPad pressing the action button on the way forward.
inline fs::path PlantingPad(const std::string& name, int from, int to) { return WalkingPad(name, from, to, true); }

// Works the multitool on what stands ahead: from `from` to `to` seconds,
// every four seconds taps the action button (square: the multitool comes
// out for an object it can work on), then holds it for two seconds (the
// multitool works on it).
inline fs::path CapturingPad(const std::string& name, int from, int to) {
  const fs::path path = ProcessRoot() / (name + ".pad");
  std::ofstream out(path);
  out << "0 0 plug\n";
  for (int s = from; s + 4 <= to; s += 4) {
    out << s * 60 << " 0 down square\n" << s * 60 + 6 << " 0 up square\n";
    out << s * 60 + 60 << " 0 down square\n" << (s + 3) * 60 << " 0 up square\n";
  }
  return path;
}

// On the death/pause screen, from a second after it shows: "players"
// (down, down, cross) opens the player list, "mute" (cross) and cross on
// the first other player mute that player; triangle closes the list and
// "continue" (up, up, cross) goes into play. From `from` to `to` seconds
// after the player is in play it works the multitool as CapturingPad does.
inline fs::path MutingAndCapturingPad(const std::string& name, int from, int to) {
  const fs::path path = ProcessRoot() / (name + ".pad");
  std::ofstream out(path);
  out << "0 0 plug\nafter MPDeathPauseScreen: the screen shows\n";
  int f = 60;
  for (const char* b : {"down", "down", "cross", "cross", "cross", "triangle", "up", "up", "cross"}) {
    out << f << " 0 down " << b << "\n" << f + 6 << " 0 up " << b << "\n";
    f += 20;
  }
  out << "after " << kInPlay << "\n";
  for (int s = from; s + 4 <= to; s += 4) {
    out << s * 60 << " 0 down square\n" << s * 60 + 6 << " 0 up square\n";
    out << s * 60 + 60 << " 0 down square\n" << (s + 3) * 60 << " 0 up square\n";
  }
  return path;
}

// Takes the point ahead, then shoots what stands behind it: from `from`
// seconds works the multitool twice as CapturingPad does (8 s), cycles
// down from the multitool (d-pad down: on to the start of the cycle, the
// sniper rifle the player entered with; the pistol before the multitool
// does no damage), sidesteps right, off the line through the point (left
// stick, a third of a second; the post does not stop the shot as it
// stands, but the player need not fire past it) and fires (r1) every
// second until `to`.
inline fs::path CapturingAndFiringPad(const std::string& name, int from, int to) {
  const fs::path path = ProcessRoot() / (name + ".pad");
  std::ofstream out(path);
  out << "0 0 plug\n";
  for (int s = from; s < from + 8; s += 4) {
    out << s * 60 << " 0 down square\n" << s * 60 + 6 << " 0 up square\n";
    out << s * 60 + 60 << " 0 down square\n" << (s + 3) * 60 << " 0 up square\n";
  }
  out << (from + 8) * 60 << " 0 down down\n" << (from + 8) * 60 + 6 << " 0 up down\n";
  out << (from + 9) * 60 << " 0 stick left 255 128\n" << (from + 9) * 60 + 20 << " 0 stick left 128 128\n";
  for (int s = from + 10; s < to; ++s) out << s * 60 << " 0 down r1\n" << s * 60 + 12 << " 0 up r1\n";
  return path;
}

// Runs the player forward (left stick up) from half a second after the
// station prints `after` on.
inline fs::path ForwardPad(const std::string& name, const std::string& after) {
  const fs::path path = ProcessRoot() / (name + ".pad");
  std::ofstream out(path);
  out << "0 0 plug\nafter " << after << "\n30 0 stick left 128 0\n";
  return path;
}

// On the death/pause screen, from a second after the station prints
// `after`: "team and loadout" (down, cross), four steps right to the
// engineer's loadout (type 4, the one with the proximity mines), "done"
// (down, cross; a "dm" match's team row is disabled), then "continue" (up,
// cross). A second after the player comes into play with that loadout it
// selects its next item (d-pad right: the mine, its only one) and a second
// after throws it (l1, held a third of a second).
inline fs::path MinerPad(const std::string& name, const std::string& after) {
  const fs::path path = ProcessRoot() / (name + ".pad");
  std::ofstream out(path);
  out << "0 0 plug\nafter " << after << "\n";
  int f = 60;
  const auto press = [&](const char* button) {
    out << f << " 0 down " << button << "\n" << f + 6 << " 0 up " << button << "\n";
    f += 20;
  };
  for (const char* b : {"down", "cross", "right", "right", "right", "right", "down", "cross", "up", "cross"}) press(b);
  out << "after IGOLocalPlayer: spawns with loadout 4\n";
  out << "60 0 down right\n66 0 up right\n120 0 down l1\n140 0 up l1\n";
  return path;
}

}  // namespace net_test
