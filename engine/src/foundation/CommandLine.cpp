#include "foundation/CommandLine.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"

namespace vrk {

CommandLine* CommandLine::s_instance = nullptr;

namespace {

CommandLine::FileReader g_fileReader = nullptr;

// The name as options are keyed: lower case, interned.
Symbol LowerName(const Symbol& name) {
  String text(name);
  ToLower(text);
  return Symbol(text);
}

bool AllDigits(const String& s) {
  for (int32_t i = 0; i < s.Length(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Decimal digits as the C library's conversion with a 32-bit long reads them:
// a value too large saturates. The empty text gives 0.
int32_t DigitsToInt(const String& s) {
  const long long v = std::strtoll(s.CStr(), nullptr, 10);
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

}  // namespace

void* CommandLine::operator new(size_t size, const MemCategory& category) noexcept {
  Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void CommandLine::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

void CommandLine::operator delete(void* p, const MemCategory&) noexcept { operator delete(p); }

CommandLine* CommandLine::Create() {
  if (s_instance == nullptr) s_instance = new (kCategory) CommandLine();
  return s_instance;
}

void CommandLine::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void CommandLine::SetFileReader(FileReader reader) { g_fileReader = reader; }

CommandLine::FileReader CommandLine::GetFileReader() { return g_fileReader; }

CommandLine::CommandLine() : words_(kCategory), plainWords_(kCategory) {}

CommandLine::~CommandLine() = default;

void CommandLine::SetProgramName(const char* text) { programPath_ = String(text); }

void CommandLine::Parse(int count, const char* const* words) {
  if (count < 0 || words == nullptr) count = 0;
  commandLine_ = String();
  words_.Clear();
  plainWords_.Clear();
  words_.Reserve(count);
  plainWords_.Reserve(count);

  for (int i = 0; i < count; ++i) {
    const String word(words[i]);
    words_.Add(word);
    const char* w = word.CStr();
    const bool option = w[0] == '-' || (w[0] != '\0' && std::strchr(w + 1, '=') != nullptr);
    if (option) {
      ParseOption(w[0] == '-' ? String(w + 1) : word);
    } else {
      const Symbol plain(word);
      plainWords_.Add(String(plain));
    }
  }

  for (int i = 0; i < words_.GetCount(); ++i) {
    if (i > 0) commandLine_.Append(1, ' ');
    commandLine_.Append(words_[i].CStr(), static_cast<uint32_t>(words_[i].Length()));
  }
}

// text: an option word without its leading '-'.
void CommandLine::ParseOption(const String& text) {
  const int32_t d = text.FindFirstOf(" \t=");
  if (d < 0) {
    String name(text);
    ToLower(name);
    options_.SetInt(Symbol(name), 1);
    return;
  }
  String name = String::SubString(text, 0, static_cast<uint32_t>(d));
  ToLower(name);
  const Symbol key(name);
  String value = String::SubString(text, static_cast<uint32_t>(d) + 1);
  if (AllDigits(value)) {
    options_.SetInt(key, DigitsToInt(value));
    return;
  }
  if (value[0] == '"' && value.Length() > 1) {
    const String inner = String::SubString(value, 1, static_cast<uint32_t>(value.Length()) - 2);
    String unescaped;
    unescaped.Unescape(inner);
    value = unescaped;
  }
  options_.SetString(key, value);
}

bool CommandLine::LoadFile(const char* path) {
  settingsPath_ = String(path);
  if (g_fileReader == nullptr || path == nullptr) return false;
  String contents;
  if (!g_fileReader(path, contents)) return false;
  Array<KeywordTextFault> faults(kCategory);
  settings_.ParseText(contents.CStr(), nullptr, &faults);
  for (const KeywordTextFault& fault : faults)
    ReportError("Settings file \"%s\", line %d: %s\n", path, static_cast<int>(fault.line), fault.what.CStr());
  return faults.IsEmpty();
}

int32_t CommandLine::GetInt(const Symbol& name, int32_t def) const {
  const Symbol key = LowerName(name);
  int32_t value = def;
  if (options_.GetInt(key, value, 0)) return value;
  if (settings_.GetInt(key, value, 0)) return value;
  return def;
}

Symbol CommandLine::GetSymbol(const Symbol& name, const Symbol& def) const {
  const Symbol key = LowerName(name);
  Symbol value;
  if (options_.GetSymbol(key, value, 0)) return value;
  if (settings_.GetSymbol(key, value, 0)) return value;
  return def;
}

void CommandLine::SetInt(const Symbol& name, int32_t value) {
  const Symbol key = LowerName(name);
  options_.Remove(key);
  settings_.SetInt(key, value);
}

void CommandLine::SetSymbol(const Symbol& name, const Symbol& value) {
  const Symbol key = LowerName(name);
  options_.Remove(key);
  settings_.SetSymbol(key, value);
}

}  // namespace vrk
