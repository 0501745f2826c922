// The archive source's object lines: object tunes, riot doors, attack
// drones, vehicles, breakables, damage volumes, point lines, mines, object
// classes, shots and surfaces, and collectibles.
#include "ArchiveLines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tools/AttackDroneWriter.h"
#include "tools/CollectibleWriter.h"
#include "tools/GrenadeWriter.h"
#include "tools/MineBarbWriter.h"
#include "tools/MissileWriter.h"
#include "tools/MoverWriter.h"
#include "tools/ObjectTuneWriter.h"
#include "tools/SquibWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/VehicleRecordWriter.h"

namespace disc {

// Stations and usable objects
// stationtune LEVEL CLASS PROMPT AMBIENT COOLDOWN BUSY READY USED NOTHING
// and usabletune LEVEL CLASS PROMPT put the tune record of class CLASS (a
// supply station, or a ladder or fence) into the bigfile of level LEVEL,
// before the classes that read it; '-' names nothing. 1 when read, 0 when
// the word is another line's, -1 (with why) when malformed.
int ObjectTuneLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                   std::string& why) {
  auto name = [](const std::string& a) { return a == "-" ? std::string() : a; };
  if (word == "usabletune") {
    if (args.size() != 3) {
      why = "a usable object's tune is LEVEL CLASS PROMPT";
      return -1;
    }
    lines.levelModels[args[0]].push_back(
        tools::TuneRecordResource("tunedata", args[1], tools::UsableObjectRecord(name(args[2]))));
    return 1;
  }
  if (word != "stationtune") return 0;
  tools::StationTuneDefinition tune;
  if (args.size() != 9 || !ParseNumber(args[4], tune.cooldown)) {
    why = "a station's tune is LEVEL CLASS PROMPT AMBIENT COOLDOWN BUSY READY USED NOTHING";
    return -1;
  }
  tune.promptText = name(args[2]);
  tune.ambientSound = name(args[3]);
  tune.busySound = name(args[5]);
  tune.readySound = name(args[6]);
  tune.usedSound = name(args[7]);
  tune.nothingSound = name(args[8]);
  lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::StationTuneRecord(tune)));
  return 1;
}

// Riot doors
// riotdoortune LEVEL CLASS PANELCLASS HACKTIME PROMPTCLOSED PROMPTOPEN puts
// the class record of riot door class CLASS (its panels of class PANELCLASS
// at markers 1 and 2 of its model, answering a hack query with HACKTIME
// seconds while it bars the local team) into the bigfile of level LEVEL;
// '-' names nothing. 1 when read, 0 when the word is another line's, -1
// (with why) when malformed.
int RiotDoorLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                 std::string& why) {
  if (word != "riotdoortune") return 0;
  auto name = [](const std::string& a) { return a == "-" ? std::string() : a; };
  tools::RiotDoorDefinition door;
  if (args.size() != 6 || !ParseNumber(args[3], door.hackTime)) {
    why = "a riot door's tune is LEVEL CLASS PANELCLASS HACKTIME PROMPTCLOSED PROMPTOPEN";
    return -1;
  }
  door.panelClass = name(args[2]);
  door.promptClosed = name(args[4]);
  door.promptOpen = name(args[5]);
  lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::RiotDoorRecord(door)));
  return 1;
}

// Team bases and flags
// teambasetune LEVEL CLASS RADIUS TEAM [PROMPT] puts the class record of
// team base class CLASS (capture radius RADIUS, team TEAM, use prompt text
// id PROMPT or none), or of a flag, bomb or bomb target class, whose record
// has the same layout (pick-up radius), into the bigfile of level LEVEL. 1
// when read, 0 when the word is another line's, -1 (with why) when
// malformed.
int TeamBaseLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                 std::string& why) {
  if (word != "teambasetune") return 0;
  tools::TeamBaseDefinition base;
  if ((args.size() != 4 && args.size() != 5) || !ParseNumber(args[2], base.radius) || !(base.radius > 0.0f) ||
      !ParseInt(args[3], base.team) || base.team < 0 || base.team > 1) {
    why = "a team base's tune is LEVEL CLASS RADIUS TEAM [PROMPT] (a radius above 0, team 0 or 1)";
    return -1;
  }
  if (args.size() == 5) base.promptText = args[4];
  lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::TeamBaseRecord(base)));
  return 1;
}

// Assault bases
// assaultbasetune LEVEL CLASS HEALTH TEAM ARMOUR [SHIELD [PROMPT]] puts the
// class record of assault base class CLASS (full health HEALTH, team TEAM,
// armour class ARMOUR, shield class SHIELD or none ('-'), use prompt text
// id PROMPT or none) into the bigfile of level LEVEL. 1 when read, 0 when
// the word is another line's, -1 (with why) when malformed.
int AssaultBaseLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                    std::string& why) {
  if (word != "assaultbasetune") return 0;
  float health = 0.0f;
  int32_t team = -1, armour = 0;
  if (args.size() < 5 || args.size() > 7 || !ParseNumber(args[2], health) || !(health > 0.0f) ||
      !ParseInt(args[3], team) || team < 0 || team > 1 || !ParseInt(args[4], armour) || armour < 0) {
    why = "an assault base's tune is LEVEL CLASS HEALTH TEAM ARMOUR [SHIELD [PROMPT]] (a health above 0, team 0 or 1, "
          "an armour class of at least 0, '-' for no shield)";
    return -1;
  }
  const std::string shield = args.size() >= 6 && args[5] != "-" ? args[5] : std::string();
  const std::string prompt = args.size() == 7 ? args[6] : std::string();
  lines.levelModels[args[0]].push_back(
      tools::TuneRecordResource("tunedata", args[1], tools::AssaultBaseRecord(health, team, armour, shield, prompt)));
  return 1;
}

