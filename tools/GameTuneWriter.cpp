#include "tools/GameTuneWriter.h"

namespace tools {

namespace {

constexpr uint32_t kRowSize = 28;
constexpr uint32_t kDamageTableOffset = 0x28C;
// The slow-time sounds: the pointer to their entries and their count.
constexpr uint32_t kSlowTimeList = 640;
constexpr uint32_t kSlowTimeCount = 648;
// Slot of each damage type 1-10 (GasHazard, type 9, sits sixth).
constexpr int kSlotOfType[10] = {0, 1, 2, 3, 4, 6, 7, 8, 5, 9};

template <class T>
void PutList(TuneBlockBuilder& block, uint32_t slot, const std::vector<T>& items) {
  block.PutU32(slot + 4, static_cast<uint32_t>(items.size()));
  if (items.empty()) return;
  const uint32_t at = block.Reserve(static_cast<uint32_t>(items.size() * 4));
  for (size_t i = 0; i < items.size(); ++i) block.PutU32(at + static_cast<uint32_t>(i * 4), static_cast<uint32_t>(items[i]));
  block.PutPointer(slot, at);
}

}  // namespace

void PutDamageTypeTable(TuneBlockBuilder& block, uint32_t at, const DamageTypeRows& rows) {
  for (const auto& [type, list] : rows) {
    if (type < 1 || type > 10 || list.empty()) continue;
    const uint32_t slot = at + 8 * kSlotOfType[type - 1];
    const uint32_t array = block.Reserve(kRowSize * static_cast<uint32_t>(list.size()));
    block.PutPointer(slot, array);
    block.PutU32(slot + 4, static_cast<uint32_t>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
      const uint32_t row = array + kRowSize * static_cast<uint32_t>(i);
      PutList(block, row, list[i].effectsAtPosition);
      PutList(block, row + 8, list[i].effectsWithFrame);
      PutList(block, row + 16, list[i].nodes);
      block.PutF32(row + 24, list[i].threshold);
    }
  }
}

void PutScreenSequence(TuneBlockBuilder& block, uint32_t at, const ScreenSequenceDefinition& q) {
  if (!q.effectA.empty()) block.PutPointer(at, block.AddString(q.effectA));
  const std::pair<uint32_t, float> floats[] = {{4, q.weightA},   {8, q.fadeIn},    {12, q.fadeOut}, {16, q.holdA},
                                               {24, q.crossFade}, {28, q.weightB}, {32, q.holdB},   {44, q.tint[0]},
                                               {48, q.tint[1]},   {52, q.tint[2]}, {56, q.intensityFactor}};
  for (const auto& [offset, value] : floats) block.PutF32(at + offset, value);
  if (!q.effectB.empty()) block.PutPointer(at + 20, block.AddString(q.effectB));
  block.PutU32(at + 36, q.oneShot);
  block.PutU32(at + 40, q.tintOn);
}

TuneRecord DamageTypeTableRecord(const DamageTypeRows& rows) {
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(80);
  PutDamageTypeTable(block, at, rows);
  return block.Record();
}

PlayerTuneDefinition DefaultPlayerTune() {
  PlayerTuneDefinition t;
  t.floats = {
      {0x000, 800.0f},   // slide gravity
      {0x014, 400.0f},   // maximum horizontal speed
      {0x02C, 500.0f},   // hard-landing speed
      {0x52C, 0.3f},     // double-tap window
      {0x530, 12.0f},    // look acceleration
      {0x534, 24.0f},    // look deceleration
      {0x544, 0.1f},     // look dead zone
      {0x574, 600.0f},   // maximum upward speed
      {0x578, 800.0f},   // gravity
      {0x580, 2000.0f},  // maximum fall speed
      {0x584, 0.2f},     // late-jump window
      {0x598, 160.0f},   // fall damage from
      {0x59C, 320.0f},   // fall damage at its maximum
      {0x5A0, 480.0f},   // fatal fall
      {0x5A4, 10.0f},    // fall damage at the start
      {0x5A8, 60.0f},    // fall damage at the maximum
      {0x5AC, 60.0f},    // air move speed
      {0x5B0, 300.0f},   // landing speed cap
      {0x5B4, 120.0f},   // run speed
      {0x5B8, 300.0f},   // jump speed
      {0x5BC, 0.5f},     // walk ratio
      // Unlike the gravity and 1, so that which rule applies shows.
      {0xB50, 400.0f},   // gravity while the jump button is held
      {0xB54, 0.5f},     // jump carry factor
      {0xB58, 60.0f},    // air drive force
      {0xB5C, 1.0f},     // fall drive scale
      {0xB60, 0.0f},     // fall drive cap (none)
      {0xB64, 1500.0f},  // ground drive
      {0x5D8, 3000.0f},  // ground friction
      {0x5E0, -10000.0f},  // kill height (its switch at 0x5DC stays 0)
      {0x5E4, 2.0f},     // death: time on the ground
      {0x5E8, 2.0f},     // respawn cooldown
      {0x5EC, 1.0f},     // death: hold time
      {0x5F0, 60.0f},    // crouched run speed
      {0x5F4, 200.0f},   // crouched jump speed
      {0x5F8, 1500.0f},  // friction while pushed
      {0x5FC, 0.5f},     // run speed factor while pushed
      {0x600, 200.0f},   // sliding: speed limit
      {0x604, 800.0f},   // sliding: drive
      {0x608, 400.0f},   // sliding: friction
      {0x61C, 150.0f},   // hacking tool: farthest reach of a hack (1564)
      {0x628, 10.0f},    // nano-boost: seconds (1576)
      {0x62C, 0.5f},     // nano-boost: damage scale (1580)
      {0x634, 0.5f},     // nano-boost: biomod cost factor (1588)
      {0x640, 100.0f},   // ladder: climb speed
      {0x644, 0.2f},     // ladder: grab delay
      {0x648, 0.7f},     // ladder: yaw tolerance
      {0x64C, 1.0f},     // ladder: pitch limit
      {0x650, 8.0f},     // ladder: stand-off from the sides
      {0x654, 16.0f},    // ladder: rung spacing
      {0x658, 60.0f},    // standing head height
      {0x65C, 36.0f},    // crouched head height
      {0x660, 56.0f},    // standing eye height
      {0x664, 32.0f},    // crouched eye height
      {0x668, 0.25f},    // crouch blend time
      {0x66C, 5.0f},     // idle restart time
      {0x670, 10.0f},    // death: eye height
      {0x674, 0.5f},     // death: eye blend time
      {0xB74, -8.0f},    // view forward offset: minimum
      {0xB78, 8.0f},     // view forward offset: maximum
      // The run: footsteps per second at full speed (walk, run, crouch),
      // the speed lost against an obstacle, the speed with a heavy object,
      // the push of touched objects (force cap, scale per unit of mass); the
      // take-off's fast sound from this speed; the death's sound fade; the
      // inventory button's hold.
      {0x714, 1.5f}, {0x718, 2.0f}, {0x71C, 1.0f}, {0x720, 0.5f}, {0x724, 0.6f},
      {0x728, 200.0f}, {0x72C, 1.0f}, {0x740, 200.0f}, {0x74C, 2.0f}, {0x750, 0.4f},
      {0x690, 0.25f},    // crouch bob: blend duration
      {0x694, 2.0f},     // crouch bob: forward
      {0x698, 0.05f},    // crouch bob: pitch (radians)
      {0x6A0, 0.5f},     // hung jump: time off the ground
      {0x6A4, 2.0f},     // hung jump: extent of the positions
      {0x6A8, 0.5f},     // wedged jump: delay
      {0x6AC, 10.0f},    // low health from
      {0x6B0, 5.0f},     // critical health from
      {0x6C4, 3.0f},     // electromagnetic loop time
      {0x6D4, 1.0f},     // heartbeat: beats per second at death
      {0x6D8, 0.5f},     // heartbeat: beats per second at the end of the ramp
      {0x6DC, 4.0f},     // heartbeat: ramp time
      {0x6E4, 1.0f},     // death effect: start (weight 1 - start)
      {0x6E8, 0.0f},     // death effect: end
      {0x6EC, 2.0f},     // death effect: ramp time
      {0x6F0, 600.0f},   // flash bang: range
      {0x6FC, 0.5f},     // flash bang: deafness fade-in
      {0x700, 3.0f},     // flash bang: deafness hold
      {0x704, 2.0f},     // flash bang: deafness fade-out
      {0x708, 4.0f},     // flash bang: blind time
      {0x7B4, 1.0f},     // displacement push scale
      {0x2E8, 150.0f}, {0x2EC, 20.0f}, {0x2F0, 4.0f},  // sway spring: stiffness, damping, position limit
      {0x2FC, 0.002f}, {0x300, 0.002f}, {0x304, 0.002f},  // sway: speed change scales
      {0x82C, 100.0f}, {0x830, 20.0f}, {0x834, 3.0f},  // lean spring (degrees)
      {0x844, 0.03f},    // lean: sideways speed to roll
      {0x84C, 100.0f}, {0x850, 20.0f}, {0x854, 8.0f},  // forward spring
      {0x85C, 0.05f},    // forward: forward speed to the eye's offset
      {0x888, 0.5f},     // contact window of the wedge test
      {0x2DC, 100.0f},   // use ray length
      {0x980, 12.0f},    // body sphere radius
      {0x984, 24.0f},    // body sphere centre height
      {0x988, 8.0f},     // head sphere radius
      {0x98C, 24.0f},    // head sphere above the body sphere
      {0x990, 40.0f},    // crouched top
      {0x994, 16.0f},    // step height
      {0xA14, 3.0f},     // turn rate
      {0xA18, 2.0f},     // pitch rate
      {0xA1C, 0.5f},     // look-hold delay
      {0xA20, 3.0f},     // ramped turn rate: start
      {0xA24, 1.0f},     // ramp time
      {0xA28, 5.0f},     // ramped turn rate: end
      {0xA2C, 1.2f},     // pitch limit
      {0xA30, 720.0f}, {0xA34, 360.0f},  // body turn mode 2 {fast, slow}
      {0xA40, 540.0f}, {0xA44, 270.0f},  // mode 1
      {0xA50, 360.0f}, {0xA54, 180.0f},  // mode 0
      {0xA60, 200.0f},   // fast body-turn speed
      {0xA64, 20.0f},    // slow body-turn speed
      // Carrying: limits 50 and 150 pounds, held 10 below the eye; throws
      // at pitches -0.5, 0 and 0.5 at 300/400/500 (light) and 150/200/250.
      {0xAA0, 50.0f}, {0xAA4, 150.0f}, {0xAA8, 0.0f}, {0xAAC, 0.0f}, {0xAB0, -10.0f},
      {0xAB4, -0.5f}, {0xAB8, 0.0f}, {0xABC, 0.5f},
      {0xAC0, 300.0f}, {0xAC4, 400.0f}, {0xAC8, 500.0f},
      {0xACC, 150.0f}, {0xAD0, 200.0f}, {0xAD4, 250.0f},
      // Aim assist: 75 degrees without a camera answer, a cone of 0.2 (up
      // and down 0.15, inner 0.05), stickiness 0.5, targets within 2000.
      {0xAD8, 75.0f}, {0xADC, 0.2f}, {0xAE0, 0.15f}, {0xAE4, 0.15f}, {0xAE8, 0.05f},
      {0xAEC, 0.5f}, {0xAF0, 0.5f}, {0xAF4, 2000.0f},
      {0xAF8, 1.0f}, {0xAFC, 1.0f}, {0xB00, 0.001f},
      // The on-foot sense points: node 0, at the chest and at the eye.
      {0xB1C, 40.0f}, {0xB2C, 40.0f}, {0xB3C, 56.0f}, {0xB4C, 56.0f},
      // The biomods: bio-energy base and step, the flash and tint, the
      // recharge rates and low-charge threshold, then each power's cost
      // and duration (and the force field's absorption and shield, the
      // storm's intervals, range and damage, vision's light).
      {300, 100.0f}, {308, 25.0f},
      {320, 0.3f}, {324, 0.2f}, {328, 0.4f}, {332, 1.0f}, {336, 1.0f},
      {360, 0.5f}, {364, 0.1f}, {368, 0.2f}, {372, 0.5f}, {376, 1.0f},
      {428, 0.2f}, {432, 0.1f}, {436, 0.25f},
      {452, 20.0f}, {456, 10.0f},
      {528, 20.0f}, {532, 10.0f}, {536, 4.0f}, {540, 40.0f},
      {620, 20.0f}, {624, 10.0f}, {644, 0.5f},
      {864, 20.0f}, {868, 10.0f}, {872, 0.5f}, {876, 1.5f}, {880, 600.0f}, {884, 10.0f}, {888, 5.0f},
      {956, 20.0f}, {960, 10.0f}, {964, 300.0f}, {972, 0.6f}, {976, 1.0f}, {980, 0.6f},
      {1592, 0.5f}, {1596, 2.0f}, {1976, 30.0f}, {2048, 3.0f},
      // Slow time's run and take-off speeds (standing, crouched).
      {0x314, 180.0f}, {0x318, 90.0f}, {0x31C, 360.0f}, {0x320, 240.0f},
      {0xA74, 600.0f},   // throw speed
      {0xA78, 0.15f},    // throw pitch offset
      {0xA84, 0.0f}, {0xA88, 0.0f}, {0xA8C, 60.0f},  // throw offset from node 0
  };
  t.words = {{304, 4}};
  return t;
}

TuneRecord PlayerTuneRecord(const PlayerTuneDefinition& tune) {
  TuneBlockBuilder block;
  block.Reserve(tune.size);
  for (const auto& [offset, value] : tune.floats) {
    if (offset + 4 <= tune.size) block.PutF32(offset, value);
  }
  for (const auto& [offset, value] : tune.ints) {
    if (offset + 4 <= tune.size) block.PutI32(offset, value);
  }
  for (const auto& [offset, words] : tune.floatRecords) {
    if (offset + 4 > tune.size) continue;
    const uint32_t at = block.Reserve(4 * static_cast<uint32_t>(words.size()));
    for (size_t i = 0; i < words.size(); ++i) block.PutF32(at + 4 * static_cast<uint32_t>(i), words[i]);
    block.PutPointer(offset, at);
  }
  if (tune.size >= kDamageTableOffset + 80) PutDamageTypeTable(block, kDamageTableOffset, tune.damageTypes);
  for (const auto& [offset, name] : tune.names) {
    if (offset + 4 <= tune.size) block.PutPointer(offset, block.AddString(name));
  }
  for (const auto& [offset, sequence] : tune.sequences) {
    if (offset + 64 <= tune.size) PutScreenSequence(block, offset, sequence);
  }
  if (!tune.slowTimeSounds.empty() && tune.size >= kSlowTimeCount + 4) {
    const uint32_t count = static_cast<uint32_t>(tune.slowTimeSounds.size());
    const uint32_t at = block.Reserve(8 * count);
    for (uint32_t i = 0; i < count; ++i) {
      block.PutPointer(at + 8 * i, block.AddString(tune.slowTimeSounds[i].name));
      block.PutF32(at + 8 * i + 4, tune.slowTimeSounds[i].pitch);
    }
    block.PutPointer(kSlowTimeList, at);
    block.PutU32(kSlowTimeCount, count);
  }
  // Words last: they may stand in for any field above.
  for (const auto& [offset, word] : tune.words) {
    if (offset + 4 <= tune.size) block.PutU32(offset, word);
  }
  return block.Record();
}

ChunkFileResource PlayerTuneResource(const std::string& className, const PlayerTuneDefinition& tune) {
  return TuneRecordResource("tunedata", className, PlayerTuneRecord(tune));
}

TuneRecord ArmorDatabaseRecord(const std::vector<ArmorEntry>& entries) {
  constexpr uint32_t kEntries = 24, kEntryBytes = 116;
  TuneBlockBuilder block;
  const uint32_t at = block.Reserve(kEntries * kEntryBytes);
  for (uint32_t i = 0; i < kEntries; ++i) {
    for (uint32_t f = 0; f < 9; ++f) block.PutF32(at + kEntryBytes * i + 4 * f, i < entries.size() ? entries[i][f] : 1.0f);
  }
  return block.Record();
}

ChunkFileResource ArmorDatabaseResource(const std::vector<ArmorEntry>& entries) {
  return TuneRecordResource("tunedata", "armordatabase_mp", ArmorDatabaseRecord(entries));
}

}  // namespace tools
