#include "audio/sound_duration.h"

#include <array>

namespace trovalen::audio {
namespace {

using u64 = std::uint64_t;

u64 byte_at(std::string_view d, std::size_t i) { return static_cast<unsigned char>(d[i]); }
u64 le16(std::string_view d, std::size_t i) { return byte_at(d, i) | byte_at(d, i + 1) << 8; }
u64 le32(std::string_view d, std::size_t i) { return le16(d, i) | le16(d, i + 2) << 16; }
u64 be32(std::string_view d, std::size_t i) {
  return byte_at(d, i) << 24 | byte_at(d, i + 1) << 16 | byte_at(d, i + 2) << 8 | byte_at(d, i + 3);
}
u64 le64(std::string_view d, std::size_t i) { return le32(d, i) | le32(d, i + 4) << 32; }

std::optional<u64> ogg_duration(std::string_view d) {
  if (d.size() < 28 || !d.starts_with("OggS")) return std::nullopt;
  std::size_t header_end = 27 + byte_at(d, 26);
  if (d.size() < header_end + 7) return std::nullopt;
  std::string_view packet = d.substr(header_end);
  u64 rate = 0;
  u64 pre_skip = 0;
  if (packet.starts_with(std::string_view("\x01vorbis", 7))) {
    if (packet.size() < 16) return std::nullopt;
    rate = le32(packet, 12);
    if (rate == 0) return std::nullopt;
  } else if (packet.size() >= 12 && packet.starts_with("OpusHead")) {
    pre_skip = le16(packet, 10);
    rate = 48000;
  } else {
    return std::nullopt;
  }
  std::size_t pos = d.size();
  while (pos > 0) {
    std::size_t found = d.rfind("OggS", pos - 1);
    if (found == std::string_view::npos) return std::nullopt;
    pos = found;
    if (found + 4 >= d.size()) continue;
    if (found + 5 == d.size()) return std::nullopt;  // the data ends right after the version byte
    if (byte_at(d, found + 4) != 0) continue;
    if (found + 14 > d.size()) continue;
    auto granule = static_cast<std::int64_t>(le64(d, found + 6));
    if (granule < 0) continue;
    u64 samples = static_cast<u64>(granule);
    samples = samples > pre_skip ? samples - pre_skip : 0;
    return samples * 1000 / rate;
  }
  return std::nullopt;
}

std::optional<u64> wav_duration(std::string_view d) {
  if (d.size() < 12 || !d.starts_with("RIFF")) return std::nullopt;
  if (d.size() < 20 || d.substr(8, 4) != "WAVE") return std::nullopt;
  std::optional<u64> byte_rate;
  std::size_t pos = 12;
  while (true) {
    if (pos + 8 > d.size()) return std::nullopt;
    std::string_view id = d.substr(pos, 4);
    u64 size = le32(d, pos + 4);
    std::size_t data_start = pos + 8;
    if (id == "fmt ") {
      if (d.size() - pos < 16) return std::nullopt;
      if (data_start + 12 <= d.size()) {
        byte_rate = le32(d, data_start + 8);
      } else {
        byte_rate.reset();
      }
    } else if (id == "data") {
      if (!byte_rate || *byte_rate == 0) return std::nullopt;
      u64 available = d.size() - data_start;
      return std::min(size, available) * 1000 / *byte_rate;
    }
    u64 next = data_start + size + (size & 1);
    if (next > d.size()) return std::nullopt;
    pos = static_cast<std::size_t>(next);
  }
}

constexpr std::array<u64, 3> kRates = {44100, 48000, 32000};
constexpr std::array<u64, 15> kRatesV1 = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array<u64, 15> kRatesV2 = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

std::optional<u64> mp3_duration(std::string_view d) {
  std::size_t start = 0;
  if (d.size() >= 10 && d.starts_with("ID3")) {
    u64 size = (byte_at(d, 6) & 0x7F) << 21 | (byte_at(d, 7) & 0x7F) << 14 | (byte_at(d, 8) & 0x7F) << 7 |
               (byte_at(d, 9) & 0x7F);
    start = static_cast<std::size_t>(size + 10 + ((byte_at(d, 5) & 0x10) ? 10 : 0));
  }
  if (d.size() < 4) return std::nullopt;
  std::size_t limit = std::min<u64>(static_cast<u64>(start) + 65536, d.size() - 4);
  for (std::size_t p = start; p < limit; ++p) {
    if (byte_at(d, p) != 0xFF || byte_at(d, p + 1) < 0xE0) continue;
    u64 version = (byte_at(d, p + 1) >> 3) & 3;
    u64 layer = (byte_at(d, p + 1) >> 1) & 3;
    u64 bitrate_index = byte_at(d, p + 2) >> 4;
    u64 rate_index = (byte_at(d, p + 2) >> 2) & 3;
    if (version == 1 || layer != 1 || bitrate_index < 1 || bitrate_index > 14 || rate_index == 3) continue;
    bool mpeg1 = version == 3;
    u64 rate = kRates[rate_index];
    if (version == 2) rate /= 2;
    if (version == 0) rate /= 4;
    u64 kbps = mpeg1 ? kRatesV1[bitrate_index] : kRatesV2[bitrate_index];
    u64 samples = mpeg1 ? 1152 : 576;
    bool mono = byte_at(d, p + 3) >= 0xC0;
    std::size_t side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    std::size_t tag = p + 4 + side;
    if (tag + 4 <= d.size() && (d.substr(tag, 4) == "Xing" || d.substr(tag, 4) == "Info")) {
      if (tag + 8 > d.size()) return std::nullopt;
      u64 flags = be32(d, tag + 4);
      if (flags & 1) {
        if (tag + 12 > d.size()) return std::nullopt;
        return be32(d, tag + 8) * samples * 1000 / rate;
      }
    }
    if (p + 40 <= d.size() && d.substr(p + 36, 4) == "VBRI") {
      if (p + 54 > d.size()) return std::nullopt;
      return be32(d, p + 50) * samples * 1000 / rate;
    }
    u64 count = d.size() - p;
    if (d.size() > 127 && d.substr(d.size() - 128, 3) == "TAG") count = count > 128 ? count - 128 : 0;
    return count * 8 / kbps;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> sound_duration_ms(std::string_view bytes, SoundFormat format) {
  switch (format) {
    case SoundFormat::mp3: return mp3_duration(bytes);
    case SoundFormat::ogg: return ogg_duration(bytes);
    case SoundFormat::wav: break;
  }
  return wav_duration(bytes);
}

}  // namespace trovalen::audio
