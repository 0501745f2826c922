// What the archive builder's line readers share: the lines' gathered state
// (creature classes, cell groups, regions, controllers, sounds, flows) and
// the readers each section of the builder calls.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/AITuneWriter.h"
#include "tools/ArchiveWriter.h"
#include "tools/CameraTuneWriter.h"
#include "tools/CellGroupWriter.h"
#include "tools/ChunkFileWriter.h"
#include "tools/ControllerConfigurationWriter.h"
#include "tools/GameSurfaceWriter.h"
#include "tools/RegionWriter.h"
#include "tools/RumbleDatabaseWriter.h"
#include "tools/ValueGraphWriter.h"
#include "tools/WeaponListWriter.h"

namespace disc {

// The creature classes and regions
struct CreatureClass {
  tools::ChunkFileResource classTemplate;
  tools::ChunkFileResource factory;
  std::string level;  // "": the code chunk file
};

// A cell group of a region: its cells in the order met, each with the names
// of the cells its portals lead to.
struct CellGroupLines {
  std::string region;
  std::string name;
  std::vector<tools::CellGroupCell> cells;
  std::vector<std::vector<std::string>> targets;  // one list for each cell
  std::vector<tools::CellGroupCamera> cameras;
  std::vector<tools::CellGroupLight> lights;
  std::vector<tools::CellGroupMarker> markers;
  std::vector<std::string> markerCells;  // the cell that lists each marker, or ""
  std::vector<tools::CellGroupModel> models;      // cooked models (cell collision)
  std::vector<tools::CellGroupTerrain> terrains;  // placed instances
  std::vector<std::string> terrainCells;         // the cell that lists each instance
  std::vector<std::string> solidCells;           // cells whose floor and walls collide
  struct TerrainBox {
    std::string cell, name;
    float half[3], position[3];
  };
  std::vector<TerrainBox> terrainBoxes;  // cooked boxes drawn from terrain models
  struct Door {
    std::string cell, target;
    float min[3], max[3];
  };
  std::vector<Door> doors;  // portals narrowed to a doorway
};

struct CreatureLines {
  std::vector<CreatureClass> classes;
  std::vector<std::pair<std::string, tools::RegionChunk>> regions;  // in the order met
  std::vector<std::string> levels;  // regions written to bigfiles of their own
  std::vector<CellGroupLines> cellGroups;  // in the order met
  // The map plans of each cell group (its "mapplans" chunk), by group name.
  std::map<std::string, std::vector<tools::CellGroupMapPlane>> mapPlans;
  // Script chunks of the level bigfiles: level -> chunks in the order met.
  std::map<std::string, std::vector<tools::ChunkFileResource>> levelScripts;
  // Models (and their textures) of the level bigfiles: level -> chunks.
  std::map<std::string, std::vector<tools::ChunkFileResource>> levelModels;
  // The sound sets of placed "gamesurface" objects, by creature name.
  std::map<std::string, tools::SurfaceOverrideDef> surfaceOverrides;
  // The AI tunes met, by level and class: where their chunk sits in the
  // level's models and what it was written from (later lines amend them).
  std::map<std::pair<std::string, std::string>, std::pair<size_t, tools::AITuneDefinition>> aiTunes;
  bool IsLevel(const std::string& region) const {
    for (const std::string& level : levels) {
      if (level == region) return true;
    }
    return false;
  }
  // The region's chunk, added (empty) when it is new.
  tools::RegionChunk& Region(const std::string& name) {
    size_t i = 0;
    while (i < regions.size() && regions[i].first != name) ++i;
    if (i == regions.size()) regions.push_back({name, {}});
    return regions[i].second;
  }
};

// Streamed cells
// A cell to keep loaded with another (predict) and a cell with a bigfile of
// its own (cellbigfile), which the game opens when it streams the cell in.
struct CellBigFile {
  std::string group, cell;
};

// The controller records
struct ControllerLines {
  std::vector<tools::RumbleEffectDefinition> rumble;
  std::vector<tools::ControllerLayout> onFoot;
  std::vector<tools::ControllerLayout> vehicle;
};

// Samples and sound effects
// Level -> the "sample" and "sound" chunks of its bigfile, in the order met
// (a sound finds its sample when it is read, so samples come first).
using SoundLines = std::map<std::string, std::vector<tools::ChunkFileResource>>;

// The creature classes, cell groups and regions of a level's bigfile, or
// with level "" those of the code chunk file (every region that is not a
// level). A factory is built from its template as it is read, and regions
// name the classes and cell groups, so a level's scripts come first, then
// templates, factories, cell groups and regions.
// Game flows and missions
struct FlowLine {
  std::pair<std::string, std::vector<uint8_t>> bigFile;
};

// The folder part of a path, with its trailing '/', or "" for none.
std::string FolderOf(const std::string& path);

bool ReadFile(const std::string& file, std::vector<uint8_t>& data);

// Reads the next word of a line, or the text of a quoted one. False at the
// badQuote.
bool NextWord(std::istringstream& in, std::string& word, bool& badQuote);

bool ParseInt(const std::string& text, int32_t& out);

bool ParseGraphKey(const std::string& text, tools::ValueGraphKey& key);

bool ParseVector(const std::string& text, float (&out)[3]);

// R,G,B of 0-255 each, as 0x00BBGGRR.
bool ParseColour(const std::string& text, uint32_t& out);

// The cell group args[1] of region args[0], added when it is new; null
// (with why) when the group belongs to another region.
CellGroupLines* FindCellGroup(const std::vector<std::string>& args, CreatureLines& lines, std::string& why);

// One number.
bool ParseNumber(const std::string& text, float& out);

// 1 when the line was a creature line, 0 when it is not one, -1 (with why)
// when it is malformed.
int CreatureLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                 std::vector<tools::ChunkFileResource>& records, std::string& why);

