#include "tools/SaveGameWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/MemoryCardWriter.h"

namespace tools {
namespace {

constexpr size_t kProfileBlock = 8;
constexpr size_t kProfileNameBytes = 64;
constexpr size_t kProfileReserved = 72;
constexpr size_t kProfileOptions = 76;
constexpr size_t kSlotHeader = 20;

void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutFloat(std::vector<uint8_t>& out, size_t at, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  PutU32(out, at, bits);
}

uint16_t GetU16(const std::vector<uint8_t>& in, size_t at) {
  return static_cast<uint16_t>(in[at] | in[at + 1] << 8);
}

uint32_t GetU32(const std::vector<uint8_t>& in, size_t at) {
  return static_cast<uint32_t>(in[at]) | static_cast<uint32_t>(in[at + 1]) << 8 |
         static_cast<uint32_t>(in[at + 2]) << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}

float GetFloat(const std::vector<uint8_t>& in, size_t at) {
  const uint32_t bits = GetU32(in, at);
  float f = 0.0f;
  std::memcpy(&f, &bits, 4);
  return f;
}

uint32_t SumWords(const std::vector<uint8_t>& in, size_t from, size_t words) {
  uint32_t sum = 0;
  for (size_t i = 0; i < words; ++i) sum += GetU32(in, from + 4 * i);
  return sum;
}

bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

}  // namespace

ProfileOptions DefaultSPOptions() {
  ProfileOptions options;
  options.onFootLayout = 0;
  return options;
}

std::vector<uint8_t> WriteSPProfile(const SPProfileFile& profile) {
  std::vector<uint8_t> out(kSPProfileFileSize, 0);
  PutU32(out, 0, profile.version);
  const size_t n = std::min<size_t>(profile.name.size(), kProfileNameBytes - 1);
  std::copy_n(profile.name.begin(), n, out.begin() + kProfileBlock);
  PutU32(out, kProfileReserved, profile.reserved);
  const std::vector<uint8_t> options = WriteProfileOptions(profile.options);
  std::copy(options.begin(), options.end(), out.begin() + kProfileOptions);
  PutU32(out, 4, profile.checksum.value_or(SPProfileBlockChecksum(out)));
  return out;
}

uint32_t SPProfileBlockChecksum(const std::vector<uint8_t>& file) {
  if (file.size() < kSPProfileFileSize) return 0;
  return SumWords(file, kProfileBlock, 25);
}

bool ReadSPProfile(const std::vector<uint8_t>& bytes, SPProfileFile& out, std::string* why) {
  if (bytes.size() != kSPProfileFileSize) return Fail(why, "profile.dat is not 108 bytes");
  out.version = GetU32(bytes, 0);
  out.checksum = GetU32(bytes, 4);
  const char* name = reinterpret_cast<const char*>(bytes.data() + kProfileBlock);
  out.name.assign(name, strnlen(name, kProfileNameBytes));
  out.reserved = GetU32(bytes, kProfileReserved);
  ProfileOptions& o = out.options;
  o.flags = GetU32(bytes, kProfileOptions);
  o.onFootLayout = static_cast<int32_t>(GetU32(bytes, kProfileOptions + 4));
  o.vehicleLayout = static_cast<int32_t>(GetU32(bytes, kProfileOptions + 8));
  o.musicVolume = GetFloat(bytes, kProfileOptions + 12);
  o.effectsVolume = GetFloat(bytes, kProfileOptions + 16);
  o.voiceVolume = GetFloat(bytes, kProfileOptions + 20);
  o.colourScale = GetFloat(bytes, kProfileOptions + 24);
  o.lookSensitivity = GetFloat(bytes, kProfileOptions + 28);
  return true;
}

uint32_t SlotStamp(const std::vector<uint8_t>& gameState) { return SumWords(gameState, 0, gameState.size() / 4); }

std::vector<uint8_t> WriteSlotFile(const SlotFile& slot) {
  std::vector<uint8_t> out(kSlotFileSize, 0);
  PutU32(out, 0, slot.state);
  PutU32(out, 12, slot.reserved);
  PutU16(out, 16, slot.mission);
  PutU16(out, 18, slot.map);
  PutU32(out, 4, slot.checksum.value_or(GetU32(out, 12) + GetU32(out, 16)));
  uint32_t stamp = 0;
  if (slot.withGame) {
    const size_t length = std::min(slot.gameState.size(), kSlotGameBlockSize - 4);
    PutU32(out, kSlotHeader, static_cast<uint32_t>(length));
    std::copy_n(slot.gameState.begin(), length, out.begin() + kSlotHeader + 4);
    stamp = SumWords(out, kSlotHeader + 4, length / 4);
  }
  PutU32(out, 8, slot.stamp.value_or(stamp));
  return out;
}

bool ReadSlotFile(const std::vector<uint8_t>& bytes, SlotFile& out, std::string* why) {
  if (bytes.size() != kSlotFileSize) return Fail(why, "a slot file is not 65556 bytes");
  const uint32_t length = GetU32(bytes, kSlotHeader);
  if (length > kSlotGameBlockSize - 4) return Fail(why, "the game state's length runs past its block");
  out.state = GetU32(bytes, 0);
  out.checksum = GetU32(bytes, 4);
  out.stamp = GetU32(bytes, 8);
  out.reserved = GetU32(bytes, 12);
  out.mission = GetU16(bytes, 16);
  out.map = GetU16(bytes, 18);
  out.withGame = length != 0;
  out.gameState.assign(bytes.begin() + kSlotHeader + 4, bytes.begin() + kSlotHeader + 4 + length);
  return true;
}

std::vector<uint8_t> WriteIconSys(const std::string& title, uint16_t secondLine) {
  std::vector<uint8_t> out(kIconSysSize, 0);
  std::memcpy(out.data(), "PS2D", 4);
  PutU16(out, 6, secondLine);
  PutU32(out, 12, 0x40);  // background half opaque
  // The background's four corners, dark blue above, black below.
  for (int corner = 0; corner < 4; ++corner) {
    const uint32_t blue = corner < 2 ? 0x50 : 0x10;
    PutU32(out, 16 + 16 * corner + 8, blue);
  }
  // Three lights: directions, then colours, then the ambient light.
  const float directions[3][3] = {{0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {0.0f, -0.5f, 0.5f}};
  for (int light = 0; light < 3; ++light)
    for (int axis = 0; axis < 3; ++axis) PutFloat(out, 80 + 16 * light + 4 * axis, directions[light][axis]);
  for (int light = 0; light < 3; ++light)
    for (int channel = 0; channel < 3; ++channel) PutFloat(out, 128 + 16 * light + 4 * channel, 0.5f);
  for (int channel = 0; channel < 3; ++channel) PutFloat(out, 176 + 4 * channel, 0.3f);
  const size_t n = std::min<size_t>(title.size(), 67);
  std::copy_n(title.begin(), n, out.begin() + 192);
  for (size_t at : {260, 324, 388}) std::memcpy(out.data() + at, "icon.icn", 8);
  return out;
}

bool ReadIconSys(const std::vector<uint8_t>& bytes, std::string& title, uint16_t& secondLine, std::string* why) {
  if (bytes.size() != kIconSysSize) return Fail(why, "icon.sys is not 964 bytes");
  if (std::memcmp(bytes.data(), "PS2D", 4) != 0) return Fail(why, "icon.sys lacks its magic");
  const char* text = reinterpret_cast<const char*>(bytes.data() + 192);
  const size_t length = strnlen(text, 68);
  if (length == 68) return Fail(why, "the icon's title has no end");
  title.assign(text, length);
  secondLine = GetU16(bytes, 6);
  return true;
}

std::vector<uint8_t> WriteSaveIcon(uint8_t red, uint8_t green, uint8_t blue) {
  // Header: version 1.0.0, one shape, an uncompressed texture, the back-face
  // value 1.0, six vertices (two triangles).
  constexpr uint32_t kVertices = 6;
  std::vector<uint8_t> out(20, 0);
  PutU32(out, 0, 0x00010000);
  PutU32(out, 4, 1);
  PutU32(out, 8, 0x07);
  PutFloat(out, 12, 1.0f);
  PutU32(out, 16, kVertices);
  // Each vertex: position (4 x i16, 12 fractional bits), normal (4 x i16),
  // texture coordinates (2 x i16), colour (RGBA bytes).
  const int16_t corners[kVertices][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
  for (const auto& corner : corners) {
    std::vector<uint8_t> vertex(24, 0);
    PutU16(vertex, 0, static_cast<uint16_t>(corner[0] * 4096));
    PutU16(vertex, 2, static_cast<uint16_t>(corner[1] * 4096));
    PutU16(vertex, 6, 4096);  // w
    PutU16(vertex, 12, 4096);  // the normal faces the viewer
    PutU16(vertex, 16, static_cast<uint16_t>(corner[0] > 0 ? 4096 : 0));
    PutU16(vertex, 18, static_cast<uint16_t>(corner[1] > 0 ? 4096 : 0));
    vertex[20] = 0x80;
    vertex[21] = 0x80;
    vertex[22] = 0x80;
    vertex[23] = 0x80;
    out.insert(out.end(), vertex.begin(), vertex.end());
  }
  // One animation of one frame: the first shape, held.
  std::vector<uint8_t> animation(36, 0);
  PutU32(animation, 0, 1);        // tag
  PutU32(animation, 4, 1);        // frame length
  PutFloat(animation, 8, 1.0f);   // speed
  PutU32(animation, 12, 0);       // play offset
  PutU32(animation, 16, 1);       // frames
  PutU32(animation, 20, 0);       // the frame's shape
  PutU32(animation, 24, 1);       // its keys
  PutFloat(animation, 28, 0.0f);  // key time
  PutFloat(animation, 32, 1.0f);  // key value
  out.insert(out.end(), animation.begin(), animation.end());
  // The texture: 128 x 128 pixels, A1 B5 G5 R5.
  const uint16_t pixel = static_cast<uint16_t>(0x8000 | (blue >> 3) << 10 | (green >> 3) << 5 | (red >> 3));
  std::vector<uint8_t> texture(128 * 128 * 2);
  for (size_t i = 0; i < texture.size(); i += 2) PutU16(texture, i, pixel);
  out.insert(out.end(), texture.begin(), texture.end());
  return out;
}

std::string ProfileFolderName(int n) { return "SPProf" + std::to_string(n); }

std::string SlotFileName(int slot) { return "game" + std::to_string(slot) + ".dat"; }

ProfileFolder CompleteProfileFolder(int n, const SPProfileFile& profile, const std::vector<uint8_t>& icon,
                                    const std::string& game, const std::string& prefix) {
  ProfileFolder folder;
  folder.profile = WriteSPProfile(profile);
  for (std::vector<uint8_t>& slot : folder.slots) slot = WriteSlotFile(SlotFile{});
  folder.icon = icon;
  const std::string title = game + " " + prefix + " " + std::to_string(n);
  folder.iconSys = WriteIconSys(title, static_cast<uint16_t>(game.size() + 1));
  return folder;
}

bool WriteProfileFolder(const std::filesystem::path& card, const std::string& saveFolderName, int n,
                        const ProfileFolder& folder) {
  const std::string name = ProfileFolderName(n);
  std::map<std::string, std::vector<uint8_t>> files;
  if (!folder.profile.empty()) files["profile.dat"] = folder.profile;
  for (int i = 0; i < 3; ++i)
    if (!folder.slots[i].empty()) files[SlotFileName(i + 1)] = folder.slots[i];
  if (!folder.icon.empty()) files["icon.icn"] = folder.icon;
  if (!folder.iconSys.empty()) files["icon.sys"] = folder.iconSys;
  return MemoryCardWriter::WriteSaveFolder(card, saveFolderName, name, files);
}

}  // namespace tools
