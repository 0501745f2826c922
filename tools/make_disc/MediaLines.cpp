// The archive source's effect, environment, cinematic, skinned model, sound
// and music lines.
#include "ArchiveLines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/CinematicCompiler.h"
#include "tools/EffectWriter.h"
#include "tools/EnvironmentTuneWriter.h"
#include "tools/LensFlareWriter.h"
#include "tools/MusicWriter.h"
#include "tools/ObjectTuneWriter.h"
#include "tools/SampleWriter.h"
#include "tools/SoundEffectWriter.h"
#include "tools/TextureImageWriter.h"
#include "tools/TuneDataWriter.h"

namespace disc {

namespace {

bool ParseEffectKey(const std::string& arg, tools::EffectDefinition& e) {
  const size_t eq = arg.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size()) return false;
  const std::string key = arg.substr(0, eq);
  const std::string value = arg.substr(eq + 1);
  if (key == "group") {
    e.group = value;
    return true;
  }
  int32_t n = 0;
  if (key == "priority" || key == "distcull" || key == "celldist" || key == "attack" || key == "release") {
    if (!ParseInt(value, n)) return false;
    if (key == "priority" && n >= 0 && n <= 255) e.priority = n;
    else if (key == "distcull") e.distcull = n;
    else if (key == "celldist") e.celldist = n != 0;
    else if ((key == "attack" || key == "release") && n >= 0 && n <= 3) (key == "attack" ? e.attack : e.release)[n] = true;
    else return false;
    return true;
  }
  char* end = nullptr;
  const float f = std::strtof(value.c_str(), &end);
  if (*end != '\0' || !std::isfinite(f)) return false;
  if (key == "volume") e.volume = f;
  else if (key == "pitch") e.pitch = f;
  else if (key == "pan") e.pan = f;
  else if (key == "maxdist") e.maxdist = f;
  else if (key == "reverb") e.reverb = f;
  else return false;
  return true;
}

// Particle effects and their emitters
// An endless sprite fountain: a few particles every tenth of a second,
// thrown up a cone, falling back and fading within a second and a half.
tools::EffectDesc FountainEffect(const std::string& texture) {
  tools::EffectDesc d;
  d.flags = 1 | (1u << 4) | (1u << 12);  // sprites, may run forever, one key
  d.textures = {texture};
  d.maxParticles = 64;
  d.countPerEmission = 3;
  d.intervalMin = d.intervalMax = 0.1f;
  d.lifeMin = 1.0f;
  d.lifeMax = 1.5f;
  d.speedMin = 3.0f;
  d.speedMax = 5.0f;
  d.coneMax = 0.5f;
  d.gravity = {0.0f, 0.0f, -4.0f};
  return d;
}

// The emitter record of a placed emitter: main effect name, start disabled,
// entry records, entry count, sound record; the name follows the record,
// and the loader points the first word at it.
tools::TuneRecord EmitterProperties(const std::string& effect) {
  tools::TuneRecord record;
  constexpr uint32_t kWords = 5;
  record.data.assign(kWords * 4, 0);
  record.data.insert(record.data.end(), effect.begin(), effect.end());
  record.data.push_back(0);
  while (record.data.size() % 4 != 0) record.data.push_back(0);
  record.relocations.push_back({0, kWords * 4});
  return record;
}

}  // namespace