// 1 when the line was a streamed-cell line, 0 when it is not one, -1 (with
// why) when it is malformed.
int StreamedCellLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                     std::vector<CellBigFile>& bigFiles, std::string& why);

// Cameras
// 1 when the line was a camera tune line, 0 when it is not one, -1 (with
// why) when it is malformed.
int CameraTuneLine(const std::string& word, const std::vector<std::string>& args,
                   std::vector<tools::CameraShakeDefinition>& shakes, std::vector<tools::ChunkFileResource>& records,
                   std::string& why);

// An entry for each cell bigfile; false (with why) when two cells would
// share one. The bigfiles hold no resources yet: the cell's own data still
// come with its group.
bool AddCellBigFiles(const CreatureLines& lines, const std::vector<CellBigFile>& bigFiles,
                     tools::ArchiveWriter& archive, std::string& why);

bool ParseFloats(const std::string& text, std::vector<float>& out);

bool ParsePairs(const std::string& text, std::vector<std::pair<int32_t, int32_t>>& out);

// 1 when the line was a controller line, 0 when it is not one, -1 (with why)
// when it is malformed.
int ControllerLine(const std::string& word, const std::vector<std::string>& args, ControllerLines& lines,
                   std::vector<tools::ChunkFileResource>& records, std::string& why);

void FinishControllerLines(const ControllerLines& lines, std::vector<tools::ChunkFileResource>& records);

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
               std::vector<tools::WeaponDefinition>& weapons, std::string& why);

// Gun classes
// "pistolcharge ID EFFECT SECONDS SOUND" ("-" for no name): the charge
// record of a weapon listed before it. 1 when the line was one, 0 when it
// is not one, -1 (with why) when it is malformed.
int GunClassLine(const std::string& word, const std::vector<std::string>& args,
                 std::vector<tools::WeaponDefinition>& weapons, std::string& why);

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
                  std::vector<tools::WeaponDefinition>& weapons, std::string& why);

// Weapon effects
// The weapon effects of an instant-hit weapon declared before (its
// instant-hit parameters from record 160: the light flash at 188, the
// tracer at 220):
//   weaponeffects ID SPEED WIDTH STREAK REAR FRONT BLEND FLASH RADIUS DURATION
// REAR and FRONT are r,g,b,a and FLASH r,g,b (0..1). 1 when read, 0 when
// the word is another line's, -1 (with why) when malformed.
int WeaponEffectsLine(const std::string& word, const std::vector<std::string>& args,
                      std::vector<tools::WeaponDefinition>& weapons, std::string& why);

// An "effect" or "emitter" line: 1 when read, 0 when the word is another
// line's, -1 (with why) when it is malformed.
int EmitterLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines, std::string& why);

