// make_disc: lays out the disc folder (cdrom0:) and the host folder (host0:,
// host:) of a data set from files of the build and of data/.
//
//   make_disc DISC_DIR HOST_DIR [--archive GAME_PATH=SOURCE] GAME_PATH=FILE ...
//
// Each file is placed on the disc where the game opens it as GAME_PATH
// ("\MODULES\discio.IRX", "/proj/vx2/game.ini"), under the name the disc's
// path rules give it (tools::DiscWriter). Both folders are created.
//
// --archive builds a game archive from a text source and places it at
// GAME_PATH. The source has one item a line ('#' outside quotes starts a
// comment):
//
//   variants NAME ...                 the archive's locale variants
//   chunkfile NAME ...                the names of the chunk-file entry
//                                     (one entry for each, same contents)
//   emptychunkfile NAME ...           chunk-file entries that hold no
//                                     resources (yet)
//   tune NAME WORD ...                a "tunedata" record: 32-bit integers
//   string LOCALE TABLE KEY "TEXT"    an entry of string table TABLE for a
//                                     locale ('\"' and '\\' inside TEXT)
//   graph NAME LOOP KEY ...           a value graph; each KEY is
//                                     v1,...,vd,duration
//   scripts FILE [level=REGION]       compiled scripts: the assembler text
//                                     FILE (relative to the source's folder)
//                                     gives "bpackage" and "bscripts" chunks;
//                                     with level=, in that level's bigfile
//   plan LEVEL FILE                   the level's path-planner data: the plan
//                                     text FILE (relative to the source's
//                                     folder) as "planinfo" LEVEL.pln
//   maplist NAME MAP ...              a "maplist" record: up to 255 map names
//   texture NAME SIDE [ENTRY]         a "texture" chunk: the sample picture,
//                                     SIDE x SIDE pixels (a power of two);
//                                     with ENTRY it goes into that chunk-file
//                                     entry of its own (a named bigfile)
//   uipackage NAME [ENTRY ...]        the sample screen's UI package NAME and
//                                     its panel model (tools/UIPackageWriter.h)
//                                     in each named chunk-file entry of its
//                                     own (or with the records)
//   settingsmenu NAME [ENTRY ...]     the sample settings menu: its cursor
//                                     model, string table and UI package NAME
//                                     (tools/UIMenuWriter.h), placed as
//                                     uipackage places its resources
//   hudtestscreen NAME [ENTRY ...]    the HUD test screen: its two models,
//                                     string table and UI package NAME
//                                     (tools/HUDElementWriter.h), placed as
//                                     settingsmenu places its resources
//   font NAME SHEET [ENTRY ...]       the sample pixel font: its sheet as the
//                                     "texture" SHEET, then the "texfont"
//                                     NAME, in each named chunk-file entry
//                                     of its own (or with the records)
//   uidialogs PACKAGE ENTRY ...       the sample dialogs: the record
//                                     "uidialogs", the UI package PACKAGE
//                                     and the table "ui/savegame"
//                                     (tools/UIDialogsWriter.h) in each
//                                     named chunk-file entry
//   screensets PACKAGE ENTRY ...      the sample screen sets: the records
//                                     "sharedscreens", "netsharedscreens"
//                                     and "ingamenetscreens" on the UI
//                                     package PACKAGE and the tables
//                                     "ui/shared", "ui/netshared" and
//                                     "ui/mp_igscreens"
//                                     (tools/ScreenSetWriter.h) in each
//                                     named chunk-file entry
//   uikeyboard PACKAGE ENTRY ...      the sample keyboard: the record
//                                     "uikeyboard", the UI package PACKAGE
//                                     and the table "ui/keyboard"
//                                     (tools/UIKeyboardWriter.h) in each
//                                     named chunk-file entry
//   hudtune [ENTRY ...]               the sample HUD tune "hud" (loading
//                                     screen and message object,
//                                     tools/HUDTuneWriter.h) in each named
//                                     chunk-file entry (or with the records)
//   axisresponse CURVE CURVE CURVE    "controller_axis_response": three curves
//                                     x1,y1,x2,y2
//   rumble NAME DURATION SMALL BIG    an effect of "rumbledatabase" (small
//                                     motor 1 = on, big level 0 ... 1)
//   cameradata FOV                    "cameradata": the default field of
//                                     view in degrees
//   camerashake NAME DURATION PITCH YAW ROLL PERIOD FADEIN FADEOUT RADIUS
//                                     a row of "camerashakedatabase"
//                                     (amplitudes in radians, the period in
//                                     frames, times in seconds)
//   layout onfoot|vehicle BUTTONS STICKS [AXISBUTTONS]
//                                     a layout of "controller_configuration":
//                                     pairs ID:CONTROL, axis buttons
//                                     NEG:POS:AXIS, joined by ',' ('-' for
//                                     none)
//   class NAME [KEY=VALUE ...]        a creature class: its template
//                                     ("etpdata") and factory ("cretrfac");
//                                     keys behavior, alternate, script (a
//                                     script class path), limit (births;
//                                     -1 unlimited), priority, flags (flag
//                                     numbers joined by ','), model (the
//                                     class's model; models joined by ','
//                                     are its variants, one set each),
//                                     animclass (an animation class of its
//                                     animation set); level=REGION
//                                     puts both into the bigfile of level
//                                     REGION instead of the chunk file
//   aitune LEVEL CLASS [OFFSET=VALUE ...]
//                                     the tune record of AI class CLASS in
//                                     level LEVEL's bigfile: zero but for
//                                     the fields given (VALUE a float,
//                                     int:N or name:TEXT)
//   playertune LEVEL CLASS [OFFSET=VALUE ...]
//                                     the player tune of class CLASS in
//                                     level LEVEL's bigfile: the default
//                                     tune with floats replaced by offset
//                                     (OFFSET=name:TEXT: a name word)
//   stationtune LEVEL CLASS PROMPT AMBIENT COOLDOWN BUSY READY USED NOTHING
//                                     the tune of a supply station class
//                                     ('-' for no name)
//   usabletune LEVEL CLASS PROMPT     the tune of a ladder or fence class
//   riotdoortune LEVEL CLASS PANELCLASS HACKTIME PROMPTCLOSED PROMPTOPEN
//                                     the tune of a riot door class: its
//                                     panels' class, the hack time it
//                                     answers while it bars the local team
//                                     and its use prompts ('-' for none)
//   minetune LEVEL CLASS HEALTH RADIUS COUNTDOWN EXPLOSION BLINKSOUND
//                                     the tune of a placed mine class
//   loadout LEVEL NAME WEAPONS AMMO [HEALTH ENERGY [BIOMODS]]
//                                     a "loadout" chunk in level LEVEL's
//                                     bigfile: weapon slots (0-9) joined
//                                     by ',', ammunition SLOT:COUNT pairs
//                                     (slots 0-11) joined by ',' ('-' for
//                                     none), minimum upgrade levels
//   defintro NAME WORD ...            a "defintro" record (a behaviour's
//                                     default parameters): 32-bit integers
//   entity REGION CLASS NAME X,Y,Z [RX,RY,RZ] [conditional]
//                                     a creature placed in the "region"
//                                     chunk REGION (rotation in radians)
//   level REGION                      REGION is a level: its "region" chunk
//                                     goes to a region bigfile of its own,
//                                     the entry named like the region's
//                                     base name (levels/REGION.bg2 opens it),
//                                     with its cell groups and the classes
//                                     that name it
//   attackdronetune LEVEL CLASS DRONELET MAXDRONES LIFETIME SPEED
//                                     the class data of an attack drone
//                                     class (its dronelets of class DRONELET)
//   levelstart REGION INTRO [OUTRO] [fade]
//                                     the region's intro and outro
//                                     cinematics ("-" for none) and whether
//                                     the screen fades in after the intro
//   cell REGION GROUP NAME X,Y,Z X,Y,Z [TARGET ...]
//                                     a cell (its box: minimum, maximum) of
//                                     the "cellgrup" chunk GROUP, which
//                                     region REGION uses; a portal leads
//                                     from it to each TARGET cell of the
//                                     group through the face their boxes
//                                     share
//   door REGION GROUP CELL TARGET X,Y,Z X,Y,Z
//                                     the portals between CELL and TARGET
//                                     (both ways) shrink to the part of
//                                     their shared face inside the box
//                                     (minimum, maximum): a doorway
//   cellfog REGION GROUP CELL NEAR FAR R,G,B
//                                     fog in cell CELL (colour 0-255):
//                                     its FogEnable, FogNear, FogFar and
//                                     FogColor attributes
//   camera REGION GROUP NAME X,Y,Z RX,RY,RZ FOV NEAR FAR
//                                     a camera of cell group GROUP (angles
//                                     and field of view in radians)
//   light REGION GROUP NAME point|spot|directional X,Y,Z R,G,B INTENSITY [RX,RY,RZ]
//                                     a light of cell group GROUP; spot and
//                                     directional lights point along the
//                                     angles
//   marker REGION GROUP NAME X,Y,Z RX,RY,RZ [CELL]
//                                     a marker (without models) of cell
//                                     group GROUP, listed by its cell CELL
//   model LEVEL NAME box HX,HY,HZ TEXTURE SIDE
//                                     a "model" chunk in the bigfile of
//                                     level LEVEL: a textured box of half
//                                     extents HX,HY,HZ (its render mesh
//                                     names TEXTURE, the sample picture of
//                                     SIDE x SIDE put before it) with a
//                                     collision model of its faces
//   model LEVEL NAME box HX,HY,HZ TEXTURE SIDE R,G,B [R,G,B]
//                                     the same box whose texture is one
//                                     colour, or a checker of 8 x 8 squares
//                                     of the two colours (0-255)
//   model LEVEL NAME box HX,HY,HZ TEXTURE SIDE R,G,B [R,G,B] surface=KIND
//                                     the same box whose faces are of game
//                                     surface KIND ("metal", "wood", ...)
//   model LEVEL NAME body HX,HY,HZ TEXTURE SIDE R,G,B [R,G,B] [surface=KIND]
//                                     the same box colliding as the sphere
//                                     inside it: a body that moves
//   model LEVEL NAME panel HX,HY,HZ TEXTURE SIDE [R,G,B [R,G,B]]
//                                     the same box without a collision
//                                     model: a floor or wall that only
//                                     shows (the cells' own collide)
//   model LEVEL NAME box|body|panel ... [centre=X,Y,Z] [marker=ID:X,Y,Z ...]
//                                     any of these boxes with its centre at
//                                     X,Y,Z from the model's origin (render
//                                     mesh and collision box), and a model
//                                     point ("modpoint") of id ID at each
//                                     marker's place
//   leveltexture LEVEL NAME SIDE R,G,B
//                                     a "texture" chunk of one colour
//                                     (0-255), SIDE x SIDE, in the bigfile
//                                     of level LEVEL before its models
//   model LEVEL NAME strip LENGTH,HALFWIDTH [TEXTURE SIDE]
//                                     a skinned strip of two bones (drawn
//                                     with texture TEXTURE, the sample
//                                     picture of SIDE x SIDE), each
//                                     LENGTH long, and its skeleton: the
//                                     bones NAME_root (node 0, at the
//                                     origin) and NAME_tip (node 1, at the
//                                     joint LENGTH along y)
//   model LEVEL NAME chain LENGTH,HALFWIDTH [TEXTURE SIDE]
//                                     the same strip of three bones: NAME_root
//                                     (node 0), NAME_mid (node 1, LENGTH up)
//                                     and NAME_tip (node 2, 2 x LENGTH up)
//   animreel LEVEL NAME RATE NODE rotation|translation|scale x|y|z T,V ...
//                                     an "animreel" chunk in the bigfile of
//                                     level LEVEL: one channel of bone NODE
//                                     sampled RATE times a second from the
//                                     keys T,V (seconds, value; linear
//                                     between them)
//   animclass LEVEL NAME STATE REEL SECONDS
//                                     an "animatio" chunk in the bigfile of
//                                     level LEVEL: an animation class whose
//                                     one state STATE plays the first
//                                     SECONDS of reel REEL over and over
//   animstates LEVEL NAME STATE:REEL:SECONDS[:TIME:TEXT] ...
//                                     an "animatio" chunk in the bigfile of
//                                     level LEVEL: an animation class of
//                                     those states (the first entered
//                                     first), each playing SECONDS of its
//                                     reel; one with TIME and TEXT sends
//                                     TEXT as an animation text event TIME
//                                     seconds in
//   model LEVEL NAME figure HX,HY,HZ TEXTURE SIDE R,G,B [R,G,B]
//                                     a figure: the box standing on the
//                                     origin, skinned to its body bone,
//                                     colliding as a solid box; bones
//                                     NAME_root (0), NAME_body (1, at the
//                                     feet), NAME_hand (2) and NAME_head (3)
//   place REGION GROUP CELL NAME MODEL X,Y,Z [RX,RY,RZ]
//                                     an instance NAME of model MODEL
//                                     placed in cell group GROUP and listed
//                                     by its cell CELL
//   terrain REGION GROUP CELL NAME HX,HY,HZ X,Y,Z
//                                     a box of half extents HX,HY,HZ as a
//                                     cooked model of the group (drawn,
//                                     colliding) whose render data come
//                                     from a "terrmodl" chunk of the
//                                     region's bigfile, placed as NAME and
//                                     listed by the cell CELL
//   predict REGION GROUP CELL TARGET ...
//                                     cell CELL names the TARGET cells of
//                                     its group as its predicted cells (kept
//                                     loaded while it is in use when cells
//                                     stream)
//   cellbigfile REGION GROUP CELL     cell CELL gets a cell bigfile of its
//                                     own, named as the game finds it
//                                     (GROUP_CELL, or GROUP__NNN with the
//                                     cell's number for a name with a '/');
//                                     it holds no resources yet
//   cellsolid REGION GROUP CELL       the floor and walls of cell CELL
//                                     become a collision model of the group
//                                     (faces facing in; a face the cell
//                                     shares through a portal stays open),
//                                     placed and listed by the cell
//   sample LEVEL NAME HZ RATE SECONDS [loop]
//                                     a "sample" chunk in the bigfile of
//                                     level LEVEL (before its scripts, like
//                                     the sounds): a sine tone of HZ at RATE
//                                     samples a second, SECONDS long, as
//                                     SPU2 ADPCM (looping with "loop")
//   sound LEVEL NAME WAVE [KEY=VALUE ...]
//                                     a "sound" chunk in the bigfile of
//                                     level LEVEL: an effect playing sample
//                                     WAVE; keys group, priority, distcull,
//                                     celldist, attack and release (time
//                                     selector 0-3), volume, pitch, pan,
//                                     maxdist, reverb
//   music LEVEL BANK SOUND HZ RATE TEMPO KEY ...
//                                     a "musicbnk" chunk BANK and a "sound"
//                                     chunk SOUND of type "music" playing it,
//                                     in the bigfile of level LEVEL: a
//                                     looping sine tone of HZ at RATE as the
//                                     instrument, and a song of the KEYs,
//                                     one a beat at TEMPO microseconds a
//                                     beat, over and over
//   effect LEVEL NAME TEXTURE SIDE    a "newfx" chunk in the bigfile of level
//                                     LEVEL: an endless fountain of sprites
//                                     drawn with TEXTURE (the sample picture
//                                     of SIDE x SIDE, put before it)
//   effect LEVEL NAME TEXTURE SIDE burst
//                                     the same sprites in one burst that
//                                     ends when they have faded
//   emitter REGION CLASS NAME X,Y,Z EFFECT
//                                     a creature placed in region REGION
//                                     whose properties are an emitter record
//                                     running effect EFFECT at the creature
//                                     (its class uses "settableeffect")
//   wind REGION CLASS NAME X,Y,Z RX,RY,RZ STRENGTH [SECOND PERIOD [SWAY SWAYPERIOD]]
//                                     a creature placed in region REGION whose
//                                     properties are wind parameters: the
//                                     strength swings to SECOND and back every
//                                     PERIOD seconds, and the direction (x
//                                     turned by RX,RY,RZ) sways by SWAY
//                                     degrees every SWAYPERIOD seconds (its
//                                     class uses "windhelper")
//   rain LEVEL CLASS LAYER MAIN SPLASH CHANCE PERSECOND
//                                     the class data of rain class CLASS in
//                                     the bigfile of level LEVEL: effect
//                                     LAYER and main layer MAIN over the
//                                     camera, SPLASH started at CHANCE per
//                                     cent of the rain's particles, at most
//                                     PERSECOND a second, falling straight down
//   cinematic LEVEL NAME SECONDS SKIPPABLE TIME:COMMAND ...
//                                     a "cinedata" chunk NAME in the bigfile
//                                     of level LEVEL: a cinematic SECONDS
//                                     long (skippable 0 or 1) whose command
//                                     track runs each COMMAND (a line of
//                                     tools/CinematicCompiler.h, quoted) at
//                                     TIME seconds
//   objectives REGION NAME ...        the objectives of level region REGION,
//                                     in order (its "objectvs" sub-chunk)
//   bigfile NAME                      a named bigfile of its own (NAME.bg2,
//                                     loaded by name, without a region):
//                                     class, playertune and loadout lines
//                                     with level=NAME put their resources
//                                     in it (the player's class "marlow")
//   gameflow NAME SCRIPTS TIMEOUT FRONTENDMAP FRONTEND MISSION ... [save=KIND:CLASS:VAR,...]
//                                     a game flow (tools/GameFlowWriter.h)
//                                     in the bigfile NAME_gfl: its idle
//                                     time-out in seconds, its title map
//                                     ("-" for none), whether it starts
//                                     with the title (0 or 1) and its
//                                     missions; SCRIPTS is the assembler
//                                     text of its package "global_NAME"
//                                     (class "global_state"), and save=
//                                     lists the variables its saved games
//                                     keep (KIND word or byte, the class's
//                                     index in the package, the variable's
//                                     index in the class)
//   mission NAME SCRIPTS MAP[:nosave] ... [nanokeys=K,...] [keycodes=K,...] [logins=K,...] [save=...]
//                                     a mission in the bigfile NAME_msn:
//                                     its maps (":nosave": entering it
//                                     offers no save), its key lists and,
//                                     as for a game flow, its package
//                                     "mission_NAME" (class
//                                     "mission_state")
//   dialogscript MISSION NAME FLAGA FLAGB STEP ...
//                                     a dialog script (tools/
//                                     DialogScriptWriter.h) in the bigfile
//                                     of mission MISSION, given before the
//                                     mission's line; each STEP is
//                                     sound:NAME or pause:SECONDS
//   playerhud ART [ENTRY ...]         the player HUD: its art package ART,
//                                     the "ui/hud" and "ui/hud_inventory"
//                                     tables and the tune records
//                                     "hudsegment" and "hudsegment_mp"
//                                     (tools/PlayerHUDWriter.h), placed as
//                                     settingsmenu places its resources
//   ingamescreens PACKAGE [ENTRY ...] campaign's in-game screens: the
//                                     "ingamescreens" record (pause menu
//                                     and objectives panel), its UI package
//                                     PACKAGE and the table "ui/level"
//                                     (tools/CampaignScreensWriter.h),
//                                     placed as settingsmenu places its
//                                     resources
//   frontend PACKAGE MISSION MAP [ENTRY ...]
//                                     campaign's front end: the
//                                     "festartscreens" record whose "new
//                                     game" starts MISSION at MAP, its UI
//                                     package and text table PACKAGE,
//                                     placed likewise
//   damagevolumetune LEVEL CLASS DAMAGE TYPE INTERVAL
//                                     the record of damage volume class
//                                     CLASS: DAMAGE of damage type TYPE to
//                                     the player inside, at most once every
//                                     INTERVAL seconds
//   damagevolume REGION CLASS NAME X,Y,Z SX,SY,SZ
//                                     places an active box damage volume of
//                                     that size
//   pointline REGION CLASS NAME X,Y,Z [X,Y,Z ...]
//                                     a creature at the first point whose
//                                     parameters list the other points (a
//                                     patrol route, a traversal helper)
//   puppettune LEVEL CLASS [ID:CLASS ...]
//                                     the descriptor of puppet class CLASS
//                                     (tools/PuppetTuneWriter.h): its
//                                     weapons, each a weapon id and the
//                                     class of its model, and one
//                                     slow-time trail
//   mover, squibtune, missiletune, grenadetune, weaponshot, surface,
//   surfaceoverride                   loose bodies, blasts, missiles,
//                                     grenades, the weapons firing them and
//                                     the surface table (their section below)
//
// --playback GAME_PATH=SOURCE writes a controller playback file from its text
// form (tools/ControllerPlaybackWriter.h).
//
// --movie GAME_PATH=SOURCE writes a movie from its text form (BuildMovie).
//
// --icon GAME_PATH=SOURCE writes the memory card's save icon from its text
// form (BuildSaveIcon).
//
// The script chunks, the records, the creature classes (templates before
// factories), the cell groups and regions that are not levels and the
// string tables (one chunk for each
// table and locale, tagged with the locale as its variant) go into one chunk
// file, an entry of
// kind "null"; each value graph is an entry of its own of kind "valgraph"
// holding its text form.
#include <algorithm>
#include <array>
#include <cstring>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/MpegWriter.h"  // movie
#include "tools/CinematicCompiler.h"  // level cinematics
#include "tools/DialogScriptWriter.h"
#include "tools/AnimClassWriter.h"
#include "tools/AnimReelWriter.h"
#include "tools/ArchiveWriter.h"
#include "tools/AttackDroneWriter.h"  // attack drones
#include "tools/CellGroupWriter.h"
#include "tools/ChunkFileWriter.h"
#include "tools/ClassTemplateWriter.h"
#include "tools/CreatureFactoryWriter.h"
#include "tools/RenderModelWriter.h"
#include "tools/TerrainModelWriter.h"
#include "tools/TexFontWriter.h"
#include "tools/UIMenuWriter.h"
#include "tools/UIPackageWriter.h"
#include "tools/TextureImageWriter.h"
#include "tools/ControllerAxisResponseWriter.h"
#include "tools/ControllerConfigurationWriter.h"
#include "tools/ControllerPlaybackWriter.h"
#include "tools/RumbleDatabaseWriter.h"
#include "tools/SampleWriter.h"
#include "tools/SoundEffectWriter.h"
#include "tools/MusicWriter.h"  // music
#include "tools/CameraTuneWriter.h"  // cameras
#include "tools/GameTuneWriter.h"  // the player's tune
#include "tools/AITuneWriter.h"  // the AI's tunes
#include "tools/WeaponListWriter.h"  // the weapon list
#include "tools/LoadoutWriter.h"  // loadouts
#include "tools/DiscWriter.h"
#include "tools/EffectWriter.h"
#include "tools/GameFlowWriter.h"
#include "tools/MapListWriter.h"
#include "tools/PlanInfoWriter.h"
#include "tools/RegionWriter.h"
#include "tools/ScriptAssembler.h"
#include "tools/CampaignScreensWriter.h"
#include "tools/StringTableWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/HUDTuneWriter.h"  // the HUD tune
#include "tools/UIDialogsWriter.h"  // the dialogs
#include "tools/ScreenSetWriter.h"  // the screen sets
#include "tools/UIKeyboardWriter.h"  // the on-screen keyboard
#include "tools/HUDElementWriter.h"  // the HUD test screen
#include "tools/LensFlareWriter.h"  // flares
#include "tools/ObjectTuneWriter.h"  // stations and usable objects
#include "tools/EnvironmentTuneWriter.h"  // wind and rain
#include "tools/ValueGraphWriter.h"
#include "tools/MineBarbWriter.h"  // mines
#include "tools/PlayerHUDWriter.h"  // the player HUD
#include "tools/PuppetTuneWriter.h"  // the puppet stand-in
#include "tools/VehicleRecordWriter.h"  // vehicles
#include "tools/MapManagerWriter.h"  // map plans
#include "tools/GameSurfaceWriter.h"  // movers, projectiles and surfaces
#include "tools/GrenadeWriter.h"
#include "tools/MissileWriter.h"
#include "tools/MoverWriter.h"
#include "tools/SquibWriter.h"
#include "tools/CollectibleWriter.h"  // collectibles
#include "tools/SaveGameWriter.h"  // the save icon

