// The seed writer's shared helpers.
#include "SeedWriter.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/SymbolListWriter.h"

namespace seeds {

fs::path g_corpus;
bool g_ok = true;

void Seed(const std::string& target, const std::string& what, const Bytes& bytes) {
  const fs::path dir = g_corpus / target;
  fs::create_directories(dir);
  std::ofstream out(dir / ("seed-" + what), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write the seed %s/%s\n", target.c_str(), what.c_str());
    g_ok = false;
  }
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes WithLocals(const std::vector<std::string>& locals, const Bytes& body) {
  Bytes out;
  if (!tools::AppendSymbolList(out, locals)) g_ok = false;
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Named(const std::string& name, const Bytes& rest) {
  Bytes out;
  out.push_back(static_cast<uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

Bytes AlignedWithLocals(const std::vector<std::string>& names, const Bytes& body) {
  std::vector<std::string> locals = names;
  for (std::string pad = "p"; WithLocals(locals, {}).size() % 4 != 0; pad += "p") {
    locals = names;
    locals.push_back(pad);
  }
  return WithLocals(locals, body);
}

Bytes Prefixed(uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

tools::KeywordList SampleKeywords() {
  tools::KeywordList list;
  list.Int8("rgb", {255, 0, 128}).Int16("h", {300, -4}).Int32("level", {7, 8, 9}).Float("speed", {2.5f});
  list.Symbols("locale", {"english", "french", "german"});
  list.WStrings("title", {{0x8281, 0x8282}});
  return list;
}

tools::TuneRecord SampleTune() {
  tools::TuneRecord r;
  r.data = Bytes(24, 0);
  r.relocations = {{0, 8}, {4, 16}};
  r.references = {{1, "soldier"}, {2, "menu"}};
  r.links = {{"fuzzed", 12}};
  return r;
}

Bytes Pattern(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + i / 13 + static_cast<size_t>(seed) * 31) & 0xFF);
  return b;
}

}  // namespace seeds