// The player's tune
// playertune LEVEL CLASS [OFFSET=VALUE ...] puts the player tune record of
// class CLASS (a "player" class) into the bigfile of level LEVEL, before
// the classes that read it: the writer's default tune with the floats at
// the given byte offsets (hexadecimal with 0x) replaced ("name:TEXT" puts a
// name there, "int:N" a 32-bit integer). 1 when read, 0 when the word is
// another line's, -1 (with why) when malformed.
int PlayerTuneLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                   std::string& why);

// The AI's tunes
// aitune LEVEL CLASS [OFFSET=VALUE ...] puts the tune record of AI class
// CLASS into the bigfile of level LEVEL, before the classes that read it:
// a record of the AI's size, zero but for the fields given by byte offset
// (hexadecimal with 0x): a float, int:N a 32-bit integer, name:TEXT a word
// pointing at the text. 1 when read, 0 when the word is another line's, -1
// (with why) when malformed.
int AITuneLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
               std::string& why);
// aiplacement REGION NAME [revive] [onsignal]: the placement properties of
// an AI creature placed before (1 read, 0 another line's, -1 malformed).
int AIPlacementLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                    std::string& why);
// aitunefx LEVEL CLASS OFFSET SPEED WIDTH STREAK REAR FRONT BLEND FLASH
// RADIUS DURATION puts a weapon effects record (an AI weapon's shot
// effects) at byte OFFSET of the tune of CLASS declared before for LEVEL:
// the tracer's speed, width, streak, rear and front colours (r,g,b,a) and
// blend, and the muzzle flash's colour (r,g,b), radius and duration. 1 when
// read, 0 when the word is another line's, -1 (with why) when malformed.
int AITuneEffectsLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                      std::string& why);

// loadout LEVEL NAME WEAPONS AMMO [HEALTH ENERGY [BIOMODS]] puts a
// "loadout" chunk into the bigfile of level LEVEL, before the classes whose
// tune names it; BIOMODS are biomod slots (0-4, "SLOT" or "SLOT:LEVEL")
// joined by ','.
// 1 when read, 0 when the word is another line's, -1 (with why) when
// malformed.
int LoadoutLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                std::string& why);

// Stations and usable objects
// stationtune LEVEL CLASS PROMPT AMBIENT COOLDOWN BUSY READY USED NOTHING
// and usabletune LEVEL CLASS PROMPT put the tune record of class CLASS (a
// supply station, or a ladder or fence) into the bigfile of level LEVEL,
// before the classes that read it; '-' names nothing. 1 when read, 0 when
// the word is another line's, -1 (with why) when malformed.
int ObjectTuneLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                   std::string& why);

// Riot doors
// riotdoortune LEVEL CLASS PANELCLASS HACKTIME PROMPTCLOSED PROMPTOPEN puts
// the class record of riot door class CLASS (its panels of class PANELCLASS
// at markers 1 and 2 of its model, answering a hack query with HACKTIME
// seconds while it bars the local team) into the bigfile of level LEVEL;
// '-' names nothing. 1 when read, 0 when the word is another line's, -1
// (with why) when malformed.
int RiotDoorLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                 std::string& why);
// Team bases and flags
// teambasetune LEVEL CLASS RADIUS TEAM puts the class record of a team base
// (or of a flag, whose record has its layout) into the level's bigfile.
int TeamBaseLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                 std::string& why);

// Assault bases
// assaultbasetune LEVEL CLASS HEALTH TEAM ARMOUR puts the class record of
// an assault base (full health, team, armour class) into the level's
// bigfile.
int AssaultBaseLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                    std::string& why);
// assaultpointtune LEVEL CLASS SECONDS puts the class record of a capture
// point (the seconds its capture takes) into the level's bigfile.
int AssaultPointLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                     std::string& why);

// Attack drones
// attackdronetune LEVEL CLASS DRONELET MAXDRONES LIFETIME SPEED puts the
// class data of attack drone class CLASS (its dronelets of class DRONELET)
// into the bigfile of level LEVEL. 1 when read, 0 when the word is another
// line's, -1 (with why) when malformed.
int AttackDroneLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                    std::string& why);

