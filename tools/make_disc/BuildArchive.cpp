// The archive builder: reads the source line by line (see MakeDisc.cpp) and
// hands each line to its section's reader.
#include "ArchiveLines.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/CampaignScreensWriter.h"
#include "tools/HUDElementWriter.h"
#include "tools/HUDTuneWriter.h"
#include "tools/MapListWriter.h"
#include "tools/MPGameWriter.h"
#include "tools/MPVOWriter.h"
#include "tools/PlanInfoWriter.h"
#include "tools/PlayerHUDWriter.h"
#include "tools/ScreenSetWriter.h"
#include "tools/ScriptAssembler.h"
#include "tools/StringTableWriter.h"
#include "tools/TexFontWriter.h"
#include "tools/TextureImageWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/UIDialogsWriter.h"
#include "tools/UIKeyboardWriter.h"
#include "tools/UIMenuWriter.h"
#include "tools/UIPackageWriter.h"

namespace disc {

namespace {

// mpgame MAPLIST ONLINE LAN TINT x4 [TALK [WEIGHTS SPAWN [SPECTATOR
// [LOADOUTS [AVATARS [OBJECTIVES [DEVICES]]]]]]] into game: TALK the push-to-talk timings; WEIGHTS the flag
// weight, hunter-token value and bomb weight; SPAWN the free spawns'
// clearance, the survey radius, the team-mate and opponent weights and the
// lowest weight; SPECTATOR the spectator cameras' class and the seconds
// between them (CLASS,SECONDS); LOADOUTS the six spawn loadouts by type
// (NAME,NAME,...); AVATARS the avatar classes of clan 0's six loadout types,
// then clan 1's (NAME,...); OBJECTIVES the flag's avatar class and return
// seconds, then the hunter token's (CLASS,SECONDS,CLASS,SECONDS; '-' names
// no class), optionally followed by the bomb's class, fuse, wait after it
// went off, return delay when dropped, defuse times ("dem", then "hot") in
// seconds and its "hot" countdown in whole seconds
// (,CLASS,FUSE,AFTER,RETURN,DISARM,DISARMHOT,COUNTDOWN); DEVICES the
// avatar classes that show another station's attack drones, riot walls,
// mines and herf barbs (DRONE,WALL,MINE,BARB; '-' names no class);
// PROJECTILES, after DEVICES, the projectile table (TYPE:CLASS,...: the
// avatar class that shows another station's projectile of each type, 1 to
// 255); PUPPETS, after PROJECTILES, the local player's puppet body class
// of clan 0 and clan 1 (CLASS,CLASS; '-' names no class). False when
// malformed.
bool MPGameLine(const std::vector<std::string>& args, tools::MPGameSource& game) {
  if (args.size() != 7 && args.size() != 8 && args.size() != 10 && args.size() != 11 && args.size() != 12 &&
      args.size() != 13 && args.size() != 14 && args.size() != 15 && args.size() != 16 && args.size() != 17)
    return false;
  auto names = [](const std::string& list) {
    std::vector<std::string> out;
    for (size_t start = 0;;) {
      const size_t comma = list.find(',', start);
      out.push_back(list.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return out;
  };
  if (args.size() == 17) {
    const std::vector<std::string> puppets = names(args[16]);
    if (puppets.size() != 2) return false;
    for (size_t i = 0; i < 2; ++i) {
      if (puppets[i].empty()) return false;
      game.puppetClasses[i] = puppets[i] == "-" ? std::string() : puppets[i];
    }
  }
  if (args.size() >= 16) {
    for (const std::string& entry : names(args[15])) {
      const size_t colon = entry.find(':');
      int32_t type = 0;
      if (colon == std::string::npos || colon + 1 >= entry.size() || !ParseInt(entry.substr(0, colon), type) ||
          type < 1 || type > 255)
        return false;
      game.projectiles.emplace_back(type, entry.substr(colon + 1));
    }
  }
  if (args.size() >= 15) {
    const std::vector<std::string> devices = names(args[14]);
    if (devices.size() != 4) return false;
    for (const std::string& d : devices)
      if (d.empty()) return false;
    auto device = [](const std::string& d) { return d == "-" ? std::string() : d; };
    game.droneClass = device(devices[0]);
    game.riotWallClass = device(devices[1]);
    game.mineClass = device(devices[2]);
    game.herfBarbClass = device(devices[3]);
  }
  if (args.size() >= 14) {
    const std::vector<std::string> parts = names(args[13]);
    std::vector<float> flagSeconds, tokenSeconds;
    if ((parts.size() != 4 && parts.size() != 11) || !ParseFloats(parts[1], flagSeconds) || flagSeconds.size() != 1 ||
        !ParseFloats(parts[3], tokenSeconds) || tokenSeconds.size() != 1 || !(flagSeconds[0] >= 0.0f) ||
        !(tokenSeconds[0] >= 0.0f))
      return false;
    game.flagClass = parts[0] == "-" ? std::string() : parts[0];
    game.flagReturnSeconds = flagSeconds[0];
    game.hunterTokenClass = parts[2] == "-" ? std::string() : parts[2];
    game.hunterTokenReturnSeconds = tokenSeconds[0];
    if (parts.size() == 11) {
      float bomb[6];
      for (int i = 0; i < 6; ++i) {
        std::vector<float> v;
        if (!ParseFloats(parts[5 + i], v) || v.size() != 1 || !(v[0] >= 0.0f) || !(v[0] < 86400.0f)) return false;
        bomb[i] = v[0];
      }
      if (bomb[5] != static_cast<float>(static_cast<int32_t>(bomb[5]))) return false;
      game.bombClass = parts[4] == "-" ? std::string() : parts[4];
      game.bombFuseSeconds = bomb[0];
      game.bombExplodedReturnSeconds = bomb[1];
      game.bombDroppedReturnSeconds = bomb[2];
      game.bombDisarmSeconds = bomb[3];
      game.bombDisarmSecondsHot = bomb[4];
      game.bombHotCountdown = static_cast<int32_t>(bomb[5]);
    }
  }
  if (args.size() >= 13) {
    const std::vector<std::string> avatars = names(args[12]);
    if (avatars.size() != 12) return false;
    for (size_t i = 0; i < avatars.size(); ++i) game.avatarClasses[i / 6][i % 6] = avatars[i];
  }
  if (args.size() >= 12) {
    const std::vector<std::string> loadouts = names(args[11]);
    if (loadouts.size() != game.loadoutTables.size()) return false;
    for (size_t i = 0; i < loadouts.size(); ++i) game.loadoutTables[i] = loadouts[i];
  }
  if (args.size() >= 11) {
    const size_t comma = args[10].find(',');
    std::vector<float> seconds;
    if (comma == std::string::npos || comma == 0 || !ParseFloats(args[10].substr(comma + 1), seconds) ||
        seconds.size() != 1)
      return false;
    game.spectatorCameraClass = args[10].substr(0, comma);
    game.spectatorSwitchSeconds = seconds[0];
  }
  if (args.size() >= 10) {
    std::vector<float> w, sp;
    if (!ParseFloats(args[8], w) || w.size() != 3 || !ParseFloats(args[9], sp) || sp.size() != 5) return false;
    game.flagWeight = static_cast<int32_t>(w[0]);
    game.hunterTokenValue = static_cast<int32_t>(w[1]);
    game.bombWeight = static_cast<int32_t>(w[2]);
    game.freeSpawnClearance = sp[0];
    game.teamSpawnSurvey = sp[1];
    game.teamMateWeight = sp[2];
    game.opponentWeight = sp[3];
    game.lowestSpawnWeight = sp[4];
  }
  game.mapList = args[0];
  for (int t = 0; t < 2; ++t) {
    std::vector<float> v;
    if (!ParseFloats(args[1 + t], v) || v.size() != 6) return false;
    for (size_t i = 0; i < 3; ++i) {
      std::array<int32_t, 2>& pair = t == 0 ? game.onlineRates[i] : game.lanRates[i];
      pair = {static_cast<int32_t>(v[i * 2]), static_cast<int32_t>(v[i * 2 + 1])};
    }
  }
  for (size_t t = 0; t < 4; ++t) {
    std::vector<float> v;
    if (!ParseFloats(args[3 + t], v) || v.size() != 4) return false;
    for (size_t c = 0; c < 4; ++c) game.tints[t][c] = v[c];
  }
  if (args.size() >= 8) {
    std::vector<float> v;
    if (!ParseFloats(args[7], v) || v.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i) game.talk[i] = v[i];
  }
  return true;
}

}  // namespace

// Builds the archive of a text source (see the top of the file); false with
// the reason (the line's number in it) when the source is malformed.
bool BuildArchive(const std::string& source, std::vector<uint8_t>& out, std::string& why, DiscVariant variant) {
  std::ifstream file(source);
  if (!file) {
    why = "cannot read " + source;
    return false;
  }
  std::vector<std::string> variants;
  std::vector<std::string> chunkFileNames;
  std::vector<std::string> emptyChunkFileNames;
  std::vector<tools::ChunkFileResource> records;
  std::vector<tools::ChunkFileResource> scripts;
  // (table, locale) -> entries, in the order met.
  std::vector<std::pair<std::pair<std::string, std::string>, tools::StringTableEntries>> tables;
  std::vector<std::pair<std::string, std::string>> graphs;  // {name, text}
  // Named bigfiles of their own: entry name -> resources, in the order met.
  std::vector<std::pair<std::string, std::vector<tools::ChunkFileResource>>> bigFiles;
  // Game flows and missions: bigfile name -> its bytes.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> flowBigFiles;
  // Dialog scripts: mission name -> its scripts, until the mission's line.
  std::map<std::string, std::vector<tools::ChunkFileResource>> dialogScripts;
  std::vector<CellBigFile> cellBigFiles;  // streamed cells
  ControllerLines controllerLines;
  std::vector<tools::WeaponDefinition> weaponLines;  // the weapon list
  std::vector<tools::CameraShakeDefinition> cameraShakes;  // cameras
  CreatureLines creatureLines;
  SoundLines soundLines;
  tools::MPVOSource voiceOver;  // the multiplayer voice-over lines
  bool hasVoiceOver = false;
  tools::SurfaceTableDef surfaceLines;  // movers, projectiles and surfaces

  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    std::istringstream in(line);
    std::string word;
    bool badQuote = false;
    if (!NextWord(in, word, badQuote) && !badQuote) continue;
    const std::string where = source + ":" + std::to_string(number) + ": ";
    // A line of one disc only: its mark, then the line.
    if (word == "sample:" || word == "quick:") {
      if ((word == "quick:") != (variant == DiscVariant::kQuick)) continue;
      if (!NextWord(in, word, badQuote) && !badQuote) {
        why = where + "a disc's mark needs a line after it";
        return false;
      }
    }
    std::vector<std::string> args;
    for (std::string arg; !badQuote && NextWord(in, arg, badQuote);) args.push_back(arg);
    if (badQuote) {
      why = where + "unterminated quote";
      return false;
    }
    if (word == "variants" && !args.empty()) {
      variants = args;
    } else if (word == "chunkfile" && !args.empty()) {
      chunkFileNames = args;
    } else if (word == "emptychunkfile" && !args.empty()) {
      emptyChunkFileNames.insert(emptyChunkFileNames.end(), args.begin(), args.end());
    } else if (word == "tune" && args.size() >= 2) {
      tools::TuneRecord record;
      for (size_t i = 1; i < args.size(); ++i) {
        int32_t v = 0;
        if (!ParseInt(args[i], v)) {
          why = where + "\"" + args[i] + "\" is not a 32-bit integer";
          return false;
        }
        for (int b = 0; b < 4; ++b) record.data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
      }
      records.push_back(tools::TuneRecordResource("tunedata", args[0], record));
    } else if (word == "scripts" && (args.size() == 1 || (args.size() == 2 && args[1].rfind("level=", 0) == 0 &&
                                                          args[1].size() > 6))) {
      std::vector<uint8_t> text;
      const std::string file = args[0].front() == '/' ? args[0] : FolderOf(source) + args[0];
      if (!ReadFile(file, text)) {
        why = where + "cannot read " + file;
        return false;
      }
      tools::AssembledScripts assembled;
      std::string error;
      if (!tools::AssembleScripts(std::string(text.begin(), text.end()), &assembled, &error)) {
        why = file + ": " + error;
        return false;
      }
      std::vector<tools::ChunkFileResource>& to =
          args.size() == 2 ? creatureLines.levelScripts[args[1].substr(6)] : scripts;
      to.insert(to.end(), assembled.chunks.begin(), assembled.chunks.end());
    } else if (word == "plan" && args.size() == 2) {
      // The level's plan data, named like the level with ".pln".
      std::vector<uint8_t> text;
      const std::string file = args[1].front() == '/' ? args[1] : FolderOf(source) + args[1];
      tools::PlanText plan;
      std::string error;
      if (!ReadFile(file, text) || !tools::ParsePlanText(std::string(text.begin(), text.end()), plan, error)) {
        why = file + ": " + (error.empty() ? "cannot be read" : error);
        return false;
      }
      tools::ChunkFileResource resource;
      resource.tag = "planinfo";
      resource.name = args[0] + ".pln";
      resource.body = tools::WritePlanInfo(plan.image);
      resource.version = plan.image.version;
      creatureLines.levelModels[args[0]].push_back(resource);
    } else if (word == "string" && args.size() == 4) {
      const std::pair<std::string, std::string> id{args[1], args[0]};
      size_t i = 0;
      while (i < tables.size() && tables[i].first != id) ++i;
      if (i == tables.size()) tables.push_back({id, {}});
      tables[i].second.push_back({args[2], args[3]});
    } else if (word == "graph" && args.size() >= 3) {
      int32_t loop = 0;
      std::vector<tools::ValueGraphKey> keys(args.size() - 2);
      bool ok = ParseInt(args[1], loop);
      for (size_t i = 2; ok && i < args.size(); ++i) {
        ok = ParseGraphKey(args[i], keys[i - 2]) && keys[i - 2].values.size() == keys[0].values.size();
      }
      if (!ok) {
        why = where + "a graph is NAME LOOP and keys v1,...,vd,duration of one dimension";
        return false;
      }
      graphs.push_back({args[0], tools::WriteValueGraph(args[0], loop, keys)});
    } else if (const int c = CameraTuneLine(word, args, cameraShakes, records, why); c != 0) {  // cameras
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = ControllerLine(word, args, controllerLines, records, why); c != 0) {
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = WeaponLine(word, args, weaponLines, why); c != 0) {  // the weapon list
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = GunClassLine(word, args, weaponLines, why); c != 0) {  // gun classes
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = GunRecordLine(word, args, weaponLines, why); c != 0) {  // lock-on, scope, rail
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = WeaponEffectsLine(word, args, weaponLines, why); c != 0) {  // weapon effects
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = SoundLine(word, args, soundLines, why); c != 0) {
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = MusicLine(word, args, soundLines, why); c != 0) {
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = CreatureLine(word, args, creatureLines, records, why); c != 0) {
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = EmitterLine(word, args, creatureLines, why); c != 0) {
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = AITuneLine(word, args, creatureLines, why); c != 0) {  // the AI's tunes
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = AIPlacementLine(word, args, creatureLines, why); c != 0) {  // placed AI's properties
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = AITuneEffectsLine(word, args, creatureLines, why); c != 0) {  // AI shot effects
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = PlayerTuneLine(word, args, creatureLines, why); c != 0) {  // the player's tune
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = LoadoutLine(word, args, creatureLines, why); c != 0) {  // loadouts
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = ObjectTuneLine(word, args, creatureLines, why); c != 0) {  // stations
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = AttackDroneLine(word, args, creatureLines, why); c != 0) {  // attack drones
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = PuppetLine(word, args, creatureLines, why); c != 0) {  // the puppet stand-in
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = AvatarLine(word, args, creatureLines, why); c != 0) {  // the avatar's marker
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = LensFlareLine(word, args, creatureLines, why); c != 0) {  // flares
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = EnvironmentLine(word, args, creatureLines, why); c != 0) {  // wind and rain
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = BreakableLine(word, args, creatureLines, why); c != 0) {  // breakables, volumes
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = DamageVolumeLine(word, args, creatureLines, why); c != 0) {  // damage volumes
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = PointLineLine(word, args, creatureLines, why); c != 0) {  // point lines
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = ObjectivesLine(word, args, creatureLines, why); c != 0) {  // objectives
    } else if (const int c = VehicleLine(word, args, creatureLines, why); c != 0) {  // vehicles
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = CinematicLine(word, args, creatureLines, why); c != 0) {  // level cinematics
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = StreamedCellLine(word, args, creatureLines, cellBigFiles, why); c != 0) {
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = MineTuneLine(word, args, creatureLines, why); c != 0) {  // mines
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = GameNetLine(word, args, creatureLines, why); c != 0) {  // game networks
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = MapPlanLine(word, args, creatureLines, records, why); c != 0) {  // map plans
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = ObjectClassLine(word, args, creatureLines, why); c != 0) {  // movers, projectiles
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = ShotAndSurfaceLine(word, args, weaponLines, surfaceLines, why); c != 0) {  // surfaces
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = CollectibleLine(word, args, creatureLines, why); c != 0) {  // collectibles
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = SkinnedModelLine(word, args, creatureLines, why); c != 0) {  // skinned models
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = RiotDoorLine(word, args, creatureLines, why); c != 0) {  // riot doors
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = TeamBaseLine(word, args, creatureLines, why); c != 0) {  // team bases and flags
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = AssaultBaseLine(word, args, creatureLines, why); c != 0) {  // assault bases
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (const int c = AssaultPointLine(word, args, creatureLines, why); c != 0) {  // capture points
      if (c < 0) {
        why = where + why;
        return false;
      }
    } else if (word == "mpgame") {
      tools::MPGameSource game;
      if (!MPGameLine(args, game)) {
        why = where +
              "mpgame is MAPLIST ONLINE LAN TINT TINT TINT TINT [TALK [WEIGHTS SPAWN [CLASS,SECONDS [LOADOUT,x6 "
              "[AVATAR,x12 [CLASS,SECONDS,CLASS,SECONDS [DRONE,WALL,MINE,BARB] [TYPE:CLASS,...]]]]]]]";
        return false;
      }
      records.push_back(tools::MPGameResource(game));
    } else if (word == "mpvo") {
      int32_t pair = -1;
      if (args.size() != 3 || !ParseInt(args[0], pair) || pair < 0 || pair >= static_cast<int32_t>(tools::kMPVOPairs)) {
        why = where + "mpvo is PAIR NAME NAME (pair 0 ... 49, '-' for no name)";
        return false;
      }
      for (size_t i = 0; i < 2; ++i) voiceOver.pairs[static_cast<size_t>(pair)][i] = args[1 + i] == "-" ? "" : args[1 + i];
      hasVoiceOver = true;
    } else if (word == "playertags") {
      std::vector<float> v;
      for (const std::string& a : args) {
        std::vector<float> one;
        if (!ParseFloats(a, one) || one.size() != 1) break;
        v.push_back(one[0]);
      }
      if (args.size() != 6 || v.size() != 6) {
        why = where + "playertags is INNER OUTER DELAY LINGER FAR NEAR";
        return false;
      }
      records.push_back(tools::PlayerTagsResource({v[0], v[1], v[2], v[3], v[4], v[5]}));
    } else if (word == "maplist" && !args.empty()) {
      const std::vector<std::string> maps(args.begin() + 1, args.end());
      if (maps.size() > 255) {
        why = where + "a map list holds at most 255 maps";
        return false;
      }
      records.push_back(tools::MapListResource(args[0], maps));
    } else if (word == "texture" && (args.size() == 2 || args.size() == 3)) {
      int32_t side = 0;
      if (!ParseInt(args[1], side) || side < 2 || side > 256 || (side & (side - 1)) != 0) {
        why = where + "a texture's side is a power of two from 2 to 256";
        return false;
      }
      const uint32_t s = static_cast<uint32_t>(side);
      tools::ChunkFileResource texture = tools::TextureResource(args[0], tools::SampleTextureImage(s), s, s);
      if (args.size() == 3) {
        size_t i = 0;
        while (i < bigFiles.size() && bigFiles[i].first != args[2]) ++i;
        if (i == bigFiles.size()) bigFiles.push_back({args[2], {}});
        bigFiles[i].second.push_back(texture);
      } else {
        records.push_back(texture);
      }
    } else if (word == "uipackage" && args.size() >= 1) {
      const std::vector<tools::ChunkFileResource> package = tools::SampleUIPackage(args[0]);
      if (args.size() == 1) records.insert(records.end(), package.begin(), package.end());
      for (size_t e = 1; e < args.size(); ++e) {
        size_t i = 0;
        while (i < bigFiles.size() && bigFiles[i].first != args[e]) ++i;
        if (i == bigFiles.size()) bigFiles.push_back({args[e], {}});
        bigFiles[i].second.insert(bigFiles[i].second.end(), package.begin(), package.end());
      }
    } else if (word == "uidialogs" && args.size() >= 2) {
      const std::vector<tools::ChunkFileResource> dialogs = tools::SampleUIDialogs(args[0]);
      for (size_t e = 1; e < args.size(); ++e) {
        size_t i = 0;
        while (i < bigFiles.size() && bigFiles[i].first != args[e]) ++i;
        if (i == bigFiles.size()) bigFiles.push_back({args[e], {}});
        bigFiles[i].second.insert(bigFiles[i].second.end(), dialogs.begin(), dialogs.end());
      }
    } else if (word == "screensets" && args.size() >= 2) {
      const std::vector<tools::ChunkFileResource> sets = tools::SampleScreenSets(args[0]);
      for (size_t e = 1; e < args.size(); ++e) {
        size_t i = 0;
        while (i < bigFiles.size() && bigFiles[i].first != args[e]) ++i;
        if (i == bigFiles.size()) bigFiles.push_back({args[e], {}});
        bigFiles[i].second.insert(bigFiles[i].second.end(), sets.begin(), sets.end());
      }
    } else if (word == "uikeyboard" && args.size() >= 2) {
      const std::vector<tools::ChunkFileResource> keyboard = tools::SampleUIKeyboard(args[0]);
      for (size_t e = 1; e < args.size(); ++e) {
        size_t i = 0;
        while (i < bigFiles.size() && bigFiles[i].first != args[e]) ++i;
        if (i == bigFiles.size()) bigFiles.push_back({args[e], {}});
        bigFiles[i].second.insert(bigFiles[i].second.end(), keyboard.begin(), keyboard.end());
      }
    } else if (word == "hudtune") {
      const tools::ChunkFileResource hud =
          tools::TuneRecordResource("tunedata", "hud", tools::HUDTuneRecord(tools::SampleHUDTune()));
      if (args.empty()) records.push_back(hud);
      for (const std::string& entry : args) {
        size_t i = 0;
        while (i < bigFiles.size() && bigFiles[i].first != entry) ++i;
        if (i == bigFiles.size()) bigFiles.push_back({entry, {}});
        bigFiles[i].second.push_back(hud);
      }
    } else if (word == "playerhud" && args.size() >= 1) {
      const std::vector<tools::ChunkFileResource> hud = tools::SamplePlayerHUDResources(args[0]);
      if (args.size() == 1) records.insert(records.end(), hud.begin(), hud.end());
      for (size_t e = 1; e < args.size(); ++e) {
        size_t i = 0;
        while (i < bigFiles.size() && bigFiles[i].first != args[e]) ++i;
        if (i == bigFiles.size()) bigFiles.push_back({args[e], {}});
        bigFiles[i].second.insert(bigFiles[i].second.end(), hud.begin(), hud.end());
      }
    } else if ((word == "ingamescreens" && args.size() >= 1) || (word == "frontend" && args.size() >= 3)) {
      const std::vector<tools::ChunkFileResource> screens =
          word == "ingamescreens" ? tools::SampleInGameScreens(args[0]) : tools::SampleFrontEnd(args[0], args[1], args[2]);
      const size_t first = word == "ingamescreens" ? 1 : 3;
      if (args.size() == first) records.insert(records.end(), screens.begin(), screens.end());
      for (size_t e = first; e < args.size(); ++e) {
        size_t i = 0;
        while (i < bigFiles.size() && bigFiles[i].first != args[e]) ++i;
        if (i == bigFiles.size()) bigFiles.push_back({args[e], {}});
        bigFiles[i].second.insert(bigFiles[i].second.end(), screens.begin(), screens.end());
      }
    } else if ((word == "settingsmenu" || word == "hudtestscreen") && args.size() >= 1) {
      const std::vector<tools::ChunkFileResource> menu =
          word == "settingsmenu" ? tools::SampleSettingsMenu(args[0]) : tools::SampleHUDTestScreen(args[0]);
      if (args.size() == 1) records.insert(records.end(), menu.begin(), menu.end());
      for (size_t e = 1; e < args.size(); ++e) {
        size_t i = 0;
        while (i < bigFiles.size() && bigFiles[i].first != args[e]) ++i;
        if (i == bigFiles.size()) bigFiles.push_back({args[e], {}});
        bigFiles[i].second.insert(bigFiles[i].second.end(), menu.begin(), menu.end());
      }
    } else if (word == "bigfile" && args.size() == 1) {
      if (!creatureLines.IsLevel(args[0])) creatureLines.levels.push_back(args[0]);
    } else if ((word == "gameflow" && args.size() >= 5) || (word == "mission" && args.size() >= 2)) {
      FlowLine flow;
      const std::vector<tools::ChunkFileResource> extras =
          word == "mission" ? std::move(dialogScripts[args[0]]) : std::vector<tools::ChunkFileResource>();
      if (word == "mission") dialogScripts.erase(args[0]);
      if (!ReadFlowLine(word, args, FolderOf(source), extras, flow, why)) {
        why = where + why;
        return false;
      }
      flowBigFiles.push_back(std::move(flow.bigFile));
    } else if (word == "dialogscript" && args.size() >= 4) {
      tools::ChunkFileResource script;
      if (!ReadDialogScriptLine(args, script, why)) {
        why = where + why;
        return false;
      }
      dialogScripts[args[0]].push_back(std::move(script));
    } else if (word == "font" && args.size() >= 2) {
      const std::vector<tools::ChunkFileResource> font = tools::SampleFontResources(args[0], args[1]);
      if (args.size() == 2) records.insert(records.end(), font.begin(), font.end());
      for (size_t e = 2; e < args.size(); ++e) {
        size_t i = 0;
        while (i < bigFiles.size() && bigFiles[i].first != args[e]) ++i;
        if (i == bigFiles.size()) bigFiles.push_back({args[e], {}});
        bigFiles[i].second.insert(bigFiles[i].second.end(), font.begin(), font.end());
      }
    } else {
      why = where + "cannot read \"" + line + "\"";
      return false;
    }
  }
  if (!dialogScripts.empty()) {
    why = "dialog scripts of mission \"" + dialogScripts.begin()->first + "\" come without a mission line after them";
    return false;
  }
  FinishControllerLines(controllerLines, records);
  if (!weaponLines.empty()) records.push_back(tools::WeaponListResource(weaponLines));  // the weapon list
  if (!cameraShakes.empty()) records.push_back(tools::CameraShakeTableResource(cameraShakes));  // cameras
  if (!surfaceLines.empty()) records.push_back(tools::SurfaceTableResource(surfaceLines));  // surfaces
  for (const CreatureClass& c : creatureLines.classes) {
    if (!c.level.empty() && !creatureLines.IsLevel(c.level)) {
      why = source + ": class " + c.classTemplate.name + " names " + c.level + ", which has no level line";
      return false;
    }
  }
  for (const auto& [level, chunks] : creatureLines.levelModels) {
    if (!creatureLines.IsLevel(level)) {
      why = source + ": a model or animation names " + level + ", which has no level line";
      return false;
    }
  }
  for (const auto& [level, chunks] : creatureLines.levelScripts) {
    if (!creatureLines.IsLevel(level)) {
      why = source + ": scripts name " + level + ", which has no level line";
      return false;
    }
  }
  if (hasVoiceOver) records.push_back(tools::MPVOResource(voiceOver));
  for (const auto& [level, chunks] : soundLines) {
    if (!creatureLines.IsLevel(level)) {
      why = source + ": a sample or sound names " + level + ", which has no level line";
      return false;
    }
  }
  if (chunkFileNames.empty()) {
    why = source + ": no chunkfile line";
    return false;
  }

  tools::ChunkFileWriter chunks;
  // Packages come before the groups that need them (the assembler's order).
  for (const tools::ChunkFileResource& script : scripts) chunks.AddResource(script);
  for (const tools::ChunkFileResource& record : records) chunks.AddResource(record);
  // A factory is built from its template as it is read; regions name the
  // classes.
  std::vector<tools::ChunkFileResource> codeRegion;
  if (!LevelResources(creatureLines, "", codeRegion, why)) return false;
  for (const tools::ChunkFileResource& resource : codeRegion) chunks.AddResource(resource);
  for (const auto& [id, entries] : tables) {
    tools::ChunkFileResource table = tools::StringTableResource(id.first, entries);
    table.variant = id.second;
    // A level's own table goes into its bigfile, before its region, which
    // reads its texts (its objectives') from it; nothing would hold it once
    // the code bigfile gives way to the next named one.
    if (creatureLines.IsLevel(id.first)) {
      creatureLines.Region(id.first).stringTable = true;
      creatureLines.levelModels[id.first].push_back(table);
      continue;
    }
    chunks.AddResource(table);
  }
  std::vector<uint8_t> chunkFile;
  if (!chunks.Write(chunkFile, &why)) return false;

  tools::ArchiveWriter archive;
  archive.SetVariants(variants);
  for (const std::string& name : chunkFileNames) archive.AddEntry(name, "null", chunkFile);
  if (!emptyChunkFileNames.empty()) {
    std::vector<uint8_t> emptyFile;
    if (!tools::ChunkFileWriter().Write(emptyFile, &why)) return false;
    for (const std::string& name : emptyChunkFileNames) archive.AddEntry(name, "null", emptyFile);
  }
  for (const auto& [name, resources] : bigFiles) {
    tools::ChunkFileWriter bigFile;
    for (const tools::ChunkFileResource& resource : resources) bigFile.AddResource(resource);
    std::vector<uint8_t> bytes;
    if (!bigFile.Write(bytes, &why)) return false;
    archive.AddEntry(name, "null", bytes);
  }
  for (const auto& [name, bytes] : flowBigFiles) archive.AddEntry(name, "null", bytes);
  for (const std::string& level : creatureLines.levels) {
    std::vector<tools::ChunkFileResource> resources;
    std::vector<uint8_t> bigfile;
    if (!LevelResources(creatureLines, level, resources, why)) return false;
    // Sounds come first: the level's scripts hold the sounds they name from
    // the moment their packages are read.
    if (const auto sounds = soundLines.find(level); sounds != soundLines.end())
      resources.insert(resources.begin(), sounds->second.begin(), sounds->second.end());
    if (!tools::WriteRegionBigFile(resources, bigfile, &why)) return false;
    archive.AddEntry(level.substr(level.find_last_of('/') + 1), "null", bigfile);
  }
  for (const auto& [name, text] : graphs) archive.AddEntry(name, "valgraph", std::vector<uint8_t>(text.begin(), text.end()));
  if (!AddCellBigFiles(creatureLines, cellBigFiles, archive, why)) return false;  // streamed cells
  out = archive.Build();
  return true;
}

}  // namespace disc
