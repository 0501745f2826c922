// Checks every quoted include of the source tree against the layering table
// (Layers.txt beside this file): a module includes only itself and the
// modules below it, and a console internal header is included only from the
// console. Runs in the source root (CTest sets the working directory), so no
// path is compiled in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Module {
  std::string name;    // also the prefix its headers are included by
  std::string folder;  // relative to the source root
  std::vector<std::string> deps;
};

struct Table {
  std::vector<Module> modules;
  std::map<std::string, std::set<std::string>> allowed;  // closed transitively
  std::string error;
};

Table ReadTable(const fs::path& file) {
  Table t;
  std::ifstream in(file);
  if (!in) {
    t.error = "cannot read " + file.string();
    return t;
  }
  std::string line;
  std::map<std::string, std::vector<std::string>> direct;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Module m;
    if (!(words >> m.name >> m.folder)) {
      t.error = file.string() + ":" + std::to_string(n) + ": a module needs a name and a folder";
      return t;
    }
    for (std::string d; words >> d;)
      if (d != "-") m.deps.push_back(d);
    direct[m.name] = m.deps;
    t.modules.push_back(m);
  }
  for (const Module& m : t.modules) {
    std::set<std::string>& reach = t.allowed[m.name];
    std::vector<std::string> todo = m.deps;
    while (!todo.empty()) {
      std::string d = todo.back();
      todo.pop_back();
      if (!direct.count(d)) {
        t.error = "module " + m.name + " depends on " + d + ", which the table does not list";
        return t;
      }
      if (reach.insert(d).second) todo.insert(todo.end(), direct[d].begin(), direct[d].end());
    }
  }
  return t;
}

bool Under(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

// The module whose folder holds `path` (the deepest one), or null.
const Module* OwnerOf(const Table& t, const std::string& path) {
  const Module* best = nullptr;
  for (const Module& m : t.modules)
    if (Under(path, m.folder) && (!best || m.folder.size() > best->folder.size())) best = &m;
  return best;
}

// The module an include string names by its prefix (the longest one), or null.
const Module* NamedBy(const Table& t, const std::string& include) {
  const Module* best = nullptr;
  for (const Module& m : t.modules)
    if (include.compare(0, m.name.size() + 1, m.name + "/") == 0 && (!best || m.name.size() > best->name.size()))
      best = &m;
  return best;
}

bool IsSource(const fs::path& p) {
  std::string e = p.extension().string();
  return e == ".h" || e == ".hpp" || e == ".c" || e == ".cpp" || e == ".cc" || e == ".inc";
}

// Every problem of one file's includes, one line each.
void CheckFile(const Table& t, const std::string& rel, std::vector<std::string>* problems) {
  const Module* owner = OwnerOf(t, rel);
  if (!owner) {
    problems->push_back(rel + ": belongs to no module of tests/layers/Layers.txt (add its folder there)");
    return;
  }
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::ifstream in(rel);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    std::smatch m;
    if (!std::regex_search(line, m, kInclude)) continue;
    std::string inc = m[1];
    std::string where = rel + ":" + std::to_string(n) + ": ";
    // Beside the including file: its own module (or the one of that folder).
    fs::path beside = fs::path(rel).parent_path() / inc;
    const Module* target = nullptr;
    std::string targetPath;
    if (fs::exists(beside)) {
      targetPath = beside.lexically_normal().generic_string();
      target = OwnerOf(t, targetPath);
    } else if ((target = NamedBy(t, inc))) {
      targetPath = target->folder + inc.substr(target->name.size());
    }
    if (!target) {
      problems->push_back(where + "\"" + inc + "\" names no module of the table");
      continue;
    }
    if (Under(targetPath, "console") && targetPath.find("/internal/") != std::string::npos &&
        !Under(rel, "console") && !Under(rel, "tests/console") && !Under(rel, "fuzz")) {
      problems->push_back(where + "\"" + inc + "\" is a console internal header: only console/ may include it (" +
                          owner->name + " -> " + target->name + ")");
      continue;
    }
    if (target == owner || t.allowed.at(owner->name).count(target->name)) continue;
    problems->push_back(where + "\"" + inc + "\": " + owner->name + " may not include " + target->name +
                        " (an edge upward or sideways; see tests/layers/Layers.txt)");
  }
}

// The folders whose sources are checked.
const char* const kRoots[] = {"console", "engine", "src", "iop", "tools", "tests", "bench", "fuzz", "kit", "server"};

TEST(Layers, EveryIncludeFollowsTheTable) {
  ASSERT_TRUE(fs::exists("tests/layers/Layers.txt"))
      << "run in the source root (CTest does; by hand: cd to the checkout first)";
  Table t = ReadTable("tests/layers/Layers.txt");
  ASSERT_TRUE(t.error.empty()) << t.error;
  std::vector<std::string> problems;
  int files = 0;
  for (const char* root : kRoots) {
    if (!fs::is_directory(root)) continue;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file() || !IsSource(e.path())) continue;
      CheckFile(t, e.path().generic_string(), &problems);
      ++files;
    }
  }
  EXPECT_GT(files, 0);
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  EXPECT_TRUE(problems.empty()) << all;
}

// The checker itself, on a small tree of its own: an upward edge, a sideways
// one, an internal header outside the console and an unknown folder are each
// reported with file, line and edge; allowed edges (own folder, below,
// transitively below) are not.
TEST(Layers, CheckerReportsBadEdges) {
  fs::path root = fs::temp_directory_path() / ("layers_" + std::to_string(getpid()));
  fs::remove_all(root);
  auto write = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  };
  write("Layers.txt", "console/core console/core -\nlow low console/core\nmid mid low\nside side low\n");
  write("console/core/internal/K.h", "");
  write("console/core/C.h", "#include \"console/core/internal/K.h\"\n");
  write("low/L.h", "#include \"console/core/C.h\"\n");
  write("mid/M.cpp", "#include \"M.h\"\n#include \"console/core/C.h\"\n#include \"side/S.h\"\n");
  write("mid/M.h", "");
  write("side/S.h", "");
  write("low/Up.cpp", "\n#include \"mid/M.h\"\n");
  write("low/In.cpp", "#include \"console/core/internal/K.h\"\n");
  write("odd/X.cpp", "");
  fs::path saved = fs::current_path();
  fs::current_path(root);
  Table t = ReadTable("Layers.txt");
  std::vector<std::string> problems;
  for (const char* f : {"console/core/C.h", "low/L.h", "mid/M.cpp", "low/Up.cpp", "low/In.cpp", "odd/X.cpp"})
    CheckFile(t, f, &problems);
  fs::current_path(saved);
  fs::remove_all(root);
  ASSERT_TRUE(t.error.empty()) << t.error;
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  ASSERT_EQ(problems.size(), 4u) << all;
  EXPECT_NE(all.find("mid/M.cpp:3: \"side/S.h\": mid may not include side"), std::string::npos) << all;
  EXPECT_NE(all.find("low/Up.cpp:2: \"mid/M.h\": low may not include mid"), std::string::npos) << all;
  EXPECT_NE(all.find("low/In.cpp:1: \"console/core/internal/K.h\" is a console internal header"), std::string::npos) << all;
  EXPECT_NE(all.find("odd/X.cpp: belongs to no module"), std::string::npos) << all;
}

}  // namespace
