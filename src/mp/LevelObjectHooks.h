// What the map's team objects (team doors, team bases) ask of the running
// match: whether a session runs, the id every station knows a placed
// object by, and their registration with the networked-object manager;
// the clans of the session's teams and the colours of teams and clans.
#pragma once

// Installs them (skirmish's own service "SetTeamGame").
void InstallLevelObjectHooks();
