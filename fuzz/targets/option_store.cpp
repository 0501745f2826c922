// The option store: a settings file loaded into it and command-line words
// parsed by it. The input up to its first NUL byte is the settings text;
// after it come the words, one per line.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "foundation/CommandLine.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "fuzz/support/BodyInput.h"

namespace {

std::string g_settings;

bool ReadSettings(const char*, vrk::String& contents) {
  contents = vrk::String(g_settings.c_str());
  return true;
}

}  // namespace

VX_FUZZ_TARGET(option_store) {
  const std::string all(reinterpret_cast<const char*>(data), fuzz::CappedSize(size));
  const size_t nul = all.find('\0');
  g_settings = all.substr(0, nul);
  std::vector<std::string> words;
  if (nul != std::string::npos) {
    size_t at = nul + 1;
    while (at <= all.size()) {
      const size_t end = std::min(all.find('\n', at), all.size());
      words.push_back(all.substr(at, end - at));
      at = end + 1;
    }
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());

  vrk::CommandLine* options = vrk::CommandLine::Create();
  const vrk::CommandLine::FileReader before = vrk::CommandLine::GetFileReader();
  vrk::CommandLine::SetFileReader(ReadSettings);
  options->LoadFile("game.ini");
  options->Parse(static_cast<int>(argv.size()), argv.data());
  options->GetInt(vrk::Symbol("level"), 0);
  options->GetSymbol(vrk::Symbol("locale"), vrk::Symbol("english"));
  vrk::CommandLine::SetFileReader(before);
  vrk::CommandLine::Destroy();
}