// Capture points
// assaultpointtune LEVEL CLASS SECONDS [PROMPT] puts the class record of
// capture point class CLASS (the seconds the multitool takes to capture it,
// its use prompt's text id PROMPT or none) into the bigfile of level LEVEL.
// 1 when read, 0 when the word is another line's, -1 (with why) when
// malformed.
int AssaultPointLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                     std::string& why) {
  if (word != "assaultpointtune") return 0;
  float seconds = 0.0f;
  if ((args.size() != 3 && args.size() != 4) || !ParseNumber(args[2], seconds) || !(seconds > 0.0f)) {
    why = "a capture point's tune is LEVEL CLASS SECONDS [PROMPT] (a time above 0)";
    return -1;
  }
  const std::string prompt = args.size() == 4 ? args[3] : std::string();
  lines.levelModels[args[0]].push_back(
      tools::TuneRecordResource("tunedata", args[1], tools::AssaultPointRecord(seconds, prompt)));
  return 1;
}

// Attack drones
// attackdronetune LEVEL CLASS DRONELET MAXDRONES LIFETIME SPEED puts the
// class data of attack drone class CLASS (its dronelets of class DRONELET)
// into the bigfile of level LEVEL. 1 when read, 0 when the word is another
// line's, -1 (with why) when malformed.
int AttackDroneLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                    std::string& why) {
  if (word != "attackdronetune") return 0;
  tools::AttackDroneSource source;
  if (args.size() != 6 || args[2].empty() || !ParseInt(args[3], source.maxDrones) || source.maxDrones < 0 ||
      source.maxDrones > 255 || !ParseNumber(args[4], source.lifetime) || !ParseNumber(args[5], source.speed)) {
    why = "an attack drone's tune is LEVEL CLASS DRONELET MAXDRONES LIFETIME SPEED (at most 255 drones)";
    return -1;
  }
  source.droneletClass = args[2];
  lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::AttackDroneRecord(source)));
  return 1;
}

namespace {

// "type=N": a projectile type from 1 to 255.
bool ProjectileType(const std::string& option, int32_t& type) {
  return ParseInt(option.substr(5), type) && type >= 1 && type <= 255;
}

// Vehicles
// vehiclegentune LEVEL CLASS VEHICLECLASS WRECKSECONDS RESPAWNSECONDS puts
// the record of a networked match's vehicle generator.
// vehicletune LEVEL CLASS KIND HEALTH TURRETS FRACTION,... WRECK [OPTION ...]
// puts the class record of a vehicle of that kind (1 car, 3 tank, 50
// walker, 100 emplacement, 200 and 201 mounts) with TURRETS turret seats
// and damage stages at those fractions of its health into the level's
// bigfile; WRECK names the wreck's class ('-' none). Options make it
// drivable and armed: "drive" gives the kind its default controller (or
// the walker its move record), "drive=HL,HW,HH,MPH" one whose body has
// those half sizes and that top speed in miles per hour (a car's
// suspension travel 4 with wheels of radius 2); "damping=F", after a
// car's "drive", its suspension's damping factor; "gun=PROJECTILE",
// "launcher=PROJECTILE[:SOUND]" and "horn=SOUND" give the first seat a gun,
// a launcher (SOUND: its launch's sound) and a horn with the writers'
// defaults ('-' names nothing); "light=R,G,B,RANGE,FORWARD"
// gives it a light carried FORWARD units ahead of its aim while seated;
// "rig=YAWLIMIT,PITCHDOWN,PITCHUP" lets its aiming rig turn that far
// (radians, at 2 radians a second);
// "shadow=KIND,RADIUS,FADE,ANGLE"
// gives the vehicle its shadow (3 blob with the default texture, 4
// projected, 5 projected group), ",WIDTH,LENGTH" after it the blob's base
// sizes (hundredths of the shadow model). 1 when read, 0 when the word
// is another line's, -1 (with why) when malformed.
bool VehicleOption(const std::string& option, tools::VehicleClassDefinition& def) {
  const size_t eq = option.find('=');
  const std::string key = option.substr(0, eq);
  const std::string value = eq == std::string::npos ? std::string() : option.substr(eq + 1);
  const std::string name = value == "-" ? std::string() : value;
  tools::SeatDefinition& seat = def.kind == 100 && !def.turrets.empty() ? def.turrets[0].seat : def.driverSeat;
  if (key == "drive") {
    std::vector<float> size;
    if (eq != std::string::npos && (!ParseFloats(value, size) || size.size() != 4)) return false;
    for (float v : size) {
      if (!(v > 0.0f)) return false;
    }
    auto shape = [&size](tools::BodyDefinition& body, float& speed) {
      if (size.empty()) return;
      for (int i = 0; i < 3; ++i) body.halfSize[i] = size[static_cast<size_t>(i)];
      speed = size[3];
    };
    if (def.kind == 1) {
      def.car = tools::WheeledDefinition();
      shape(def.car->body, def.car->topSpeedMph);
      // Half the writer's suspension: the springs stay stable at the
      // controllers' 1/60 s step down to a travel of about 4.
      if (!size.empty()) def.car->travel = 4.0f, def.car->wheelRadius = 2.0f;
    } else if (def.kind == 3) {
      def.tank = tools::TrackedDefinition();
      shape(def.tank->body, def.tank->topSpeedMph);
    } else if (def.kind == 50) {
      def.walker = tools::WalkerDefinition();
      if (!size.empty()) def.walker->walkSpeed = size[3] * 17.6f;
    } else if (def.kind == 200) {
      def.hover = tools::HoverDefinition();
      float unused = 0.0f;
      shape(def.hover->body, unused);
    } else if (def.kind == 201) {
      def.legged = tools::LeggedDefinition();
      float unused = 0.0f;
      shape(def.legged->body, unused);
    } else {
      return false;
    }
    return true;
  }
  if (eq == std::string::npos || value.empty()) return false;
  if (key == "damping") {
    float damping = 0.0f;
    if (def.kind != 1 || !def.car || !ParseNumber(value, damping) || !(damping > 0.0f) || !std::isfinite(damping))
      return false;
    def.car->damping = damping;
  } else if (key == "gun") {
    seat.gun = tools::GunDefinition();
    seat.gun->projectile = name;
  } else if (key == "launcher") {
    const size_t colon = value.find(':');
    const std::string projectile = value.substr(0, colon);
    seat.launcher = tools::LauncherDefinition();
    seat.launcher->projectile = projectile == "-" ? std::string() : projectile;
    if (colon != std::string::npos) {
      if (colon + 1 >= value.size()) return false;
      seat.launcher->feedback = value.substr(colon + 1);
    }
  } else if (key == "horn") {
    seat.horn = tools::HornDefinition();
    seat.horn->sound = name;
  } else if (key == "light") {
    std::vector<float> v;
    if (!ParseFloats(value, v) || v.size() != 5 || !(v[3] > 0.0f)) return false;
    seat.light = tools::SeatLightDefinition();
    for (int i = 0; i < 3; ++i) seat.light->colour[i] = v[static_cast<size_t>(i)];
    seat.light->range = v[3];
    seat.light->offset[0] = v[4];
  } else if (key == "rig") {
    std::vector<float> v;
    if (!ParseFloats(value, v) || v.size() != 3 || !(v[0] >= 0.0f && v[1] >= 0.0f && v[2] >= 0.0f)) return false;
    seat.yawLimit = v[0], seat.pitchDown = v[1], seat.pitchUp = v[2];
    seat.yawSpeed = seat.pitchSpeed = 2.0f;
  } else if (key == "shadow") {
    std::vector<float> v;
    if (!ParseFloats(value, v) || (v.size() != 4 && v.size() != 6) || !(v[2] >= 0.0f && v[2] < 1.0f)) return false;
    def.shadow.kind = static_cast<int32_t>(v[0]);
    def.shadow.radius = v[1], def.shadow.fadeStart = v[2], def.shadow.angle = v[3];
    if (v.size() == 6) def.shadow.widthBase = v[4], def.shadow.lengthBase = v[5];
  } else {
    return false;
  }
  return true;
}

}  // namespace

int VehicleLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                std::string& why) {
  if (word == "vehiclegentune") {
    float wreck = 0.0f, respawn = 0.0f;
    if (args.size() != 5 || !ParseNumber(args[3], wreck) || !ParseNumber(args[4], respawn) || wreck < 0.0f ||
        respawn < 0.0f) {
      why = "a vehicle generator's tune is LEVEL CLASS VEHICLECLASS WRECKSECONDS RESPAWNSECONDS";
      return -1;
    }
    lines.levelModels[args[0]].push_back(
        tools::TuneRecordResource("tunedata", args[1], tools::VehicleGeneratorRecord(args[2], wreck, respawn)));
    return 1;
  }
  if (word != "vehicletune") return 0;
  tools::VehicleClassDefinition def;
  int32_t turrets = 0;
  std::vector<float> fractions;
  if (args.size() < 7 || !ParseInt(args[2], def.kind) || !ParseNumber(args[3], def.maximumHealth) ||
      !(def.maximumHealth > 0.0f) || !ParseInt(args[4], turrets) || turrets < 0 || turrets > 8 ||
      !ParseFloats(args[5], fractions)) {
    why = "a vehicle's tune is LEVEL CLASS KIND HEALTH TURRETS FRACTION,... WRECK [OPTION ...] (health above 0, 0 to 8 "
          "turrets)";
    return -1;
  }
  def.turrets.resize(static_cast<size_t>(turrets));
  for (float f : fractions) def.stages.push_back({f, "", "", 0, 0.0f});
  if (args[6] != "-") def.wreckClass = args[6];
  for (size_t i = 7; i < args.size(); ++i) {
    if (!VehicleOption(args[i], def)) {
      why = "a vehicle's option is drive, damping=F (a car's, after drive), gun=PROJECTILE, launcher=PROJECTILE[:SOUND], horn=SOUND, light=R,G,B,RANGE,FORWARD or "
            "shadow=KIND,RADIUS,FADE,ANGLE[,WIDTH,LENGTH], not '" + args[i] + "'";
      return -1;
    }
  }
  lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::VehicleClassRecord(def)));
  return 1;
}

