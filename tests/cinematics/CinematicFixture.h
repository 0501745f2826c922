// What the cinematic data tests share: stored data built with the cinematic
// compiler, read back through a memory input (with the compiler's file
// symbols as its symbol table), and a host that records what commands asked
// of the game.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cinematics/Cinematic.h"
#include "cinematics/CinematicHost.h"
#include "cinematics/CommandList.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "tools/CinematicCompiler.h"

namespace cinetest {

// A memory input over bytes whose symbol table holds names, in order.
struct Input {
  Input(const std::vector<uint8_t>& bytes, const std::vector<std::string>& names = {})
      : stream(bytes.data(), static_cast<uint32_t>(bytes.size())) {
    auto* table = new vrk::SymbolTable();
    for (const std::string& name : names) table->Add(vrk::Symbol(name.c_str()));
    stream.SetSymbolTable(table, true);
  }
  vrk::MemoryInputStream stream;
};

// The stored form of one command list, after `lead` bytes of other data
// (so that its values fall at other alignments). Fails the test when the
// compiler refuses a line.
inline std::vector<uint8_t> CompileList(const std::vector<std::string>& lines, tools::CinematicCompiler& compiler,
                                        uint32_t lead = 0) {
  tools::ResourceWriter w;
  for (uint32_t i = 0; i < lead; ++i) w.WriteU8(0xEE);
  EXPECT_TRUE(compiler.WriteCommandList(w, lines)) << compiler.Error();
  return w.Take();
}

// Reads a list from bytes after skipping lead bytes; the bytes left after it.
inline bool ReadList(const std::vector<uint8_t>& bytes, const std::vector<std::string>& names,
                     vrk::CinematicCommandList& list, uint32_t lead = 0, uint32_t* left = nullptr) {
  Input in(bytes, names);
  in.stream.Skip(lead);
  const bool ok = list.Read(in.stream);
  if (left) *left = in.stream.GetLimitRemaining();
  return ok;
}

inline std::unique_ptr<vrk::Cinematic> ReadCompiled(const tools::CinematicSource& source, bool* ok = nullptr) {
  tools::CinematicCompiler compiler;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(compiler.Compile(source, bytes)) << compiler.Error();
  Input in(bytes, compiler.Symbols());
  auto cinematic = std::make_unique<vrk::Cinematic>(vrk::Symbol("test"));
  const bool read = vrk::ReadCinematic(in.stream, *cinematic);
  if (ok) *ok = read;
  EXPECT_EQ(in.stream.GetLimitRemaining(), 0u);
  return cinematic;
}

// Every report of err is on a line of its own: the text ends with a line
// end and each line holds one report (each starts with "cinematic").
inline void ExpectOneReportPerLine(const std::string& err, const std::string& what) {
  ASSERT_FALSE(err.empty()) << what;
  EXPECT_EQ(err.back(), '\n') << what << ": " << err;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(start, end - start);
    EXPECT_EQ(line.rfind("cinematic", 0), 0u) << what << ": " << line;
    EXPECT_EQ(line.find("cinematic", 1), std::string::npos) << what << ": two reports on one line: " << line;
    start = end + 1;
  }
}

// Records every host call as one line of text.
class RecordingHost : public vrk::CinematicHost {
 public:
  std::vector<std::string> calls;
  const vrk::Symbol* watched = nullptr;  // its name is added to fade records

  void OnRequested(vrk::Cinematic*) override { calls.push_back("requested"); }
  void OnBegin(vrk::Cinematic*) override { calls.push_back("begin"); }
  void OnEnd(vrk::Cinematic*) override { calls.push_back("end"); }
  void MissionFailed() override { calls.push_back("missionfailed"); }
  void SwitchLevels(const vrk::Symbol& level, const vrk::CinematicCommandArgs&) override {
    calls.push_back(std::string("switch ") + level.GetText());
  }
  void FadeScreen(const vrk::Vector4& c, float s) override { calls.push_back("fadescreen " + Colour(c, s)); }
  void FadeScreenFrom(const vrk::Vector4& c, float s) override { calls.push_back("fadefrom " + Colour(c, s)); }
  void FadeWorld(int32_t mode, const vrk::Vector4& c, vrk::Creature* creature, float s) override {
    calls.push_back("fadeworld " + std::to_string(mode) + " " + Colour(c, s) + (creature ? " creature" : " none"));
  }
  void Flash(const vrk::Vector3& p, const vrk::Vector4& c, bool attached, vrk::Creature*, float radius,
             float s) override {
    calls.push_back("flash " + Num(p.x) + " " + Num(p.y) + " " + Num(p.z) + " " + Colour(c, s) + " " + Num(radius) +
                    (attached ? " attached" : ""));
  }
  void ShowText(const vrk::CinematicText& text) override { calls.push_back(std::string("text ") + text.id.GetText()); }
  void DeleteText(const vrk::Symbol& id, const vrk::CinematicCommandArgs&) override {
    calls.push_back(std::string("deletetext ") + id.GetText());
  }
  void FadeText(const vrk::Symbol& id, const vrk::CinematicCommandArgs&, float s, float v) override {
    calls.push_back(std::string("fadetext ") + id.GetText() + " " + Num(s) + " " + Num(v));
  }
  void ChangeDoor(const vrk::Symbol& door, bool state, const vrk::CinematicCommand&) override {
    calls.push_back(std::string("door ") + door.GetText() + (state ? " 1" : " 0"));
  }
  bool GetLookSetting() override { return true; }

 private:
  static std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
  }
  std::string Colour(const vrk::Vector4& c, float s) const {
    std::string line = Num(c.x) + " " + Num(c.y) + " " + Num(c.z) + " " + Num(c.w) + " " + Num(s);
    if (watched) line += std::string(" @") + watched->GetText();
    return line;
  }
};

}  // namespace cinetest