namespace {

// The folder part of a path, with its trailing '/', or "" for none.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ReadFile(const std::string& file, std::vector<uint8_t>& data) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Reads the next word of a line, or the text of a quoted one. False at the
// end of the line or where a comment starts; an unterminated quote sets
// badQuote.
bool NextWord(std::istringstream& in, std::string& word, bool& badQuote) {
  word.clear();
  in >> std::ws;
  if (in.peek() == '#') return false;
  if (in.peek() != '"') return static_cast<bool>(in >> word);
  in.get();
  for (int c = in.get(); c != EOF; c = in.get()) {
    if (c == '"') return true;
    if (c == '\\') {
      c = in.get();
      if (c == EOF) break;
    }
    word.push_back(static_cast<char>(c));
  }
  badQuote = true;
  return false;
}

bool ParseInt(const std::string& text, int32_t& out) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > UINT32_MAX) return false;
  out = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

bool ParseGraphKey(const std::string& text, tools::ValueGraphKey& key) {
  std::vector<float> numbers;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const float v = std::strtof(item.c_str(), &end);
    if (item.empty() || *end != '\0') return false;
    numbers.push_back(v);
  }
  if (numbers.size() < 2) return false;
  key.duration = numbers.back();
  numbers.pop_back();
  key.values = std::move(numbers);
  return true;
}

// ---- the creature classes and regions ----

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

bool ParseVector(const std::string& text, float (&out)[3]) {
  std::istringstream in(text);
  int n = 0;
  for (std::string item; std::getline(in, item, ',');) {
    char* end = nullptr;
    const float v = std::strtof(item.c_str(), &end);
    if (item.empty() || *end != '\0' || n == 3) return false;
    out[n++] = v;
  }
  return n == 3;
}

// R,G,B of 0-255 each, as 0x00BBGGRR.
bool ParseColour(const std::string& text, uint32_t& out) {
  float c[3];
  if (!ParseVector(text, c)) return false;
  out = 0;
  for (int i = 0; i < 3; ++i) {
    if (!(c[i] >= 0.0f && c[i] <= 255.0f)) return false;
    out |= static_cast<uint32_t>(c[i]) << (8 * i);
  }
  return true;
}

