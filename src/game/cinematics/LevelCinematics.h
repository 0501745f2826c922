// Level cinematics: the cinematics a level's region bigfiles carry
// ("cinedata"), kept by their regions, found by name among the regions of
// one level and started from level scripts and objects as the blocking
// cinematic, played where they were authored. The log tells when one starts
// and when its end (or skip) is broadcast.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"

namespace vrk {
class CinematicData;
class Region;
struct CreatureMessage;
}  // namespace vrk

namespace game {

// Lets regions keep the cinematics of their bigfiles (start-up).
void InstallLevelCinematics();

// The cinematic of that name kept by a region of region's level: the
// region's base name (without "_art", "_cin" or "_snd") and its suffixed
// names are tried in order, and the last that holds one wins. Null when
// none does (or without a region).
vrk::CinematicData* FindLevelCinematic(const vrk::Symbol& name, const vrk::Region* region);

// Starts the cinematic FindLevelCinematic finds on the cinematic player
// (at the identity placement; the pad may skip it when skippable is set and
// the cinematic allows it). False, with a report, when there is no player
// or no such cinematic.
bool PlayLevelCinematic(const vrk::Symbol& name, const vrk::Region* region, bool skippable = true);

// Logs the player's start and end broadcasts of the cinematic last played
// here, each once however many creatures hear it. True when the message was
// one of those broadcasts.
bool NoteLevelCinematicMessage(const vrk::CreatureMessage& message);

}  // namespace game
