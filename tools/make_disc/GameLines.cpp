// The archive source's game tune lines: camera tunes, controllers, the
// weapon list and its records, weapon effects, the player's and the AI's
// tunes, loadouts, objectives, game networks, map plans and the puppet.
#include "ArchiveLines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/AITuneWriter.h"
#include "tools/ControllerAxisResponseWriter.h"
#include "tools/GameTuneWriter.h"
#include "tools/LoadoutWriter.h"
#include "tools/MapManagerWriter.h"
#include "tools/AvatarTuneWriter.h"
#include "tools/PuppetTuneWriter.h"
#include "tools/TuneDataWriter.h"

namespace disc {

// Cameras
// 1 when the line was a camera tune line, 0 when it is not one, -1 (with
// why) when it is malformed.
int CameraTuneLine(const std::string& word, const std::vector<std::string>& args,
                   std::vector<tools::CameraShakeDefinition>& shakes, std::vector<tools::ChunkFileResource>& records,
                   std::string& why) {
  if (word == "cameradata") {
    std::vector<float> fov;
    if (args.size() != 1 || !ParseFloats(args[0], fov) || fov.size() != 1) {
      why = "cameradata is FOV (degrees)";
      return -1;
    }
    records.push_back(tools::CameraDataResource(fov[0]));
    return 1;
  }
  if (word == "camerashake") {
    std::vector<float> v;
    tools::CameraShakeDefinition row;
    row.name = args.empty() ? std::string() : args[0];
    bool ok = args.size() == 9 && ParseInt(args[5], row.period);
    for (size_t i : {1, 2, 3, 4, 6, 7, 8}) ok = ok && ParseFloats(args[i], v) && v.size() == (i < 5 ? i : i - 1);
    if (!ok) {
      why = "camerashake is NAME DURATION PITCH YAW ROLL PERIOD FADEIN FADEOUT RADIUS";
      return -1;
    }
    row.duration = v[0];
    row.pitch = v[1];
    row.yaw = v[2];
    row.roll = v[3];
    row.fadeIn = v[4];
    row.fadeOut = v[5];
    row.radius = v[6];
    shakes.push_back(row);
    return 1;
  }
  return 0;
}

namespace {

bool ParseAxisButtons(const std::string& text, std::vector<tools::ControllerLayout::AxisButtons>& out) {
  if (text == "-") return true;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    std::istringstream parts(item);
    std::string a, b, c;
    tools::ControllerLayout::AxisButtons e{};
    if (!std::getline(parts, a, ':') || !std::getline(parts, b, ':') || !std::getline(parts, c) ||
        !ParseInt(a, e.negative) || !ParseInt(b, e.positive) || !ParseInt(c, e.axis))
      return false;
    out.push_back(e);
  }
  return true;
}

}  // namespace

// 1 when the line was a controller line, 0 when it is not one, -1 (with why)
// when it is malformed.
int ControllerLine(const std::string& word, const std::vector<std::string>& args, ControllerLines& lines,
                   std::vector<tools::ChunkFileResource>& records, std::string& why) {
  if (word == "axisresponse") {
    std::array<tools::ResponseCurve, 3> curves;
    for (size_t i = 0; i < 3; ++i) {
      std::vector<float> v;
      if (args.size() != 3 || !ParseFloats(args[i], v) || v.size() != 4) {
        why = "axisresponse takes three curves x1,y1,x2,y2";
        return -1;
      }
      curves[i] = {v[0], v[1], v[2], v[3]};
    }
    records.push_back(tools::ControllerAxisResponseResource(curves));
    return 1;
  }
  if (word == "rumble") {
    std::vector<float> duration, big;
    int32_t small = 0;
    if (args.size() != 4 || !ParseFloats(args[1], duration) || duration.size() != 1 || !ParseInt(args[2], small) ||
        !ParseFloats(args[3], big) || big.size() != 1) {
      why = "rumble is NAME DURATION SMALL BIG";
      return -1;
    }
    lines.rumble.push_back({args[0], duration[0], small, big[0]});
    return 1;
  }
  if (word == "layout") {
    tools::ControllerLayout layout;
    if (args.size() < 3 || args.size() > 4 || (args[0] != "onfoot" && args[0] != "vehicle") ||
        !ParsePairs(args[1], layout.buttons) || !ParsePairs(args[2], layout.sticks) ||
        (args.size() == 4 && !ParseAxisButtons(args[3], layout.axisButtons))) {
      why = "layout is onfoot|vehicle BUTTONS STICKS [AXISBUTTONS] with ID:CONTROL and NEG:POS:AXIS lists";
      return -1;
    }
    (args[0] == "onfoot" ? lines.onFoot : lines.vehicle).push_back(layout);
    return 1;
  }
  return 0;
}