bool ParseClass(const std::vector<std::string>& args, tools::ClassTemplate& t, std::string& level, std::string& why) {
  for (size_t i = 1; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    const std::string key = args[i].substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : args[i].substr(eq + 1);
    bool ok = true;
    if (eq == std::string::npos) {
      ok = false;
    } else if (key == "behavior") {
      t.behaviorType = value;
    } else if (key == "alternate") {
      t.alternateBehaviorType = value;
    } else if (key == "script") {
      t.scriptClassPath = value;
    } else if (key == "model") {
      // Models joined by ',' are the class's variants, one model set each.
      t.modelSets.clear();
      std::istringstream in(value);
      for (std::string model; ok && std::getline(in, model, ',');) {
        ok = !model.empty();
        t.modelSets.push_back({tools::ClassModelEntry{model}});
      }
      ok = ok && !value.empty() && value.back() != ',';
    } else if (key == "level") {
      level = value;
      ok = !value.empty();
    } else if (key == "limit") {
      ok = ParseInt(value, t.birthLimit);
    } else if (key == "priority") {
      char* end = nullptr;
      t.groupPriority = std::strtof(value.c_str(), &end);
      ok = !value.empty() && *end == '\0';
    } else if (key == "model") {
      t.modelSets = {{tools::ClassModelEntry{value, 0.0f, 0}}};
      ok = !value.empty();
    } else if (key == "animclass") {
      t.animClassNames.push_back(value);
      ok = !value.empty();
    } else if (key == "flags") {
      std::istringstream in(value);
      for (std::string item; ok && std::getline(in, item, ',');) {
        int32_t flag = 0;
        ok = ParseInt(item, flag) && flag >= 0 && flag <= 16;
        if (ok) (flag == 16 ? t.flag16 : t.flags[flag]) = true;
      }
    } else {
      ok = false;
    }
    if (!ok) {
      why = "\"" + args[i] + "\" is not behavior=, alternate=, script=, model=, limit=N, priority=F, flags=N,..., animclass= or level=REGION";
      return false;
    }
  }
  return true;
}

// The cell group args[1] of region args[0], added when it is new; null
// (with why) when the group belongs to another region.
CellGroupLines* FindCellGroup(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  size_t g = 0;
  while (g < lines.cellGroups.size() && lines.cellGroups[g].name != args[1]) ++g;
  if (g == lines.cellGroups.size()) {
    lines.cellGroups.push_back({args[0], args[1], {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    lines.Region(args[0]).cellGroups.push_back(args[1]);
  }
  CellGroupLines& group = lines.cellGroups[g];
  if (group.region != args[0]) {
    why = "cell group " + args[1] + " belongs to region " + group.region;
    return nullptr;
  }
  return &group;
}

bool ParseFloats(const std::string& text, std::vector<float>& out);

// One number.
bool ParseNumber(const std::string& text, float& out) {
  std::vector<float> v;
  if (!ParseFloats(text, v) || v.size() != 1) return false;
  out = v[0];
  return true;
}

// cellfog REGION GROUP CELL NEAR FAR R,G,B
bool CellFogLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  float nearDistance = 0.0f, farDistance = 0.0f, colour[3];
  if (args.size() != 6 || !ParseNumber(args[3], nearDistance) || !ParseNumber(args[4], farDistance) ||
      !ParseVector(args[5], colour)) {
    why = "cell fog is REGION GROUP CELL NEAR FAR R,G,B";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  for (tools::CellGroupCell& cell : group->cells) {
    if (cell.name != args[2]) continue;
    std::vector<int32_t> bytes;
    for (float c : colour) bytes.push_back(static_cast<int32_t>(std::clamp(c, 0.0f, 255.0f)));
    cell.hasAttributes = true;
    cell.attributes.Int8("FogEnable", {1}).Float("FogNear", {nearDistance}).Float("FogFar", {farDistance});
    cell.attributes.Int8("FogColor", bytes);
    return true;
  }
  why = "cell group " + args[1] + " has no cell " + args[2];
  return false;
}

// camera REGION GROUP NAME X,Y,Z RX,RY,RZ FOV NEAR FAR
bool CameraLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  tools::CellGroupCamera c;
  float position[3], rotation[3];
  if (args.size() != 8 || !ParseVector(args[3], position) || !ParseVector(args[4], rotation) ||
      !ParseNumber(args[5], c.fieldOfView) || !ParseNumber(args[6], c.nearDistance) ||
      !ParseNumber(args[7], c.farDistance)) {
    why = "a camera is REGION GROUP NAME X,Y,Z RX,RY,RZ FOV NEAR FAR";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  c.name = args[2];
  c.position = {position[0], position[1], position[2]};
  c.rotation = {rotation[0], rotation[1], rotation[2]};
  group->cameras.push_back(c);
  return true;
}

// light REGION GROUP NAME point|spot|directional X,Y,Z R,G,B INTENSITY [RX,RY,RZ]
bool LightLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  static const char* const kKinds[] = {"point", "spot", "directional"};
  tools::CellGroupLight l;
  float position[3], colour[3], angles[3] = {};
  const auto kind = args.size() < 4 ? std::end(kKinds) : std::find(std::begin(kKinds), std::end(kKinds), args[3]);
  if (args.size() < 7 || args.size() > 8 || kind == std::end(kKinds) || !ParseVector(args[4], position) ||
      !ParseVector(args[5], colour) || !ParseNumber(args[6], l.intensity) ||
      (args.size() == 8 && !ParseVector(args[7], angles))) {
    why = "a light is REGION GROUP NAME point|spot|directional X,Y,Z R,G,B INTENSITY [RX,RY,RZ]";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  l.name = args[2];
  l.type = static_cast<uint8_t>(kind - std::begin(kKinds));
  l.position = {position[0], position[1], position[2]};
  l.colour = {colour[0], colour[1], colour[2], 1.0f};
  l.typeVector = {angles[0], angles[1], angles[2]};
  group->lights.push_back(l);
  return true;
}

// marker REGION GROUP NAME X,Y,Z RX,RY,RZ [CELL]: a marker without models,
// listed by the cell CELL when one is named.
bool MarkerLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  float position[3], rotation[3];
  if (args.size() < 5 || args.size() > 6 || !ParseVector(args[3], position) || !ParseVector(args[4], rotation)) {
    why = "a marker is REGION GROUP NAME X,Y,Z RX,RY,RZ [CELL]";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  tools::CellGroupMarker m;
  m.name = args[2];
  m.position = {position[0], position[1], position[2]};
  m.rotation = {rotation[0], rotation[1], rotation[2]};
  group->markers.push_back(m);
  group->markerCells.push_back(args.size() == 6 ? args[5] : std::string());
  return true;
}

// ---- box placement and markers ----
// The trailing KEY=VALUE words of a box, panel or body line, taken off
// args: surface=KIND, centre=X,Y,Z (the box moved off the model's origin)
// and marker=ID:X,Y,Z (a model point of that id; any number of them).
// False (with why) for a malformed one.
bool BoxModelWords(std::vector<std::string>& args, std::string& surface, float (&centre)[3],
                   std::vector<tools::CellGroupModelPoint>& points, std::string& why) {
  while (args.size() > 6 && args.back().find('=') != std::string::npos) {
    const std::string word = args.back();
    const size_t colon = word.find(':');
    float at[3];
    int32_t id = 0;
    if (word.rfind("surface=", 0) == 0) {
      surface = word.substr(8);
    } else if (word.rfind("centre=", 0) == 0) {
      if (!ParseVector(word.substr(7), centre)) {
        why = "centre= takes X,Y,Z";
        return false;
      }
    } else if (word.rfind("marker=", 0) == 0) {
      if (colon == std::string::npos || !ParseInt(word.substr(7, colon - 7), id) || id < 1 || id > 0xFFFF ||
          !ParseVector(word.substr(colon + 1), at)) {
        why = "marker= takes ID:X,Y,Z (ID 1 to 65535)";
        return false;
      }
      tools::CellGroupModelPoint point;
      point.position = {at[0], at[1], at[2]};
      point.id = static_cast<uint16_t>(id);
      points.insert(points.begin(), point);
    } else {
      return true;
    }
    args.pop_back();
  }
  return true;
}
// ---- end of box placement and markers ----

// model LEVEL NAME box|panel HX,HY,HZ TEXTURE SIDE [R,G,B [R,G,B]] | model
// LEVEL NAME strip LENGTH,HALFWIDTH [TEXTURE SIDE]: a model (and its
// texture) of the level's bigfile.
bool ModelLine(const std::vector<std::string>& argsIn, CreatureLines& lines, std::string& why) {
  // A box's last words: surface=KIND names the game surface of its faces;
  // centre= and marker= place it and its points.
  std::vector<std::string> args = argsIn;
  std::string surface;
  float centre[3] = {0.0f, 0.0f, 0.0f};
  std::vector<tools::CellGroupModelPoint> points;
  if (args.size() > 2 && (args[2] == "box" || args[2] == "body" || args[2] == "panel") &&
      !BoxModelWords(args, surface, centre, points, why))
    return false;
  if (!surface.empty() && args[2] == "panel") {
    why = "a panel has no collision faces to give a surface";
    return false;
  }
  const std::string kForm =
      "a model is LEVEL NAME box|panel|figure HX,HY,HZ TEXTURE SIDE [R,G,B [R,G,B]] or LEVEL NAME strip|chain "
      "LENGTH,HALFWIDTH [TEXTURE SIDE]";
  std::vector<tools::ChunkFileResource>& to = lines.levelModels[args.empty() ? std::string() : args[0]];
  tools::CellGroupModel model;
  model.hasMesh = true;
  // The texture of args[4] with args[5] as its side: the sample picture, or
  // a checker of the colours given from args[6] on (one colour: plain).
  // False unless the side is a power of two from 2 to 256 and the colours
  // are 0-255.
  const auto texture = [&]() {
    int32_t side = 0;
    uint32_t colours[2] = {};
    for (size_t c = 6; c < args.size(); ++c)
      if (!ParseColour(args[c], colours[c - 6])) return false;
    if (!ParseInt(args[5], side) || side < 2 || side > 256 || (side & (side - 1)) != 0) return false;
    const uint32_t s = static_cast<uint32_t>(side);
    if (args.size() <= 6) {
      to.push_back(tools::TextureResource(args[4], tools::SampleTextureImage(s), s, s));
    } else {
      const uint32_t second = args.size() == 8 ? colours[1] : colours[0];
      to.push_back(tools::TextureResource(args[4], tools::CheckerTextureImage(s, colours[0], second), s, s));
    }
    model.textures = {args[4]};
    return true;
  };
  std::vector<float> size;
  const bool panel = args.size() > 2 && args[2] == "panel";
  const bool body = args.size() > 2 && args[2] == "body";
  if (args.size() >= 6 && args.size() <= 8 && (args[2] == "box" || panel || body) && ParseFloats(args[3], size) &&
      size.size() == 3) {
    bool fits = true;
    for (int a = 0; a < 3; ++a) fits = fits && size[a] > 0 && std::fabs(centre[a]) + size[a] < 256;
    if (!fits || !texture()) {
      why = kForm + " (half extents above 0, the box within 256 of the origin, SIDE a power of two from 2 to 256, "
                    "colours 0-255)";
      return false;
    }
    model.mesh = tools::WriteRenderModel(tools::TexturedBoxModelAt(centre, size[0], size[1], size[2]));
    model.points = points;
    if (!panel) {
      int16_t min[3], max[3];
      for (int a = 0; a < 3; ++a) {
        max[a] = static_cast<int16_t>(std::ceil(centre[a] + size[a]));
        min[a] = static_cast<int16_t>(std::floor(centre[a] - size[a]));
      }
      model.hasCollision = true;
      // A moving body collides as the sphere inside its box.
      model.collisionModels = {body ? tools::CollisionModelRecord::Body(min, max, std::min({size[0], size[1], size[2]}))
                                    : tools::CollisionModelRecord::SolidBox(min, max)};
      if (body) model.collisionModels[0].spheres[0].material = surface.empty() ? 0xFFFF : 0;
      if (!surface.empty()) {
        // One material, "GameSurface" = KIND, on every face.
        model.moreCollision = {tools::KeywordList().Symbols("GameSurface", {surface})};
        for (tools::CollisionFaceRecord& face : model.collisionModels[0].faces)
          face.bits = static_cast<uint16_t>(face.bits & ~0x3FFu);
      }
    }
  } else if ((args.size() == 7 || args.size() == 8) && args[2] == "figure" && ParseFloats(args[3], size) &&
             size.size() == 3 && size[0] > 0 && size[1] > 0 && size[2] > 0 && size[0] < 128 && size[1] < 128 &&
             size[2] < 128) {
    // A figure: the box standing on the origin, drawn skinned to its body
    // bone, colliding as a solid box, with a skeleton of four bones.
    if (!texture()) {
      why = kForm + " (SIDE a power of two from 2 to 256, colours 0-255)";
      return false;
    }
    model.mesh = tools::WriteRenderModel(tools::SkinnedBoxModel(size[0], size[1], size[2], 1, 4));
    model.bones = {tools::SkeletonBone(args[1] + "_root", 0, -1, {0.0f, 0.0f, 0.0f}),
                   tools::SkeletonBone(args[1] + "_body", 1, 0, {0.0f, 0.0f, 0.0f}),
                   tools::SkeletonBone(args[1] + "_hand", 2, 1, {size[0] * 1.2f, 0.0f, size[2] * 1.3f}),
                   tools::SkeletonBone(args[1] + "_head", 3, 1, {0.0f, 0.0f, size[2] * 1.8f})};
    int16_t min[3], max[3];
    for (int a = 0; a < 3; ++a) {
      max[a] = static_cast<int16_t>(std::ceil(size[a] * (a == 2 ? 2.0f : 1.0f)));
      min[a] = static_cast<int16_t>(a == 2 ? 0.0f : std::floor(-size[a]));
    }
    model.hasCollision = true;
    model.collisionModels = {tools::CollisionModelRecord::SolidBox(min, max)};
  } else if ((args.size() == 4 || args.size() == 6) && (args[2] == "strip" || args[2] == "chain") &&
             ParseFloats(args[3], size) && size.size() == 2 && size[0] > 0 && size[1] > 0 && size[0] < 256 &&
             size[1] < 256) {
    // A chain is a strip of three bones (NAME_root, NAME_mid, NAME_tip).
    const bool chain = args[2] == "chain";
    tools::RenderModelImage strip = tools::BoneStripModel(chain ? 3 : 2, size[0], size[1]);
    if (args.size() == 6) {
      if (!texture()) {
        why = kForm + " (SIDE a power of two from 2 to 256)";
        return false;
      }
      strip.textureCount = 1;  // its one material draws with texture 0
    }
    model.mesh = tools::WriteRenderModel(strip);
    model.bones = {tools::SkeletonBone(args[1] + "_root", 0, -1, {0.0f, 0.0f, 0.0f})};
    if (chain) model.bones.push_back(tools::SkeletonBone(args[1] + "_mid", 1, 0, {0.0f, size[0], 0.0f}));
    const int32_t tip = chain ? 2 : 1;
    model.bones.push_back(tools::SkeletonBone(args[1] + "_tip", tip, tip - 1, {0.0f, size[0] * tip, 0.0f}));
  } else {
    why = kForm;
    return false;
  }
  to.push_back(tools::ModelResource(args[1], model));
  return true;
}

// leveltexture LEVEL NAME SIDE R,G,B
bool LevelTextureLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  int32_t side = 0;
  uint32_t colour = 0;
  if (args.size() != 4 || !ParseInt(args[2], side) || side < 2 || side > 256 || (side & (side - 1)) != 0 ||
      !ParseColour(args[3], colour)) {
    why = "a level texture is LEVEL NAME SIDE R,G,B (SIDE a power of two from 2 to 256, colours 0-255)";
    return false;
  }
  const uint32_t s = static_cast<uint32_t>(side);
  lines.levelModels[args[0]].push_back(tools::TextureResource(args[1], tools::CheckerTextureImage(s, colour, colour), s, s));
  return true;
}

// animreel LEVEL NAME RATE NODE GROUP AXIS T,V ...: a reel of one channel
// sampled from its keys.
bool AnimReelLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  static const std::vector<std::string> kGroups = {"rotation", "translation", "scale"};
  static const std::vector<std::string> kAxes = {"x", "y", "z"};
  why = "an animation reel is LEVEL NAME RATE NODE rotation|translation|scale x|y|z T,V ... (RATE above 0, "
        "NODE 0 to 4095, key times rising from 0)";
  if (args.size() < 7) return false;
  float rate = 0.0f;
  int32_t node = 0;
  const auto group = std::find(kGroups.begin(), kGroups.end(), args[4]);
  const auto axis = std::find(kAxes.begin(), kAxes.end(), args[5]);
  if (!ParseNumber(args[2], rate) || !(rate > 0.0f) || rate > 1000.0f || !ParseInt(args[3], node) || node < 0 ||
      node > 0xFFF || group == kGroups.end() || axis == kAxes.end()) {
    return false;
  }
  std::vector<tools::ReelKey> keys;
  for (size_t i = 6; i < args.size(); ++i) {
    std::vector<float> key;
    if (!ParseFloats(args[i], key) || key.size() != 2 || !(key[0] >= 0.0f) || key[0] > 600.0f ||
        !std::isfinite(key[1])) {
      return false;
    }
    if (!keys.empty() && !(key[0] > keys.back().time)) return false;
    keys.push_back({key[0], key[1]});
  }
  tools::AnimReelImage reel;
  reel.rate = rate;
  const std::vector<float> samples = tools::SampleKeys(keys, rate);
  reel.frames = static_cast<int32_t>(samples.size());
  reel.channels.push_back({static_cast<uint16_t>(node), static_cast<uint8_t>(group - kGroups.begin()),
                           static_cast<uint8_t>(axis - kAxes.begin()), tools::kReelUnc,
                           tools::EncodeUncompressed(samples)});
  lines.levelModels[args[0]].push_back(tools::AnimReelResourceChunk(args[1], reel));
  why.clear();
  return true;
}

// animclass LEVEL NAME STATE REEL SECONDS: a class that loops one reel.
bool AnimClassLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  float seconds = 0.0f;
  if (args.size() != 5 || !ParseNumber(args[4], seconds) || !(seconds > 0.0f)) {
    why = "an animation class is LEVEL NAME STATE REEL SECONDS (SECONDS above 0)";
    return false;
  }
  lines.levelModels[args[0]].push_back(
      tools::AnimClassResourceChunk(args[1], tools::LoopingReelClass(args[2], args[3], seconds)));
  return true;
}