// An "effect" or "emitter" line: 1 when read, 0 when the word is another
// line's, -1 (with why) when it is malformed.
int EmitterLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines, std::string& why) {
  if (word == "effect") {
    int32_t side = 0;
    const bool burst = args.size() == 5 && args[4] == "burst";
    if ((args.size() != 4 && !burst) || !ParseInt(args[3], side) || side < 2 || side > 256 ||
        (side & (side - 1)) != 0) {
      why = "an effect is LEVEL NAME TEXTURE SIDE [burst] (SIDE a power of two from 2 to 256)";
      return -1;
    }
    const uint32_t s = static_cast<uint32_t>(side);
    std::vector<tools::ChunkFileResource>& to = lines.levelModels[args[0]];
    to.push_back(tools::TextureResource(args[2], tools::SampleTextureImage(s), s, s));
    tools::EffectDesc effect = FountainEffect(args[2]);
    if (burst) {
      // One burst of sparks that ends once they have faded: impacts and
      // blasts play it and leave nothing running.
      effect.flags &= ~(1u << 4);
      effect.burstCount = 16;
      effect.maxParticles = 16;
      effect.speedMin = 6.0f;
      effect.speedMax = 10.0f;
      effect.coneMax = 1.2f;
    }
    to.push_back(tools::EffectResource(args[1], effect));
    return 1;
  }
  if (word == "emitter") {
    tools::RegionEntity e;
    if (args.size() != 5 || !ParseVector(args[3], e.position) || args[4].empty()) {
      why = "an emitter is REGION CLASS NAME X,Y,Z EFFECT";
      return -1;
    }
    e.className = args[1];
    e.name = args[2];
    e.properties = EmitterProperties(args[4]);
    lines.Region(args[0]).entities.push_back(e);
    return 1;
  }
  return 0;
}

// Flares: lens flares
// lensflare LEVEL CLASS TEXTURE FADEOUT FADEIN R,G,B BLEND WIDTH,HEIGHT RECHECK [sky]
// puts the flare record of class CLASS (a "lightlensflare" class) into the
// bigfile of level LEVEL as its tune record, before the classes that read
// it: fade times and recheck interval in seconds, colour 0-1, blend 1
// additive. 1 when read, 0 when the word is another line's, -1 (with why)
// when malformed.
int LensFlareLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                  std::string& why) {
  if (word != "lensflare") return 0;
  tools::LensFlareDesc d;
  float colour[3] = {};
  std::vector<float> size;
  const bool ok = (args.size() == 9 || (args.size() == 10 && args[9] == "sky")) && !args[2].empty() &&
                  ParseNumber(args[3], d.fadeOutTime) && d.fadeOutTime >= 0.0f &&
                  ParseNumber(args[4], d.fadeInTime) && d.fadeInTime >= 0.0f && ParseVector(args[5], colour) &&
                  ParseInt(args[6], d.blend) && ParseFloats(args[7], size) && size.size() == 2 && size[0] > 0.0f &&
                  size[1] > 0.0f && ParseNumber(args[8], d.recheckInterval) && d.recheckInterval > 0.0f &&
                  std::all_of(std::begin(colour), std::end(colour), [](float c) { return c >= 0.0f && c <= 1.0f; });
  if (!ok) {
    why = "a lens flare is LEVEL CLASS TEXTURE FADEOUT FADEIN R,G,B BLEND WIDTH,HEIGHT RECHECK [sky] "
          "(times not negative, colours 0-1, sizes and recheck above 0)";
    return -1;
  }
  d.texture = args[2];
  d.red = colour[0];
  d.green = colour[1];
  d.blue = colour[2];
  d.width = size[0];
  d.height = size[1];
  d.sky = args.size() == 10 ? 1 : 0;
  lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::LensFlareRecord(d)));
  return 1;
}

// Wind and rain
// A "wind" or "rain" line: 1 when read, 0 when the word is another line's,
// -1 (with why) when it is malformed.
int EnvironmentLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                    std::string& why) {
  if (word == "wind") {
    tools::RegionEntity e;
    float v[5] = {};
    const size_t numbers = args.size() > 5 ? args.size() - 5 : 0;
    bool ok = (numbers == 1 || numbers == 3 || numbers == 5) && ParseVector(args[3], e.position) &&
              ParseVector(args[4], e.rotation);
    for (size_t i = 0; ok && i < numbers; ++i) ok = ParseNumber(args[5 + i], v[i]);
    if (!ok) {
      why = "a wind is REGION CLASS NAME X,Y,Z RX,RY,RZ STRENGTH [SECOND PERIOD [SWAY SWAYPERIOD]]";
      return -1;
    }
    tools::WindDefinition wind;
    wind.strength = v[0];
    wind.oscillateStrength = numbers >= 3;
    wind.secondStrength = v[1];
    wind.strengthPeriod = v[2];
    wind.oscillateDirection = numbers == 5;
    wind.swayAngle = v[3];
    wind.swayPeriod = v[4];
    e.className = args[1];
    e.name = args[2];
    e.properties = tools::WindParamsRecord(wind);
    lines.Region(args[0]).entities.push_back(e);
    return 1;
  }
  if (word == "rain") {
    tools::RainDefinition rain;
    float chance = 0.0f;
    int32_t perSecond = 0;
    if (args.size() != 7 || !ParseNumber(args[5], chance) || !ParseInt(args[6], perSecond) || perSecond < 0) {
      why = "a rain is LEVEL CLASS LAYER MAIN SPLASH CHANCE PERSECOND";
      return -1;
    }
    rain.layers.push_back({args[2], {0.0f, 0.0f, 0.0f}});
    rain.main.effectType = args[3];
    rain.splashEffect = args[4];
    rain.splashChance = chance;
    rain.splashBudget = perSecond;
    rain.precipitation[2] = -1.0f;
    // The class's data record, read with the class from the level's bigfile.
    lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::RainClassRecord(rain)));
    return 1;
  }
  return 0;
}