void FinishControllerLines(const ControllerLines& lines, std::vector<tools::ChunkFileResource>& records) {
  if (!lines.rumble.empty()) records.push_back(tools::RumbleDatabaseResource(lines.rumble));
  if (!lines.onFoot.empty() || !lines.vehicle.empty())
    records.push_back(tools::ControllerConfigurationResource(lines.onFoot, lines.vehicle));
}

// The weapon list
// "weapon ID AMMOTYPE CLIP PICKUP COST RELOAD REFIRE FIRESOUND [VIEWCLASS
// [DAMAGE [SPAWNCLASS [STAY]]]]" (FIRESOUND "-" for none; VIEWCLASS the
// creature class of the first-person model, which needs an animation class,
// "-" for none; DAMAGE a shot's damage, 0 without it; SPAWNCLASS the
// creature class a thrown weapon throws, "-" for none, which makes it an
// item that comes with its ammunition; STAY the seconds a throw's action
// stays after the throw, 0 without it): 1 when the line was a weapon line,
// 0 when it is not one, -1 (with why) when it is malformed.
int WeaponLine(const std::string& word, const std::vector<std::string>& args,
               std::vector<tools::WeaponDefinition>& weapons, std::string& why) {
  if (word != "weapon") return 0;
  tools::WeaponDefinition w;
  std::vector<float> reload, refire;
  float damage = 0.0f, stay = 0.0f;
  if (args.size() < 8 || args.size() > 12 ||
      (args.size() >= 10 && (!ParseNumber(args[9], damage) || damage < 0.0f)) ||
      (args.size() == 12 && (!ParseNumber(args[11], stay) || stay < 0.0f)) || !ParseInt(args[0], w.id) ||
      !ParseInt(args[1], w.ammoType) || !ParseInt(args[2], w.clipSize) || !ParseInt(args[3], w.pickupAmmo) ||
      !ParseInt(args[4], w.ammoPerShot) || !ParseFloats(args[5], reload) || reload.size() != 1 ||
      !ParseFloats(args[6], refire) || refire.size() != 1) {
    why = "weapon is ID AMMOTYPE CLIP PICKUP COST RELOAD REFIRE FIRESOUND [VIEWCLASS [DAMAGE [SPAWNCLASS [STAY]]]]";
    return -1;
  }
  if (stay > 0.0f) w.floats[16] = stay;
  w.floats[20] = reload[0];
  if (damage > 0.0f) w.floats[40] = damage;
  w.floats[364] = refire[0];
  if (args[7] != "-") w.names[392] = args[7];
  if (args.size() >= 9 && args[8] != "-") w.names[136] = args[8];
  // A weapon that throws a class is an item handed out with its
  // ammunition (kind 1).
  if (args.size() >= 11 && args[10] != "-") {
    w.names[132] = args[10];
    w.ints[152] = 1;
  }
  weapons.push_back(w);
  return 1;
}

// Gun classes
// "pistolcharge ID EFFECT SECONDS SOUND" ("-" for no name): the charge
// record of a weapon listed before it. 1 when the line was one, 0 when it
// is not one, -1 (with why) when it is malformed.
int GunClassLine(const std::string& word, const std::vector<std::string>& args,
                 std::vector<tools::WeaponDefinition>& weapons, std::string& why) {
  if (word != "pistolcharge") return 0;
  int32_t id = 0;
  std::vector<float> seconds;
  if (args.size() != 4 || !ParseInt(args[0], id) || !ParseFloats(args[2], seconds) || seconds.size() != 1) {
    why = "pistolcharge is ID EFFECT SECONDS SOUND";
    return -1;
  }
  for (tools::WeaponDefinition& w : weapons) {
    if (w.id != id) continue;
    w.subRecords[440] = tools::PistolChargeRecord(args[1] == "-" ? "" : args[1], seconds[0],
                                                   args[3] == "-" ? "" : args[3]);
    return 1;
  }
  why = "pistolcharge names weapon " + args[0] + ", which no weapon line before it lists";
  return -1;
}

