#include "MusicWriter.h"

#include <cmath>
#include <cstring>

#include "SampleWriter.h"

namespace tools {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(out, v);
}

void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint8_t Status(int type, int channel) { return static_cast<uint8_t>((type << 4) | (channel & 15)); }

void PutLayer(std::vector<uint8_t>& out, const MusicLayerDef& l) {
  Put32(out, static_cast<uint32_t>(l.fineTune));
  Put32(out, static_cast<uint32_t>(l.reverbSend));
  PutFloat(out, l.pan);
  Put32(out, static_cast<uint32_t>(l.keyToHold));
  Put32(out, static_cast<uint32_t>(l.keyToDecay));
  for (float f : {l.delay, l.attack, l.hold, l.decay, l.sustain, l.release, l.attenuation, l.vibratoDelay,
                  l.vibratoRate, l.vibratoDepth})
    PutFloat(out, f);
  Put32(out, l.rootKey);
  for (int8_t b : {l.keyLow, l.keyHigh, l.velocityLow, l.velocityHigh}) out.push_back(static_cast<uint8_t>(b));
  Put32(out, l.sample);
  for (float f : {l.priority, l.pitchDelay, l.pitchAttack, l.pitchHold, l.pitchDecay, l.pitchSustain, l.pitchRelease,
                  l.pitchDepth})
    PutFloat(out, f);
}

}  // namespace

MusicTrackWriter& MusicTrackWriter::Delta(uint32_t delta) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(delta & 0x7F);
    delta >>= 7;
  } while (delta != 0);
  while (n-- > 0) bytes_.push_back(static_cast<uint8_t>(groups[n] | (n != 0 ? 0x80 : 0)));
  return *this;
}

MusicTrackWriter& MusicTrackWriter::Raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