// Breakable objects and volumes
// damageabletune LEVEL CLASS HEALTH FRACTION,... [STATESOUND] [debris=CLASS:N,...]
// [blast=CLASS]: the record of a breakable object whose damage states
// begin at those fractions of its health (each state playing STATESOUND
// when given; '-' for none), which throws N pieces of each debris CLASS and
// sets off the blast CLASS (an explosive barrel) when destroyed;
// breakable REGION CLASS NAME X,Y,Z DROP places one that drops a
// collectible of class DROP; rubbletune LEVEL CLASS FRICTION RESTITUTION
// SPIN: a rubble piece's record; windowtune LEVEL
// CLASS HEALTH ARMOUR BREAKSOUND BREAKEFFECT COUNT: a window's record ('-'
// names nothing); both go into the level's bigfile before the classes that
// read them. volume REGION CLASS NAME X,Y,Z SX,SY,SZ places a box volume of
// that size. 1 when read, 0 when the word is another line's, -1 (with why)
// when malformed.
int BreakableLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                  std::string& why) {
  auto name = [](const std::string& a) { return a == "-" ? std::string() : a; };
  if (word == "damageabletune") {
    tools::DamageableDefinition def;
    std::vector<float> fractions;
    size_t count = args.size();
    bool ok = true;
    // The options after the fixed words, in any order.
    while (ok && count >= 5 && args[count - 1].find('=') != std::string::npos) {
      const std::string& option = args[count - 1];
      if (option.rfind("debris=", 0) == 0 && def.debris.empty()) {
        std::istringstream in(option.substr(7));
        for (std::string item; ok && std::getline(in, item, ',');) {
          const size_t colon = item.find(':');
          int32_t pieces = 0;
          ok = colon != std::string::npos && colon > 0 && ParseInt(item.substr(colon + 1), pieces) && pieces > 0;
          if (ok) def.debris.emplace_back(item.substr(0, colon), pieces);
        }
        ok = ok && !def.debris.empty();
      } else if (option.rfind("blast=", 0) == 0 && option.size() > 6 && def.deathEffect.empty()) {
        def.deathEffect = option.substr(6);
      } else {
        ok = false;
      }
      --count;
    }
    if (!ok || (count != 4 && count != 5) || !ParseNumber(args[2], def.maximumHealth) ||
        !(def.maximumHealth > 0.0f) || !ParseFloats(args[3], fractions) || fractions.empty()) {
      why = "a breakable object's tune is LEVEL CLASS HEALTH FRACTION,... [STATESOUND] [debris=CLASS:N,...] "
            "[blast=CLASS] (health and counts above 0)";
      return -1;
    }
    for (float f : fractions) {
      tools::DamageStateDefinition state;
      state.fraction = f;
      if (count == 5) state.sound = name(args[4]);
      def.states.push_back(state);
    }
    lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::DamageableRecord(def)));
    return 1;
  }
  if (word == "breakable") {
    tools::RegionEntity e;
    if (args.size() != 5 || !ParseVector(args[3], e.position) || args[4].empty()) {
      why = "a breakable is REGION CLASS NAME X,Y,Z DROP";
      return -1;
    }
    e.className = args[1];
    e.name = args[2];
    // The placement's parameters: the dropped class's name first.
    tools::TuneBlockBuilder parameters;
    parameters.Reserve(4);
    parameters.PutName(0, args[4]);
    e.properties = parameters.Record();
    lines.Region(args[0]).entities.push_back(e);
    return 1;
  }
  if (word == "rubbletune") {
    tools::RubbleDefinition def;
    if (args.size() != 5 || !ParseNumber(args[2], def.friction) || !ParseNumber(args[3], def.restitution) ||
        !ParseNumber(args[4], def.spinJitter)) {
      why = "a rubble piece's tune is LEVEL CLASS FRICTION RESTITUTION SPIN";
      return -1;
    }
    lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::RubbleRecord(def)));
    return 1;
  }
  if (word == "windowtune") {
    tools::WindowDefinition def;
    if (args.size() != 7 || !ParseNumber(args[2], def.health) || !ParseInt(args[3], def.armourClass) ||
        !ParseInt(args[6], def.breakEffectCount) || def.breakEffectCount < 0) {
      why = "a window's tune is LEVEL CLASS HEALTH ARMOUR BREAKSOUND BREAKEFFECT COUNT (count not negative)";
      return -1;
    }
    def.breakSound = name(args[4]);
    def.breakEffect = name(args[5]);
    lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::WindowRecord(def)));
    return 1;
  }
  if (word != "volume") return 0;
  tools::RegionEntity e;
  float size[3] = {};
  if (args.size() != 5 || !ParseVector(args[3], e.position) || !ParseVector(args[4], size) ||
      !(size[0] > 0.0f && size[1] > 0.0f && size[2] > 0.0f)) {
    why = "a volume is REGION CLASS NAME X,Y,Z SX,SY,SZ (sizes above 0)";
    return -1;
  }
  e.className = args[1];
  e.name = args[2];
  e.properties = tools::VolumeShapeRecord({0, size[0], size[1], size[2], 0.0f});
  lines.Region(args[0]).entities.push_back(e);
  return 1;
}

// Damage volumes
// damagevolumetune LEVEL CLASS DAMAGE TYPE INTERVAL [sweep]: the class
// record (damage and interval not negative, the type 0 to 10; "sweep": it
// hurts every creature inside, not only the player); damagevolume REGION
// CLASS NAME X,Y,Z SX,SY,SZ: an active box volume there. 1 when read, 0
// when the word is another line's, -1 (with why) when malformed.
int DamageVolumeLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                     std::string& why) {
  if (word == "damagevolumetune") {
    tools::DamageVolumeDefinition def;
    const bool sweeps = args.size() == 6 && args[5] == "sweep";
    if ((args.size() != 5 && !sweeps) || !ParseNumber(args[2], def.damage) || !(def.damage >= 0.0f) ||
        !ParseInt(args[3], def.damageType) || def.damageType < 0 || def.damageType > 10 ||
        !ParseNumber(args[4], def.hitInterval) || !(def.hitInterval >= 0.0f)) {
      why = "a damage volume's tune is LEVEL CLASS DAMAGE TYPE INTERVAL [sweep] (damage and interval not negative, "
            "type 0-10)";
      return -1;
    }
    def.sweepEveryStep = sweeps ? 1 : 0;
    lines.levelModels[args[0]].push_back(
        tools::TuneRecordResource("tunedata", args[1], tools::DamageVolumeRecord(def)));
    return 1;
  }
  if (word != "damagevolume") return 0;
  tools::RegionEntity e;
  float size[3] = {};
  if (args.size() != 5 || !ParseVector(args[3], e.position) || !ParseVector(args[4], size) ||
      !(size[0] > 0.0f && size[1] > 0.0f && size[2] > 0.0f)) {
    why = "a damage volume is REGION CLASS NAME X,Y,Z SX,SY,SZ (sizes above 0)";
    return -1;
  }
  e.className = args[1];
  e.name = args[2];
  e.properties = tools::DamageVolumePlacementRecord({0, size[0], size[1], size[2], 0.0f}, false);
  lines.Region(args[0]).entities.push_back(e);
  return 1;
}

