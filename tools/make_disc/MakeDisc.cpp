// make_disc: lays out the disc folder (cdrom0:) and the host folder (host0:,
// host:) of a data set from files of the build and of data/.
//
//   make_disc DISC_DIR HOST_DIR [--quick QUICK_DIR] [--archive GAME_PATH=SOURCE] GAME_PATH=FILE ...
//
// Each file is placed on the disc where the game opens it as GAME_PATH
// ("\MODULES\discio.IRX", "/proj/vx2/game.ini"), under the name the disc's
// path rules give it (tools::DiscWriter). Both folders are created.
//
// --quick (first) also lays out the quick disc, the tests' data, in
// QUICK_DIR: the same files, but its archive reads the source's lines marked
// "quick:" instead of those marked "sample:" (a mark begins the line). The
// sample campaign's maps last until the player meets their objective; on
// the quick disc they hand on by themselves after a few seconds, so that
// the tests play a whole game flow in a short run.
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
//                                     locale ('\"' and '\\' inside TEXT);
//                                     a table named like a level goes into
//                                     the level's bigfile, and the region
//                                     reads its texts from it (its
//                                     objectives', "objective_NAME")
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
//   mpgame MAPLIST ONLINE LAN TINT TINT TINT TINT [TALK [WEIGHTS SPAWN [CLASS,SECONDS [LOADOUT,x6 [AVATAR,x12
//          [CLASS,SECONDS,CLASS,SECONDS [DRONE,WALL,MINE,BARB]]]]]]]
//                                     the multiplayer record "mpgame"
//                                     (tools/MPGameWriter.h): its map list,
//                                     the online and LAN data rates (three
//                                     TOLERANCE,RATE pairs joined by ',')
//                                     and the neutral and three clan tints
//                                     (R,G,B,A); the spectator cameras'
//                                     class and seconds between them; the
//                                     spawn loadouts by loadout type; the
//                                     avatar classes of clan 0, then clan 1,
//                                     by loadout type; the objectives'
//                                     classes; the avatar classes of another
//                                     station's drones, riot walls, mines
//                                     and herf barbs ('-' for none)
//   mpvo PAIR NAME NAME               a pair of the voice-over record "mpvo"
//                                     (tools/MPVOWriter.h): the sounds a
//                                     listener on team 0 and on team 1
//                                     hears ('-' for none)
//   playertags INNER OUTER DELAY LINGER FAR NEAR
//                                     the name tags' record "player_tags"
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
//                                     package PACKAGE (the death and pause
//                                     screen and the end of a round on
//                                     "ui/mp_screens") and the
//                                     tables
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
//   aiplacement REGION NAME [revive] [onsignal]
//                                     the placement properties of the AI
//                                     creature NAME placed before: it comes
//                                     back after it died (on the revive
//                                     signal with onsignal)
//   aitunefx LEVEL CLASS OFFSET SPEED WIDTH STREAK REAR FRONT BLEND FLASH
//            RADIUS DURATION
//                                     a weapon effects record at OFFSET
//                                     of that tune (an AI weapon's shot
//                                     effects: tracer and muzzle flash)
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
//   teambasetune LEVEL CLASS RADIUS TEAM
//                                     the record of a team base class, or of
//                                     a flag's, which has its layout: the
//                                     capture or pick-up radius and the team
//   assaultbasetune LEVEL CLASS HEALTH TEAM ARMOUR
//                                     the record of an assault base class:
//                                     its full health, team, armour class
//   assaultpointtune LEVEL CLASS SECONDS
//                                     the record of a capture point class:
//                                     the seconds its capture takes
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
//   spawnmarker REGION CLASS NAME X,Y,Z RX,RY,RZ LIST
//                                     a match's spawn marker: an entity
//                                     whose placement record names its
//                                     spawn list (0, 1 the teams', 2 free)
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
//                                     seconds in ("!fire": the weapon's
//                                     fire event instead)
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
//   damagevolumetune LEVEL CLASS DAMAGE TYPE INTERVAL [sweep]
//                                     the record of damage volume class
//                                     CLASS: DAMAGE of damage type TYPE to
//                                     the player inside (with "sweep" to
//                                     every creature inside), at most once
//                                     every INTERVAL seconds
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
//   mover, squibtune, missiletune, grenadetune, gascloudtune,
//   weaponshot, surface, surfaceoverride
//                                     loose bodies, blasts, missiles,
//                                     grenades, gas clouds, the weapons
//                                     firing them and the surface table
//                                     (their section below)
//
// --playback GAME_PATH=SOURCE writes a controller playback file from its text
// form (tools/ControllerPlaybackWriter.h).
//
// --movie GAME_PATH=SOURCE writes a movie from its text form (BuildMovie).
//
// --icon GAME_PATH=SOURCE writes the memory card's save icon from its text
// form (BuildSaveIcon).
//
// --phrase HOST_PATH=MS writes the spoken test phrase, MS milliseconds of it
// at 8000 Hz, as a WAV file at HOST_PATH in the host folder: the input of a
// headset's microphone (console flag --headset-mic).
//
// The script chunks, the records, the creature classes (templates before
// factories), the cell groups and regions that are not levels and the
// string tables (one chunk for each
// table and locale, tagged with the locale as its variant) go into one chunk
// file, an entry of
// kind "null"; each value graph is an entry of its own of kind "valgraph"
// holding its text form.
//
// The archive is built in BuildArchive.cpp, whose line readers live by
// section in *Lines.cpp (ArchiveLines.h); their words in ArchiveWords.cpp.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ArchiveLines.h"
#include "tools/ControllerPlaybackWriter.h"
#include "tools/DiscWriter.h"
#include "tools/MonoWavWriter.h"
#include "tools/MpegWriter.h"
#include "tools/SaveGameWriter.h"