// Lock-on, scope and rail records
// The sub-records of the rocket launcher, the sniper rifle and the rail
// laser (record 428 lock-on with the rocket class at 132 and the lock-on
// word at 156; zoom levels at 60 with the time at 68 and the scope at 456;
// the beam length at 40, the rail record at 432 and the charged shot's
// record at 412: its initial charge, also the threshold of the damage per
// unit, its maximum and its growth in units a second), added to the weapon
// of that id declared before:
//   weaponlock ID ROCKET MISSILE LOCKS HOLD DELAY RANGE RADIUS ANGLE [LIVE]
//                                (LIVE: rockets in flight at once, record
//                                48; none given: no limit)
//   weaponscope ID FOVS ZOOMTIME KICK ALTKICK   (FOVS: comma list, degrees)
//   weaponrail ID LENGTH BASE PERUNIT RADIUS INITIAL MAXIMUM RATE [PHASESPEED BEAMEFFECT]
// 1 when read, 0 when the word is another line's, -1 (with why) when
// malformed.
int GunRecordLine(const std::string& word, const std::vector<std::string>& args,
                  std::vector<tools::WeaponDefinition>& weapons, std::string& why) {
  static const std::map<std::string, size_t> kArgs = {{"weaponlock", 9}, {"weaponscope", 5}, {"weaponrail", 8}};
  const auto form = kArgs.find(word);
  if (form == kArgs.end()) return 0;
  int32_t id = 0;
  tools::WeaponDefinition* w = nullptr;
  // The rail line may end with the drawn beam's phase speed and effect, the
  // lock line with the limit of rockets in flight.
  const bool railBeam = word == "weaponrail" && args.size() == form->second + 2;
  const bool lockLive = word == "weaponlock" && args.size() == form->second + 1;
  if ((args.size() == form->second || railBeam || lockLive) && ParseInt(args[0], id)) {
    for (tools::WeaponDefinition& d : weapons) w = d.id == id ? &d : w;
  }
  std::vector<float> f(args.size(), 0.0f);
  bool ok = w != nullptr;
  if (word == "weaponlock") {
    for (size_t i = 3; ok && i < args.size(); ++i) ok = ParseNumber(args[i], f[i]);
    if (ok) {
      w->names[132] = args[1];
      w->ints[156] = 1;
      w->ints[48] = lockLive ? static_cast<int32_t>(f[9]) : -1;
      w->subRecords[428] = tools::LockOnSubRecord(
          {.missileClass = args[2], .maxLocks = static_cast<int32_t>(f[3]), .minHold = f[4], .lockDelay = f[5],
           .range = f[6], .ringRadius = f[7], .baseAngle = f[8]});
    }
  } else if (word == "weaponscope") {
    std::vector<float> fovs;
    ok = ok && ParseFloats(args[1], fovs) && !fovs.empty();
    for (size_t i = 2; ok && i < args.size(); ++i) ok = ParseNumber(args[i], f[i]);
    if (ok) {
      w->zoomLevels.clear();
      for (float fov : fovs) w->zoomLevels.push_back({fov, 0.0f, 0.0f, 0.0f});
      w->floats[68] = f[2];
      w->subRecords[456] =
          tools::ScopeSubRecord({.primaryKick = f[3], .alternateKick = f[4]});
    }
  } else {
    for (size_t i = 1; ok && i < form->second + (railBeam ? 1 : 0); ++i) ok = ParseNumber(args[i], f[i]);
    if (ok) {
      w->floats[40] = f[1];  // the beam's length
      w->subRecords[432] = tools::RailSubRecord({.baseDamage = f[2], .damagePerUnit = f[3], .radius = f[4],
                                                 .beamPhaseSpeed = railBeam ? f[8] : 0.0f,
                                                 .beamEffect = railBeam ? args[9] : std::string()});
      tools::ChargeParameters charge;
      charge.rate = charge.maxRate = f[7];
      charge.initial = f[5];
      charge.maxCharge = f[6];
      w->subRecords[412] = tools::ChargeRecord(charge);
    }
  }
  if (!ok) {
    why = word + " names a weapon declared before and its numbers (see the line forms)";
    return -1;
  }
  return 1;
}