// The game's event function that sends its text to the creature as an
// animation text event.
constexpr int32_t kTextEventFunction = 12;

// STATE:REEL:SECONDS[:TIME:TEXT], SECONDS above 0 and TIME within them.
bool ParseReelState(const std::string& word, tools::ReelState& state) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = word.find(':', from)) != std::string::npos; from = at + 1) parts.push_back(word.substr(from, at - from));
  parts.push_back(word.substr(from));
  if ((parts.size() != 3 && parts.size() != 5) || parts[0].empty() || parts[1].empty()) return false;
  state.name = parts[0];
  state.reel = parts[1];
  if (!ParseNumber(parts[2], state.seconds) || !(state.seconds > 0.0f) || state.seconds > 600.0f) return false;
  if (parts.size() == 3) return true;
  state.text = parts[4];
  return ParseNumber(parts[3], state.time) && state.time >= 0.0f && state.time <= state.seconds && !state.text.empty();
}

// animstates LEVEL NAME STATE:REEL:SECONDS[:TIME:TEXT] ...: a class of
// states that each play a reel, some sending a text event on the way.
bool AnimStatesLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  std::vector<tools::ReelState> states(args.size() > 2 ? args.size() - 2 : 0);
  bool ok = !states.empty();
  for (size_t i = 0; ok && i < states.size(); ++i) {
    ok = ParseReelState(args[i + 2], states[i]);
    for (size_t j = 0; ok && j < i; ++j) ok = states[j].name != states[i].name;
  }
  if (!ok) {
    why = "an animation class of states is LEVEL NAME STATE:REEL:SECONDS[:TIME:TEXT] ... (SECONDS above 0 and at "
          "most 600, TIME within them, names unique)";
    return false;
  }
  lines.levelModels[args[0]].push_back(
      tools::AnimClassResourceChunk(args[1], tools::ReelStatesClass(states, kTextEventFunction)));
  return true;
}

// place REGION GROUP CELL NAME MODEL X,Y,Z [RX,RY,RZ]
bool PlaceLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  float position[3], rotation[3] = {};
  if (args.size() < 6 || args.size() > 7 || !ParseVector(args[5], position) ||
      (args.size() == 7 && !ParseVector(args[6], rotation))) {
    why = "a placed model is REGION GROUP CELL NAME MODEL X,Y,Z [RX,RY,RZ]";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  tools::CellGroupTerrain t;
  t.name = args[3];
  t.modelName = args[4];
  t.position = {position[0], position[1], position[2]};
  t.rotation = {rotation[0], rotation[1], rotation[2]};
  group->terrains.push_back(t);
  group->terrainCells.push_back(args[2]);
  return true;
}

// terrain REGION GROUP CELL NAME HX,HY,HZ X,Y,Z
bool TerrainLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  CellGroupLines::TerrainBox box;
  if (args.size() != 6 || !ParseVector(args[4], box.half) || !ParseVector(args[5], box.position) ||
      !(box.half[0] > 0 && box.half[1] > 0 && box.half[2] > 0 && box.half[0] < 256 && box.half[1] < 256 &&
        box.half[2] < 256)) {
    why = "a terrain model is REGION GROUP CELL NAME HX,HY,HZ X,Y,Z (half extents above 0 and below 256)";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  box.cell = args[2];
  box.name = args[3];
  group->terrainBoxes.push_back(box);
  return true;
}

// door REGION GROUP CELL TARGET MIN MAX
bool DoorLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  CellGroupLines::Door door;
  if (args.size() != 6 || !ParseVector(args[4], door.min) || !ParseVector(args[5], door.max) ||
      !(door.min[0] <= door.max[0] && door.min[1] <= door.max[1] && door.min[2] <= door.max[2])) {
    why = "a door is REGION GROUP CELL TARGET MINX,MINY,MINZ MAXX,MAXY,MAXZ with min <= max";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  door.cell = args[2];
  door.target = args[3];
  group->doors.push_back(door);
  return true;
}

// cellsolid REGION GROUP CELL
bool CellSolidLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  if (args.size() != 3) {
    why = "a solid cell is REGION GROUP CELL";
    return false;
  }
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return false;
  group->solidCells.push_back(args[2]);
  return true;
}

// cell REGION GROUP NAME MIN MAX [TARGET ...]: a cell of cell group GROUP,
// which region REGION uses.
bool CellLine(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  float min[3], max[3];
  if (args.size() < 5 || !ParseVector(args[3], min) || !ParseVector(args[4], max) || !(min[0] <= max[0]) ||
      !(min[1] <= max[1]) || !(min[2] <= max[2])) {
    why = "a cell is REGION GROUP NAME MINX,MINY,MINZ MAXX,MAXY,MAXZ [TARGET ...] with min <= max";
    return false;
  }
  CellGroupLines* found = FindCellGroup(args, lines, why);
  if (found == nullptr) return false;
  CellGroupLines& group = *found;
  for (const tools::CellGroupCell& cell : group.cells) {
    if (cell.name == args[2]) {
      why = "cell group " + args[1] + " already has a cell " + args[2];
      return false;
    }
  }
  tools::CellGroupCell cell;
  cell.name = args[2];
  cell.min = {min[0], min[1], min[2]};
  cell.max = {max[0], max[1], max[2]};
  group.cells.push_back(cell);
  group.targets.push_back(std::vector<std::string>(args.begin() + 5, args.end()));
  return true;
}

// A portal from one cell to another: the face their boxes share, its normal
// pointing back into the cell it leaves (a portal is seen through only from
// the side its normal points to). False when the boxes do not meet in a face.
bool MakePortal(const tools::CellGroupCell& from, const tools::CellGroupCell& to, tools::CellGroupPortal& portal,
                const CellGroupLines::Door* door = nullptr) {
  tools::Float3 lo, hi;
  int flat = -1;
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::max(from.min[a], to.min[a]);
    hi[a] = std::min(from.max[a], to.max[a]);
    if (lo[a] > hi[a]) return false;
    if (lo[a] == hi[a]) {
      if (flat >= 0) return false;  // an edge or a corner, not a face
      flat = a;
    }
  }
  if (flat < 0) return false;  // overlapping boxes
  if (door != nullptr) {
    // The doorway: the face cut down to the door's box; it must keep an area.
    if (door->min[flat] > lo[flat] || door->max[flat] < lo[flat]) return false;
    for (int a = 0; a < 3; ++a) {
      if (a == flat) continue;
      lo[a] = std::max(lo[a], door->min[a]);
      hi[a] = std::min(hi[a], door->max[a]);
      if (!(lo[a] < hi[a])) return false;
    }
  }
  const int u = (flat + 1) % 3, v = (flat + 2) % 3;
  for (int corner = 0; corner < 4; ++corner) {
    tools::Float3 p = lo;
    p[u] = (corner == 1 || corner == 2) ? hi[u] : lo[u];
    p[v] = corner >= 2 ? hi[v] : lo[v];
    portal.points.push_back(p);
  }
  portal.normal = {};
  portal.normal[flat] = to.max[flat] > from.max[flat] ? -1.0f : 1.0f;
  portal.name = from.name + "_to_" + to.name;
  portal.target = to.name;
  return true;
}

// The door between two cells (either way round), or null.
const CellGroupLines::Door* FindDoor(const CellGroupLines& group, const std::string& a, const std::string& b) {
  for (const CellGroupLines::Door& door : group.doors) {
    if ((door.cell == a && door.target == b) || (door.cell == b && door.target == a)) return &door;
  }
  return nullptr;
}

// The index of the cell of that name in the group, or -1.
int FindCell(const CellGroupLines& group, const std::string& name) {
  for (size_t c = 0; c < group.cells.size(); ++c) {
    if (group.cells[c].name == name) return static_cast<int>(c);
  }
  return -1;
}

tools::CellGroupModel CookedBox(const int16_t min[3], const int16_t max[3], uint32_t sides, bool inward, bool render);

// The collision model of a solid cell's floor and walls, facing into the
// cell; walls the cell leads through by a portal stay open.
tools::CellGroupModel SolidCellModel(const tools::CellGroupCell& cell) {
  int16_t min[3], max[3];
  for (int a = 0; a < 3; ++a) {
    min[a] = static_cast<int16_t>(std::floor(cell.min[a]));
    max[a] = static_cast<int16_t>(std::ceil(cell.max[a]));
  }
  uint32_t sides = 0x1F;  // all but the ceiling
  for (const tools::CellGroupPortal& portal : cell.portals) {
    for (int a = 0; a < 3; ++a) {
      if (portal.normal[a] != 0.0f) sides &= ~(1u << (2 * a + (portal.normal[a] < 0.0f ? 1 : 0)));
    }
  }
  return CookedBox(min, max, sides, true, false);
}

// A cooked model of the group: its collision box and, with render, the
// renderable flag (its render data come from a terrain model).
tools::CellGroupModel CookedBox(const int16_t min[3], const int16_t max[3], uint32_t sides, bool inward, bool render) {
  tools::CellGroupModel model;
  model.flagA = render;
  model.hasCollision = true;
  model.collisionModels = {tools::CollisionModelRecord::SolidBox(min, max, sides, inward)};
  return model;
}

