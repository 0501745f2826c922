// The render, animation and sound seeds: effects, textures, decals, render
// and cooked models, animation classes, reels and streams, bone dynamics,
// cinematics, fonts, sound definitions and samples, full-screen effects,
// movies, stream headers, music banks and lip sync.
#include "SeedWriter.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tools/AnimClassWriter.h"
#include "tools/AnimReelWriter.h"
#include "tools/AnimStreamWriter.h"
#include "tools/BoneDynamicsWriter.h"
#include "tools/CellGroupWriter.h"
#include "tools/CinematicCompiler.h"
#include "tools/CollisionModelWriter.h"
#include "tools/EffectWriter.h"
#include "tools/FullScreenEffectWriter.h"
#include "tools/HeightMapWriter.h"
#include "tools/KeywordWriter.h"
#include "tools/LipSyncWriter.h"
#include "tools/MpegWriter.h"
#include "tools/MusicWriter.h"
#include "tools/RenderModelWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/SampleWriter.h"
#include "tools/SoundEffectWriter.h"
#include "tools/StrStreamWriter.h"
#include "tools/StreamFileWriter.h"
#include "tools/SymbolListWriter.h"
#include "tools/TerrainModelWriter.h"
#include "tools/TexFontWriter.h"
#include "tools/TextureImageWriter.h"

