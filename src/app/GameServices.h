// The game's services: every hook that game code takes from its composition
// (the setters the units declare: behaviours, weapons, the HUD, the engine's
// hooks the game fills), in one table. Each row names the setter, the
// programs that install it, its installer and the probe that tells whether
// the hook holds a service. A row without an installer names what it waits
// for instead.
//
// Each program's composition root (src/programs/<name>) calls
// InstallServices once, before the application is made: the shared
// installers are the table's own (GameServices.cpp); a service only one
// program's library can give is installed by the root's own list, by the
// row's name. Objects that hand themselves over while they live (the
// network singleton's loading service, the rules' leave hook, the campaign
// map state's player-start hook) are not services of the composition and
// have no row.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace program {

// Which programs a service belongs to.
enum ServicePrograms : uint8_t {
  kSkirmish = 1,
  kCampaign = 2,
  kBothPrograms = kSkirmish | kCampaign,
};

struct Service {
  const char* name;  // the setter game code takes it through
  uint8_t programs;  // ServicePrograms
  // The shared installer; null for one the program's own list gives, or
  // that no program installs yet.
  void (*install)();
  // Whether the hook holds a service now.
  bool (*installed)();
  // What a service no program installs yet waits for; null otherwise.
  const char* waitsFor = nullptr;
};

// A service the program's own library gives: the row's name and installer.
struct ProgramService {
  const char* name;
  void (*install)();
};

// The one table.
std::span<const Service> GameServices();

// Installs every service of the program: the shared installers, then the
// program's own (a name the table does not list for the program is
// reported and skipped).
void InstallServices(uint8_t program, std::span<const ProgramService> own = {});

// The program's rows whose hook holds nothing now, in table order.
std::vector<const Service*> UninstalledServices(uint8_t program);

}  // namespace program
