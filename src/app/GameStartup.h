// The boot settings and the operations of the game's start-up that are
// more than one call: the game's memory-category names, "game.ini", the log
// file, the save folder, the start screens, the default assets the
// application keeps referenced, the effect managers, the sound manager and
// the game camera.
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

// The file system's save folder: "BAVXUS-00002" with option "closedbeta",
// else "BAVXUS-00001".
void SelectSaveFolderName();

// The start screens (option "startscreennum" of them, each a bigfile named
// by option "startscreen<n>" holding four pictures): with option "b" each
// is loaded and released without drawing; otherwise one chosen at random
// fades in from black over duration seconds, then shows four white frames.
void ShowStartScreens(float duration);

// The default assets (first list) and the script manager's persistent
// objects (second list) that the application keeps referenced; what is not
// loaded is left out.
void LoadApplicationDefaults(GameApplicationBase& app);
void LoadScriptDefaults(GameApplicationBase& app);
// The defaults, the weapon-ammunition table (unless option "noplayer") and
// the program's game rules.
void FinishGameSetUp(GameApplicationBase& app);

// The particle-effect manager, the full-screen effect manager and the
// "heightmp" height-map type; Destroy takes them down in the reverse order.
void CreateEffectManagers();
void DestroyEffectManagers();

// The sound manager with the scripted-sound type and the game's sound
// categories.
void StartSoundManager();

// The game-camera holder with the game's camera in it.
void CreateGameCamera();
