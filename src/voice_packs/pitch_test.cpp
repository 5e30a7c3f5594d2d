#include "voice_packs/pitch.h"

#include "async/runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace trovalen::voice_packs {
namespace {

void put_u16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct WavSpec {
  std::uint16_t format = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 22'050;
  std::uint16_t bits = 16;
  bool data_first = false;           // the data chunk before the format chunk
  std::string before_data;           // further chunks before the data
  std::string after_data;            // further chunks after the data
  std::uint32_t extra_declared = 0;  // the data size declared beyond what follows
};

std::string wav_of(const std::string& data, const WavSpec& spec = {}) {
  std::string fmt = "fmt ";
  put_u32(fmt, 16);
  put_u16(fmt, spec.format);
  put_u16(fmt, spec.channels);
  put_u32(fmt, spec.rate);
  put_u32(fmt, spec.rate * spec.channels * spec.bits / 8);
  put_u16(fmt, static_cast<std::uint16_t>(spec.channels * spec.bits / 8));
  put_u16(fmt, spec.bits);
  std::string chunk = "data";
  put_u32(chunk, static_cast<std::uint32_t>(data.size()) + spec.extra_declared);
  chunk += data;
  if (data.size() % 2 == 1 && spec.extra_declared == 0) chunk += '\0';
  std::string body = spec.data_first ? chunk + fmt : fmt + spec.before_data + chunk + spec.after_data;
  std::string out = "RIFF";
  put_u32(out, static_cast<std::uint32_t>(body.size() + 4));
  return out + "WAVE" + body;
}

// Interleaved 16-bit samples of a sine per channel.
std::string sine_samples(double hz, double seconds, std::uint32_t rate, std::uint16_t channels = 1) {
  std::string out;
  const auto frames = static_cast<std::size_t>(seconds * rate);
  for (std::size_t k = 0; k < frames; ++k) {
    for (std::uint16_t c = 0; c < channels; ++c) {
      const double v = 0.5 * std::sin(2 * std::numbers::pi * hz * (c + 1) * static_cast<double>(k) / rate);
      put_u16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767)));
    }
  }
  return out;
}