// Point lines
// pointline REGION CLASS NAME X,Y,Z [X,Y,Z ...]: a creature at the first
// point whose parameters are a point list of the others (a count and a
// reference to three floats each), as the planner's point lines, the AI's
// traversal helpers and patrol routes read them. 1 when read, 0 when the
// word is another line's, -1 (with why) when malformed.
int PointLineLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                  std::string& why) {
  if (word != "pointline") return 0;
  tools::RegionEntity e;
  if (args.size() < 4 || !ParseVector(args[3], e.position)) {
    why = "a point line is REGION CLASS NAME X,Y,Z [X,Y,Z ...]";
    return -1;
  }
  std::vector<std::array<float, 3>> points;
  for (size_t i = 4; i < args.size(); ++i) {
    float p[3] = {};
    if (!ParseVector(args[i], p)) {
      why = "a point line's point " + args[i] + " is not X,Y,Z";
      return -1;
    }
    points.push_back({p[0], p[1], p[2]});
  }
  e.className = args[1];
  e.name = args[2];
  tools::TuneBlockBuilder parameters;
  parameters.Reserve(8);
  parameters.PutI32(0, static_cast<int32_t>(points.size()));
  if (!points.empty()) {
    const uint32_t at = parameters.Reserve(static_cast<uint32_t>(12 * points.size()));
    for (size_t i = 0; i < points.size(); ++i)
      for (uint32_t k = 0; k < 3; ++k) parameters.PutF32(at + static_cast<uint32_t>(12 * i) + 4 * k, points[i][k]);
    parameters.PutPointer(4, at);
  }
  e.properties = parameters.Record();
  lines.Region(args[0]).entities.push_back(e);
  return 1;
}

// Mines: placed proximity mines
// minetune LEVEL CLASS HEALTH RADIUS COUNTDOWN EXPLOSION BLINKSOUND puts the
// record of class CLASS (a "proxmine" class) into the bigfile of level LEVEL,
// before the classes that read it: health, trigger radius, countdown in
// seconds, the explosion class and the sound its light makes when it comes
// on ('-' for none); the light blinks on for 0.2 s every second. 1 when
// read, 0 when the word is another line's, -1 (with why) when malformed.
int MineTuneLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                 std::string& why) {
  if (word != "minetune") return 0;
  tools::MineDefinition mine;
  if (args.size() != 7 || !ParseNumber(args[2], mine.health) || !ParseNumber(args[3], mine.triggerRadius) ||
      !ParseNumber(args[4], mine.countdown)) {
    why = "a mine's tune is LEVEL CLASS HEALTH RADIUS COUNTDOWN EXPLOSION BLINKSOUND";
    return -1;
  }
  auto name = [](const std::string& a) { return a == "-" ? std::string() : a; };
  mine.explosionClass = name(args[5]);
  mine.blinker = {1.0f, 0.2f, 0.2f, 0.8f, 0.8f, "", "", name(args[6]), ""};
  lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::MineRecord(mine)));
  return 1;
}

