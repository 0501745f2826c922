// The boot settings of the game's start-up: the game's memory-category
// names, the settings file "game.ini" and the log file.
#pragma once
#include "foundation/String.h"

class GameApplicationBase;

// Names the game's memory categories and whatever the program adds.
void RegisterGameMemoryCategories();

// The volume of the program path: the text up to and including a ':' at
// index 0, 1 or 2 (a drive prefix such as "C:"); empty otherwise, so device
// paths ("host0:...", "cdrom0:...") give an empty volume.
vrk::String GameVolumeBuilder();

// Sets "Volume", "gogame_dir" and "basepath", then loads volume + basepath +
// option "ini" (default "game.ini") into the option store and keeps that
// path in the application. A missing file leaves the options as they are.
void LoadGameIni(GameApplicationBase& app);

// With option "WriteLogFile" set: the log file becomes volume + basepath +
// option "LogFile" (default "vx2log.txt").
void OpenLogFile();