// The group's placed instances, terrain boxes (their "terrmodl" chunks to
// out) and solid cells, each instance listed by its cell; false (with why)
// when a line names no cell of the group.
bool PlaceTerrains(const CellGroupLines& group, tools::CellGroupBody& body, std::vector<tools::ChunkFileResource>& out,
                   std::string& why) {
  for (const CellGroupLines::TerrainBox& box : group.terrainBoxes) {
    const int c = FindCell(group, box.cell);
    if (c < 0) {
      why = "cell group " + group.name + ": terrain model " + box.name + " names no cell " + box.cell;
      return false;
    }
    int16_t min[3], max[3];
    for (int a = 0; a < 3; ++a) {
      max[a] = static_cast<int16_t>(std::ceil(box.half[a]));
      min[a] = static_cast<int16_t>(-max[a]);
    }
    tools::TerrainModelBody data;
    data.key = group.name;
    data.index = static_cast<int16_t>(body.models.size());
    data.image = tools::WriteRenderModel(tools::TexturedBoxModel(box.half[0], box.half[1], box.half[2]));
    out.push_back(tools::TerrainModelResource(group.name + "_" + box.name, data));
    tools::CellGroupTerrain t;
    t.name = box.name;
    t.modelIndex = data.index;
    t.position = {box.position[0], box.position[1], box.position[2]};
    body.models.push_back(CookedBox(min, max, 0x3F, false, true));
    body.cells[c].terrains.push_back(static_cast<int32_t>(body.terrains.size()));
    body.terrains.push_back(t);
  }
  for (size_t t = 0; t < group.terrains.size(); ++t) {
    const int c = FindCell(group, group.terrainCells[t]);
    if (c < 0) {
      why = "cell group " + group.name + ": placed model " + group.terrains[t].name + " names no cell " +
            group.terrainCells[t];
      return false;
    }
    body.cells[c].terrains.push_back(static_cast<int32_t>(body.terrains.size()));
    body.terrains.push_back(group.terrains[t]);
  }
  for (const std::string& name : group.solidCells) {
    const int c = FindCell(group, name);
    if (c < 0) {
      why = "cell group " + group.name + ": solid cell " + name + " is not a cell of the group";
      return false;
    }
    tools::CellGroupTerrain t;
    t.name = name + "_walls";
    t.modelIndex = static_cast<int32_t>(body.models.size());
    body.models.push_back(SolidCellModel(body.cells[c]));
    body.cells[c].terrains.push_back(static_cast<int32_t>(body.terrains.size()));
    body.terrains.push_back(t);
  }
  return true;
}

// The "cellgrup" resources of a region's cell groups, their portals built;
// false (with why) when a portal names no cell of its group or its cells do
// not meet.
bool CellGroupResources(const CreatureLines& lines, const std::string& region,
                        std::vector<tools::ChunkFileResource>& out, std::string& why) {
  for (const CellGroupLines& group : lines.cellGroups) {
    if (group.region != region) continue;
    tools::CellGroupBody body;
    body.cells = group.cells;
    body.cameras = group.cameras;
    if (const auto plans = lines.mapPlans.find(group.name); plans != lines.mapPlans.end())
      body.mapPlanes = plans->second;  // map plans
    body.lights = group.lights;
    body.markers = group.markers;
    for (size_t m = 0; m < group.markers.size(); ++m) {
      if (group.markerCells[m].empty()) continue;
      size_t c = 0;
      while (c < group.cells.size() && group.cells[c].name != group.markerCells[m]) ++c;
      if (c == group.cells.size()) {
        why = "cell group " + group.name + ": marker " + group.markers[m].name + " names no cell " + group.markerCells[m];
        return false;
      }
      body.cells[c].markers.push_back(static_cast<int32_t>(m));
    }
    for (const CellGroupLines::Door& door : group.doors) {
      const int a = FindCell(group, door.cell), b = FindCell(group, door.target);
      const auto leads = [&](int from, const std::string& to) {
        return std::find(group.targets[from].begin(), group.targets[from].end(), to) != group.targets[from].end();
      };
      if (a < 0 || b < 0 || !(leads(a, door.target) || leads(b, door.cell))) {
        why = "cell group " + group.name + ": the door of " + door.cell + " names no portal to " + door.target;
        return false;
      }
    }
    for (size_t c = 0; c < group.cells.size(); ++c) {
      for (const std::string& target : group.targets[c]) {
        size_t t = 0;
        while (t < group.cells.size() && group.cells[t].name != target) ++t;
        tools::CellGroupPortal portal;
        const CellGroupLines::Door* door = FindDoor(group, group.cells[c].name, target);
        if (t == group.cells.size() || !MakePortal(group.cells[c], group.cells[t], portal, door)) {
          why = "cell group " + group.name + ": cell " + group.cells[c].name + " has no face shared with a cell " +
                target + (door != nullptr ? " inside its door" : "");
          return false;
        }
        body.cells[c].portals.push_back(portal);
      }
    }
    if (!PlaceTerrains(group, body, out, why)) return false;
    out.push_back(tools::CellGroupResource(group.name, body));
  }
  return true;
}

// 1 when the line was a creature line, 0 when it is not one, -1 (with why)
// when it is malformed.
int CreatureLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                 std::vector<tools::ChunkFileResource>& records, std::string& why) {
  if (word == "class") {
    tools::ClassTemplate t;
    std::string level;
    if (args.empty() || !ParseClass(args, t, level, why)) {
      if (args.empty()) why = "a class is NAME [KEY=VALUE ...]";
      return -1;
    }
    lines.classes.push_back({tools::ClassTemplateResource(args[0], t), tools::CreatureFactoryResource(args[0]), level});
    return 1;
  }
  if (word == "defintro") {
    tools::TuneRecord record;
    for (size_t i = 1; i < args.size(); ++i) {
      int32_t v = 0;
      if (!ParseInt(args[i], v)) {
        why = "\"" + args[i] + "\" is not a 32-bit integer";
        return -1;
      }
      for (int b = 0; b < 4; ++b) record.data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
    }
    if (args.empty()) {
      why = "a defintro record is NAME WORD ...";
      return -1;
    }
    records.push_back(tools::TuneRecordResource("defintro", args[0], record));
    return 1;
  }
  if (word == "level") {
    if (args.size() != 1) {
      why = "a level is REGION";
      return -1;
    }
    if (!lines.IsLevel(args[0])) lines.levels.push_back(args[0]);
    lines.Region(args[0]);  // a level without entities is still a region
    return 1;
  }
  if (word == "levelstart") {
    // The region's intro and outro cinematics ("-" for none), and whether
    // the screen fades in when the intro ends.
    const bool fade = args.size() == 4 && args[3] == "fade";
    if (args.size() < 2 || args.size() > 4 || (args.size() == 4 && !fade)) {
      why = "a levelstart is REGION INTRO [OUTRO] [fade] (\"-\" for no cinematic)";
      return -1;
    }
    tools::RegionChunk& region = lines.Region(args[0]);
    region.headerSymbols[0] = args[1] == "-" ? "" : args[1];
    region.headerSymbols[1] = args.size() < 3 || args[2] == "-" ? "" : args[2];
    region.headerFlag = fade;
    return 1;
  }
  if (word == "entity") {
    tools::RegionEntity e;
    const bool conditional = args.size() >= 5 && args.back() == "conditional";
    const size_t vectors = args.size() - (conditional ? 1 : 0);
    if (args.size() < 4 || vectors > 5 || !ParseVector(args[3], e.position) ||
        (vectors == 5 && !ParseVector(args[4], e.rotation))) {
      why = "an entity is REGION CLASS NAME X,Y,Z [RX,RY,RZ] [conditional]";
      return -1;
    }
    e.className = args[1];
    e.name = args[2];
    e.conditional = conditional;
    lines.Region(args[0]).entities.push_back(e);
    return 1;
  }
  if (word == "cell") return CellLine(args, lines, why) ? 1 : -1;
  if (word == "cellfog") return CellFogLine(args, lines, why) ? 1 : -1;
  if (word == "camera") return CameraLine(args, lines, why) ? 1 : -1;
  if (word == "light") return LightLine(args, lines, why) ? 1 : -1;
  if (word == "marker") return MarkerLine(args, lines, why) ? 1 : -1;
  if (word == "model") return ModelLine(args, lines, why) ? 1 : -1;
  if (word == "place") return PlaceLine(args, lines, why) ? 1 : -1;
  if (word == "animreel") return AnimReelLine(args, lines, why) ? 1 : -1;
  if (word == "animclass") return AnimClassLine(args, lines, why) ? 1 : -1;
  if (word == "animstates") return AnimStatesLine(args, lines, why) ? 1 : -1;
  if (word == "cellsolid") return CellSolidLine(args, lines, why) ? 1 : -1;
  if (word == "door") return DoorLine(args, lines, why) ? 1 : -1;
  if (word == "leveltexture") return LevelTextureLine(args, lines, why) ? 1 : -1;
  if (word == "terrain") return TerrainLine(args, lines, why) ? 1 : -1;
  return 0;
}

// ---- streamed cells ----

// A cell to keep loaded with another (predict) and a cell with a bigfile of
// its own (cellbigfile), which the game opens when it streams the cell in.
struct CellBigFile {
  std::string group, cell;
};

// The cell CELL of the group named in args, or null (with why).
tools::CellGroupCell* FindGroupCell(const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  CellGroupLines* group = FindCellGroup(args, lines, why);
  if (group == nullptr) return nullptr;
  for (tools::CellGroupCell& cell : group->cells) {
    if (cell.name == args[2]) return &cell;
  }
  why = "cell group " + args[1] + " has no cell " + args[2];
  return nullptr;
}

// 1 when the line was a streamed-cell line, 0 when it is not one, -1 (with
// why) when it is malformed.
int StreamedCellLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                     std::vector<CellBigFile>& bigFiles, std::string& why) {
  if (word == "predict") {
    tools::CellGroupCell* cell = args.size() >= 4 ? FindGroupCell(args, lines, why) : nullptr;
    if (args.size() < 4) why = "a prediction is REGION GROUP CELL TARGET ...";
    if (cell == nullptr) return -1;
    cell->predicted.insert(cell->predicted.end(), args.begin() + 3, args.end());
    return 1;
  }
  if (word == "cellbigfile") {
    tools::CellGroupCell* cell = args.size() == 3 ? FindGroupCell(args, lines, why) : nullptr;
    if (args.size() != 3) why = "a cell bigfile is REGION GROUP CELL";
    if (cell == nullptr) return -1;
    bigFiles.push_back({args[1], args[2]});
    return 1;
  }
  return 0;
}

// ---- cameras ----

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

// The archive entry the game opens for a cell's bigfile: the group's file
// name (levels/GROUP.chn without its folder and extension), "_", then the
// cell's name, or for a name with a '/' "_" and the cell's number in the
// group in three digits.
std::string CellBigFileEntry(const std::string& group, const std::string& cell, size_t number) {
  std::string entry = group.substr(group.find_last_of('/') + 1) + "_";
  if (cell.find('/') == std::string::npos) return entry + cell;
  char digits[16];
  std::snprintf(digits, sizeof digits, "_%03zu", number);
  return entry + digits;
}

// An entry for each cell bigfile; false (with why) when two cells would
// share one. The bigfiles hold no resources yet: the cell's own data still
// come with its group.
bool AddCellBigFiles(const CreatureLines& lines, const std::vector<CellBigFile>& bigFiles,
                     tools::ArchiveWriter& archive, std::string& why) {
  std::vector<std::string> names;
  for (const CellBigFile& file : bigFiles) {
    for (const CellGroupLines& group : lines.cellGroups) {
      if (group.name != file.group) continue;
      const int c = FindCell(group, file.cell);
      const std::string name = CellBigFileEntry(group.name, file.cell, static_cast<size_t>(c));
      if (std::find(names.begin(), names.end(), name) != names.end()) {
        why = "cell group " + group.name + ": two cell bigfiles named " + name;
        return false;
      }
      names.push_back(name);
    }
  }
  std::vector<uint8_t> empty;
  if (!names.empty() && !tools::ChunkFileWriter().Write(empty, &why)) return false;
  for (const std::string& name : names) archive.AddEntry(name, "null", empty);
  return true;
}

// ---- end of streamed cells ----

// ---- the controller records ----

struct ControllerLines {
  std::vector<tools::RumbleEffectDefinition> rumble;
  std::vector<tools::ControllerLayout> onFoot;
  std::vector<tools::ControllerLayout> vehicle;
};

bool ParseFloats(const std::string& text, std::vector<float>& out) {
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    char* end = nullptr;
    out.push_back(std::strtof(item.c_str(), &end));
    if (item.empty() || *end != '\0') return false;
  }
  return true;
}

bool ParsePairs(const std::string& text, std::vector<std::pair<int32_t, int32_t>>& out) {
  if (text == "-") return true;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    const size_t colon = item.find(':');
    int32_t id = 0, control = 0;
    if (colon == std::string::npos || !ParseInt(item.substr(0, colon), id) || !ParseInt(item.substr(colon + 1), control))
      return false;
    out.push_back({id, control});
  }
  return true;
}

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

// ---- the weapon list ----

