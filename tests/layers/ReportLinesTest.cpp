// Every error report of the engine and the game is one line: each format
// string handed to vrk::ReportError or SoundReportError ends with "\n", so
// that reports on stderr and in the log never run into each other. Runs in
// the source root (CTest sets the working directory).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Report {
  std::string where;   // file:line
  std::string format;  // the adjacent literals joined, escapes as written
};

size_t SkipSpace(const std::string& s, size_t at) {
  while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\t' || s[at] == '\r')) ++at;
  return at;
}

// The calls in a source text whose first argument is a string literal (or
// adjacent literals); calls with a format held elsewhere are left out.
std::vector<Report> ReportsIn(const std::string& path, const std::string& text) {
  static const std::regex call(R"(\b(ReportError|SoundReportError)\s*\()");
  std::vector<Report> reports;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
    size_t at = SkipSpace(text, static_cast<size_t>(it->position() + it->length()));
    if (at >= text.size() || text[at] != '"') continue;
    Report r;
    r.where = path + ":" + std::to_string(std::count(text.begin(), text.begin() + it->position(), '\n') + 1);
    while (at < text.size() && text[at] == '"') {
      size_t end = at + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      r.format += text.substr(at + 1, end - at - 1);
      at = SkipSpace(text, end + 1);
    }
    reports.push_back(r);
  }
  return reports;
}

std::vector<Report> ReportsUnder(const std::vector<std::string>& roots) {
  std::vector<Report> all;
  for (const std::string& root : roots) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path());
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      for (Report& r : ReportsIn(entry.path().string(), text)) all.push_back(std::move(r));
    }
  }
  return all;
}

bool EndsTheLine(const std::string& format) {
  return format.size() >= 2 && format.compare(format.size() - 2, 2, "\\n") == 0;
}

TEST(ReportLines, TheSweepFindsFormatsAndTheirEnds) {
  const std::vector<Report> found = ReportsIn("x.cpp",
                                              "ReportError(\"a %d\\n\", 1);\n"
                                              "vrk::ReportError(\n  \"two \" \"parts\", 2);\n"
                                              "SoundReportError(\"quote \\\" inside\\n\");\n"
                                              "ReportError(format, 3);\n");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_TRUE(EndsTheLine(found[0].format));
  EXPECT_EQ(found[1].where, "x.cpp:2");
  EXPECT_EQ(found[1].format, "two parts");
  EXPECT_FALSE(EndsTheLine(found[1].format));
  EXPECT_TRUE(EndsTheLine(found[2].format));
}

// The networking kit is left out: its components have a ReportError of
// their own that takes a message, not a format.
TEST(ReportLines, EveryReportFormatEndsItsLine) {
  const std::vector<Report> reports = ReportsUnder({"engine", "src"});
  ASSERT_GT(reports.size(), 100u) << "the sweep found the sources";
  std::string unended;
  for (const Report& r : reports)
    if (!EndsTheLine(r.format)) unended += r.where + ": \"" + r.format + "\"\n";
  EXPECT_EQ(unended, "") << "report formats without their line end";
}

}  // namespace