// Weapon effects
// The weapon effects of an instant-hit weapon declared before (its
// instant-hit parameters from record 160: the light flash at 188, the
// tracer at 220):
//   weaponeffects ID SPEED WIDTH STREAK REAR FRONT BLEND FLASH RADIUS DURATION [TYPE]
// REAR and FRONT are r,g,b,a and FLASH r,g,b (0..1); TYPE the damage type
// of the shot's hits (at 276; none without). 1 when read, 0 when the word
// is another line's, -1 (with why) when malformed.
int WeaponEffectsLine(const std::string& word, const std::vector<std::string>& args,
                      std::vector<tools::WeaponDefinition>& weapons, std::string& why) {
  if (word != "weaponeffects") return 0;
  int32_t id = 0, blend = 0;
  tools::WeaponDefinition* w = nullptr;
  int32_t damageType = 0;
  const bool typed = args.size() == 11;
  if ((args.size() == 10 || typed) && ParseInt(args[0], id) && (!typed || ParseInt(args[10], damageType))) {
    for (tools::WeaponDefinition& d : weapons) w = d.id == id ? &d : w;
  }
  float f[10] = {};
  std::vector<float> rear, front, flash;
  bool ok = w != nullptr && ParseFloats(args[4], rear) && rear.size() == 4 && ParseFloats(args[5], front) &&
            front.size() == 4 && ParseInt(args[6], blend) && ParseFloats(args[7], flash) && flash.size() == 3;
  for (size_t i : {1u, 2u, 3u, 8u, 9u}) ok = ok && ParseNumber(args[i], f[i]);
  if (!ok) {
    why = "weaponeffects is ID SPEED WIDTH STREAK REAR FRONT BLEND FLASH RADIUS DURATION [TYPE] of a weapon declared "
          "before";
    return -1;
  }
  constexpr uint32_t kFlash = 188, kTracer = 220, kDamageType = 276;
  if (typed) w->ints[kDamageType] = damageType;
  for (uint32_t i = 0; i < 3; ++i) w->floats[kFlash + 4 * i] = flash[i];
  w->floats[kFlash + 12] = f[8];
  w->floats[kFlash + 16] = f[9];
  w->floats[kTracer] = f[1];
  w->floats[kTracer + 4] = f[2];
  w->floats[kTracer + 8] = f[3];
  for (uint32_t i = 0; i < 4; ++i) {
    w->floats[kTracer + 20 + 4 * i] = rear[i];
    w->floats[kTracer + 36 + 4 * i] = front[i];
  }
  w->ints[kTracer + 52] = blend;
  return 1;
}

// The player's tune
// playertune LEVEL CLASS [OFFSET=VALUE ...] puts the player tune record of
// class CLASS (a "player" class) into the bigfile of level LEVEL, before
// the classes that read it: the writer's default tune with the floats at
// the given byte offsets (hexadecimal with 0x) replaced ("name:TEXT" puts a
// name there, "int:N" a 32-bit integer). 1 when read, 0 when the word is
// another line's, -1 (with why) when malformed.
int PlayerTuneLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                   std::string& why) {
  if (word != "playertune") return 0;
  tools::PlayerTuneDefinition tune = tools::DefaultPlayerTune();
  bool ok = args.size() >= 2;
  for (size_t i = 2; ok && i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    // The key is kept while its end is read: strtoul's end points into it.
    const std::string key = args[i].substr(0, eq);
    char* end = nullptr;
    const unsigned long offset = std::strtoul(key.c_str(), &end, 0);
    float value = 0.0f;
    ok = eq != std::string::npos && eq > 0 && *end == '\0' && offset % 4 == 0 && offset + 4 <= tune.size;
    const std::string text = ok ? args[i].substr(eq + 1) : std::string();
    if (ok && text.rfind("name:", 0) == 0 && text.size() > 5) {
      tune.names[static_cast<uint32_t>(offset)] = text.substr(5);
      continue;
    }
    if (ok && text.rfind("int:", 0) == 0) {
      int32_t number = 0;
      ok = ParseInt(text.substr(4), number);
      if (ok) tune.ints[static_cast<uint32_t>(offset)] = number;
      continue;
    }
    ok = ok && ParseNumber(text, value);
    if (ok) tune.floats[static_cast<uint32_t>(offset)] = value;
  }
  if (!ok) {
    why = "a player tune is LEVEL CLASS [OFFSET=VALUE ...] (4-aligned byte offsets inside the record)";
    return -1;
  }
  lines.levelModels[args[0]].push_back(tools::PlayerTuneResource(args[1], tune));
  return 1;
}