// "weapon ID AMMOTYPE CLIP PICKUP COST RELOAD REFIRE FIRESOUND [VIEWCLASS
// [DAMAGE]]" (FIRESOUND "-" for none; VIEWCLASS the creature class of the
// first-person model, which needs an animation class, "-" for none; DAMAGE
// a shot's damage, 0 without it): 1 when the line was a weapon line, 0 when
// it is not one, -1 (with why) when it is malformed.
int WeaponLine(const std::string& word, const std::vector<std::string>& args,
               std::vector<tools::WeaponDefinition>& weapons, std::string& why) {
  if (word != "weapon") return 0;
  tools::WeaponDefinition w;
  std::vector<float> reload, refire;
  float damage = 0.0f;
  if (args.size() < 8 || args.size() > 10 ||
      (args.size() == 10 && (!ParseNumber(args[9], damage) || damage < 0.0f)) || !ParseInt(args[0], w.id) ||
      !ParseInt(args[1], w.ammoType) || !ParseInt(args[2], w.clipSize) || !ParseInt(args[3], w.pickupAmmo) ||
      !ParseInt(args[4], w.ammoPerShot) || !ParseFloats(args[5], reload) || reload.size() != 1 ||
      !ParseFloats(args[6], refire) || refire.size() != 1) {
    why = "weapon is ID AMMOTYPE CLIP PICKUP COST RELOAD REFIRE FIRESOUND [VIEWCLASS [DAMAGE]]";
    return -1;
  }
  w.floats[20] = reload[0];
  if (damage > 0.0f) w.floats[40] = damage;
  w.floats[364] = refire[0];
  if (args[7] != "-") w.names[392] = args[7];
  if (args.size() >= 9 && args[8] != "-") w.names[136] = args[8];
  weapons.push_back(w);
  return 1;
}

// ---- end of the weapon list ----

// ---- gun classes ----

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

// ---- end of gun classes ----

// ---- lock-on, scope and rail records ----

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

// ---- end of lock-on, scope and rail records ----

// ---- weapon effects ----

// The weapon effects of an instant-hit weapon declared before (its
// instant-hit parameters from record 160: the light flash at 188, the
// tracer at 220):
//   weaponeffects ID SPEED WIDTH STREAK REAR FRONT BLEND FLASH RADIUS DURATION
// REAR and FRONT are r,g,b,a and FLASH r,g,b (0..1). 1 when read, 0 when
// the word is another line's, -1 (with why) when malformed.
int WeaponEffectsLine(const std::string& word, const std::vector<std::string>& args,
                      std::vector<tools::WeaponDefinition>& weapons, std::string& why) {
  if (word != "weaponeffects") return 0;
  int32_t id = 0, blend = 0;
  tools::WeaponDefinition* w = nullptr;
  if (args.size() == 10 && ParseInt(args[0], id)) {
    for (tools::WeaponDefinition& d : weapons) w = d.id == id ? &d : w;
  }
  float f[10] = {};
  std::vector<float> rear, front, flash;
  bool ok = w != nullptr && ParseFloats(args[4], rear) && rear.size() == 4 && ParseFloats(args[5], front) &&
            front.size() == 4 && ParseInt(args[6], blend) && ParseFloats(args[7], flash) && flash.size() == 3;
  for (size_t i : {1u, 2u, 3u, 8u, 9u}) ok = ok && ParseNumber(args[i], f[i]);
  if (!ok) {
    why = "weaponeffects is ID SPEED WIDTH STREAK REAR FRONT BLEND FLASH RADIUS DURATION of a weapon declared before";
    return -1;
  }
  constexpr uint32_t kFlash = 188, kTracer = 220;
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

// ---- end of weapon effects ----

bool BuildPlayback(const std::string& source, std::vector<uint8_t>& out, std::string& why) {
  std::vector<uint8_t> text;
  std::vector<tools::ControllerFrame> frames;
  if (!ReadFile(source, text)) {
    why = "cannot read " + source;
    return false;
  }
  if (!tools::ParseControllerPlaybackText(std::string(text.begin(), text.end()), frames, &why)) {
    why = source + ": " + why;
    return false;
  }
  out = tools::WriteControllerPlayback(frames);
  return true;
}

// ---- Samples and sound effects ----

// Level -> the "sample" and "sound" chunks of its bigfile, in the order met
// (a sound finds its sample when it is read, so samples come first).
using SoundLines = std::map<std::string, std::vector<tools::ChunkFileResource>>;

bool ParseEffectKey(const std::string& arg, tools::EffectDefinition& e) {
  const size_t eq = arg.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size()) return false;
  const std::string key = arg.substr(0, eq);
  const std::string value = arg.substr(eq + 1);
  if (key == "group") {
    e.group = value;
    return true;
  }
  int32_t n = 0;
  if (key == "priority" || key == "distcull" || key == "celldist" || key == "attack" || key == "release") {
    if (!ParseInt(value, n)) return false;
    if (key == "priority" && n >= 0 && n <= 255) e.priority = n;
    else if (key == "distcull") e.distcull = n;
    else if (key == "celldist") e.celldist = n != 0;
    else if ((key == "attack" || key == "release") && n >= 0 && n <= 3) (key == "attack" ? e.attack : e.release)[n] = true;
    else return false;
    return true;
  }
  char* end = nullptr;
  const float f = std::strtof(value.c_str(), &end);
  if (*end != '\0' || !std::isfinite(f)) return false;
  if (key == "volume") e.volume = f;
  else if (key == "pitch") e.pitch = f;
  else if (key == "pan") e.pan = f;
  else if (key == "maxdist") e.maxdist = f;
  else if (key == "reverb") e.reverb = f;
  else return false;
  return true;
}

// ---- Particle effects and their emitters ----

// An endless sprite fountain: a few particles every tenth of a second,
// thrown up a cone, falling back and fading within a second and a half.
tools::EffectDesc FountainEffect(const std::string& texture) {
  tools::EffectDesc d;
  d.flags = 1 | (1u << 4) | (1u << 12);  // sprites, may run forever, one key
  d.textures = {texture};
  d.maxParticles = 64;
  d.countPerEmission = 3;
  d.intervalMin = d.intervalMax = 0.1f;
  d.lifeMin = 1.0f;
  d.lifeMax = 1.5f;
  d.speedMin = 3.0f;
  d.speedMax = 5.0f;
  d.coneMax = 0.5f;
  d.gravity = {0.0f, 0.0f, -4.0f};
  return d;
}

// The emitter record of a placed emitter: main effect name, start disabled,
// entry records, entry count, sound record; the name follows the record,
// and the loader points the first word at it.
tools::TuneRecord EmitterProperties(const std::string& effect) {
  tools::TuneRecord record;
  constexpr uint32_t kWords = 5;
  record.data.assign(kWords * 4, 0);
  record.data.insert(record.data.end(), effect.begin(), effect.end());
  record.data.push_back(0);
  while (record.data.size() % 4 != 0) record.data.push_back(0);
  record.relocations.push_back({0, kWords * 4});
  return record;
}

// An "effect" or "emitter" line: 1 when read, 0 when the word is another
// line's, -1 (with why) when it is malformed.
int EmitterLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  if (word == "effect") {
    int32_t side = 0;
    const bool burst = args.size() == 5 && args[4] == "burst";
    if ((args.size() != 4 && !burst) || !ParseInt(args[3], side) || side < 2 || side > 256 ||
        (side & (side - 1)) != 0) {
      why = "an effect is LEVEL NAME TEXTURE SIDE [burst] (SIDE a power of two from 2 to 256)";
      return -1;
    }
    const uint32_t s = static_cast<uint32_t>(side);
    std::vector<tools::ChunkFileResource>& to = lines.levelModels[args[0]];
    to.push_back(tools::TextureResource(args[2], tools::SampleTextureImage(s), s, s));
    tools::EffectDesc effect = FountainEffect(args[2]);
    if (burst) {
      // One burst of sparks that ends once they have faded: impacts and
      // blasts play it and leave nothing running.
      effect.flags &= ~(1u << 4);
      effect.burstCount = 16;
      effect.maxParticles = 16;
      effect.speedMin = 6.0f;
      effect.speedMax = 10.0f;
      effect.coneMax = 1.2f;
    }
    to.push_back(tools::EffectResource(args[1], effect));
    return 1;
  }
  if (word == "emitter") {
    tools::RegionEntity e;
    if (args.size() != 5 || !ParseVector(args[3], e.position) || args[4].empty()) {
      why = "an emitter is REGION CLASS NAME X,Y,Z EFFECT";
      return -1;
    }
    e.className = args[1];
    e.name = args[2];
    e.properties = EmitterProperties(args[4]);
    lines.Region(args[0]).entities.push_back(e);
    return 1;
  }
  return 0;
}

// ---- the player's tune ----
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

// ---- the AI's tunes ----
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
  lines.levelModels[args[0]].push_back(tools::AITuneResource(args[1], tune));
  return 1;
}
// ---- end of the AI's tunes ----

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
// ---- end of the player's tune ----

// ---- stations and usable objects ----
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
// ---- end of stations and usable objects ----
// ---- riot doors ----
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
// ---- end of riot doors ----
// ---- attack drones ----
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
// ---- end of attack drones ----
// ---- puppet stand-in ----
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
// ---- end of puppet stand-in ----

// ---- vehicles ----
// vehicletune LEVEL CLASS KIND HEALTH TURRETS FRACTION,... WRECK [OPTION ...]
// puts the class record of a vehicle of that kind (1 car, 3 tank, 50
// walker, 100 emplacement, 200 and 201 mounts) with TURRETS turret seats
// and damage stages at those fractions of its health into the level's
// bigfile; WRECK names the wreck's class ('-' none). Options make it
// drivable and armed: "drive" gives the kind its default controller (or
// the walker its move record), "drive=HL,HW,HH,MPH" one whose body has
// those half sizes and that top speed in miles per hour (a car's
// suspension travel 4 with wheels of radius 2); "gun=PROJECTILE", "launcher=PROJECTILE"
// and "horn=SOUND" give the first seat a gun, a launcher and a horn with
// the writers' defaults ('-' names nothing); "light=R,G,B,RANGE,FORWARD"
// gives it a light carried FORWARD units ahead of its aim while seated;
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
  if (key == "gun") {
    seat.gun = tools::GunDefinition();
    seat.gun->projectile = name;
  } else if (key == "launcher") {
    seat.launcher = tools::LauncherDefinition();
    seat.launcher->projectile = name;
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

int VehicleLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                std::string& why) {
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
      why = "a vehicle's option is drive, gun=PROJECTILE, launcher=PROJECTILE, horn=SOUND, light=R,G,B,RANGE,FORWARD or "
            "shadow=KIND,RADIUS,FADE,ANGLE[,WIDTH,LENGTH], not '" + args[i] + "'";
      return -1;
    }
  }
  lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::VehicleClassRecord(def)));
  return 1;
}
// ---- end of vehicles ----

// ---- breakable objects and volumes ----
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
                  std::string& why) {
  auto name = [](const std::string& a) { return a == "-" ? std::string() : a; };
  if (word == "damageabletune") {
    tools::DamageableDefinition def;
    std::vector<float> fractions;
    size_t count = args.size();
    bool ok = true;
    if (count >= 5 && args.back().rfind("debris=", 0) == 0) {
      std::istringstream in(args.back().substr(7));
      for (std::string item; ok && std::getline(in, item, ',');) {
        const size_t colon = item.find(':');
        int32_t pieces = 0;
        ok = colon != std::string::npos && colon > 0 && ParseInt(item.substr(colon + 1), pieces) && pieces > 0;
        if (ok) def.debris.emplace_back(item.substr(0, colon), pieces);
      }
      ok = ok && !def.debris.empty();
      --count;
    }
    if (!ok || (count != 4 && count != 5) || !ParseNumber(args[2], def.maximumHealth) ||
        !(def.maximumHealth > 0.0f) || !ParseFloats(args[3], fractions) || fractions.empty()) {
      why = "a breakable object's tune is LEVEL CLASS HEALTH FRACTION,... [STATESOUND] [debris=CLASS:N,...] (health "
            "and counts above 0)";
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
// ---- end of breakable objects and volumes ----

// ---- damage volumes ----
// damagevolumetune LEVEL CLASS DAMAGE TYPE INTERVAL: the class record
// (damage and interval not negative, the type 0 to 10); damagevolume
// REGION CLASS NAME X,Y,Z SX,SY,SZ: an active box volume there. 1 when
// read, 0 when the word is another line's, -1 (with why) when malformed.
int DamageVolumeLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                     std::string& why) {
  if (word == "damagevolumetune") {
    tools::DamageVolumeDefinition def;
    if (args.size() != 5 || !ParseNumber(args[2], def.damage) || !(def.damage >= 0.0f) ||
        !ParseInt(args[3], def.damageType) || def.damageType < 0 || def.damageType > 10 ||
        !ParseNumber(args[4], def.hitInterval) || !(def.hitInterval >= 0.0f)) {
      why = "a damage volume's tune is LEVEL CLASS DAMAGE TYPE INTERVAL (damage and interval not negative, type 0-10)";
      return -1;
    }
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
// ---- end of damage volumes ----

// ---- point lines ----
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
// ---- end of point lines ----

// ---- flares: lens flares ----
// lensflare LEVEL CLASS TEXTURE FADEOUT FADEIN R,G,B BLEND WIDTH,HEIGHT RECHECK [sky]
// puts the flare record of class CLASS (a "lightlensflare" class) into the
// bigfile of level LEVEL as its tune record, before the classes that read
// it: fade times and recheck interval in seconds, colour 0-1, blend 1
// additive. 1 when read, 0 when the word is another line's, -1 (with why)
// when malformed.
int LensFlareLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                  std::string& why) {
  if (word != "lensflare") return 0;
  tools::LensFlareDesc d;
  float colour[3] = {};
  std::vector<float> size;
  const bool ok = (args.size() == 9 || (args.size() == 10 && args[9] == "sky")) && !args[2].empty() &&
                  ParseNumber(args[3], d.fadeOutTime) && d.fadeOutTime >= 0.0f &&
                  ParseNumber(args[4], d.fadeInTime) && d.fadeInTime >= 0.0f && ParseVector(args[5], colour) &&
                  ParseInt(args[6], d.blend) && ParseFloats(args[7], size) && size.size() == 2 && size[0] > 0.0f &&
                  size[1] > 0.0f && ParseNumber(args[8], d.recheckInterval) && d.recheckInterval > 0.0f &&
                  std::all_of(std::begin(colour), std::end(colour), [](float c) { return c >= 0.0f && c <= 1.0f; });
  if (!ok) {
    why = "a lens flare is LEVEL CLASS TEXTURE FADEOUT FADEIN R,G,B BLEND WIDTH,HEIGHT RECHECK [sky] "
          "(times not negative, colours 0-1, sizes and recheck above 0)";
    return -1;
  }
  d.texture = args[2];
  d.red = colour[0];
  d.green = colour[1];
  d.blue = colour[2];
  d.width = size[0];
  d.height = size[1];
  d.sky = args.size() == 10 ? 1 : 0;
  lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::LensFlareRecord(d)));
  return 1;
}
// ---- end of flares ----
// ---- wind and rain ----

// A "wind" or "rain" line: 1 when read, 0 when the word is another line's,
// -1 (with why) when it is malformed.
int EnvironmentLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                    std::string& why) {
  if (word == "wind") {
    tools::RegionEntity e;
    float v[5] = {};
    const size_t numbers = args.size() > 5 ? args.size() - 5 : 0;
    bool ok = (numbers == 1 || numbers == 3 || numbers == 5) && ParseVector(args[3], e.position) &&
              ParseVector(args[4], e.rotation);
    for (size_t i = 0; ok && i < numbers; ++i) ok = ParseNumber(args[5 + i], v[i]);
    if (!ok) {
      why = "a wind is REGION CLASS NAME X,Y,Z RX,RY,RZ STRENGTH [SECOND PERIOD [SWAY SWAYPERIOD]]";
      return -1;
    }
    tools::WindDefinition wind;
    wind.strength = v[0];
    wind.oscillateStrength = numbers >= 3;
    wind.secondStrength = v[1];
    wind.strengthPeriod = v[2];
    wind.oscillateDirection = numbers == 5;
    wind.swayAngle = v[3];
    wind.swayPeriod = v[4];
    e.className = args[1];
    e.name = args[2];
    e.properties = tools::WindParamsRecord(wind);
    lines.Region(args[0]).entities.push_back(e);
    return 1;
  }
  if (word == "rain") {
    tools::RainDefinition rain;
    float chance = 0.0f;
    int32_t perSecond = 0;
    if (args.size() != 7 || !ParseNumber(args[5], chance) || !ParseInt(args[6], perSecond) || perSecond < 0) {
      why = "a rain is LEVEL CLASS LAYER MAIN SPLASH CHANCE PERSECOND";
      return -1;
    }
    rain.layers.push_back({args[2], {0.0f, 0.0f, 0.0f}});
    rain.main.effectType = args[3];
    rain.splashEffect = args[4];
    rain.splashChance = chance;
    rain.splashBudget = perSecond;
    rain.precipitation[2] = -1.0f;
    // The class's data record, read with the class from the level's bigfile.
    lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::RainClassRecord(rain)));
    return 1;
  }
  return 0;
}

