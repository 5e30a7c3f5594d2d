// The speech settings' pitch applied to what a neural voice produced: a WAV file of 16-bit PCM
// comes back with the same length and layout, its voice higher or lower, its duration unchanged
// (a time stretch by overlap-add of windowed frames with a similarity search, then a resampling
// back to the starting length).
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace trovalen::voice_packs {

// The WAV bytes shifted by `pitch` percent (−50 to +50; further is clamped) on the pool for
// blocking work. Pitch 0 gives the bytes back at once; a shift that fails gives them back too.
boost::asio::awaitable<std::string> apply_pitch(std::string wav, std::int16_t pitch, boost::asio::any_io_executor pool);

// The same, blocking. A file that is not RIFF/WAVE of 16-bit PCM with one or two channels and a
// data chunk after its format comes back byte for byte; everything around the samples (headers,
// other chunks, a partial last frame) is copied unchanged.
[[nodiscard]] std::string shift_wav_pitch(const std::string& wav, std::int16_t pitch);

// One channel's samples (−1 to 1) shifted; as many samples out as in. Fewer than two frames of
// 32 ms come back unchanged.
[[nodiscard]] std::vector<float> shift_channel_pitch(const std::vector<float>& samples, std::uint32_t sample_rate,
                                                     std::int16_t pitch);

}  // namespace trovalen::voice_packs