using namespace disc;

namespace {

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

// Movie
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

// Save icon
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: make_disc DISC_DIR HOST_DIR [--quick QUICK_DIR] [--archive|--playback GAME_PATH=SOURCE] [--phrase HOST_PATH=MS] "
                 "GAME_PATH=FILE ...\n");
    return 2;
  }
  tools::DiscWriter writer(argv[1], argv[2]);
  int first = 3;
  std::unique_ptr<tools::DiscWriter> quick;
  if (argc > 4 && std::string(argv[3]) == "--quick") {
    quick = std::make_unique<tools::DiscWriter>(argv[4], argv[2]);
    first = 5;
  }
  // Where the session master writes the stations' network statistics
  // captures (the game makes no folders on the host).
  std::error_code madeNetStats;
  std::filesystem::create_directories(std::filesystem::path(argv[2]) / "proj" / "vx2" / "netstats", madeNetStats);
  bool ok = true;
  for (int i = first; i < argc; ++i) {
    const bool isArchive = std::string(argv[i]) == "--archive";
    const bool isPlayback = std::string(argv[i]) == "--playback";
    const bool isMovie = std::string(argv[i]) == "--movie";  // movie
    const bool isIcon = std::string(argv[i]) == "--icon";    // save icon
    // The spoken test phrase (tools/MonoWavWriter.h) as a WAV file in the
    // host folder, MS milliseconds long: a headset microphone's input.
    const bool isPhrase = std::string(argv[i]) == "--phrase";
    if ((isArchive || isPlayback || isMovie || isIcon || isPhrase) && ++i == argc) {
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
    if (isPhrase) {
      char* end = nullptr;
      const unsigned long ms = std::strtoul(file.c_str(), &end, 10);
      if (*end != '\0' || ms == 0 || ms > 600000) {
        std::fprintf(stderr, "make_disc: --phrase %s: the length is not 1 to 600000 ms\n", arg.c_str());
        ok = false;
      } else if (!writer.AddHostFile(gamePath, tools::MonoWavWriter::Bytes(
                                                   tools::MonoWavWriter::TestPhrase(static_cast<uint32_t>(ms)), 8000),
                                     &why)) {
        std::fprintf(stderr, "make_disc: %s: %s\n", gamePath.c_str(), why.c_str());
        ok = false;
      }
      continue;
    }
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
    if (quick == nullptr) continue;
    // The quick disc's archive is its own; every other file is the same.
    if (isArchive && !BuildArchive(file, data, why, disc::DiscVariant::kQuick)) {
      std::fprintf(stderr, "make_disc: the quick disc: %s\n", why.c_str());
      ok = false;
      continue;
    }
    if (!quick->AddDiscFile(gamePath, data, &why)) {
      std::fprintf(stderr, "make_disc: the quick disc: %s: %s\n", gamePath.c_str(), why.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
