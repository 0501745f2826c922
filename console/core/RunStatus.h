// How a program's run ends: the exit statuses of the process, and the note
// that the run met an error the player would notice (bad data, a file that
// could not be written), which turns a clean end into a failing one.
#pragma once

namespace console {

inline constexpr int kExitOk = 0;        // the run ended as asked and met no error
inline constexpr int kExitRunError = 1;  // the run met an error, or could not go on
inline constexpr int kExitUsage = 2;     // bad console flags, or a command line too long for EE memory
inline constexpr int kExitDeadlock = 3;  // every console thread waited and nothing could wake one
// A program that ends itself with status -1 (a module that cannot be loaded)
// exits with 255.

// Marks the run as having met an error; any thread may call it.
void NoteRunError();
bool RunErrorNoted();

// The status the process ends with when the console stopped with `code`:
// kExitRunError instead of kExitOk once an error was noted.
int FinalExitStatus(int code);

}  // namespace console