// The AI's tunes
// aitune LEVEL CLASS [OFFSET=VALUE ...] puts the tune record of AI class
// CLASS into the bigfile of level LEVEL, before the classes that read it:
// a record of the AI's size, zero but for the fields given by byte offset
// (hexadecimal with 0x): a float, int:N a 32-bit integer, name:TEXT a word
// pointing at the text. 1 when read, 0 when the word is another line's, -1
// (with why) when malformed.
int AITuneLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
               std::string& why) {
  if (word != "aitune") return 0;
  tools::AITuneDefinition tune;
  bool ok = args.size() >= 2;
  for (size_t i = 2; ok && i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    // The offset's text outlives the parse: end points into it.
    const std::string offsetText = args[i].substr(0, eq);
    char* end = nullptr;
    const unsigned long offset = std::strtoul(offsetText.c_str(), &end, 0);
    ok = eq != std::string::npos && eq > 0 && *end == '\0' && offset % 4 == 0 && offset + 4 <= tune.size;
    const std::string text = ok ? args[i].substr(eq + 1) : std::string();
    const uint32_t at = static_cast<uint32_t>(offset);
    if (ok && text.rfind("name:", 0) == 0 && text.size() > 5) {
      tune.names[at] = text.substr(5);
    } else if (ok && text.rfind("int:", 0) == 0) {
      int32_t value = 0;
      ok = ParseInt(text.substr(4), value);
      if (ok) tune.ints[at] = value;
    } else {
      float value = 0.0f;
      ok = ok && ParseNumber(text, value);
      if (ok) tune.floats[at] = value;
    }
  }
  if (!ok) {
    why = "an AI tune is LEVEL CLASS [OFFSET=VALUE ...] (4-aligned byte offsets inside the record; VALUE a "
          "number, int:N or name:TEXT)";
    return -1;
  }
  std::vector<tools::ChunkFileResource>& models = lines.levelModels[args[0]];
  lines.aiTunes[{args[0], args[1]}] = {models.size(), tune};
  models.push_back(tools::AITuneResource(args[1], tune));
  return 1;
}

int AITuneEffectsLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                      std::string& why) {
  if (word != "aitunefx") return 0;
  const auto tune = args.size() == 12 ? lines.aiTunes.find({args[0], args[1]}) : lines.aiTunes.end();
  int32_t offset = 0, blend = 0;
  float f[12] = {};
  std::vector<float> rear, front, flash;
  bool ok = tune != lines.aiTunes.end() && ParseInt(args[2], offset) && offset >= 0 && offset % 4 == 0 &&
            static_cast<uint32_t>(offset) + 116 <= tune->second.second.size && ParseFloats(args[6], rear) &&
            rear.size() == 4 && ParseFloats(args[7], front) && front.size() == 4 && ParseInt(args[8], blend) &&
            ParseFloats(args[9], flash) && flash.size() == 3;
  for (size_t i : {3u, 4u, 5u, 10u, 11u}) ok = ok && ParseNumber(args[i], f[i]);
  if (!ok) {
    why = "aitunefx is LEVEL CLASS OFFSET SPEED WIDTH STREAK REAR FRONT BLEND FLASH RADIUS DURATION of an aitune "
          "declared before (the record inside its tune)";
    return -1;
  }
  tools::WeaponEffectsDefinition effects;
  effects.tracer.speed = f[3];
  effects.tracer.width = f[4];
  effects.tracer.streakLength = f[5];
  for (int i = 0; i < 4; ++i) {
    effects.tracer.rearColour[i] = rear[i];
    effects.tracer.frontColour[i] = front[i];
  }
  effects.tracer.blend = blend;
  for (int i = 0; i < 3; ++i) effects.flashColour[i] = flash[i];
  effects.flashRadius = f[10];
  effects.flashDuration = f[11];
  effects.flashOffset = 0.0f;
  auto& [at, definition] = tune->second;
  definition.effects[static_cast<uint32_t>(offset)] = effects;
  lines.levelModels[args[0]][at] = tools::AITuneResource(args[1], definition);
  return 1;
}

