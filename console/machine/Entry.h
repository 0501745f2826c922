// Program entry. The host's main (console_entry) parses the console layer's
// flags, boots the console and runs the program's EeMain on the EE main
// thread (priority 1) with the console's argv: argv[0] is the boot path
// (BootPath in Settings.h) and the program's own arguments follow. When
// EeMain returns, the process exits with its result.
#pragma once
#include <string>

// Defined by each EE program.
int EeMain(int argc, char** argv);
// Also defined by each EE program: whether a program argument that begins
// with '-' is one of the program's flags (the entry refuses any other before
// the console boots), and the text --help shows for the program's arguments.
bool IsProgramFlag(const char* arg);
const char* ProgramHelp();
// Also defined by each EE program: why the entry refuses a program argument
// before the console boots (an option whose value the program cannot take),
// or "" when the program takes it.
std::string ProgramArgError(const char* arg);
