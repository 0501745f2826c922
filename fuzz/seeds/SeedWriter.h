// What the seed writer's families share: the corpus folder each seed goes
// to, the writing of one seed, small byte helpers, and each family's entry.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/KeywordWriter.h"
#include "tools/TuneDataWriter.h"

namespace seeds {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Where the seeds go, and whether every one was written.
extern fs::path g_corpus;
extern bool g_ok;

// Writes <corpus>/<target>/seed-<what>.
void Seed(const std::string& target, const std::string& what, const Bytes& bytes);
Bytes Text(const std::string& s);
std::string ReadText(const fs::path& path);
// A symbol list chunk of the locals followed by the body, as the body
// targets read them.
Bytes WithLocals(const std::vector<std::string>& locals, const Bytes& body);
// The same, for a body whose reader wants it 4-aligned in the stream (a
// keyword chunk): unused names pad the list.
Bytes AlignedWithLocals(const std::vector<std::string>& names, const Bytes& body);
Bytes Prefixed(uint8_t first, const Bytes& rest);
// The input of a target that reads under a name of the input's
// (fuzz/support/BodyInput.h): the name's length byte, the name, the rest.
Bytes Named(const std::string& name, const Bytes& rest);
tools::KeywordList SampleKeywords();
tools::TuneRecord SampleTune();
// n bytes of a pattern that differs with the seed.
Bytes Pattern(size_t n, int seed);

// The families, each writing its targets' seeds; the data folder gives the
// sample data set's settings and script sources.
void KitSeeds();
void EngineSeeds(const fs::path& data);
void ConsoleSeeds();
void MediaSeeds();
void InterfaceSeeds();
void GameSeeds();
void WeaponSeeds();

}  // namespace seeds
