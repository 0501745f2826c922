// The options the programs read from the option store, as the command line
// may give them: "name=value", or a word that begins with '-' ("-name" sets
// the option to 1, "-name=value" gives it a value). A word that begins with
// '-' and names none of these is a mistake (a console flag with one dash, a
// misspelt switch), which the program's entry refuses before the console
// boots; a "name=value" naming none of them is warned of at start-up. A new
// option read from the option store goes into this table.
#pragma once
#include <span>
#include <string>
#include <vector>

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

// The names (lower case, each once, in order) of the option words among
// the command-line words that name no option: a word that begins with '-'
// or holds '=' after its first character, as the option store reads it.
std::vector<std::string> UnknownOptions(std::span<const char* const> words);
// The option at most two edits from the name, or "" (the closest first).
std::string ClosestOption(const std::string& name);
// A warning for each option of the program's command line that names no
// option ("levle=sample"), with the option it may have meant. The option
// store keeps it all the same: it is only never read.
void WarnOfUnknownOptions();

}  // namespace program