// aiplacement REGION NAME [revive] [onsignal] gives the AI creature NAME,
// placed before in REGION, its placement properties: it comes back after
// it died, waiting for the revive signal with onsignal.
int AIPlacementLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                    std::string& why) {
  if (word != "aiplacement") return 0;
  tools::AIPlacementDefinition placement;
  bool ok = args.size() >= 2 && args.size() <= 4;
  for (size_t i = 2; ok && i < args.size(); ++i) {
    if (args[i] == "revive") placement.revive = true;
    else if (args[i] == "onsignal") placement.reviveOnSignal = true;
    else ok = false;
  }
  tools::RegionEntity* placed = nullptr;
  if (ok) {
    for (tools::RegionEntity& e : lines.Region(args[0]).entities) placed = e.name == args[1] ? &e : placed;
  }
  if (placed == nullptr) {
    why = ok ? "aiplacement names " + args[1] + ", which no entity line placed in " + args[0] + " before"
             : "an AI placement is REGION NAME [revive] [onsignal]";
    return -1;
  }
  placed->properties = tools::AIPlacementRecord(placement);
  return 1;
}

// loadout LEVEL NAME WEAPONS AMMO [HEALTH ENERGY [BIOMODS]] puts a
// "loadout" chunk into the bigfile of level LEVEL, before the classes whose
// tune names it; BIOMODS are biomod slots (0-4, "SLOT" or "SLOT:LEVEL")
// joined by ','.
// 1 when read, 0 when the word is another line's, -1 (with why) when
// malformed.
int LoadoutLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                std::string& why) {
  if (word != "loadout") return 0;
  tools::LoadoutDefinition loadout;
  auto items = [](const std::string& list) {
    std::vector<std::string> out;
    if (list == "-") return out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) out.push_back(item);
    return out;
  };
  auto slot = [](const std::string& text, size_t count, size_t& out) {
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && out < count;
  };
  bool ok = args.size() == 4 || args.size() == 6 || args.size() == 7;
  for (const std::string& w : ok ? items(args[2]) : std::vector<std::string>()) {
    size_t i = 0;
    ok = ok && slot(w, loadout.weapons.size(), i);
    if (ok) loadout.weapons[i][0] = 1;
  }
  for (const std::string& a : ok ? items(args[3]) : std::vector<std::string>()) {
    const size_t colon = a.find(':');
    size_t i = 0;
    float count = 0.0f;
    ok = ok && colon != std::string::npos && slot(a.substr(0, colon), loadout.ammo.size(), i) &&
         ParseNumber(a.substr(colon + 1), count);
    if (ok) loadout.ammo[i] = static_cast<int32_t>(count);
  }
  for (const std::string& b : ok && args.size() == 7 ? items(args[6]) : std::vector<std::string>()) {
    const size_t colon = b.find(':');
    size_t i = 0;
    float level = 0.0f;
    ok = ok && slot(b.substr(0, colon), loadout.biomods.size(), i) &&
         (colon == std::string::npos || (ParseNumber(b.substr(colon + 1), level) && level >= 0.0f && level < 256.0f));
    if (ok) loadout.biomods[i] = {1, static_cast<uint8_t>(level)};
  }
  for (size_t k = 0; ok && args.size() >= 6 && k < 2; ++k) {
    float level = 0.0f;
    ok = ParseNumber(args[4 + k], level) && level >= 0.0f;
    loadout.minUpgradeLevels[k] = static_cast<uint32_t>(level);
  }
  if (!ok) {
    why = "a loadout is LEVEL NAME WEAPONS AMMO [HEALTH ENERGY [BIOMODS]] (weapon slots 0-9, ammunition SLOT:COUNT "
          "with slots 0-11, biomod slots 0-4)";
    return -1;
  }
  lines.levelModels[args[0]].push_back(tools::LoadoutResource(args[1], loadout));
  return 1;
}

// Puppet stand-in
// puppettune LEVEL CLASS [ID:CLASS ...] puts the descriptor of puppet class
// CLASS, with those weapons, into the bigfile of level LEVEL. 1 when read, 0
// when the word is another line's, -1 (with why) when malformed.
int PuppetLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
               std::string& why) {
  if (word != "puppettune") return 0;
  tools::PuppetTuneDef def;
  def.slowTrails = {tools::CreatureAttachmentDef{}};
  bool ok = args.size() >= 2 && !args[1].empty();
  for (size_t i = 2; ok && i < args.size(); ++i) {
    const size_t colon = args[i].find(':');
    tools::PuppetWeaponDef weapon;
    ok = colon != std::string::npos && colon + 1 < args[i].size() &&
         ParseInt(args[i].substr(0, colon), weapon.weaponId) && weapon.weaponId != 0;
    weapon.model = ok ? args[i].substr(colon + 1) : std::string();
    def.weapons.push_back(weapon);
  }
  if (!ok) {
    why = "a puppet's tune is LEVEL CLASS [ID:CLASS ...] (weapon ids not 0)";
    return -1;
  }
  lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::PuppetTuneRecord(def)));
  return 1;
}

