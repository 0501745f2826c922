// What the game's play takes from the application once the systems exist:
// the power-off request's stop of every sound, the flag a networked match
// says the local player carries, the scene reset's planner and cinematic
// steps, the node searches' counter, the rubble switch (option
// "norubble"), the spawning of creatures around another, and the respawn a
// finished death asks of the running map. Remove undoes the installs.
#pragma once

void InstallPlayServices();
void RemovePlayServices();
