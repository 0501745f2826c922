// What campaign was started with. Directly (development) it plays the level
// named on the command line (the first word that is no option, else option
// "level"); the loader program starts it with "-fromloader" and hands over
// the chosen profile ("-profile", 1 to 3), slot ("-game", 1 to 3), the
// profile's stamp ("-profiletime", four numbers separated by ':'), the
// options text ("-options") and "-loadgame" to resume a saved game.
//
// A level ending in ".msn" starts its mission, ".gfl" its game flow, ".bfl"
// a map list; any other names a map, played in the game flow and mission of
// the same name. Without a level the default game flow "game" starts.
//
// A request that cannot be meant is refused with a clear message and the
// program ends with status 2: a level that names no level, names a map
// list or names a map without a game flow of its name, a profile or slot
// given outside 1 to 3, a stamp that is not four numbers, or a number option
// that holds no number.
#pragma once
#include <cstdint>

#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "sp/flow/GameFlowManager.h"
#include "sp/save/SaveManager.h"

struct ProfileOptionRecord;

namespace sp {

struct StartRequest {
  enum Kind : int32_t { kRegion = 0, kMission = 1, kGameFlow = 2, kMapList = 3 };
  int32_t kind = kRegion;
  vrk::Symbol name;
  // Option "loadgame": a saved game is to be resumed.
  bool resume = false;
  // The command line named the level (else the default game flow starts).
  bool named = false;
  FlowRequest flow;
};

// The loader's hand-over.
struct LoaderHandOver {
  bool fromLoader = false;
  int32_t profile = 0;  // 1 to 3; 0 or less for none
  int32_t slot = -1;    // 1 to 3; -1 for none
  CardDate profileDate;
  vrk::String options;
};

// The name of the game flow started without a level.
inline constexpr const char* kDefaultGameFlow = "game";

// Fills the request from the option store (kind, name, resume). False with
// the reason when the request is malformed.
bool ParseStartRequest(StartRequest& out, vrk::String& why);
// Derives the game flow's request from the kind (option "b" loads every
// mission or map once instead of opening the debug menus).
void PrepareStartRequest(StartRequest& request, bool optionB);
// The loader's options from the option store. False with the reason when
// one is malformed.
bool ParseLoaderHandOver(LoaderHandOver& out, vrk::String& why);
// "year:month:day:seconds" as {year, month, day, seconds}; a text that does
// not give four whole numbers that fit the fields gives a zero date (false).
bool ParseProfileTime(const char* text, CardDate& out);
// The loader's options text: the player's name up to the first "," (at most
// 63 characters, each "^" a blank), then "%x,%d,%d,%d,%d,%d,%d,%f": the
// flag word, the two layouts, four whole percentages (music, effects and
// voice volume and colour scale) and the look sensitivity. The name is set
// in any case; the record only when all eight fields are read (false
// otherwise, the record unchanged).
inline constexpr uint32_t kMaxPlayerName = 63;
bool ParseOptionsText(const char* text, vrk::String& name, ProfileOptionRecord& options);
// Hands the loader's profile, slot and stamp to the save manager: the stamp
// only when a saved game is to be resumed.
void ApplyLoaderHandOver(const LoaderHandOver& handOver, bool resume, SaveManager& saves);

// A level named on the command line needs the game flow its request starts
// on the disc: a map (a plain word) is played in the game flow and mission
// of its own name, so a map of a longer game flow ("gate" of "game") is no
// level word of its own. False with the reason (the flow's request
// prepared).
bool CheckNamedLevel(const StartRequest& request, vrk::String& why);

// Reports a malformed start request and ends the program with status 2.
[[noreturn]] void RefuseStartRequest(const vrk::String& why);

}  // namespace sp