// Movers, projectiles and surfaces
// Loose bodies, blasts, missiles, grenades, the weapons that fire them and
// the surface table. Names '-' name nothing.
//   mover REGION CLASS NAME X,Y,Z WEIGHT FRICTION RESTITUTION [point] [health=H]
//       a creature whose parameters are a mover record (a "physob" class),
//       or with a health a composite object's (a "multiob" class: a body
//       that breaks)
//   squibtune LEVEL CLASS KIND MAXDAMAGE MINDAMAGE MAXPUSH MINPUSH RADIUS [SOUND [SHAKE]] [KEY=VALUE ...]
//       keys flash=R,G,B,INTENSITY,DURATION (its light), decal=TEXTURE (a
//       texture decal along the blast) and debris=CLASS,COUNT (repeatable)
//   missiletune LEVEL CLASS SPEED THRUST RANGE IGNITION LAUNCH EXPLOSION [DIRECT [TRAIL]] [type=N]
//   grenadetune LEVEL CLASS FUSE WARNRADIUS EXPLOSION [contact] [rest] [blast] [danger=R] [type=N]
//       (a grenade's body falls and bounces as a mover of the defaults;
//       "blast": it goes off through its damageable, which blasts the
//       explosion; danger=R: the radius those near it keep away from;
//       type=N, a missile's too: the projectile type, 1 to 255, that a
//       network game's other stations show it by)
//   gascloudtune LEVEL CLASS LIFETIME RADIUS TOP BOTTOM STUN DAMAGE [FADE]
//       a gas cloud: how long it lasts, its reach round it and above and
//       below it, the stun seconds and the damage it gives each second
//       inside it, and the last seconds over which its sound fades
//   surfaceoverride REGION CLASS NAME X,Y,Z SLOT contact|impact KEY SOUND
//       a "gamesurface" creature whose parameters replace that slot's
//       sounds while it lives (lines naming the same creature add to it)
//   weaponshot ID thrown|projectile CLASS SPEED
//       the weapon declared before throws CLASS as a grenade, or launches
//       it as a missile, at SPEED
//   surface SLOT contact KEY EFFECT SOUND | surface SLOT impact KEY,... EFFECT SOUND
//       an element of the surface table "gamesurfacedatabase" (slot = kind
//       for kinds 1-15); an impact's last word decal=TEXTURE,SCALE gives
//       it a texture decal of that level texture and scale (EFFECT may
//       then be '-')
// 1 when read, 0 when the word is another line's, -1 (with why) when
// malformed.
int ObjectClassLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                    std::string& why) {
  auto name = [](const std::string& a) { return a == "-" ? std::string() : a; };
  if (word == "mover") {
    tools::RegionEntity e;
    tools::MultiObDefinition multi;
    tools::MoverParametersDef& mover = multi.physOb;
    bool ok = args.size() >= 7 && args.size() <= 9 && ParseVector(args[3], e.position) &&
              ParseNumber(args[4], mover.weight) && mover.weight > 0.0f && ParseNumber(args[5], mover.friction) &&
              ParseNumber(args[6], mover.restitution);
    for (size_t i = 7; ok && i < args.size(); ++i) {
      if (args[i] == "point") {
        mover.pointMover = 1;
      } else if (args[i].rfind("health=", 0) == 0) {
        multi.addDamageable = ParseNumber(args[i].substr(7), multi.damageable.maximumHealth) &&
                              multi.damageable.maximumHealth > 0.0f;
        ok = multi.addDamageable;
      } else {
        ok = false;
      }
    }
    if (!ok) {
      why = "a mover is REGION CLASS NAME X,Y,Z WEIGHT FRICTION RESTITUTION [point] [health=H] (weight and health "
            "above 0)";
      return -1;
    }
    e.className = args[1];
    e.name = args[2];
    // With a health the body is also breakable: a composite object's
    // parameters (a "multiob" class), which hears blasts and takes damage.
    multi.addPhysOb = true;
    multi.damageable.states = {tools::DamageStateDefinition{}};
    multi.damageable.states[0].fraction = 1.0f;
    e.properties = multi.addDamageable ? tools::MultiObRecord(multi) : tools::MoverParametersRecord(mover);
    lines.Region(args[0]).entities.push_back(e);
    return 1;
  }
  if (word == "surfaceoverride") {
    // One sound element per line; lines naming the same creature add to it.
    tools::RegionEntity e;
    int32_t slot = 0, key = 0;
    if (args.size() != 8 || !ParseVector(args[3], e.position) || !ParseInt(args[4], slot) || slot < 0 ||
        slot >= 35 || (args[5] != "contact" && args[5] != "impact") || !ParseInt(args[6], key) || args[7].empty()) {
      why = "a surface override is REGION CLASS NAME X,Y,Z SLOT contact|impact KEY SOUND (slots 0-34)";
      return -1;
    }
    tools::SurfaceSoundsDef& sounds = lines.surfaceOverrides[args[2]][slot];
    if (args[5] == "contact") sounds.contacts.push_back({key, {args[7]}});
    else sounds.impacts.push_back({{key}, {args[7]}});
    std::vector<tools::RegionEntity>& entities = lines.Region(args[0]).entities;
    auto placed = std::find_if(entities.begin(), entities.end(),
                               [&](const tools::RegionEntity& p) { return p.name == args[2]; });
    if (placed == entities.end()) {
      e.className = args[1];
      e.name = args[2];
      entities.push_back(e);
      placed = entities.end() - 1;
    }
    placed->properties = tools::SurfaceOverrideRecord(lines.surfaceOverrides[args[2]]);
    return 1;
  }
  if (word == "squibtune") {
    tools::SquibRecordDef squib;
    float f[5] = {};
    // The KEY=VALUE words come last.
    std::vector<std::string> positional, keyed;
    for (const std::string& a : args) (a.find('=') == std::string::npos ? positional : keyed).push_back(a);
    bool ok = positional.size() >= 8 && positional.size() <= 10 && ParseInt(args[2], squib.damageKind);
    for (size_t i = 3; ok && i < 8; ++i) ok = ParseNumber(args[i], f[i - 3]) && f[i - 3] >= 0.0f;
    for (const std::string& k : keyed) {
      const std::string key = k.substr(0, k.find('=')), value = k.substr(k.find('=') + 1);
      std::vector<float> v;
      if (key == "flash") {
        ok = ok && ParseFloats(value, v) && v.size() == 5;
        for (size_t i = 0; ok && i < 5; ++i) squib.flash[i] = v[i];
      } else if (key == "decal") {
        ok = ok && !value.empty();
        squib.decal = value;
        squib.decalEnable = 1;
      } else if (key == "debris") {
        const size_t comma = value.find(',');
        int32_t count = 0;
        ok = ok && comma != std::string::npos && ParseInt(value.substr(comma + 1), count) && count > 0;
        if (ok) squib.debris.emplace_back(value.substr(0, comma), count);
      } else {
        ok = false;
      }
    }
    if (!ok) {
      why = "a squib's tune is LEVEL CLASS KIND MAXDAMAGE MINDAMAGE MAXPUSH MINPUSH RADIUS [SOUND [SHAKE]] "
            "[flash=R,G,B,INTENSITY,DURATION] [decal=TEXTURE] [debris=CLASS,COUNT] (numbers not negative)";
      return -1;
    }
    squib.maximumDamage = f[0];
    squib.minimumDamage = f[1];
    squib.maximumPush = f[2];
    squib.minimumPush = f[3];
    squib.radius = f[4];
    if (positional.size() >= 9) squib.sound = name(positional[8]);
    if (positional.size() == 10) squib.cameraShake = name(positional[9]);
    squib.cameraShakeStart = squib.cameraShake.empty() ? 0 : 1;
    lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::SquibRecord(squib)));
    return 1;
  }
  if (word == "missiletune") {
    tools::MissileRecordDef missile;
    float f[5] = {};
    const bool typed = !args.empty() && args.back().rfind("type=", 0) == 0;
    const std::vector<std::string> a(args.begin(), typed ? args.end() - 1 : args.end());
    bool ok = a.size() >= 8 && a.size() <= 10 && (!typed || ProjectileType(args.back(), missile.launchValue));
    for (size_t i = 2; ok && i < 7; ++i) ok = ParseNumber(a[i], f[i - 2]) && f[i - 2] >= 0.0f;
    if (ok && a.size() >= 9) ok = ParseNumber(a[8], missile.directDamage);
    if (!ok) {
      why = "a missile's tune is LEVEL CLASS SPEED THRUST RANGE IGNITION LAUNCH EXPLOSION [DIRECT [TRAIL]] [type=N] "
            "(numbers not negative, type 1 to 255)";
      return -1;
    }
    missile.topSpeed = f[0];
    missile.thrust = f[1];
    missile.range = f[2];
    missile.ignitionDelay = f[3];
    missile.launchSpeed = f[4];
    missile.explosionClass = name(a[7]);
    if (a.size() == 10) missile.trailEffect = name(a[9]);
    lines.levelModels[a[0]].push_back(tools::TuneRecordResource("tunedata", a[1], tools::MissileRecord(missile)));
    return 1;
  }
  if (word == "gascloudtune") {
    tools::GasCloudRecordDef gas;
    float f[6] = {};
    bool ok = args.size() == 8 || args.size() == 9;
    for (size_t i = 2; ok && i < 8; ++i) ok = ParseNumber(args[i], f[i - 2]);
    if (ok && args.size() == 9) ok = ParseNumber(args[8], gas.fadeTime) && gas.fadeTime >= 0.0f;
    ok = ok && f[0] > 0.0f && f[1] > 0.0f && f[2] >= f[3] && f[4] >= 0.0f && f[5] >= 0.0f;
    if (!ok) {
      why = "a gas cloud's tune is LEVEL CLASS LIFETIME RADIUS TOP BOTTOM STUN DAMAGE [FADE] (lifetime and radius "
            "above 0, top not below bottom, stun, damage and fade not negative)";
      return -1;
    }
    gas.lifetime = f[0];
    gas.radius = f[1];
    gas.top = f[2];
    gas.bottom = f[3];
    gas.stunPerSecond = f[4];
    gas.damagePerSecond = f[5];
    lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::GasCloudRecord(gas)));
    return 1;
  }
  if (word == "grenadetune") {
    tools::GrenadeRecordDef grenade;
    bool ok = args.size() >= 5 && args.size() <= 10 && ParseNumber(args[2], grenade.fuseTime) &&
              grenade.fuseTime >= 0.0f && ParseNumber(args[3], grenade.warningRadius);
    bool blast = false;
    for (size_t i = 5; ok && i < args.size(); ++i) {
      if (args[i] == "contact") grenade.goOffOnContact = 1;
      else if (args[i] == "rest") grenade.goOffAtRest = 1;
      else if (args[i] == "blast") blast = true;
      else if (args[i].rfind("danger=", 0) == 0)
        ok = ParseNumber(args[i].substr(7), grenade.dangerRadius) && grenade.dangerRadius >= 0.0f;
      else if (args[i].rfind("type=", 0) == 0)
        ok = ProjectileType(args[i], grenade.launchValue);
      else ok = false;
    }
    if (!ok || (blast && name(args[4]).empty())) {
      why = "a grenade's tune is LEVEL CLASS FUSE WARNRADIUS EXPLOSION [contact] [rest] [blast] [danger=R] [type=N] "
            "(fuse and danger not negative, type 1 to 255; blast names an explosion)";
      return -1;
    }
    grenade.explosionClass = name(args[4]);
    if (blast) {
      grenade.damageable = true;
      grenade.deathEffect = grenade.explosionClass;
    }
    grenade.body = tools::MoverParametersDef{};
    lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::GrenadeRecord(grenade)));
    return 1;
  }
  return 0;
}