namespace seeds {

namespace {

// "newfx" definitions: a looping sprite stream with every optional block, a
// falling burst that collides with height maps, a composite naming both, a
// jittered beam; "heightmp" maps: a small grid with holes and no-report
// cells, one whose samples do not cover its rectangle.
void EffectSeeds() {
  tools::EffectDesc stream;
  stream.flags = 2 | (1u << 4) | (2u << 9) | (3u << 12);
  stream.countPerEmission = 3;
  stream.intervalMin = 0.1f;
  stream.intervalMax = 0.3f;
  stream.speedMin = 5;
  stream.speedMax = 10;
  stream.hasBounds = true;
  stream.bounds = {-5, -5, 0, 5, 5, 20};
  stream.hasSpriteScale = true;
  stream.spriteScale = {0.5f, 1, 0.5f, 1, 0.1f, 0.1f};
  stream.flags3 = 0x13;
  stream.textures = {"fx/spark", "fx/smoke"};
  Seed("newfx", "stream", tools::WriteEffectBody(stream));
  tools::EffectDesc rain;
  rain.flags = 1 | (4u << 9) | (2u << 12);
  rain.burstCount = 12;
  rain.shapeSizeX = rain.shapeSizeY = 30;
  rain.gravity = {0, 0, -50};
  rain.flags2 = 1u << 6;
  rain.textures = {"fx/drop"};
  Seed("newfx", "rain", tools::WriteEffectBody(rain));
  tools::EffectDesc multi;
  multi.flags = 7 | (1u << 4);
  multi.subEffects = {{0.5f, {0, 0, 1}, {0, 0, 0}, 200, "fx/stream", "fx/rain"}};
  multi.model = "props/none";
  Seed("newfx", "composite", tools::WriteEffectBody(multi));
  tools::EffectDesc beam;
  beam.flags = 6 | (1u << 4);
  beam.countPerEmission = 1;
  beam.intervalMin = beam.intervalMax = 0.2f;
  beam.gravity = {0, 40, 120};
  beam.beamAmplitude = 15;
  beam.params[6] = 3;
  beam.params[9] = 4;
  beam.params[10] = 12;
  beam.flags2 = 1u << 9;
  beam.textures = {"fx/bolt"};
  Seed("newfx", "beam", tools::WriteEffectBody(beam));
  tools::HeightMapDesc ground;
  ground.maxX = ground.maxY = 100;
  ground.width = 4;
  ground.base = 10;
  ground.defaultHeight = -5;
  ground.samples.assign(16, tools::HeightSample(20));
  ground.samples[5] = 0xFFFF;
  ground.samples[6] = tools::HeightSample(3, true);
  Seed("heightmp", "ground", tools::WriteHeightMapBody(ground));
  ground.samples.resize(12);
  Seed("heightmp", "short-rows", tools::WriteHeightMapBody(ground));
}

// Saved state: a program of reads (its length in the first byte), then a
// state written with the state writer; the second seed cuts it short.
void RenderModelSeeds() {
  tools::RenderModelImage rigid = tools::AnimatedRigidModel({{0, 0, 4}, {0, 1, 2, 0x21}, {1, 0, 3, 0x232}, {1, 1, 1}});
  rigid.flags = 0x40;
  tools::RenderModelChain strip;
  strip.strips.assign(1, std::vector<tools::RenderModelVertex>(5));
  strip.referenced = true;
  rigid.meshes[0].chains = {strip};
  Seed("render_model", "rigid", tools::WriteRenderModel(rigid));
  tools::RenderModelImage skinned;
  skinned.kind = 2;
  skinned.meshes = {tools::CountedMesh(2), tools::CountedMesh(2, 0x20)};
  skinned.meshes[0].subBlockBones = {{0, 1}, {2}};
  skinned.materials = {{0x40808080, 0, 2, 0x00, 0x201}, {0x80808080, 2, 1, 0x80, 0}};
  skinned.bones = {1, 0, 1000};  // the last bone lies beyond any buffer
  skinned.renderAnimCount = 1;
  skinned.textureCount = 3;
  Seed("render_model", "skinned", tools::WriteRenderModel(skinned));
  tools::RenderModelImage chunked;
  chunked.kind = 4;
  chunked.meshes = {tools::CountedMesh(2)};
  chunked.meshes[0].chains = {strip, strip};
  Seed("render_model", "chunked", tools::WriteRenderModel(chunked));
  tools::RenderModelImage threeMatrix;
  threeMatrix.kind = 3;
  threeMatrix.meshes = {tools::CountedMesh(0), tools::CountedMesh(0, 0x20)};
  Seed("render_model", "three-matrix", tools::WriteRenderModel(threeMatrix));
}

// Texture images: a mipmapped palette image, a pre-swizzled level, a 16-bit
// image and a mip-building image; and "texture" chunks.
void TextureImageSeeds() {
  tools::TextureImageDesc t8;
  t8.format = tools::kTexT8;
  t8.width = 32;
  t8.height = 16;
  for (uint32_t i = 0; i < 3; ++i) {
    tools::TextureLevelDesc level;
    level.pixels.assign((32 >> i) * (16 >> i), static_cast<uint8_t>(i * 40));
    t8.levels.push_back(level);
  }
  for (uint32_t i = 0; i < 256; ++i) t8.palette.push_back(0x80000000u | i * 0x010101u);
  Seed("texture_image", "t8-mipmapped", tools::WriteTextureImage(t8));

  tools::TextureImageDesc swizzled;
  swizzled.format = tools::kTexT4;
  swizzled.clutFormat = tools::kTexCT16;
  swizzled.width = swizzled.height = 128;
  tools::TextureLevelDesc level;
  level.pixels.assign(128 * 128 / 2, 0x5A);
  level.preSwizzled = true;
  level.sendWidth = 64;
  level.sendHeight = 32;
  swizzled.levels.push_back(level);
  for (uint32_t i = 0; i < 16; ++i) swizzled.palette.push_back(0x8000u | i);
  Seed("texture_image", "t4-preswizzled", tools::WriteTextureImage(swizzled));

  tools::TextureImageDesc ct16;
  ct16.format = tools::kTexCT16;
  ct16.width = 8;
  ct16.height = 4;
  tools::TextureLevelDesc plain;
  plain.pixels.assign(8 * 4 * 2, 0xFF);
  ct16.levels.push_back(plain);
  Seed("texture_image", "ct16", tools::WriteTextureImage(ct16));

  tools::MipBuildImageDesc mip;
  mip.width = mip.height = 16;
  mip.levels = 3;
  mip.pictureA.assign(16 * 16 / 2, 0x21);
  mip.pictureB.assign(4 * 4, 3);
  mip.clut256.assign(256, 0x80402010u);
  mip.clut16.assign(16, 0x40FFFFFFu);
  Seed("texture_image", "mip-building", tools::WriteMipBuildImage(mip));

  // "texture" chunks: the sample picture, an empty one, one whose size
  // disagrees with its image.
  Seed("texture_chunk", "sample", tools::TextureChunkBody(tools::SampleTextureImage(16), 16, 16));
  Seed("texture_chunk", "empty", tools::TextureChunkBody({}, 0, 0));
  Seed("texture_chunk", "wrong-size", tools::TextureChunkBody(tools::WriteTextureImage(ct16), 16, 16));
}

// Animation
void AnimSeeds() {
  using tools::LinearSegment;
  tools::AnimReelImage reel;
  reel.rate = 30.0f;
  reel.frames = 4;
  reel.events = {{"footstep", 0.05f}};
  tools::CubicSegment cubic;
  cubic.frames = 4;
  cubic.c[0] = 0x3C00;
  cubic.c[1] = 0x4000;
  reel.channels = {{3, 0, 0, tools::kReelUnc, tools::EncodeUncompressed({0, 1, 2, 3})},
                   {3, 0, 1, tools::kReel8bt, tools::Encode8bit(0.0f, 0.5f, {0, 4, 8, 12})},
                   {3, 0, 8, tools::kReelLsg, tools::EncodeLinear(0.0f, 0.25f, 0.0f, {LinearSegment(4, 1), LinearSegment(2, 2)})},
                   {3, 1, 2, tools::kReelCub, tools::EncodeCubic({cubic})},
                   {4, 20, 0, tools::ConstantChannelWord(1.0f), {}},
                   {0x1002, 0, 0, tools::kReelStm, tools::EncodeStream(5)}};
  // The body follows the symbol list at the position its writer gave it.
  auto placed = [](const std::function<Bytes(std::vector<std::string>&, uint32_t)>& write) {
    std::vector<std::string> locals;
    write(locals, 0);
    Bytes out;
    if (!tools::AppendSymbolList(out, locals)) g_ok = false;
    std::vector<std::string> again;
    const Bytes body = write(again, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  Seed("anim_reel", "v4", placed([&](std::vector<std::string>& l, uint32_t at) {
         return tools::WriteAnimReelBody(reel, 4, "", l, at);
       }));
  Seed("anim_reel", "v3", placed([&](std::vector<std::string>& l, uint32_t at) {
         return tools::WriteAnimReelBody(reel, 3, "chars/hero/walk", l, at);
       }));
  tools::AnimReelImage older = reel;
  older.flags = 2;
  Seed("anim_reel", "format7", placed([&](std::vector<std::string>& l, uint32_t at) {
         tools::ResourceWriter old(at);
         old.BeginChunk("animreel", 4);
         old.WriteI32(7);
         tools::AppendReelDataOld(old, 7,
                                  {{"chan_unc", 30.0f, 2, tools::EncodeUncompressed({1, 2})},
                                   {"chan_cst", 30.0f, 2, tools::EncodeUncompressed({3})},
                                   {"chan_cub", 30.0f, 2, tools::Bytes(12, 1)}},
                                  older, {1, 2.0f, 3.0f}, l);
         old.EndChunk();
         return old.Take();
       }));

  // A class with every row, its references pointing at each other.
  using tools::TaggedRef;
  tools::AnimClassImage cls;
  tools::ClassTransition go;
  go.condition = 1025;
  go.argument = TaggedRef(0);
  go.actions = {{1, 0, TaggedRef(0), TaggedRef(1), 0}, {2, 1, 0, 0, 0}, {5, 0, 0, 0, 0}, {6, 0, 0, 0, 4}};
  tools::ClassState idle;
  idle.transitions = {go};
  idle.holdCondition = 0;
  idle.holdTarget = 1;
  idle.name = "idle";
  tools::ClassState walk;
  walk.name = "walk";
  cls.states = {idle, walk};
  cls.conditions = {{TaggedRef(1), 0}, {0, 1024}};
  cls.sequences = {{TaggedRef(0), TaggedRef(0), "loop"}};
  cls.steps = {{0, TaggedRef(0)}, {1, 0}, {-1, 0}};
  cls.clips = {{0.0f, 1.0f, 1.0f, TaggedRef(0), TaggedRef(0), TaggedRef(0), TaggedRef(0), TaggedRef(0), TaggedRef(0), "a"},
               {0.0f, 0.5f, -1.0f, 0x8001, 0, 0, 0, 0, 0, "b"}};
  cls.combined = {{0, {"walk", ""}, {"walk", ""}}};
  cls.reels = {{"walk", ""}, {"gone", ""}};
  cls.params = {{1, 0, 2, 4, TaggedRef(0), ""}, {0, 1, 0, 0, 0, "bone"}};
  cls.blob = {1, 2, 3, 4};
  cls.namedIntegers = {{"speed", 1}};
  tools::ClassNoise noise;
  noise.node = 3;
  cls.noiseSets = {{noise}};
  cls.functionRecords = {{0, TaggedRef(1)}};
  cls.stateNames = {{"idle", 0}, {"walk", 1}};
  cls.integers = {5, 6};
  cls.strings = std::string("run\0", 4);
  cls.customs = {{0, {}}, {-1, {}}};
  cls.blends = {{0.2f, TaggedRef(0), TaggedRef(0), 3}};
  cls.triples = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  cls.eventLists = {{{0.1f, 0, 0, TaggedRef(2)}}};
  tools::ClassValue fraction;
  fraction.type = 1;
  fraction.f = 0.5f;
  cls.values = {fraction, {3, TaggedRef(0)}, {12, TaggedRef(1)}, {6, TaggedRef(0)}, {8, TaggedRef(1)}, {11, TaggedRef(0)}};
  cls.lastWord = 1;
  Seed("anim_class", "full", placed([&](std::vector<std::string>& l, uint32_t at) {
         tools::ResourceWriter w(at);
         tools::AppendAnimClass(w, cls, l);
         return w.Take();
       }));
}

// Animation stream files: raw and delta channels, and records that wrap
// round a small ring.
// Bone dynamics
void BsdFileSeeds() {
  tools::BsdImage chain;
  chain.hasStep = 1;
  chain.step = 0.004f;
  chain.retention = 0.98f;
  chain.iterations = 3;
  chain.gravity[2] = -300.0f;
  chain.particles = {{2, 1, 1.0f, {0, 0, 0}}, {3, 0x18, 1.0f, {0, 0, 0}}, {4, 0x18, 0.0f, {0, 0, 0}}};
  chain.links = {{0, 1, 0, 0x100, 0.0f, 0.0f}, {1, 2, 0, 0x180, 0.0f, 0.0f}};
  chain.spheres = {{2, 2.0f, {0, 0, 0}}};
  chain.colliders = {{2, 0.5f}};
  Seed("bsdfile", "chain", tools::WriteBsdFile(chain));
  tools::BsdImage loose;
  loose.particles = {{0xFFFF, 0x20, 2.0f, {1, 2, 3}}, {9, 0x40, 1.0f, {0, 0, 0}}};
  loose.links = {{0, 1, 0, 0, 4.0f, 0.0f}};
  Seed("bsdfile", "loose", tools::WriteBsdFile(loose));
}

void AnimStreamSeeds() {
  tools::AnimStreamChannel raw, ones, ramp;
  raw.raw = {1.0f, 2.0f, 4.0f, 8.0f};
  ones.bias = 1.0f;
  ramp.scale = 0.5f;
  ramp.codes = {0, 2, 4, 255};
  Seed("anim_stream", "three-channels", tools::WriteAnimStream(tools::LayOutAnimStream(30.0f, 4, {raw, ones, ramp}, 4)));
  tools::AnimStreamChannel a, b, c;
  for (int k = 0; k < 800; ++k) {
    a.raw.push_back(static_cast<float>(k));
    b.raw.push_back(static_cast<float>(-k));
    c.raw.push_back(0.5f * static_cast<float>(k));
  }
  Seed("anim_stream", "wrapping", tools::WriteAnimStream(tools::LayOutAnimStream(30.0f, 800, {a, b, c}, 800)));
}

// "texfont" chunks: a font of two glyphs, an upper-case-only one, none.
void TexFontSeeds() {
  tools::TexFontDesc font;
  font.height = 16.0f;
  font.glyphs = {{'A', 0, 0, 8, 16}, {0x1801, 8, 0, 16, 16}};
  Seed("texfont_chunk", "two-glyphs", tools::TexFontChunkBody(font));
  font.upperCaseOnly = true;
  Seed("texfont_chunk", "upper-case", tools::TexFontChunkBody(font));
  Seed("texfont_chunk", "empty", tools::TexFontChunkBody(tools::TexFontDesc{}));
}

// Model render data: "terrmodl" bodies (indexed, named with and without an
// image, a lying image length), "modldata" bodies (for the target's model
// "crate", for another, a lying length) and "model" bodies (a cooked model,
// another version).
void ModelSeeds() {
  tools::TerrainModelBody indexed;
  indexed.key = "dock";
  indexed.index = 7;
  indexed.image = tools::WriteRenderModel(tools::AnimatedRigidModel({{}}));
  indexed.textures = {"rock", ""};
  Seed("terrain_model", "indexed", tools::WriteTerrainModelStream(indexed));
  tools::TerrainModelBody named = indexed;
  named.index = -1;
  named.instanceName = "door01";
  named.instanceData = {1, 2, 3, 4};
  Seed("terrain_model", "named", tools::WriteTerrainModelStream(named));
  named.image.clear();
  Seed("terrain_model", "named-no-image", tools::WriteTerrainModelStream(named));
  indexed.imageLengthOverride = 0x7FFFFFF0;
  Seed("terrain_model", "lying-length", tools::WriteTerrainModelStream(indexed));

  tools::ModelDataBody streamed;
  streamed.model = "crate";
  streamed.mesh = tools::WriteRenderModel(tools::AnimatedRigidModel({{}}));
  streamed.textures = {"rock", ""};
  Seed("model_data", "crate", tools::WriteModelDataStream(streamed));
  streamed.model = "barrel";
  Seed("model_data", "not-loaded", tools::WriteModelDataStream(streamed));
  streamed.model = "crate";
  streamed.meshLengthOverride = 0x7FFFFFF0;
  Seed("model_data", "lying-length", tools::WriteModelDataStream(streamed));

  tools::CellGroupModel model;
  model.flagA = true;
  model.hasMesh = true;
  model.mesh = tools::WriteRenderModel(tools::AnimatedRigidModel({{}}));
  model.textures = {"rock"};
  model.renderSims = {{3, 0.5f}};
  model.points = {{{1, 2, 3}, {0, 0, 0}, 4, 0}};
  Seed("model_chunk", "rock", tools::WriteModelStream(model));
  const int16_t lo[3] = {-2, -2, 0}, hi[3] = {2, 2, 4};
  model.hasCollision = true;
  model.collisionModels = {tools::CollisionModelRecord::SolidBox(lo, hi)};
  Seed("model_chunk", "with-collision", tools::WriteModelStream(model));
  model.hasCollision = false;
  model.collisionModels.clear();
  model.version = 105;
  Seed("model_chunk", "other-version", tools::WriteModelStream(model));
  // ---- a skinned model whose bone records make its skeleton ----
  model.version = 106;
  model.mesh = tools::WriteRenderModel(tools::TwoBoneStripModel(1.0f, 0.25f));
  model.bones = {tools::SkeletonBone("root", 0, -1, {0, 0, 0}), tools::SkeletonBone("tip", 1, 0, {0, 1, 0})};
  Seed("model_chunk", "with-skeleton", tools::WriteModelStream(model));
  // ---- end of the skinned model ----
}

void SoundDefinitionSeeds() {
  tools::SymbolNames names;
  const Bytes dummy = tools::WriteKeywordChunk(
      tools::KeywordList().Symbols("type", {"Dummy"}).Symbols("group", {"sfx/doors/heavy"}), names);
  Seed("sound_definition", "dummy", AlignedWithLocals(names.Names(), dummy));
  tools::SymbolNames unknownNames;
  const Bytes unknown = tools::WriteKeywordChunk(
      tools::KeywordList().Symbols("type", {"nosuchtype"}).Float("volume", {0.5f}), unknownNames);
  Seed("sound_definition", "unknown-type", AlignedWithLocals(unknownNames.Names(), unknown));
}

// Scripted sounds: records of the "birds" script with presets, layers
// and a maximum distance; one whose class is no sound script; one whose
// layer is missing.
void ScriptedSoundSeeds() {
  struct Record {
    const char* what;
    tools::KeywordList list;
  };
  const Record records[] = {
      {"birds", tools::KeywordList()
                    .Symbols("type", {"scripted"})
                    .Symbols("script", {"scripts/Ambient\\Birds"})
                    .Symbols("layers", {"tone", "tone"})
                    .Float("maxdist", {30.0f})
                    .Int8("mode", {3})
                    .Int32("count", {7})
                    .Float("gain", {0.25f})},
      {"not-a-sound-script", tools::KeywordList().Symbols("type", {"scripted"}).Symbols("script", {"plain"})},
      {"missing-layer",
       tools::KeywordList().Symbols("type", {"scripted"}).Symbols("script", {"birds"}).Symbols("layers", {"nosuch"})},
  };
  for (const Record& r : records) {
    tools::SymbolNames names;
    const Bytes chunk = tools::WriteKeywordChunk(r.list, names);
    Seed("scripted_sound", r.what, AlignedWithLocals(names.Names(), chunk));
  }
}

// Sample chunks: a short tone, one that loops, a rate out of range and a
// chunk cut inside its header. Effect definitions with every key set, and
// one with distance culling off and a sample that is not loaded.
void SampleSeeds() {
  tools::SampleChunk tone;
  tone.rate = 22050;
  tone.data = tools::SineAdpcm(440.0, 22050, 0.05, 0.5, false);
  Seed("sample_chunk", "tone", WithLocals({}, tools::WriteSampleBody(tone)));
  tone.loop = 1;
  tone.data = tools::SineAdpcm(1000.0, 24000, 0.05, 0.5, true);
  Seed("sample_chunk", "loop", WithLocals({}, tools::WriteSampleBody(tone)));
  tone.rate = 100000;
  Seed("sample_chunk", "bad-rate", WithLocals({}, tools::WriteSampleBody(tone)));
  const Bytes body = tools::WriteSampleBody(tone);
  Seed("sample_chunk", "cut-header", WithLocals({}, Bytes(body.begin(), body.begin() + 12)));

  tools::EffectDefinition effect;
  effect.wave = "FX\\Tone";
  effect.group = "sfx/guns";
  effect.priority = 200;
  effect.celldist = true;
  effect.attack = {false, true, false, false};
  effect.release = {true, false, false, true};
  effect.volume = 0.8f;
  effect.pitch = 12.0f;
  effect.pan = -0.5f;
  effect.maxdist = 90.0f;
  effect.reverb = 0.5f;
  tools::SymbolNames names;
  const Bytes full = tools::WriteEffectDefinition(effect, names);
  Seed("sound_definition", "effect", AlignedWithLocals(names.Names(), full));
  tools::EffectDefinition plain;
  plain.wave = "fx/none";
  plain.distcull = 0;
  tools::SymbolNames plainNames;
  const Bytes uncull = tools::WriteEffectDefinition(plain, plainNames);
  Seed("sound_definition", "effect-nocull", AlignedWithLocals(plainNames.Names(), uncull));
}

// Full-screen effect seeds: "fsfx" bodies of a neutral-looking block with
// the colour-table pass on, and one cut short.
void FsfxSeeds() {
  std::vector<uint8_t> block(tools::kFsfxBlockBytes, 0);
  for (uint32_t i = 0; i < 256; ++i) block[i] = static_cast<uint8_t>(i);
  block[4878] = 1;
  const std::vector<uint8_t> data = tools::CompressFsfxLiterals(block);
  Seed("fsfx", "grade", tools::WriteFsfxBody(data));
  Seed("fsfx", "cut-short", tools::WriteFsfxBody(std::vector<uint8_t>(data.begin(), data.begin() + 300)));
}

// Movie seeds
void MovieSeeds() {
  const Bytes movie = tools::WriteSolidMovie(32, 32, {0xFF0000, 0x00FF00, 0x0000FF}, 440);
  Seed("movie_demux", "whole", Prefixed(0, movie));
  Seed("movie_demux", "pieces", Prefixed(2, movie));
  Seed("movie_demux", "cut", Prefixed(3, Bytes(movie.begin(), movie.begin() + movie.size() / 2 + 5)));
}

// The seed of one cinematic behind its symbol list; the cinematic is
// compiled for the position the list leaves it at.
void CinematicSeed(const std::string& what, const tools::CinematicSource& source) {
  tools::CinematicCompiler compiler;
  Bytes cinematic;
  Bytes locals;
  bool ok = compiler.Compile(source, cinematic) && tools::AppendSymbolList(locals, compiler.Symbols());
  ok = ok && compiler.Compile(source, cinematic, static_cast<uint32_t>(locals.size()));
  if (!ok) {
    std::fprintf(stderr, "cinematic seed %s: %s\n", what.c_str(), compiler.Error().c_str());
    g_ok = false;
    return;
  }
  Seed("cinedata", what, WithLocals(compiler.Symbols(), cinematic));
}

void CinematicSeeds() {
  using tools::CinematicTrackSource;
  tools::CinematicSource s;
  s.duration = 3.0f;
  CinematicTrackSource director;
  director.kind = CinematicTrackSource::kDirector;
  director.events = {{0.0f, {"cameraselect cam", "fade screen 1 0 0 0 1 0 \"\""}}};
  CinematicTrackSource fov;
  fov.kind = CinematicTrackSource::kFov;
  fov.keys = {{60.0f, 0.0f, 0.0f}, {45.0f, 1.0f, 2.0f}};
  CinematicTrackSource command;
  command.kind = CinematicTrackSource::kCommand;
  command.events = {{0.5f, {"timescale 0.5 1", "fsfx fx/red 0 0.5", "camerashake 1 0.1 0.1 0.1 2 1"}},
                    {1.0f, {"shakeramp 0 1", "fsfxramp 0 1 1", "soundgroupfade main 0.2 1", "doorchange gate 1"}}};
  CinematicTrackSource actor;
  actor.kind = CinematicTrackSource::kActor;
  actor.name = "hero";
  actor.path = {{{0, 0, 0}, {1, 0, 0}, 0.0f, {"floor 1"}}, {{4, 0, 0}, {5, 0, 0}, 2.0f, {"hide 0"}}};
  actor.keys = {{0.0f, 0.0f, 0.0f}};
  actor.events = {{1.0f, {"soundonce steps 0 1", "augs 3 1 0", "headtrack hero", "flash 0.5 1 1 1 1 2 1"}}};
  actor.creatureClass = "soldier";
  s.tracks = {director, fov, command, actor};
  CinematicSeed("tracks", s);

  tools::CinematicSource every;
  CinematicTrackSource all;
  all.kind = CinematicTrackSource::kCommand;
  all.events = {{0.0f, {"endcinematic 1", "cinteractive -1 1 -1 1 0 1", "endcinteractive", "missionfailed 1",
                        "switchlevels next", "textdelete t", "textfade t 1 0", "rumble thud", "scriptmessage x 1",
                        "hideactor x 1", "debugtext hi", "sound2donce music 1 1", "soundstop 1",
                        "soundfade 1 0 1", "soundpitch 1 2 1", "linkcreature x", "rotateplayer",
                        "aimweapon \"\""}}};
  every.tracks = {all};
  CinematicSeed("commands", every);

  // ---- model, blur and stream commands ----
  tools::CinematicSource models;
  models.duration = 2.0f;
  CinematicTrackSource stream;
  stream.kind = CinematicTrackSource::kCommand;
  stream.events = {{0.0f, {"openanimstream hero.intro 8", "fullscreenblur 0.5 1"}}};
  CinematicTrackSource posed;
  posed.kind = CinematicTrackSource::kActor;
  posed.name = "hero";
  posed.path = {{{0, 0, 0}, {1, 0, 0}, 0.0f, {"modulate 1 1 0 0 1"}}, {{2, 0, 0}, {3, 0, 0}, 2.0f, {}}};
  posed.events = {{0.5f, {"streamanim walk", "attachtobone hero 1 2", "attachtobone hero -1 -1", "shadow 0",
                          "texturescroll 0.5 0.25 1", "textureanimate 10 1", "texturesetframe 2 1"}}};
  posed.creatureClass = "soldier";
  models.tracks = {stream, posed};
  CinematicSeed("models", models);
  // ---- end of model, blur and stream commands ----
}

// Streams: stream file headers, each after the file size it belongs to
void StreamHeaderSeeds() {
  auto seed = [](const std::string& what, int32_t fileSize, const tools::StreamFileHeader& h) {
    Bytes b(4);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(fileSize) >> (8 * i));
    const Bytes header = tools::WriteStreamHeader(h);
    b.insert(b.end(), header.begin(), header.begin() + 40);
    Seed("stream_header", what, b);
  };
  tools::StreamFileHeader mono;
  seed("mono", 100000, mono);
  tools::StreamFileHeader stereo;
  stereo.format = 0;
  stereo.channels = 2;
  stereo.startLoop = 28;
  seed("stereo-loop", 100000, stereo);
  tools::StreamFileHeader bad = mono;
  bad.channels = 3;
  seed("three-channels", 100000, bad);
  bad = mono;
  bad.startLoop = 0x7FFFFFF0;
  seed("loop-beyond", 100000, bad);
}

// Music banks: a song with loops, jumps, variables and notes; one whose
// image names tables past its end; one cut inside its sample data.
void MusicBankSeeds() {
  tools::MusicFileDef m;
  tools::MusicSampleDef sample;
  sample.name = "tone";
  sample.rate = 22050;
  sample.adpcm = tools::SineAdpcm(440.0, 22050, 0.05, 0.5, true);
  m.samples.push_back(sample);
  tools::MusicLayerDef layer;
  layer.release = 1.0f;
  layer.vibratoDepth = 30.0f;
  layer.vibratoRate = 5.0f;
  m.instruments.push_back({layer});
  tools::MusicProgramDef program;
  program.zones.push_back(tools::MusicZoneDef{});
  m.programs.push_back(program);
  tools::MusicTrackWriter t;
  t.Command(0, 46, {2}).NoteOn(0, 0, 60, 100).NoteOff(240, 0, 60).Command(0, 47);
  t.Command(0, 53, {1, 1}).Command(0, 57, {1, 3, 0}).Command(0, 65).Command(0, 51, {1, 2});
  t.Control(0, 0, 7, 90).PitchBend(0, 0, 4000).End(480);
  const uint32_t label = t.Position();
  t.Command(0, 24, {2, 60}).Command(0, 50, {0}).End();
  tools::MusicSequenceDef song;
  song.id = 1;
  song.tracks.push_back(t);
  m.sequences.push_back(song);
  m.labels.push_back(label);
  const Bytes body = tools::WriteMusicBankBody(m);
  Seed("music_bank", "song", WithLocals({}, body));
  Bytes damaged = body;
  damaged[4 + 24] = 0x40;  // the sequence count
  Seed("music_bank", "damaged-tables", WithLocals({}, damaged));
  Seed("music_bank", "cut-samples", WithLocals({}, Bytes(body.begin(), body.end() - 100)));
}

// Lip sync
// Lip sync chunks: version 0 and 1, a version that is not read and frames
// cut short; streamed-sound and lip-stream definitions.
void LipSyncSeeds() {
  tools::LipSyncChunk lips;
  for (uint8_t i = 0; i < 40; ++i) lips.frames.push_back(static_cast<uint8_t>(i * 5));
  Seed("lipsync", "v0", WithLocals({}, tools::WriteLipSync(lips)));
  lips.version = 1;
  lips.index = {0, 2, 4, 6, 8, 10, 1, 3, 5, 7, 9, 11};
  Seed("lipsync", "v1", WithLocals({}, tools::WriteLipSync(lips)));
  lips.version = 2;
  Seed("lipsync", "bad-version", WithLocals({}, tools::WriteLipSync(lips)));
  lips.version = 0;
  lips.dataSize = 4000;
  Seed("lipsync", "cut-frames", WithLocals({}, tools::WriteLipSync(lips)));

  tools::StrStreamDefinition stream;
  stream.wave = "Music\\Theme";
  stream.priority = 80;
  stream.looping = true;
  stream.channelcount = 2;
  stream.samplecount = 480000;
  stream.samplerate = 48000;
  stream.volume = 0.7f;
  tools::SymbolNames names;
  const Bytes looping = tools::WriteStrStreamDefinition(stream, names);
  Seed("sound_definition", "strstream", AlignedWithLocals(names.Names(), looping));
  stream.type = "lipstream";
  stream.looping = false;
  tools::SymbolNames lipNames;
  const Bytes line = tools::WriteStrStreamDefinition(stream, lipNames);
  Seed("sound_definition", "lipstream", AlignedWithLocals(lipNames.Names(), line));
}

// Decal capture
// Receivers of a decal: a slab wider than the projection, and a strip
// long enough for two batches and more than one decal packet.
void DecalCaptureSeeds() {
  Seed("decal_capture", "slab", tools::WriteRenderModel(tools::TexturedBoxModel(8, 8, 1)));
  tools::RenderModelImage strip;
  strip.kind = 1;
  for (float& s : strip.vertexScale) s = 0.01f;
  tools::RenderModelChain chain;
  chain.strips.emplace_back();
  for (int32_t j = 0; j < 70; ++j) {
    tools::RenderModelVertex v;
    v.q[0][0] = 100 * (j / 2) - 1700;
    v.q[0][1] = 100 * (1 - j % 2);  // turned to the projection's eye above
    v.q[0][2] = 100;
    chain.strips.back().push_back(v);
  }
  tools::RenderModelMesh mesh;
  mesh.chains.push_back(chain);
  strip.meshes.push_back(mesh);
  Seed("decal_capture", "strip", tools::WriteRenderModel(strip));
}

}  // namespace

void MediaSeeds() {
  EffectSeeds();
  TextureImageSeeds();
  DecalCaptureSeeds();
  RenderModelSeeds();
  AnimSeeds();
  CinematicSeeds();
  TexFontSeeds();
  ModelSeeds();
  SoundDefinitionSeeds();
  ScriptedSoundSeeds();
  SampleSeeds();
  FsfxSeeds();
  MovieSeeds();
  AnimStreamSeeds();
  StreamHeaderSeeds();
  BsdFileSeeds();
  MusicBankSeeds();
  LipSyncSeeds();
}

}  // namespace seeds
