// What the game's play takes from the application: the power-off request's
// stop of every sound, the flag a networked match says the local player
// carries, the scene reset's planner and cinematic steps, the spawning of
// creatures around another and the respawn a finished death asks of the
// program (hooks the services table installs once), and the settings of
// each start: the node searches' counter and the rubble switch (option
// "norubble", read once the options are).
#pragma once

void InstallPlayHooks();
void StartPlayServices();
void StopPlayServices();