// The frequency of a mono 16-bit sound from its upward zero crossings over its middle half.
double measured_hz(const std::string& data, std::uint32_t rate) {
  const std::size_t count = data.size() / 2;
  auto sample = [&](std::size_t k) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(data[2 * k]) |
                                     static_cast<unsigned char>(data[2 * k + 1]) << 8);
  };
  const std::size_t from = count / 4;
  const std::size_t to = 3 * count / 4;
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t crossings = 0;
  for (std::size_t k = from; k + 1 < to; ++k) {
    if (sample(k) < 0 && sample(k + 1) >= 0) {
      if (crossings == 0) first = k;
      last = k;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

TEST(ShiftWavPitch, GivesBackWhatItCannotOrNeedNotShiftByteForByte) {
  const std::string tone = sine_samples(440, 0.5, 22'050);
  WavSpec eight_bit;
  eight_bit.bits = 8;
  WavSpec twenty_four;
  twenty_four.bits = 24;
  WavSpec floats;
  floats.format = 3;
  floats.bits = 32;
  WavSpec three;
  three.channels = 3;
  WavSpec no_rate;
  no_rate.rate = 0;
  WavSpec data_first;
  data_first.data_first = true;
  std::string not_wave = wav_of(tone);
  not_wave.replace(8, 4, "AVI ");
  const struct {
    const char* name;
    std::string bytes;
    std::int16_t pitch;
  } cases[] = {
      {"pitch 0", wav_of(tone), 0},
      {"11 bytes", std::string("RIFF\x10\0\0\0WAV", 11), 30},
      {"not WAVE", not_wave, 30},
      {"8-bit", wav_of(tone, eight_bit), 30},
      {"24-bit", wav_of(tone, twenty_four), 30},
      {"float", wav_of(tone, floats), 30},
      {"3 channels", wav_of(tone, three), 30},
      {"rate 0", wav_of(tone, no_rate), 30},
      {"data before fmt", wav_of(tone, data_first), 30},
      {"no data chunk", wav_of(tone).substr(0, 36), 30},
      // 1,408 samples at 22,050 Hz: two analysis frames need 1,408, so 1,407 is too short.
      {"under two frames", wav_of(tone.substr(0, 2 * 1407)), 30},
  };
  for (const auto& c : cases) EXPECT_EQ(shift_wav_pitch(c.bytes, c.pitch), c.bytes) << c.name;
}

TEST(ShiftWavPitch, ShiftsOnlyTheWholeFramesAndCopiesEverythingAroundThem) {
  // Stereo with an odd data length: the last incomplete frame (3 bytes) stays as it was; a LIST
  // chunk before and after the data comes out byte for byte.
  WavSpec stereo;
  stereo.channels = 2;
  stereo.before_data = std::string("LIST\x04\0\0\0abcd", 12);
  stereo.after_data = std::string("LIST\x05\0\0\0efghi\0", 14);
  const std::string data = sine_samples(300, 0.4, 22'050, 2) + "\x11\x22\x33";
  const std::string wav = wav_of(data, stereo);
  const std::string out = shift_wav_pitch(wav, 40);
  ASSERT_EQ(out.size(), wav.size());
  const std::size_t body = wav.find("data") + 8;
  EXPECT_EQ(out.substr(0, body), wav.substr(0, body));
  EXPECT_NE(out.substr(body, data.size() - 3), wav.substr(body, data.size() - 3));
  EXPECT_EQ(out.substr(body + data.size() - 3), wav.substr(body + data.size() - 3));

  // A data chunk declaring more than the file holds: the frames present are shifted.
  WavSpec long_declared;
  long_declared.extra_declared = 1000;
  const std::string cut = wav_of(sine_samples(300, 0.4, 22'050), long_declared);
  const std::string shifted = shift_wav_pitch(cut, 40);
  ASSERT_EQ(shifted.size(), cut.size());
  EXPECT_EQ(shifted.substr(0, 44), cut.substr(0, 44));
  EXPECT_NE(shifted, cut);
}

TEST(ShiftWavPitch, RaisesA440HzToneTo660HzAtPlusFiftyWithoutChangingItsLength) {
  for (const std::uint32_t rate : {22'050u, 44'100u}) {
    const std::string data = sine_samples(440, 1.0, rate);
    WavSpec spec;
    spec.rate = rate;
    const std::string wav = wav_of(data, spec);
    const std::string up = shift_wav_pitch(wav, 50);
    const std::string down = shift_wav_pitch(wav, -50);
    ASSERT_EQ(up.size(), wav.size());
    ASSERT_EQ(down.size(), wav.size());
    EXPECT_NEAR(measured_hz(data, rate), 440, 4) << rate;
    EXPECT_NEAR(measured_hz(up.substr(44), rate), 660, 10) << rate;
    EXPECT_NEAR(measured_hz(down.substr(44), rate), 220, 5) << rate;
  }
}

TEST(ShiftWavPitch, ClampsThePitchToFiftyPercentEitherWay) {
  const std::string wav = wav_of(sine_samples(440, 0.3, 22'050));
  EXPECT_EQ(shift_wav_pitch(wav, 120), shift_wav_pitch(wav, 50));
  EXPECT_EQ(shift_wav_pitch(wav, -300), shift_wav_pitch(wav, -50));
}

TEST(ShiftChannelPitch, GivesAsManySamplesAsItTakes) {
  for (const std::size_t n : {0u, 15u, 1407u, 1408u, 5000u, 22'051u}) {
    const std::vector<float> samples(n, 0.25f);
    EXPECT_EQ(shift_channel_pitch(samples, 22'050, 37).size(), n) << n;
    EXPECT_EQ(shift_channel_pitch(samples, 22'050, -37).size(), n) << n;
  }
  // A tiny rate still frames 16 samples.
  EXPECT_EQ(shift_channel_pitch(std::vector<float>(40, 0.1f), 8, 20).size(), 40u);
}

TEST(ApplyPitch, PitchZeroGivesTheBytesBackWithoutTheBlockingPool) {
  async::Runtime runtime;
  const std::string wav = wav_of(sine_samples(440, 0.3, 22'050));
  // No pool at all: with pitch 0 it is never asked.
  EXPECT_EQ(runtime.run_blocking(apply_pitch(wav, 0, boost::asio::any_io_executor())), wav);
  const std::string shifted = runtime.run_blocking(apply_pitch(wav, 25, runtime.blocking_pool()));
  EXPECT_EQ(shifted, shift_wav_pitch(wav, 25));
  EXPECT_NE(shifted, wav);
}

}  // namespace
}  // namespace trovalen::voice_packs