// Puppet stand-in
// puppettune LEVEL CLASS [ID:CLASS ...] puts the descriptor of puppet class
// CLASS, with those weapons, into the bigfile of level LEVEL. 1 when read, 0
// when the word is another line's, -1 (with why) when malformed.
int PuppetLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
               std::string& why);

// Avatar marker
// avatartune LEVEL CLASS MODEL NODE HEIGHT [PULSE ...] puts the record of
// the "playeravatar" class CLASS into the bigfile of level LEVEL: the
// marker's model, the animation node it rides (-1: the creature's origin),
// its height above it and its pulse curve (the rest of the line, as a
// curve's text). 1 when read, 0 when the word is another line's, -1 (with
// why) when malformed.
int AvatarLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
               std::string& why);

int VehicleLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                std::string& why);

// Breakable objects and volumes
// damageabletune LEVEL CLASS HEALTH FRACTION,... [STATESOUND] [debris=CLASS:N,...]:
// the record of a breakable object whose damage states begin at those
// fractions of its health (each state playing STATESOUND when given; '-'
// for none) and which throws N pieces of each debris CLASS when destroyed;
// breakable REGION CLASS NAME X,Y,Z DROP places one that drops a
// collectible of class DROP; rubbletune LEVEL CLASS FRICTION RESTITUTION
// SPIN: a rubble piece's record; windowtune LEVEL
// CLASS HEALTH ARMOUR BREAKSOUND BREAKEFFECT COUNT: a window's record ('-'
// names nothing); both go into the level's bigfile before the classes that
// read them. volume REGION CLASS NAME X,Y,Z SX,SY,SZ places a box volume of
// that size. 1 when read, 0 when the word is another line's, -1 (with why)
// when malformed.
int BreakableLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                  std::string& why);

// Damage volumes
// damagevolumetune LEVEL CLASS DAMAGE TYPE INTERVAL [sweep]: the class
// record (damage and interval not negative, the type 0 to 10; "sweep": it
// hurts every creature inside, not only the player); damagevolume REGION
// CLASS NAME X,Y,Z SX,SY,SZ: an active box volume there. 1 when read, 0
// when the word is another line's, -1 (with why) when malformed.
int DamageVolumeLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                     std::string& why);

// Point lines
// pointline REGION CLASS NAME X,Y,Z [X,Y,Z ...]: a creature at the first
// point whose parameters are a point list of the others (a count and a
// reference to three floats each), as the planner's point lines, the AI's
// traversal helpers and patrol routes read them. 1 when read, 0 when the
// word is another line's, -1 (with why) when malformed.
int PointLineLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                  std::string& why);

// Flares: lens flares
// lensflare LEVEL CLASS TEXTURE FADEOUT FADEIN R,G,B BLEND WIDTH,HEIGHT RECHECK [sky]
// puts the flare record of class CLASS (a "lightlensflare" class) into the
// bigfile of level LEVEL as its tune record, before the classes that read
// it: fade times and recheck interval in seconds, colour 0-1, blend 1
// additive. 1 when read, 0 when the word is another line's, -1 (with why)
// when malformed.
int LensFlareLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                  std::string& why);

// Wind and rain
// A "wind" or "rain" line: 1 when read, 0 when the word is another line's,
// -1 (with why) when it is malformed.
int EnvironmentLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                    std::string& why);

// Level cinematics
// A "cinematic" line: 1 when read, 0 when the word is another line's, -1
// (with why) when it is malformed or a command cannot be compiled.
int CinematicLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                  std::string& why);

// Objectives
// objectives REGION NAME ... lists the objectives of a level region (its
// "objectvs" sub-chunk), in order.
int ObjectivesLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                   std::string& why);

// Mines: placed proximity mines
// minetune LEVEL CLASS HEALTH RADIUS COUNTDOWN EXPLOSION BLINKSOUND puts the
// record of class CLASS (a "proxmine" class) into the bigfile of level LEVEL,
// before the classes that read it: health, trigger radius, countdown in
// seconds, the explosion class and the sound its light makes when it comes
// on ('-' for none); the light blinks on for 0.2 s every second. 1 when
// read, 0 when the word is another line's, -1 (with why) when malformed.
int MineTuneLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                 std::string& why);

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
//   missiletune LEVEL CLASS SPEED THRUST RANGE IGNITION LAUNCH EXPLOSION [DIRECT [TRAIL]]
//   grenadetune LEVEL CLASS FUSE WARNRADIUS EXPLOSION [contact] [rest]
//       (a grenade's body falls and bounces as a mover of the defaults)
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
                    std::string& why);