// Level cinematics
// A "cinematic" line: 1 when read, 0 when the word is another line's, -1
// (with why) when it is malformed or a command cannot be compiled.
int CinematicLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                  std::string& why) {
  if (word != "cinematic") return 0;
  tools::CinematicSource source;
  int32_t skippable = 0;
  bool ok = args.size() >= 5 && !args[1].empty() && ParseNumber(args[2], source.duration) &&
            source.duration > 0.0f && ParseInt(args[3], skippable) && (skippable == 0 || skippable == 1);
  tools::CinematicTrackSource track;
  track.kind = tools::CinematicTrackSource::kCommand;
  for (size_t i = 4; ok && i < args.size(); ++i) {
    const size_t colon = args[i].find(':');
    tools::CinematicEventSource event;
    ok = colon != std::string::npos && ParseNumber(args[i].substr(0, colon), event.time) && event.time >= 0.0f &&
         event.time <= source.duration && colon + 1 < args[i].size();
    if (ok) {
      event.commands.push_back(args[i].substr(colon + 1));
      track.events.push_back(event);
    }
  }
  if (!ok) {
    why = "a cinematic is LEVEL NAME SECONDS SKIPPABLE TIME:COMMAND ... (seconds above 0, skippable 0 or 1, "
          "each time within the cinematic)";
    return -1;
  }
  source.skippable = static_cast<uint8_t>(skippable);
  source.tracks.push_back(track);
  tools::ChunkFileResource res;
  res.tag = "cinedata";
  res.name = args[1];
  tools::CinematicCompiler compiler;
  if (!compiler.Compile(source, res.body)) {
    why = "cinematic " + args[1] + ": " + compiler.Error();
    return -1;
  }
  res.locals = compiler.Symbols();
  lines.levelModels[args[0]].push_back(res);
  return 1;
}