// ---- end of wind and rain ----
// ---- level cinematics ----

// A "cinematic" line: 1 when read, 0 when the word is another line's, -1
// (with why) when it is malformed or a command cannot be compiled.
int CinematicLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                  std::string& why) {
  if (word != "cinematic") return 0;
  tools::CinematicSource source;
  int32_t skippable = 0;
  bool ok = args.size() >= 5 && !args[1].empty() && ParseNumber(args[2], source.duration) &&
            source.duration > 0.0f && ParseInt(args[3], skippable) && (skippable == 0 || skippable == 1);
  tools::CinematicTrackSource track;
  track.kind = tools::CinematicTrackSource::kCommand;
  for (size_t i = 4; ok && i < args.size(); ++i) {
    const size_t colon = args[i].find(':');
    tools::CinematicEventSource event;
    ok = colon != std::string::npos && ParseNumber(args[i].substr(0, colon), event.time) && event.time >= 0.0f &&
         event.time <= source.duration && colon + 1 < args[i].size();
    if (ok) {
      event.commands.push_back(args[i].substr(colon + 1));
      track.events.push_back(event);
    }
  }
  if (!ok) {
    why = "a cinematic is LEVEL NAME SECONDS SKIPPABLE TIME:COMMAND ... (seconds above 0, skippable 0 or 1, "
          "each time within the cinematic)";
    return -1;
  }
  source.skippable = static_cast<uint8_t>(skippable);
  source.tracks.push_back(track);
  tools::ChunkFileResource res;
  res.tag = "cinedata";
  res.name = args[1];
  tools::CinematicCompiler compiler;
  if (!compiler.Compile(source, res.body)) {
    why = "cinematic " + args[1] + ": " + compiler.Error();
    return -1;
  }
  res.locals = compiler.Symbols();
  lines.levelModels[args[0]].push_back(res);
  return 1;
}
// ---- end of level cinematics ----

// ---- objectives ----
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
// ---- end of objectives ----

// ---- mines: placed proximity mines ----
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
// ---- end of mines ----

// ---- movers, projectiles and surfaces ----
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
    bool ok = args.size() >= 8 && args.size() <= 10;
    for (size_t i = 2; ok && i < 7; ++i) ok = ParseNumber(args[i], f[i - 2]) && f[i - 2] >= 0.0f;
    if (ok && args.size() >= 9) ok = ParseNumber(args[8], missile.directDamage);
    if (!ok) {
      why = "a missile's tune is LEVEL CLASS SPEED THRUST RANGE IGNITION LAUNCH EXPLOSION [DIRECT [TRAIL]] "
            "(numbers not negative)";
      return -1;
    }
    missile.topSpeed = f[0];
    missile.thrust = f[1];
    missile.range = f[2];
    missile.ignitionDelay = f[3];
    missile.launchSpeed = f[4];
    missile.explosionClass = name(args[7]);
    if (args.size() == 10) missile.trailEffect = name(args[9]);
    lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::MissileRecord(missile)));
    return 1;
  }
  if (word == "grenadetune") {
    tools::GrenadeRecordDef grenade;
    bool ok = args.size() >= 5 && args.size() <= 7 && ParseNumber(args[2], grenade.fuseTime) &&
              grenade.fuseTime >= 0.0f && ParseNumber(args[3], grenade.warningRadius);
    for (size_t i = 5; ok && i < args.size(); ++i) {
      if (args[i] == "contact") grenade.goOffOnContact = 1;
      else if (args[i] == "rest") grenade.goOffAtRest = 1;
      else ok = false;
    }
    if (!ok) {
      why = "a grenade's tune is LEVEL CLASS FUSE WARNRADIUS EXPLOSION [contact] [rest] (fuse not negative)";
      return -1;
    }
    grenade.explosionClass = name(args[4]);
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
// ---- end of movers, projectiles and surfaces ----
// ---- game networks ----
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
// ---- end of game networks ----
// ---- map plans ----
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
// ---- end of map plans ----
// ---- collectibles ----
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
// ---- end of collectibles ----
// ---- skinned models ----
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
                     std::string& why) {
  auto name = [](const std::string& a) { return a == "-" ? std::string() : a; };
  if (word == "flag") {
    tools::RegionEntity e;
    tools::WavingFlagDefinition flag;
    if (args.size() != 9 || !ParseVector(args[3], e.position) || !ParseVector(args[4], e.rotation) ||
        !ParseInt(args[6], flag.firstGroup) || !ParseInt(args[7], flag.lastGroup) ||
        !ParseNumber(args[8], flag.windScale)) {
      why = "a flag is REGION CLASS NAME X,Y,Z RX,RY,RZ ANIMCLASS FIRST LAST WIND";
      return -1;
    }
    flag.animClass = name(args[5]);
    e.className = args[1];
    e.name = args[2];
    e.properties = tools::WavingFlagRecord(flag);
    lines.Region(args[0]).entities.push_back(e);
    return 1;
  }
  if (word == "scrolltune") {
    tools::TextureAnimScrollDefinition scroll;
    bool ok = args.size() >= 3;
    for (size_t i = 2; ok && i < args.size(); ++i) {
      std::vector<float> v;
      ok = ParseFloats(args[i], v) && v.size() == 4 && v[0] >= 0 && v[0] < 20 && v[1] >= 0 && v[1] < 256 &&
           v[0] == std::floor(v[0]) && v[1] == std::floor(v[1]);
      if (!ok) break;
      tools::TextureAnimEntryDef entry;
      entry.channel = static_cast<int32_t>(v[0]);
      entry.scroll = 1;
      entry.scrollKey = static_cast<int32_t>(v[1]);
      entry.vector = {v[2], v[3], 0.0f};
      scroll.entries.push_back(entry);
    }
    if (!ok) {
      why = "a scroller's tune is LEVEL CLASS CHANNEL,KEY,U,V ... (CHANNEL 0-19, KEY 0-255, whole numbers)";
      return -1;
    }
    lines.levelModels[args[0]].push_back(
        tools::TuneRecordResource("tunedata", args[1], tools::TextureAnimScrollRecord(scroll)));
    return 1;
  }
  if (word == "ropegun") {
    tools::RegionEntity e;
    std::vector<float> bones;
    tools::RopeDefinitionDesc rope;
    if (args.size() != 7 || !ParseVector(args[3], e.position) || !ParseVector(args[4], e.rotation) ||
        !ParseFloats(args[5], bones) || bones.size() != 2 || bones[0] < 1 || bones[1] < bones[0] ||
        bones[1] > 4095 || !ParseNumber(args[6], rope.stiffness) || !(rope.stiffness >= 0.0f)) {
      why = "a roped gun is REGION CLASS NAME X,Y,Z RX,RY,RZ FIRST,LAST STIFFNESS (bones 1 to 4095, FIRST <= LAST)";
      return -1;
    }
    rope.firstBone = static_cast<int32_t>(bones[0]);
    rope.lastBone = static_cast<int32_t>(bones[1]);
    tools::GunForPlayerDefinition gun;
    gun.ropes = {rope};
    e.className = args[1];
    e.name = args[2];
    e.properties = tools::GunForPlayerRecord(gun);
    lines.Region(args[0]).entities.push_back(e);
    return 1;
  }
  if (word != "actortune") return 0;
  tools::CinActorDefinition actor;
  actor.ownModel = 1;
  actor.listA.emplace_back();
  bool ok = args.size() >= 3;
  for (size_t i = 2; ok && i < args.size(); ++i) {
    if (args[i].rfind("head=", 0) != 0) {
      actor.listA.back().push_back({args[i], 0.0f, 0});
      continue;
    }
    // head=BONE:WEIGHT,MINX,MINY,MINZ,MAXX,MAXY,MAXZ (degrees)
    const size_t colon = args[i].find(':');
    std::vector<float> v;
    ok = colon != std::string::npos && colon > 5 && ParseFloats(args[i].substr(colon + 1), v) && v.size() == 7;
    if (ok) actor.headBones.push_back({args[i].substr(5, colon - 5), v[0], {v[1], v[2], v[3]}, {v[4], v[5], v[6]}});
  }
  if (!ok || actor.listA.back().empty()) {
    why = "a cinematic actor's tune is LEVEL CLASS MODEL ... [head=BONE:WEIGHT,MINX,MINY,MINZ,MAXX,MAXY,MAXZ ...]";
    return -1;
  }
  lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::CinActorRecord(actor)));
  return 1;
}
// ---- end of skinned models ----

// A "sample" or "sound" line: 1 when read, 0 when the word is another
// line's, -1 (with the reason) when malformed.
int SoundLine(const std::string& word, const std::vector<std::string>& args, SoundLines& lines, std::string& why) {
  if (word == "sample") {
    double hz = 0, seconds = 0;
    int32_t rate = 0;
    char* end = nullptr;
    const bool loop = args.size() == 6 && args[5] == "loop";
    bool ok = args.size() == 5 || loop;
    if (ok) {
      hz = std::strtod(args[2].c_str(), &end);
      ok = *end == '\0' && hz > 0 && ParseInt(args[3], rate) && rate >= 501 && rate <= 99999;
    }
    if (ok) {
      seconds = std::strtod(args[4].c_str(), &end);
      ok = *end == '\0' && seconds > 0 && seconds <= 1.0;
    }
    if (!ok) {
      why = "a sample is LEVEL NAME HZ RATE SECONDS [loop] (rate 501 ... 99999, at most 1 s)";
      return -1;
    }
    tools::SampleChunk chunk;
    chunk.rate = rate;
    chunk.loop = loop ? 1 : 0;
    chunk.data = tools::SineAdpcm(hz, rate, seconds, 0.5, loop);
    // The driver uploads a sample in one go through its 40 KB message ring.
    if (chunk.data.size() > 40000) {
      why = "a sample's data must stay within 40000 bytes (a shorter or lower-rate tone)";
      return -1;
    }
    lines[args[0]].push_back(tools::SampleResource(args[1], chunk));
    return 1;
  }
  if (word == "sound") {
    tools::EffectDefinition effect;
    bool ok = args.size() >= 3;
    if (ok) effect.wave = args[2];
    for (size_t i = 3; ok && i < args.size(); ++i) ok = ParseEffectKey(args[i], effect);
    if (!ok) {
      why = "a sound is LEVEL NAME WAVE [KEY=VALUE ...] with the keys of an effect";
      return -1;
    }
    lines[args[0]].push_back(tools::EffectResource(args[1], effect));
    return 1;
  }
  return 0;
}

