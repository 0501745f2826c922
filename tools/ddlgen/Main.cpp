// ddlgen [--kit] HEADER SOURCE INCLUDE FILE...: reads the DDL files and
// writes the generated header (included as INCLUDE) and source; --kit reads
// the kit's own classes. A malformed
// declaration is reported as "file:line: what" and nothing is written.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "DDLModel.h"

namespace {

bool WriteIfChanged(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream old;
  old << in.rdbuf();
  if (in && old.str() == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  ddlgen::Unit unit;
  if (argc > 1 && std::string(argv[1]) == "--kit") {
    unit.kit = true;
    --argc;
    ++argv;
  }
  if (argc < 5) {
    std::fprintf(stderr, "usage: ddlgen [--kit] HEADER SOURCE INCLUDE FILE...\n");
    return 2;
  }
  std::string error;
  for (int i = 4; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Files are named in messages as the build passes them.
    if (!ddlgen::Parse(argv[i], text.str(), unit, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  if (!ddlgen::Resolve(unit, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::string header, source;
  if (unit.kit) ddlgen::EmitKit(unit, argv[3], header, source);
  else ddlgen::Emit(unit, argv[3], header, source);
  if (!WriteIfChanged(argv[1], header) || !WriteIfChanged(argv[2], source)) {
    std::fprintf(stderr, "ddlgen: cannot write %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
