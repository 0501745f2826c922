// The option store: the program's one vrk::CommandLine. The boot hands it the
// program path and the command-line words, the game loads its settings file
// into it, and every subsystem then reads named options with a default.
//
// Options live in two keyword sets: one filled from the command line, one
// from settings text and from overrides set at run time. A name is looked up
// in the command-line set first; all names are compared in lower case.
// Integer options are int32 values; text options are symbols.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/KeywordSet.h"
#include "foundation/MemCategory.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

namespace vrk {

class CommandLine {
 public:
  // Reads a whole file of the file system's current volume (opened for
  // reading) into contents; false when the file cannot be opened or read.
  // The file system installs it; until then no settings file can be loaded.
  using FileReader = bool (*)(const char* path, String& contents);

  static constexpr MemCategory kCategory = kMemVrkSys;

  // The one instance; null before Create and after Destroy.
  static CommandLine* s_instance;
  // Creates the instance when there is none; returns it.
  static CommandLine* Create();
  static void Destroy();

  static void SetFileReader(FileReader reader);
  static FileReader GetFileReader();

  virtual ~CommandLine();

  void SetProgramName(const char* text);
  // Parses the command-line words (argv without the program path): words
  // that begin with '-' or hold '=' after their first character are options,
  // the others plain words.
  //   -name           name = 1
  //   name=123        an integer (only decimal digits; "name=" gives 0)
  //   name="a\tb"     text, quotes dropped and escapes resolved
  //   name=text       text as it stands
  // The separator may also be a space or a tab inside one word.
  void Parse(int count, const char* const* words);
  // Adds the keyword text of a settings file to the settings options and
  // remembers its path. False when the file cannot be opened (the options
  // are then unchanged) or the text has faults: each is reported with its
  // line (a statement that cannot be read, a value that is no number of its
  // type, a ';' or the closing '}' missing); the well-formed statements are
  // kept.
  bool LoadFile(const char* path);

  // The option's value (command line first, then the settings), or def.
  int32_t GetInt(const Symbol& name, int32_t def) const;
  Symbol GetSymbol(const Symbol& name, const Symbol& def) const;
  // Stores a value in the settings options and drops the command line's
  // value of that name, so the new value wins.
  void SetInt(const Symbol& name, int32_t value);
  void SetSymbol(const Symbol& name, const Symbol& value);

  const String& GetProgramName() const { return programPath_; }
  // Every command-line word, joined with single spaces.
  const String& GetCommandLine() const { return commandLine_; }
  const Array<String>& GetWords() const { return words_; }
  // The words that are not options, in order.
  const Array<String>& GetPlainWords() const { return plainWords_; }
  const KeywordSet& GetCommandLineOptions() const { return options_; }
  const KeywordSet& GetSettings() const { return settings_; }
  // The settings file loaded last.
  const String& GetSettingsPath() const { return settingsPath_; }

  // The instance lives in the default allocator's memory.
  static void* operator new(size_t size, const MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const MemCategory&) noexcept;

 private:
  CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  void ParseOption(const String& text);

  String programPath_;
  String commandLine_;
  Array<String> words_;
  Array<String> plainWords_;
  KeywordSet options_;
  KeywordSet settings_;
  String settingsPath_;
};

}  // namespace vrk