// The weapon and surface lines of the section above.
int ShotAndSurfaceLine(const std::string& word, const std::vector<std::string>& args,
                       std::vector<tools::WeaponDefinition>& weapons, tools::SurfaceTableDef& surfaces,
                       std::string& why);

// Game networks
// gamenet REGION NAME NODE,NODE,... [A-B ...] puts network NAME, over the
// creature names NODE and the links A-B between them, into the "gamenet"
// sub-chunk of region REGION. 1 when read, 0 when the word is another
// line's, -1 (with why) when malformed.
int GameNetLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                std::string& why);

// Map plans
// mapplan REGION GROUP NAME CX,CY,CZ WIDTH DEPTH TEXTURE puts a plan of the
// map (its centre, its extent along x and y, its texture, "-" for none)
// into the cell group's "mapplans" chunk; mapmanager puts the map
// manager's record among the start-up records. 1 when read, 0 when the word
// is another line's, -1 (with why) when malformed.
int MapPlanLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                std::vector<tools::ChunkFileResource>& records, std::string& why);

int CollectibleLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                    std::string& why);

// Skinned models
//   flag REGION CLASS NAME X,Y,Z RX,RY,RZ ANIMCLASS FIRST LAST WIND
//                                     a waving flag ("cwflag") placed in
//                                     region REGION whose properties are its
//                                     tune: animation class ANIMCLASS ("-"
//                                     for none: it never moves), wind pushes
//                                     on node groups FIRST to LAST (negative:
//                                     no wind) scaled by WIND
//   scrolltune LEVEL CLASS CHANNEL,KEY,U,V ...
//                                     the class data of texture scroller
//                                     CLASS ("textureanimscroll"): each entry
//                                     scrolls texture channel CHANNEL's key
//                                     KEY by U,V
//   ropegun REGION CLASS NAME X,Y,Z RX,RY,RZ FIRST,LAST STIFFNESS
//                                     a gun for the player ("gunforplayer")
//                                     whose one rope is the bones FIRST to
//                                     LAST of its model, both ends carried by
//                                     the root
//   actortune LEVEL CLASS MODEL ... [head=BONE:WEIGHT,MINX,MINY,MINZ,MAXX,MAXY,MAXZ ...]
//                                     the class data of cinematic actor
//                                     CLASS ("cintoplevel"): it draws the
//                                     level's models MODEL ... as its own
//                                     model set; each head= names a bone of
//                                     its class's model that head tracking
//                                     turns, with its weight and limits in
//                                     degrees
int SkinnedModelLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                     std::string& why);

// A "sample" or "sound" line: 1 when read, 0 when the word is another
// line's, -1 (with the reason) when malformed.
int SoundLine(const std::string& word, const std::vector<std::string>& args, SoundLines& lines, std::string& why);

// A "music" line: 1 when read, 0 when the word is another line's, -1 (with
// the reason) when malformed.
int MusicLine(const std::string& word, const std::vector<std::string>& args, SoundLines& lines, std::string& why);

bool ReadFlowLine(const std::string& word, const std::vector<std::string>& args, const std::string& folder,
                  const std::vector<tools::ChunkFileResource>& extras, FlowLine& out, std::string& why);

// "dialogscript MISSION NAME FLAGA FLAGB STEP ..." into its resource.
bool ReadDialogScriptLine(const std::vector<std::string>& args, tools::ChunkFileResource& out, std::string& why);

bool LevelResources(const CreatureLines& lines, const std::string& level, std::vector<tools::ChunkFileResource>& out,
                    std::string& why);

// The two discs one source lays out: the sample disc, and the quick disc of
// the tests (lines marked "sample:" are read only for the first, lines
// marked "quick:" only for the second).
enum class DiscVariant { kSample, kQuick };

// Builds the archive of a text source (see the top of the file) for one of
// its discs; false with the reason (the line's number in it) when the
// source is malformed.
bool BuildArchive(const std::string& source, std::vector<uint8_t>& out, std::string& why,
                  DiscVariant variant = DiscVariant::kSample);

}  // namespace disc