// A "music" line: 1 when read, 0 when the word is another line's, -1 (with
// the reason) when malformed.
int MusicLine(const std::string& word, const std::vector<std::string>& args, SoundLines& lines, std::string& why) {
  if (word != "music") return 0;
  double hz = 0;
  int32_t rate = 0, tempo = 0;
  std::vector<int> keys;
  char* end = nullptr;
  bool ok = args.size() >= 7;
  if (ok) {
    hz = std::strtod(args[3].c_str(), &end);
    ok = *end == '\0' && hz >= 20 && hz <= 2000 && ParseInt(args[4], rate) && rate >= 8000 && rate <= 48000 &&
         ParseInt(args[5], tempo) && tempo >= 100000 && tempo <= 2000000;
  }
  for (size_t i = 6; ok && i < args.size(); ++i) {
    int32_t key = 0;
    ok = ParseInt(args[i], key) && key >= 0 && key <= 127;
    keys.push_back(key);
  }
  if (!ok) {
    why = "a music line is LEVEL BANK SOUND HZ RATE TEMPO KEY ... (20 ... 2000 Hz, rate 8000 ... 48000, "
          "100000 ... 2000000 us a beat, keys 0 ... 127)";
    return -1;
  }
  const tools::MusicFileDef theme = tools::LoopingTheme(hz, rate, static_cast<uint32_t>(tempo), keys);
  // The bank first: the sound finds it when it is read.
  lines[args[0]].push_back(tools::MusicBankResource(args[1], theme));
  lines[args[0]].push_back(tools::MusicSoundResource(args[2], args[1]));
  return 1;
}

// The creature classes, cell groups and regions of a level's bigfile, or
// with level "" those of the code chunk file (every region that is not a
// level). A factory is built from its template as it is read, and regions
// name the classes and cell groups, so a level's scripts come first, then
// templates, factories, cell groups and regions.
// ---- game flows and missions ----
struct FlowLine {
  std::pair<std::string, std::vector<uint8_t>> bigFile;
};

// "KIND:CLASS:VAR,..." into the saved-variables image of a package.
bool ParseSavedVariables(const std::string& text, const tools::ScriptPackageDesc& package,
                         tools::ScriptPersistImageDesc& out, std::string& why) {
  out = tools::ScriptPersistImageDesc();
  out.stamp = static_cast<int32_t>(package.stamp);
  out.classCount = static_cast<uint16_t>(package.classes.size());
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    std::istringstream parts(item);
    std::string kind, cls, var;
    std::getline(parts, kind, ':');
    std::getline(parts, cls, ':');
    std::getline(parts, var, ':');
    int32_t c = 0, v = 0;
    if ((kind != "word" && kind != "byte") || !ParseInt(cls, c) || !ParseInt(var, v) || c < 0 || v < 0) {
      why = "a saved variable is word:CLASS:VAR or byte:CLASS:VAR, not \"" + item + "\"";
      return false;
    }
    out.areas[kind == "word" ? 0 : 2].push_back(
        tools::ScriptPersistAddress(static_cast<uint16_t>(c), 0, static_cast<uint32_t>(v)));
  }
  return true;
}

// The package "PREFIX_NAME" of the assembled SCRIPTS file as a nested package,
// and the rest of its chunks (the groups).
bool ReadFlowScripts(const std::string& file, const std::string& packageName, tools::FlowScriptDesc& script,
                     std::vector<tools::ChunkFileResource>& groups, std::string& why) {
  std::vector<uint8_t> text;
  if (!ReadFile(file, text)) {
    why = "cannot read " + file;
    return false;
  }
  tools::AssembledScripts assembled;
  std::string error;
  if (!tools::AssembleScripts(std::string(text.begin(), text.end()), &assembled, &error)) {
    why = file + ": " + error;
    return false;
  }
  bool found = false;
  for (const tools::ChunkFileResource& chunk : assembled.chunks) {
    if (chunk.tag == "bpackage" && chunk.name == packageName) {
      if (!tools::ScriptPackageFromResource(chunk, script.package, &why)) return false;
      found = true;
    } else {
      groups.push_back(chunk);
    }
  }
  if (!found) why = file + ": no package \"" + packageName + "\"";
  return found;
}

bool ReadFlowLine(const std::string& word, const std::vector<std::string>& args, const std::string& folder,
                  const std::vector<tools::ChunkFileResource>& extras, FlowLine& out, std::string& why) {
  const bool isFlow = word == "gameflow";
  const std::string& name = args[0];
  const std::string file = args[1].front() == '/' ? args[1] : folder + args[1];
  std::vector<std::string> plain;
  std::string saved;
  std::array<std::vector<std::string>, 3> keys;
  static const char* const kKeyLists[3] = {"nanokeys=", "keycodes=", "logins="};
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool taken = false;
    if (a.rfind("save=", 0) == 0) {
      saved = a.substr(5);
      taken = true;
    }
    for (int k = 0; k < 3 && !taken && !isFlow; ++k) {
      if (a.rfind(kKeyLists[k], 0) != 0) continue;
      std::istringstream in(a.substr(std::strlen(kKeyLists[k])));
      for (std::string key; std::getline(in, key, ',');) keys[k].push_back(key);
      taken = true;
    }
    if (!taken) plain.push_back(a);
  }
  std::vector<tools::ChunkFileResource> groups;
  tools::FlowScriptDesc script;
  if (!ReadFlowScripts(file, (isFlow ? "global_" : "mission_") + name, script, groups, why)) return false;
  if (!ParseSavedVariables(saved, script.package, script.savedVariables, why)) return false;
  tools::ChunkFileResource resource;
  if (isFlow) {
    tools::GameFlowDesc flow;
    flow.name = name;
    flow.script = script;
    char* end = nullptr;
    if (plain.size() < 3) {
      why = "a game flow is NAME SCRIPTS TIMEOUT FRONTENDMAP FRONTEND MISSION ...";
      return false;
    }
    flow.idleTimeout = std::strtof(plain[0].c_str(), &end);
    if (*end != 0 || flow.idleTimeout < 0.0f || (plain[2] != "0" && plain[2] != "1")) {
      why = "a game flow's time-out is a number of seconds and its title flag 0 or 1";
      return false;
    }
    flow.frontEndMap = plain[1] == "-" ? "" : plain[1];
    flow.hasFrontEnd = plain[2] == "1";
    flow.missions.assign(plain.begin() + 3, plain.end());
    resource = tools::GameFlowResource(flow);
    out.bigFile.first = tools::GameFlowBigFileName(name);
  } else {
    tools::MissionDesc mission;
    mission.name = name;
    mission.script = script;
    mission.keys = keys;
    for (const std::string& map : plain) {
      const size_t colon = map.find(':');
      tools::MissionMapDesc desc{map.substr(0, colon), true};
      if (colon != std::string::npos) {
        if (map.substr(colon + 1) != "nosave") {
          why = "a mission's map is MAP or MAP:nosave";
          return false;
        }
        desc.saveOnEntry = false;
      }
      mission.maps.push_back(desc);
    }
    resource = tools::MissionResource(mission);
    out.bigFile.first = tools::MissionBigFileName(name);
  }
  // The dialog scripts first: the package's initialisers look them up.
  out.bigFile.second = tools::FlowBigFile(resource, groups, extras);
  return true;
}

// "dialogscript MISSION NAME FLAGA FLAGB STEP ..." into its resource.
bool ReadDialogScriptLine(const std::vector<std::string>& args, tools::ChunkFileResource& out, std::string& why) {
  tools::DialogScriptDesc script;
  script.name = args[1];
  if ((args[2] != "0" && args[2] != "1") || (args[3] != "0" && args[3] != "1")) {
    why = "a dialog script's flags are 0 or 1";
    return false;
  }
  script.flagA = args[2] == "1" ? 1 : 0;
  script.flagB = args[3] == "1" ? 1 : 0;
  for (size_t i = 4; i < args.size(); ++i) {
    tools::DialogStepDesc step;
    if (!tools::ParseDialogStep(args[i], step, &why)) return false;
    script.steps.push_back(step);
  }
  out = tools::DialogScriptResource(script);
  return true;
}
// ---- end of game flows and missions ----

bool LevelResources(const CreatureLines& lines, const std::string& level, std::vector<tools::ChunkFileResource>& out,
                    std::string& why) {
  if (const auto scripts = lines.levelScripts.find(level); scripts != lines.levelScripts.end())
    out.insert(out.end(), scripts->second.begin(), scripts->second.end());
  // Models come before the cell groups that place them.
  if (const auto models = lines.levelModels.find(level); models != lines.levelModels.end())
    out.insert(out.end(), models->second.begin(), models->second.end());
  for (const CreatureClass& c : lines.classes) {
    if (c.level == level) out.push_back(c.classTemplate);
  }
  for (const CreatureClass& c : lines.classes) {
    if (c.level == level) out.push_back(c.factory);
  }
  for (const auto& [name, region] : lines.regions) {
    if (lines.IsLevel(name) != !level.empty() || (!level.empty() && name != level)) continue;
    if (!CellGroupResources(lines, name, out, why)) return false;
    out.push_back(tools::RegionResource(name, region));
  }
  return true;
}

// Builds the archive of a text source (see the top of the file); false with
// the reason (the line's number in it) when the source is malformed.
bool BuildArchive(const std::string& source, std::vector<uint8_t>& out, std::string& why) {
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
  tools::SurfaceTableDef surfaceLines;  // movers, projectiles and surfaces

  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    std::istringstream in(line);
    std::string word;
    bool badQuote = false;
    if (!NextWord(in, word, badQuote) && !badQuote) continue;
    const std::string where = source + ":" + std::to_string(number) + ": ";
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

}  // namespace

// --- movie
// --movie GAME_PATH=SOURCE writes a movie (tools/MpegWriter.h) from its text
// form: "size WIDTH HEIGHT", "tone HZ" (0: silence) and "colour RRGGBB COUNT"
// lines, the pictures in order at 30000/1001 a second.
bool BuildMovie(const std::string& source, std::vector<uint8_t>& out, std::string& why) {
  std::ifstream file(source);
  if (!file) {
    why = "cannot read " + source;
    return false;
  }
  uint32_t width = 0, height = 0, tone = 0;
  std::vector<uint32_t> colours;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    bool ok = true;
    if (word == "size") {
      ok = static_cast<bool>(in >> width >> height) && width >= 16 && width <= 720 && height >= 16 && height <= 576;
    } else if (word == "tone") {
      ok = static_cast<bool>(in >> tone) && tone < 24000;
    } else if (word == "colour") {
      std::string rgb;
      uint32_t count = 0;
      ok = static_cast<bool>(in >> rgb >> count) && rgb.size() == 6 &&
           rgb.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos && count <= 10000;
      if (ok) colours.insert(colours.end(), count, static_cast<uint32_t>(std::stoul(rgb, nullptr, 16)));
    } else {
      ok = false;
    }
    std::string extra;
    if (!ok || (in >> extra)) {
      why = source + ":" + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
  }
  if (width == 0 || colours.empty()) {
    why = source + ": a movie needs a size line and a colour line";
    return false;
  }
  out = tools::WriteSolidMovie(width, height, colours, tone);
  return true;
}
// --- end of movie

// --- save icon
// --icon GAME_PATH=SOURCE writes the memory card's save icon
// (tools/SaveGameWriter.h) from its text form: one "colour RRGGBB" line.
bool BuildSaveIcon(const std::string& source, std::vector<uint8_t>& out, std::string& why) {
  std::ifstream file(source);
  if (!file) {
    why = "cannot read " + source;
    return false;
  }
  std::string line, rgb;
  bool found = false;
  for (int number = 1; std::getline(file, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    std::string word, extra;
    if (!(in >> word)) continue;
    if (word != "colour" || !(in >> rgb) || (in >> extra) || rgb.size() != 6 ||
        rgb.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      why = source + ":" + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
    found = true;
  }
  if (!found) {
    why = source + ": no colour";
    return false;
  }
  const uint32_t colour = static_cast<uint32_t>(std::stoul(rgb, nullptr, 16));
  out = tools::WriteSaveIcon(static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                             static_cast<uint8_t>(colour));
  return true;
}
// --- end of save icon

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_disc DISC_DIR HOST_DIR [--archive|--playback GAME_PATH=SOURCE] GAME_PATH=FILE ...\n");
    return 2;
  }
  tools::DiscWriter writer(argv[1], argv[2]);
  bool ok = true;
  for (int i = 3; i < argc; ++i) {
    const bool isArchive = std::string(argv[i]) == "--archive";
    const bool isPlayback = std::string(argv[i]) == "--playback";
    const bool isMovie = std::string(argv[i]) == "--movie";  // movie
    const bool isIcon = std::string(argv[i]) == "--icon";    // save icon
    if ((isArchive || isPlayback || isMovie || isIcon) && ++i == argc) {
      std::fprintf(stderr, "make_disc: %s needs GAME_PATH=SOURCE\n", argv[i - 1]);
      ok = false;
      break;
    }
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size()) {
      std::fprintf(stderr, "make_disc: \"%s\" is not GAME_PATH=FILE\n", arg.c_str());
      ok = false;
      continue;
    }
    const std::string gamePath = arg.substr(0, eq);
    const std::string file = arg.substr(eq + 1);
    std::vector<uint8_t> data;
    std::string why;
    if (isArchive || isPlayback || isMovie || isIcon) {
      if (!(isArchive ? BuildArchive(file, data, why)
            : isMovie ? BuildMovie(file, data, why)  // movie
            : isIcon  ? BuildSaveIcon(file, data, why)
                      : BuildPlayback(file, data, why))) {
        std::fprintf(stderr, "make_disc: %s\n", why.c_str());
        ok = false;
        continue;
      }
    } else if (!ReadFile(file, data)) {
      std::fprintf(stderr, "make_disc: cannot read %s\n", file.c_str());
      ok = false;
      continue;
    }
    if (!writer.AddDiscFile(gamePath, data, &why)) {
      std::fprintf(stderr, "make_disc: %s: %s\n", gamePath.c_str(), why.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