// The weapon and surface lines of the section above.
int ShotAndSurfaceLine(const std::string& word, const std::vector<std::string>& args,
                       std::vector<tools::WeaponDefinition>& weapons, tools::SurfaceTableDef& surfaces,
                       std::string& why) {
  if (word == "weaponshot") {
    int32_t id = 0;
    float speed = 0.0f;
    tools::WeaponDefinition* w = nullptr;
    if (args.size() == 4 && ParseInt(args[0], id)) {
      for (tools::WeaponDefinition& d : weapons) w = d.id == id ? &d : w;
    }
    if (w == nullptr || (args[1] != "thrown" && args[1] != "projectile") || args[2].empty() ||
        !ParseNumber(args[3], speed)) {
      why = "weaponshot is ID thrown|projectile CLASS SPEED (a weapon declared before)";
      return -1;
    }
    w->names[args[1] == "thrown" ? 352u : 356u] = args[2];  // thrown class, projectile class
    w->floats[380] = speed;                                 // launch speed
    return 1;
  }
  if (word != "surface") return 0;
  int32_t slot = 0;
  std::vector<int32_t> keys;
  bool ok = (args.size() == 5 || args.size() == 6) && ParseInt(args[0], slot) && slot >= 0 && slot < 35 &&
            (args[1] == "contact" || args[1] == "impact");
  {
    std::istringstream in(ok ? args[2] : std::string());
    for (std::string item; ok && std::getline(in, item, ',');) {
      int32_t key = 0;
      ok = ParseInt(item, key);
      keys.push_back(key);
    }
  }
  ok = ok && !keys.empty() && (args[1] == "impact" || keys.size() == 1);
  // An impact's last word decal=TEXTURE,SCALE leaves a texture decal.
  std::string decal;
  float decalScale = 0.0f;
  if (ok && args.size() == 6) {
    const size_t comma = args[5].find(',');
    ok = args[1] == "impact" && args[5].rfind("decal=", 0) == 0 && comma != std::string::npos && comma > 6 &&
         ParseNumber(args[5].substr(comma + 1), decalScale) && decalScale > 0.0f;
    if (ok) decal = args[5].substr(6, comma - 6);
  }
  if (!ok) {
    why = "a surface is SLOT contact KEY EFFECT SOUND or SLOT impact KEY,... EFFECT SOUND [decal=TEXTURE,SCALE] "
          "(slots 0-34, scale above 0)";
    return -1;
  }
  tools::SurfaceSlotDef& entry = surfaces[slot];
  std::vector<tools::EffectRecordDef> effects;
  if (args[3] != "-") effects.push_back(tools::EffectRecordDef{0.0f, args[3], {}, {}, 0});
  std::vector<std::string> sounds;
  if (args[4] != "-") sounds.push_back(args[4]);
  if (args[1] == "contact") {
    if (!effects.empty()) entry.contactEffects.push_back({keys[0], effects});
    if (!sounds.empty()) entry.sounds.contacts.push_back({keys[0], sounds});
  } else {
    if (!effects.empty() || !decal.empty()) {
      tools::ImpactEffectDef impact{keys, effects, decal, ""};
      impact.decalTexture = decal;
      impact.decalScale = decalScale;
      entry.impactEffects.push_back(impact);
    }
    if (!sounds.empty()) entry.sounds.impacts.push_back({keys, sounds});
  }
  return 1;
}