// Skinned models
//   flag REGION CLASS NAME X,Y,Z RX,RY,RZ ANIMCLASS FIRST LAST WIND
//                                     a waving flag ("cwflag") placed in
//                                     region REGION whose properties are its
//                                     tune: animation class ANIMCLASS ("-"
//                                     for none: it never moves), wind pushes
//                                     on node groups FIRST to LAST (negative:
//                                     no wind) scaled by WIND
//   scrolltune LEVEL CLASS CHANNEL,KEY,U,V ...
//                                     the class data of texture scroller
//                                     CLASS ("textureanimscroll"): each entry
//                                     scrolls texture channel CHANNEL's key
//                                     KEY by U,V
//   ropegun REGION CLASS NAME X,Y,Z RX,RY,RZ FIRST,LAST STIFFNESS
//                                     a gun for the player ("gunforplayer")
//                                     whose one rope is the bones FIRST to
//                                     LAST of its model, both ends carried by
//                                     the root
//   actortune LEVEL CLASS MODEL ... [head=BONE:WEIGHT,MINX,MINY,MINZ,MAXX,MAXY,MAXZ ...]
//                                     the class data of cinematic actor
//                                     CLASS ("cintoplevel"): it draws the
//                                     level's models MODEL ... as its own
//                                     model set; each head= names a bone of
//                                     its class's model that head tracking
//                                     turns, with its weight and limits in
//                                     degrees
int SkinnedModelLine(const std::string& word, const std::vector<std::string>& args, CreatureLines& lines,
                     std::string& why) {
  auto name = [](const std::string& a) { return a == "-" ? std::string() : a; };
  if (word == "flag") {
    tools::RegionEntity e;
    tools::WavingFlagDefinition flag;
    if (args.size() != 9 || !ParseVector(args[3], e.position) || !ParseVector(args[4], e.rotation) ||
        !ParseInt(args[6], flag.firstGroup) || !ParseInt(args[7], flag.lastGroup) ||
        !ParseNumber(args[8], flag.windScale)) {
      why = "a flag is REGION CLASS NAME X,Y,Z RX,RY,RZ ANIMCLASS FIRST LAST WIND";
      return -1;
    }
    flag.animClass = name(args[5]);
    e.className = args[1];
    e.name = args[2];
    e.properties = tools::WavingFlagRecord(flag);
    lines.Region(args[0]).entities.push_back(e);
    return 1;
  }
  if (word == "scrolltune") {
    tools::TextureAnimScrollDefinition scroll;
    bool ok = args.size() >= 3;
    for (size_t i = 2; ok && i < args.size(); ++i) {
      std::vector<float> v;
      ok = ParseFloats(args[i], v) && v.size() == 4 && v[0] >= 0 && v[0] < 20 && v[1] >= 0 && v[1] < 256 &&
           v[0] == std::floor(v[0]) && v[1] == std::floor(v[1]);
      if (!ok) break;
      tools::TextureAnimEntryDef entry;
      entry.channel = static_cast<int32_t>(v[0]);
      entry.scroll = 1;
      entry.scrollKey = static_cast<int32_t>(v[1]);
      entry.vector = {v[2], v[3], 0.0f};
      scroll.entries.push_back(entry);
    }
    if (!ok) {
      why = "a scroller's tune is LEVEL CLASS CHANNEL,KEY,U,V ... (CHANNEL 0-19, KEY 0-255, whole numbers)";
      return -1;
    }
    lines.levelModels[args[0]].push_back(
        tools::TuneRecordResource("tunedata", args[1], tools::TextureAnimScrollRecord(scroll)));
    return 1;
  }
  if (word == "ropegun") {
    tools::RegionEntity e;
    std::vector<float> bones;
    tools::RopeDefinitionDesc rope;
    if (args.size() != 7 || !ParseVector(args[3], e.position) || !ParseVector(args[4], e.rotation) ||
        !ParseFloats(args[5], bones) || bones.size() != 2 || bones[0] < 1 || bones[1] < bones[0] ||
        bones[1] > 4095 || !ParseNumber(args[6], rope.stiffness) || !(rope.stiffness >= 0.0f)) {
      why = "a roped gun is REGION CLASS NAME X,Y,Z RX,RY,RZ FIRST,LAST STIFFNESS (bones 1 to 4095, FIRST <= LAST)";
      return -1;
    }
    rope.firstBone = static_cast<int32_t>(bones[0]);
    rope.lastBone = static_cast<int32_t>(bones[1]);
    tools::GunForPlayerDefinition gun;
    gun.ropes = {rope};
    e.className = args[1];
    e.name = args[2];
    e.properties = tools::GunForPlayerRecord(gun);
    lines.Region(args[0]).entities.push_back(e);
    return 1;
  }
  if (word != "actortune") return 0;
  tools::CinActorDefinition actor;
  actor.ownModel = 1;
  actor.listA.emplace_back();
  bool ok = args.size() >= 3;
  for (size_t i = 2; ok && i < args.size(); ++i) {
    if (args[i].rfind("head=", 0) != 0) {
      actor.listA.back().push_back({args[i], 0.0f, 0});
      continue;
    }
    // head=BONE:WEIGHT,MINX,MINY,MINZ,MAXX,MAXY,MAXZ (degrees)
    const size_t colon = args[i].find(':');
    std::vector<float> v;
    ok = colon != std::string::npos && colon > 5 && ParseFloats(args[i].substr(colon + 1), v) && v.size() == 7;
    if (ok) actor.headBones.push_back({args[i].substr(5, colon - 5), v[0], {v[1], v[2], v[3]}, {v[4], v[5], v[6]}});
  }
  if (!ok || actor.listA.back().empty()) {
    why = "a cinematic actor's tune is LEVEL CLASS MODEL ... [head=BONE:WEIGHT,MINX,MINY,MINZ,MAXX,MAXY,MAXZ ...]";
    return -1;
  }
  lines.levelModels[args[0]].push_back(tools::TuneRecordResource("tunedata", args[1], tools::CinActorRecord(actor)));
  return 1;
}

