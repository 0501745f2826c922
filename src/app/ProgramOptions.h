// The options the programs read from the option store, as the command line
// may give them: "name=value", or a word that begins with '-' ("-name" sets
// the option to 1, "-name=value" gives it a value). A word that begins with
// '-' and names none of these is a mistake (a console flag with one dash, a
// misspelt switch), which the program's entry refuses before the console
// boots; a "name=value" naming none of them is warned of at start-up. A new
// option read from the option store goes into this table, with the kind of
// value it takes: a value of another kind on the command line is refused
// before the console boots too, naming the option.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace program {

enum class OptionKind : uint8_t {
  kText,    // any text (a name, a path, a list)
  kSwitch,  // 0 or 1 ("-name" alone is 1)
  kNumber,  // a whole number from low to high
  kStamp,   // four whole numbers "year:month:day:seconds"
};

struct ProgramOption {
  const char* name;  // lower case, as the option store keys it
  const char* help;
  OptionKind kind = OptionKind::kText;
  int32_t low = 0;
  int32_t high = 0;
};

// Every option, in the order a listing shows them.
std::span<const ProgramOption> ProgramOptions();

// Whether `word`, a command-line word that begins with '-', names an option:
// the text after the '-' up to '=', a blank or a tab, compared in lower case.
// "startscreenN" stands for every numbered start screen.
bool IsProgramOption(const char* word);

// The option a name (lower case) stands for, or null.
const ProgramOption* FindProgramOption(const std::string& name);

// Why the value of an option word is not of its option's kind
// ("option \"netport\" is \"abc\": not a whole number from 0 to 65535"), or ""
// when it is, or when the word is no option word or names no option.
std::string OptionValueError(const char* word);

// Whether value lies in the number option's range (false for an option that
// takes no number).
bool InRange(const ProgramOption& option, int64_t value);

// "year:month:day:seconds", each a whole number that fits its field (year
// up to 65535, month and day up to 255, seconds up to 4294967295). False
// for any other text.
struct Stamp {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint32_t seconds = 0;
};
bool ParseStamp(const char* text, Stamp& out);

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