namespace {

// Collectibles
// collectibletune LEVEL CLASS ammo TYPE AMOUNT [pickup=S,...] [refusal=S,...] [effect=E,...]
// collectibletune LEVEL CLASS weapon ID [pickup=S,...] [effect=E,...]
//     the class data of a collectible class (what the pickup gives, its
//     sounds and effects)
// collectibledefaults LEVEL ammo|weapon RADIUS
//     the parameters a collectible of that kind born by the game (not
//     placed) takes: its pickup radius, no prompt, the default body
// collectible REGION CLASS NAME X,Y,Z ammo|weapon RADIUS PROMPT [model=M]
//     a placed collectible: its pickup radius, its prompt's text id ('-'
//     for none) and an optional pickup model; its body is the writer's
//     default mover
// 1 when read, 0 when the word is another line's, -1 (with why) when
// malformed.
bool CollectibleFeedbackWord(const std::string& word, tools::CollectibleFeedbackDef& out) {
  const size_t eq = word.find('=');
  if (eq == std::string::npos || eq + 1 == word.size()) return false;
  const std::string key = word.substr(0, eq);
  std::vector<std::string>* list = key == "pickup" ? &out.pickupSounds
                                   : key == "refusal" ? &out.refusalSounds
                                   : key == "effect" ? &out.effects
                                                     : nullptr;
  if (list == nullptr) return false;
  std::istringstream in(word.substr(eq + 1));
  for (std::string item; std::getline(in, item, ',');) {
    if (item.empty()) return false;
    list->push_back(item);
  }
  return true;
}

}  // namespace

int CollectibleLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                    std::string& why) {
  if (word == "collectibletune") {
    const bool ammo = args.size() >= 5 && args[2] == "ammo";
    const size_t first = ammo ? 5 : 4;
    int32_t kind = 0, amount = 0;
    bool ok = args.size() >= 4 && (ammo || args[2] == "weapon") && ParseInt(args[3], kind) &&
              (!ammo || ParseInt(args[4], amount));
    tools::CollectibleFeedbackDef feedback;
    for (size_t i = first; ok && i < args.size(); ++i) ok = CollectibleFeedbackWord(args[i], feedback);
    if (!ok) {
      why = "a collectible's tune is LEVEL CLASS ammo TYPE AMOUNT | weapon ID, then [pickup=S,...] "
            "[refusal=S,...] [effect=E,...]";
      return -1;
    }
    lines.levelModels[args[0]].push_back(tools::TuneRecordResource(
        "tunedata", args[1],
        ammo ? tools::AmmoCollectibleClassRecord(kind, amount, feedback)
             : tools::WeaponCollectibleClassRecord(kind, feedback)));
    return 1;
  }
  if (word == "collectibledefaults") {
    tools::CollectibleTuneDef tune;
    if (args.size() != 3 || (args[1] != "ammo" && args[1] != "weapon") || !ParseNumber(args[2], tune.radius) ||
        !(tune.radius > 0.0f)) {
      why = "a collectible's defaults are LEVEL ammo|weapon RADIUS (radius above 0)";
      return -1;
    }
    const bool ammo = args[1] == "ammo";
    lines.levelModels[args[0]].push_back(tools::TuneRecordResource(
        "defintro", ammo ? "ammocollectible" : "weaponcollectible",
        tools::CollectibleParametersRecord(tune, ammo ? tools::kAmmoCollectibleTuneOffset
                                                      : tools::kWeaponCollectibleTuneOffset)));
    return 1;
  }
  if (word != "collectible") return 0;
  tools::RegionEntity e;
  tools::CollectibleTuneDef tune;
  bool ok = (args.size() == 7 || args.size() == 8) && ParseVector(args[3], e.position) &&
            (args[4] == "ammo" || args[4] == "weapon") && ParseNumber(args[5], tune.radius) && tune.radius > 0.0f;
  if (ok && args.size() == 8) {
    ok = args[7].rfind("model=", 0) == 0 && args[7].size() > 6;
    if (ok) tune.pickupModel = args[7].substr(6);
  }
  if (!ok) {
    why = "a collectible is REGION CLASS NAME X,Y,Z ammo|weapon RADIUS PROMPT [model=M] (radius above 0)";
    return -1;
  }
  tune.promptText = args[6] == "-" ? std::string() : args[6];
  e.className = args[1];
  e.name = args[2];
  e.properties = tools::CollectibleParametersRecord(
      tune, args[4] == "ammo" ? tools::kAmmoCollectibleTuneOffset : tools::kWeaponCollectibleTuneOffset);
  lines.Region(args[0]).entities.push_back(e);
  return 1;
}

}  // namespace disc