// Avatar marker
int AvatarLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
               std::string& why) {
  if (word != "avatartune") return 0;
  tools::AvatarTuneDef def;
  std::vector<float> height;
  bool ok = args.size() >= 5 && !args[1].empty() && !args[2].empty() && ParseInt(args[3], def.markerNode) &&
            def.markerNode >= -1 && ParseFloats(args[4], height) && height.size() == 1;
  if (!ok) {
    why = "an avatar's tune is LEVEL CLASS MODEL NODE HEIGHT [PULSE ...] (node -1 or above)";
    return -1;
  }
  def.markerModel = args[2];
  def.markerHeight = height[0];
  for (size_t i = 5; i < args.size(); ++i) def.markerPulse += (i > 5 ? " " : "") + args[i];
  lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::AvatarTuneRecord(def)));
  return 1;
}

// Objectives
// objectives REGION NAME ... lists the objectives of a level region (its
// "objectvs" sub-chunk), in order.
int ObjectivesLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                   std::string& why) {
  if (word != "objectives") return 0;
  if (args.size() < 2) {
    why = "objectives is REGION NAME ...";
    return -1;
  }
  tools::RegionChunk& region = lines.Region(args[0]);
  for (size_t i = 1; i < args.size(); ++i) region.objectives.push_back(tools::ObjectiveName{args[i], 0});
  return 1;
}

// Game networks
// gamenet REGION NAME NODE,NODE,... [A-B ...] puts network NAME, over the
// creature names NODE and the links A-B between them, into the "gamenet"
// sub-chunk of region REGION. 1 when read, 0 when the word is another
// line's, -1 (with why) when malformed.
int GameNetLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                std::string& why) {
  if (word != "gamenet") return 0;
  tools::GameNetDesc net;
  bool ok = args.size() >= 3 && !args[1].empty();
  for (size_t start = 0; ok && start <= args[2].size();) {
    const size_t comma = std::min(args[2].find(',', start), args[2].size());
    net.nodes.push_back(args[2].substr(start, comma - start));
    ok = !net.nodes.back().empty();
    start = comma + 1;
  }
  for (size_t i = 3; ok && i < args.size(); ++i) {
    const size_t dash = args[i].find('-');
    ok = dash != std::string::npos && dash > 0 && dash + 1 < args[i].size();
    if (ok) net.links.emplace_back(args[i].substr(0, dash), args[i].substr(dash + 1));
  }
  if (!ok) {
    why = "a game network is REGION NAME NODE,NODE,... [A-B ...]";
    return -1;
  }
  net.name = args[1];
  lines.Region(args[0]).gameNets.push_back(net);
  return 1;
}

// Map plans
// mapplan REGION GROUP NAME CX,CY,CZ WIDTH DEPTH TEXTURE puts a plan of the
// map (its centre, its extent along x and y, its texture, "-" for none)
// into the cell group's "mapplans" chunk; mapmanager puts the map
// manager's record among the start-up records. 1 when read, 0 when the word
// is another line's, -1 (with why) when malformed.
int MapPlanLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                std::vector<tools::ChunkFileResource>& records, std::string& why) {
  if (word == "mapmanager") {
    if (!args.empty()) {
      why = "mapmanager takes no arguments";
      return -1;
    }
    records.push_back(tools::MapManagerResource());
    return 1;
  }
  if (word != "mapplan") return 0;
  tools::CellGroupMapPlane plan;
  float centre[3];
  if (args.size() != 7 || args[2].empty() || !ParseVector(args[3], centre) || !ParseNumber(args[4], plan.width) ||
      !ParseNumber(args[5], plan.depth) || plan.width <= 0.0f || plan.depth <= 0.0f) {
    why = "a map plan is REGION GROUP NAME CX,CY,CZ WIDTH DEPTH TEXTURE (width and depth above 0, \"-\" for no "
          "texture)";
    return -1;
  }
  if (FindCellGroup(args, lines, why) == nullptr) return -1;
  plan.centre = {centre[0], centre[1], centre[2]};
  plan.name = args[2];
  plan.texture = args[6] == "-" ? std::string() : args[6];
  lines.mapPlans[args[1]].push_back(plan);
  return 1;
}

}  // namespace disc