MusicTrackWriter& MusicTrackWriter::NoteOn(uint32_t delta, int channel, int key, int velocity) {
  return Delta(delta).Raw({Status(9, channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
}

MusicTrackWriter& MusicTrackWriter::NoteOff(uint32_t delta, int channel, int key, int velocity) {
  return Delta(delta).Raw({Status(8, channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
}

MusicTrackWriter& MusicTrackWriter::KeyPressure(uint32_t delta, int channel, int key, int value) {
  return Delta(delta).Raw({Status(10, channel), static_cast<uint8_t>(key), static_cast<uint8_t>(value)});
}

MusicTrackWriter& MusicTrackWriter::Control(uint32_t delta, int channel, int controller, int value) {
  return Delta(delta).Raw({Status(11, channel), static_cast<uint8_t>(controller), static_cast<uint8_t>(value)});
}

MusicTrackWriter& MusicTrackWriter::Program(uint32_t delta, int channel, int program) {
  return Delta(delta).Raw({Status(12, channel), static_cast<uint8_t>(program)});
}

MusicTrackWriter& MusicTrackWriter::ChannelPressure(uint32_t delta, int channel, int value) {
  return Delta(delta).Raw({Status(13, channel), static_cast<uint8_t>(value)});
}

MusicTrackWriter& MusicTrackWriter::PitchBend(uint32_t delta, int channel, int bend) {
  const int v = bend + 8192;
  return Delta(delta).Raw({Status(14, channel), static_cast<uint8_t>(v & 0x7F), static_cast<uint8_t>((v >> 7) & 0x7F)});
}

MusicTrackWriter& MusicTrackWriter::Command(uint32_t delta, uint8_t number, const std::vector<uint8_t>& args) {
  Delta(delta).Raw({0xFF, number, static_cast<uint8_t>(args.size())});
  return Raw(args);
}

MusicTrackWriter& MusicTrackWriter::End(uint32_t delta) { return Command(delta, 68); }

MusicTrackWriter& MusicTrackWriter::SystemEvent(uint32_t delta, const std::vector<uint8_t>& bytes) {
  Delta(delta).Raw({0xF0});
  // The length as a variable-length quantity.
  MusicTrackWriter length;
  length.Delta(static_cast<uint32_t>(bytes.size()));
  Raw(length.Bytes());
  return Raw(bytes);
}

KeywordList MusicKeywords(const std::string& bank, const std::string& group) {
  KeywordList list;
  list.Symbols("type", {"music"});
  list.Symbols("music", {bank});
  if (!group.empty()) list.Symbols("group", {group});
  return list;
}

std::vector<uint8_t> WriteMusicDefinition(const std::string& bank, SymbolNames& names, const std::string& group) {
  return WriteKeywordChunk(MusicKeywords(bank, group), names);
}

ChunkFileResource MusicSoundResource(const std::string& name, const std::string& bank, const std::string& group) {
  ChunkFileResource r;
  r.tag = "sound";
  r.name = name;
  SymbolNames names;
  r.body = WriteMusicDefinition(bank, names, group);
  r.locals = names.Names();
  return r;
}

MusicFileDef LoopingTheme(double hz, int32_t rate, uint32_t tempo, const std::vector<int>& keys) {
  MusicFileDef m;
  MusicSampleDef sample;
  sample.name = "theme";
  sample.rate = rate;
  // The tone's key, rounded up; the fine tune lowers it onto the tone.
  const double key = 69.0 + 12.0 * std::log2(hz / 440.0);
  const int root = static_cast<int>(std::ceil(key));
  const int fine = static_cast<int>(std::lround((root - key) * 256.0));
  sample.tuning = (root << 8) | (fine & 255);
  sample.adpcm = SineAdpcm(hz, rate, 0.25, 0.5, true);
  m.samples.push_back(sample);
  MusicLayerDef layer;
  layer.attack = 0.02f;
  layer.release = 0.5f;
  layer.attenuation = 24.0f;  // 9 dB down
  layer.priority = 0.3f;
  m.instruments.push_back({layer});
  MusicProgramDef program;
  program.zones.push_back(MusicZoneDef{});
  m.programs.push_back(program);
  MusicSequenceDef song;
  song.id = 1;
  song.tempo = tempo;
  MusicTrackWriter track;
  track.Control(0, 0, 20, 0);  // an endless loop
  uint32_t delta = 0;
  for (int k : keys) {
    track.NoteOn(delta, 0, k, 90).NoteOff(song.ticksPerBeat * 9 / 10, 0, k);
    delta = song.ticksPerBeat / 10;
  }
  track.Control(delta, 0, 21, 0).End();
  song.tracks.push_back(track);
  m.sequences.push_back(song);
  return m;
}

uint32_t MusicTablesEnd(const MusicFileDef& m) {
  return static_cast<uint32_t>(60 + 8 * m.sequences.size() + 4 * m.instruments.size() + 4 * m.programs.size() +
                               52 * m.samples.size());
}

std::vector<uint8_t> WriteMusicImage(const MusicFileDef& m) {
  std::vector<uint8_t> out(MusicTablesEnd(m), 0);
  std::memcpy(out.data(), "MUSICFIL", 8);
  Set32(out, 8, m.version);
  Set32(out, 12, static_cast<uint32_t>(m.reverbDepth));
  Set32(out, 16, static_cast<uint32_t>(m.reverbMode));
  Set32(out, 24, static_cast<uint32_t>(m.sequences.size()));
  Set32(out, 48, static_cast<uint32_t>(m.samples.size()));
  Set32(out, 52, static_cast<uint32_t>(m.instruments.size()));
  Set32(out, 56, static_cast<uint32_t>(m.programs.size()));
  const size_t instrumentTable = 60 + 8 * m.sequences.size();
  const size_t programTable = instrumentTable + 4 * m.instruments.size();
  const size_t sampleRecords = programTable + 4 * m.programs.size();
  for (size_t i = 0; i < m.sequences.size(); ++i) {
    const MusicSequenceDef& s = m.sequences[i];
    const size_t at = out.size();
    Set32(out, 60 + 8 * i, s.id);
    Set32(out, 60 + 8 * i + 4, static_cast<uint32_t>(at));
    out.insert(out.end(), {'Q', 'S', 'M', 'a'});
    Put32(out, s.tempo);
    Put32(out, s.ticksPerBeat);
    Put32(out, static_cast<uint32_t>(s.tracks.size()));
    const size_t offsets = out.size();
    out.resize(out.size() + 4 * s.tracks.size(), 0);
    for (size_t t = 0; t < s.tracks.size(); ++t) {
      Set32(out, offsets + 4 * t, static_cast<uint32_t>(out.size() - at));
      out.insert(out.end(), s.tracks[t].Bytes().begin(), s.tracks[t].Bytes().end());
    }
  }
  for (size_t i = 0; i < m.instruments.size(); ++i) {
    Set32(out, instrumentTable + 4 * i, static_cast<uint32_t>(out.size()));
    out.resize(out.size() + 20, 0);
    Put32(out, static_cast<uint32_t>(m.instruments[i].size()));
    for (const MusicLayerDef& layer : m.instruments[i]) PutLayer(out, layer);
  }
  for (size_t i = 0; i < m.programs.size(); ++i) {
    const MusicProgramDef& p = m.programs[i];
    Set32(out, programTable + 4 * i, static_cast<uint32_t>(out.size()));
    out.resize(out.size() + 20, 0);
    Put32(out, p.bank);
    Put32(out, p.program);
    Put32(out, static_cast<uint32_t>(p.zones.size()));
    for (const MusicZoneDef& z : p.zones) {
      Put32(out, 0);
      for (int8_t b : {z.keyLow, z.keyHigh, z.velocityLow, z.velocityHigh}) out.push_back(static_cast<uint8_t>(b));
      Put32(out, z.instrument);
    }
  }
  // The label table ends the image: the player counts its entries from
  // there to the end.
  Set32(out, 36, static_cast<uint32_t>(out.size()));  // the block the player does not read: empty
  Set32(out, 44, static_cast<uint32_t>(out.size()));
  for (uint32_t label : m.labels) Put32(out, label);
  for (size_t i = 0; i < m.samples.size(); ++i) {
    const MusicSampleDef& s = m.samples[i];
    const size_t at = sampleRecords + 52 * i;
    std::strncpy(reinterpret_cast<char*>(&out[at]), s.name.c_str(), 23);
    Set32(out, at + 28, static_cast<uint32_t>(s.adpcm.size() / 2));
    Set32(out, at + 36, static_cast<uint32_t>(s.rate));
    Set32(out, at + 40, static_cast<uint32_t>(s.tuning));
  }
  return out;
}

std::vector<uint8_t> MusicSampleData(const MusicFileDef& m) {
  std::vector<uint8_t> data;
  for (const MusicSampleDef& s : m.samples) data.insert(data.end(), s.adpcm.begin(), s.adpcm.end() - (s.adpcm.size() & 1));
  return data;
}

std::vector<uint8_t> WriteMusicBankBody(const MusicFileDef& m) {
  const std::vector<uint8_t> image = WriteMusicImage(m);
  const std::vector<uint8_t> data = MusicSampleData(m);
  std::vector<uint8_t> body;
  Put32(body, static_cast<uint32_t>(image.size()));
  body.insert(body.end(), image.begin(), image.end());
  Put32(body, static_cast<uint32_t>(data.size()));
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

ChunkFileResource MusicBankResource(const std::string& name, const MusicFileDef& music) {
  ChunkFileResource r;
  r.tag = "musicbnk";
  r.name = name;
  r.body = WriteMusicBankBody(music);
  return r;
}

}  // namespace tools
