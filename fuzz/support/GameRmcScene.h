// The game's remote methods as the game_rmc target calls them, and the
// match it calls them in.
//
// An input is: one byte choosing the method (its number among
// GameRmcMethods(), modulo their count), one byte whose bit 0 chooses a
// master (1) or a copy that is no master (0), then the call's argument
// bytes. Every call comes from station 2.
//
// The scene is the same for every input: the kit started with the game's
// classes, station 1 (this one, which masters the session) and station 2,
// the game's session object ("dm") published here, and one persona and one
// player of each station: station 1's are masters here, station 2's
// duplicas of station 2's. The personas are on teams 0 and 1, the players
// alive on foot. A call on a DOPlayer, DOPersona or DOSession reaches the
// scene's object of that role; any other class gets a new object (a
// vehicle with two free seats, the capture points with
// point 3 team 0's and open). Calls run as the kit runs a received call
// (the call is the current operation, so receivers see its origin). The
// programs' player and persona handlers and the devices' game hooks are
// installed while the scene runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/ObjDup/DOHandle.h"
#include "net/ddl/GameDDL.h"

namespace Kit {
class ProductFacade;
}

namespace fuzz {

// One method of one class: cls the class of the object called, declaring
// the class (cls or one of its bases) whose method index it is.
struct GameRmcMethod {
  const ddl::ClassInfo* cls;
  const ddl::ClassInfo* declaring;
  size_t index;
  const char* Name() const { return declaring->methods[index]; }
  uint32_t Id() const { return declaring->methodId(index); }
};

// Every class's methods, classes in the generated order, each class's own
// methods first, then its base's, and so on.
std::vector<GameRmcMethod> GameRmcMethods();
// The number of cls's method of that name (inherited ones too); -1 when
// it has none.
int GameRmcMethodNumber(const char* cls, const char* method);

constexpr uint8_t kGameRmcOnMaster = 1;
constexpr uint32_t kGameRmcCaller = 2;

class GameRmcScene {
 public:
  // False when the kit or an object of the scene could not be made (Stop
  // still tears down what was made).
  bool Start();
  void Stop();

  // The object a call on a class runs on: the scene's of that class and
  // role, or a new one in the store (published here when on the master,
  // else station 2's); null when none could be made.
  Kit::DuplicatedObject* Target(const ddl::ClassInfo& cls, bool onMaster);

  Kit::DOHandle localPersona, remotePersona, localPlayer, remotePlayer, session;

 private:
  Kit::ProductFacade* facade_ = nullptr;
};

}  // namespace fuzz