// A "sample" or "sound" line: 1 when read, 0 when the word is another
// line's, -1 (with the reason) when malformed.
int SoundLine(const std::string& word, const std::vector<std::string>& args, SoundLines& lines, std::string& why) {
  if (word == "sample") {
    double hz = 0, seconds = 0;
    int32_t rate = 0;
    char* end = nullptr;
    const bool loop = args.size() == 6 && args[5] == "loop";
    bool ok = args.size() == 5 || loop;
    if (ok) {
      hz = std::strtod(args[2].c_str(), &end);
      ok = *end == '\0' && hz > 0 && ParseInt(args[3], rate) && rate >= 501 && rate <= 99999;
    }
    if (ok) {
      seconds = std::strtod(args[4].c_str(), &end);
      ok = *end == '\0' && seconds > 0 && seconds <= 1.0;
    }
    if (!ok) {
      why = "a sample is LEVEL NAME HZ RATE SECONDS [loop] (rate 501 ... 99999, at most 1 s)";
      return -1;
    }
    tools::SampleChunk chunk;
    chunk.rate = rate;
    chunk.loop = loop ? 1 : 0;
    chunk.data = tools::SineAdpcm(hz, rate, seconds, 0.5, loop);
    // The driver uploads a sample in one go through its 40 KB message ring.
    if (chunk.data.size() > 40000) {
      why = "a sample's data must stay within 40000 bytes (a shorter or lower-rate tone)";
      return -1;
    }
    lines[args[0]].push_back(tools::SampleResource(args[1], chunk));
    return 1;
  }
  if (word == "sound") {
    tools::EffectDefinition effect;
    bool ok = args.size() >= 3;
    if (ok) effect.wave = args[2];
    for (size_t i = 3; ok && i < args.size(); ++i) ok = ParseEffectKey(args[i], effect);
    if (!ok) {
      why = "a sound is LEVEL NAME WAVE [KEY=VALUE ...] with the keys of an effect";
      return -1;
    }
    lines[args[0]].push_back(tools::EffectResource(args[1], effect));
    return 1;
  }
  return 0;
}

// A "music" line: 1 when read, 0 when the word is another line's, -1 (with
// the reason) when malformed.
int MusicLine(const std::string& word, const std::vector<std::string>& args, SoundLines& lines, std::string& why) {
  if (word != "music") return 0;
  double hz = 0;
  int32_t rate = 0, tempo = 0;
  std::vector<int> keys;
  char* end = nullptr;
  bool ok = args.size() >= 7;
  if (ok) {
    hz = std::strtod(args[3].c_str(), &end);
    ok = *end == '\0' && hz >= 20 && hz <= 2000 && ParseInt(args[4], rate) && rate >= 8000 && rate <= 48000 &&
         ParseInt(args[5], tempo) && tempo >= 100000 && tempo <= 2000000;
  }
  for (size_t i = 6; ok && i < args.size(); ++i) {
    int32_t key = 0;
    ok = ParseInt(args[i], key) && key >= 0 && key <= 127;
    keys.push_back(key);
  }
  if (!ok) {
    why = "a music line is LEVEL BANK SOUND HZ RATE TEMPO KEY ... (20 ... 2000 Hz, rate 8000 ... 48000, "
          "100000 ... 2000000 us a beat, keys 0 ... 127)";
    return -1;
  }
  const tools::MusicFileDef theme = tools::LoopingTheme(hz, rate, static_cast<uint32_t>(tempo), keys);
  // The bank first: the sound finds it when it is read.
  lines[args[0]].push_back(tools::MusicBankResource(args[1], theme));
  lines[args[0]].push_back(tools::MusicSoundResource(args[2], args[1]));
  return 1;
}

}  // namespace disc
