// The options the programs read from the option store, as the command line
// may give them: "name=value", or a word that begins with '-' ("-name" sets
// the option to 1, "-name=value" gives it a value). A word that begins with
// '-' and names none of these is a mistake (a console flag with one dash, a
// misspelt switch), which the program's entry refuses before the console
// boots. A new option read from the option store goes into this table.
#pragma once
#include <span>

namespace program {

struct ProgramOption {
  const char* name;  // lower case, as the option store keys it
  const char* help;
};

// Every option, in the order a listing shows them.
std::span<const ProgramOption> ProgramOptions();

// Whether `word`, a command-line word that begins with '-', names an option:
// the text after the '-' up to '=', a blank or a tab, compared in lower case.
// "startscreenN" stands for every numbered start screen.
bool IsProgramOption(const char* word);

// The options as --help lists them.
const char* ProgramOptionsHelp();

}  // namespace program
