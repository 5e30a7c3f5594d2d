// Sound names, durations from headers, the sound library on disk and the decoding step.
#include "audio/decode.h"
#include "audio/library_names.h"
#include "audio/sound_duration.h"
#include "audio/sound_library.h"
#include "audio/test_sounds.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace trovalen::audio {
namespace {

namespace fs = std::filesystem;
using testing::mp3_tone;
using testing::ogg_tone;
using testing::wav_tone;
using trovalen::testing::TempDir;

void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}
std::string be32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * (3 - i)));
  return s;
}

std::string wav_bytes(std::uint32_t byte_rate, std::string_view before_data, std::uint32_t data_size,
                      std::size_t data_present) {
  std::string fmt_chunk = "fmt " + le32(16) + std::string("\x01\x00\x02\x00", 4) + le32(44100) + le32(byte_rate) +
                          std::string("\x04\x00\x10\x00", 4);
  return "RIFF" + le32(0) + "WAVE" + fmt_chunk + std::string(before_data) + "data" + le32(data_size) +
         std::string(data_present, '\0');
}

std::string ogg_page(std::string_view packet, std::int64_t granule) {
  std::string page = "OggS";
  page.push_back('\0');  // version
  page.push_back('\x02');
  for (int i = 0; i < 8; ++i) page.push_back(static_cast<char>(static_cast<std::uint64_t>(granule) >> (8 * i)));
  page += std::string(12, '\0');  // serial, sequence, checksum
  page.push_back('\x01');         // one segment
  page.push_back(static_cast<char>(packet.size()));
  return page + std::string(packet);
}

TEST(SoundNames, FormatsNamesAndCleaning) {
  EXPECT_EQ(sound_format_of("MP3"), SoundFormat::mp3);
  EXPECT_EQ(sound_format_of(""), std::nullopt);
  EXPECT_EQ(sound_format_of("flac"), std::nullopt);
  EXPECT_TRUE(is_library_sound_name("s-0123456789abcdef.ogg"));
  for (std::string_view bad : {"s-0123456789ABCDEF.mp3", "s-0123456789abcdef.MP3", "s-0123456789abcde.mp3",
                               "x/s-0123456789abcdef.mp3", "s-0123456789abcdef.flac"}) {
    EXPECT_FALSE(is_library_sound_name(bad)) << bad;
  }
  EXPECT_EQ(sniff_sound_format(std::string("\xFF\xFB", 2)), SoundFormat::mp3);
  EXPECT_EQ(sniff_sound_format("RIFF....WAVE"), SoundFormat::wav);
  EXPECT_EQ(sniff_sound_format("RIFF....AVI "), std::nullopt);
  EXPECT_EQ(sniff_sound_format("I"), std::nullopt);
  EXPECT_EQ(clean_library_name("  Mon   super\tclip  "), "Mon super clip");
  EXPECT_EQ(clean_library_name(" \u200b  "), std::nullopt);
  EXPECT_EQ(clean_library_name(std::string(100, 'a'))->size(), 60U);
  EXPECT_EQ(file_extension_of(".ogg"), std::nullopt);
  EXPECT_EQ(file_extension_of("a.b.MP3"), "MP3");
  EXPECT_EQ(file_stem_of("Vacances été.JPEG"), "Vacances été");
  std::string id = new_uuid_hex();
  EXPECT_EQ(id.size(), 32U);
  EXPECT_EQ(id[12], '4');
}

TEST(SoundDuration, FromHeaders) {
  // WAV: one second of 16-bit stereo at 44.1 kHz; cut to half; odd chunk padded; fmt after data.
  EXPECT_EQ(sound_duration_ms(wav_bytes(176400, "", 176400, 176400), SoundFormat::wav), 1000U);
  EXPECT_EQ(sound_duration_ms(wav_bytes(176400, "", 176400, 88200), SoundFormat::wav), 500U);
  std::string odd = "LIST" + le32(3) + "abc" + std::string(1, '\0');
  EXPECT_EQ(sound_duration_ms(wav_bytes(176400, odd, 176400, 176400), SoundFormat::wav), 1000U);
  std::string data_first = "RIFF" + le32(0) + "WAVE" + "data" + le32(4) + "abcd";
  EXPECT_EQ(sound_duration_ms(data_first, SoundFormat::wav), std::nullopt);

  // Ogg Vorbis at 44.1 kHz ending at granule 441,000; a last page with granule -1 is skipped.
  std::string vorbis =
      std::string("\x01vorbis", 7) + le32(0) + std::string(1, '\x02') + le32(44100) + std::string(16, '\0');
  vorbis.erase(7, 0);
  std::string head(std::string("\x01vorbis", 7) + le32(0));
  head.push_back('\x02');
  head += le32(44100) + std::string(20, '\0');
  // The rate sits at packet offset 12: version at 7..10, channels at 11.
  std::string ogg = ogg_page(head, 0) + ogg_page("x", 441000) + ogg_page("y", -1);
  EXPECT_EQ(sound_duration_ms(ogg, SoundFormat::ogg), 10000U);
  std::string opus = std::string("OpusHead") + '\x01' + '\x02' + std::string("\x38\x01", 2) + le32(48000) + "xx";
  EXPECT_EQ(sound_duration_ms(ogg_page(opus, 0) + ogg_page("z", 480312), SoundFormat::ogg), 10000U);
  EXPECT_EQ(sound_duration_ms("OggS", SoundFormat::ogg), std::nullopt);

  // MP3: constant rate with an ID3v1 tag, a Xing header, an ID3v2 tag before the frames.
  std::string frame_cbr = std::string("\xFF\xFB\x90\x00", 4);  // MPEG-1 Layer III 128 kbit/s 44.1 kHz
  std::string cbr = frame_cbr + std::string(160000 - 4 - 128, '\0') + "TAG" + std::string(125, '\0');
  EXPECT_EQ(sound_duration_ms(cbr, SoundFormat::mp3), 9992U);
  std::string xing = frame_cbr + std::string(32, '\0') + "Xing" + be32(1) + be32(383) + std::string(100, '\0');
  EXPECT_EQ(sound_duration_ms(xing, SoundFormat::mp3), 10004U);
  std::string id3 = std::string("ID3\x04\x00\x00\x00\x00\x00\x0A", 10) + std::string(10, '\0') + cbr;
  EXPECT_EQ(sound_duration_ms(id3, SoundFormat::mp3), 9992U);
  std::string lost = std::string("ID3\x04\x00\x00\x00\x00\x00\x00", 10) + std::string(70000, '\0') + frame_cbr + "xxxx";
  EXPECT_EQ(sound_duration_ms(lost, SoundFormat::mp3), std::nullopt);
  std::string layer2 = std::string("\xFF\xFD\x90\x00", 4) + std::string(100, '\0');
  EXPECT_EQ(sound_duration_ms(layer2, SoundFormat::mp3), std::nullopt);
  EXPECT_EQ(sound_duration_ms("", SoundFormat::mp3), std::nullopt);
  // An MPEG-2 frame at 22,050 Hz counts 576 samples per frame.
  std::string mpeg2 =
      std::string("\xFF\xF3\x80\x00", 4) + std::string(17, '\0') + "Xing" + be32(1) + be32(100) + "....";
  EXPECT_EQ(sound_duration_ms(mpeg2, SoundFormat::mp3), 100U * 576 * 1000 / 22050);
}

TEST(SoundLibrary, ImportRenameListForget) {
  TempDir dir;
  fs::path folder = dir.path() / "overlay-sounds";
  SoundLibrary library(folder, {});
  EXPECT_TRUE(library.list().empty());

  std::string mp3 = mp3_tone(1.0);
  auto item = library.import(mp3, SoundFormat::mp3, "  ");
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ(item->name, "son");
  EXPECT_TRUE(is_library_sound_name(item->file));
  EXPECT_EQ(item->size, mp3.size());
  EXPECT_TRUE(fs::exists(folder / "library.json"));

  EXPECT_EQ(library.import(wav_tone(0.1), SoundFormat::mp3, "x").error(), "Ce fichier n'est pas un son mp3 valide.");
  EXPECT_EQ(library.import("x", SoundFormat::ogg, "x").error(), "Ce fichier n'est pas un son ogg valide.");
  std::string big = "ID3" + std::string(kMaxSoundBytes - 2, '\0');
  EXPECT_EQ(library.import(big, SoundFormat::mp3, "x").error(), std::string(kTooLargeSound));
  big.pop_back();
  EXPECT_TRUE(library.import(big, SoundFormat::mp3, "Gros"));

  // A file without an index entry lists under its default name; names sort without case.
  std::string loose = "s-abcdef0123456789.wav";
  write(folder / loose, wav_tone(0.5));
  ASSERT_TRUE(library.rename(item->file, "b"));
  auto list = library.list();
  ASSERT_EQ(list.size(), 3U);
  EXPECT_EQ(list[0].name, "b");
  EXPECT_EQ(list[1].name, "Gros");
  EXPECT_EQ(list[2].name, "Son abcdef");
  EXPECT_EQ(list[2].duration_ms, 500U);

  // A link inside the library is no library sound.
  std::string link = "s-1111111111111111.wav";
  fs::create_symlink(folder / loose, folder / link);
  EXPECT_EQ(library.resolve(link), std::nullopt);

  // The index read back; an index that repeats a key is unreadable as a whole.
  SoundNames names = load_sound_names(folder);
  EXPECT_EQ(names.at(item->file), "b");
  write(folder / "library.json", R"({"s-0123456789abcdef.mp3": {"name": "a", "name": "b"}})");
  EXPECT_TRUE(load_sound_names(folder).empty());
  write(folder / "library.json", R"({"s-0123456789abcdef.mp3": [{"name": "a", "x": 1}], "bad": {"name": "c"}})");
  EXPECT_EQ(load_sound_names(folder), (SoundNames{{"s-0123456789abcdef.mp3", "a"}}));

  library.forget(item->file);
  EXPECT_FALSE(load_sound_names(folder).contains(item->file));
}

TEST(SoundLibrary, ReadLimitIsTwoMebibytes) {
  TempDir dir;
  write(dir.path() / "a.mp3", std::string(kMaxSoundBytes, 'x'));
  write(dir.path() / "b.mp3", std::string(kMaxSoundBytes + 1, 'x'));
  EXPECT_TRUE(read_library_sound(dir.path() / "a.mp3"));
  EXPECT_EQ(read_library_sound(dir.path() / "b.mp3").error(), std::string(kTooLargeSound));
  EXPECT_TRUE(read_library_sound(dir.path() / "c.mp3").error().starts_with("Impossible de lire le son : "));
}

std::size_t count_frames(DecodedSource& source) {
  std::vector<float> buffer(4096 * static_cast<std::size_t>(source.channels()));
  std::size_t total = 0;
  while (std::size_t n = source.read(buffer.data(), 4096)) total += n;
  return total;
}

TEST(Decode, CutsSizesCacheAndHints) {
  TempDir dir;
  SoundByteCache cache;
  write(dir.path() / "tone.wav", wav_tone(5.0, 48000));
  PlayRequest request{FileSource{dir.path() / "tone.wav"}, 4000, 1, 1500, 100};
  auto cut = decode_sound(request, cache);
  ASSERT_TRUE(cut);
  EXPECT_EQ(count_frames(**cut), 2500U * 48);  // 1.5 s to 4 s, measured in samples
  request.start_ms = 4000;
  request.end_ms = 1500;
  EXPECT_EQ(count_frames(**decode_sound(request, cache)), 0U);
  request.start_ms = 0;
  request.end_ms.reset();
  EXPECT_EQ(count_frames(**decode_sound(request, cache)), 5U * 48000);

  // The same bytes in every format; Ogg data behind a name without extension still plays.
  write(dir.path() / ".ogg", ogg_tone(1.0));
  write(dir.path() / "noext", mp3_tone(1.0));
  for (std::string name : {".ogg", "noext"}) {
    auto source = decode_sound(PlayRequest{FileSource{dir.path() / name}, {}, 1, 0, 100}, cache);
    ASSERT_TRUE(source) << name << source.error().debug();
    EXPECT_EQ(count_frames(**source), 44100U) << name;  // gapless: the encoder's padding is gone
  }
  EXPECT_EQ(file_hint(dir.path() / ".ogg"), "mp3");
  EXPECT_EQ(file_hint("C:\\sons\\a.MP3"), "mp3");
  EXPECT_EQ(file_hint("a."), "");

  // Sizes: exactly 2 MiB is read (and refused by the decoder), one byte more is never cached.
  write(dir.path() / "big.mp3", std::string(kMaxSoundBytes + 1, 'x'));
  auto big = decode_sound(PlayRequest{FileSource{dir.path() / "big.mp3"}, {}, 1, 0, 100}, cache);
  EXPECT_EQ(big.error().debug(), "Read(\"fichier trop volumineux\")");
  write(dir.path() / "edge.mp3", std::string(kMaxSoundBytes, 'x'));
  auto edge = decode_sound(PlayRequest{FileSource{dir.path() / "edge.mp3"}, {}, 1, 0, 100}, cache);
  EXPECT_EQ(edge.error().kind, SoundLoadError::Kind::decode);
  EXPECT_NE(cache.find(dir.path() / "edge.mp3"), nullptr);
  EXPECT_EQ(cache.find(dir.path() / "big.mp3"), nullptr);
  auto missing = decode_sound(PlayRequest{FileSource{dir.path() / "none.mp3"}, {}, 1, 0, 100}, cache);
  EXPECT_EQ(missing.error().kind, SoundLoadError::Kind::read);
}

// A small file can last longer than any trigger sound: decoding stops at 10 minutes.
TEST(Decode, NeverPastTenMinutes) {
  TempDir dir;
  write(dir.path() / "long.wav", testing::encode_tone(SF_FORMAT_WAV | SF_FORMAT_GSM610, 660, 8000));
  ASSERT_LT(fs::file_size(dir.path() / "long.wav"), kMaxSoundBytes);
  SoundByteCache cache;
  auto whole = decode_sound(PlayRequest{FileSource{dir.path() / "long.wav"}, {}, 1, 0, 100}, cache);
  ASSERT_TRUE(whole);
  EXPECT_EQ(count_frames(**whole), 600U * 8000);
  auto tail = decode_sound(PlayRequest{FileSource{dir.path() / "long.wav"}, 650'000, 1, 599'000, 100}, cache);
  EXPECT_EQ(count_frames(**tail), 1000U * 8);
}

TEST(Decode, CacheKeepsSixteenFilesFirstInFirstOut) {
  SoundByteCache cache;
  auto bytes = std::make_shared<const std::string>("x");
  EXPECT_EQ(path_cache_key("C:\\sons\\a.MP3"), path_cache_key("C:/sons//a.MP3"));
  EXPECT_NE(path_cache_key("C:\\sons\\a.MP3"), path_cache_key("C:\\sons\\A.mp3"));
  for (int i = 0; i < 16; ++i) cache.add("f" + std::to_string(i), bytes);
  EXPECT_NE(cache.find("f0"), nullptr);  // a hit does not refresh the entry
  cache.add("f16", bytes);
  EXPECT_EQ(cache.find("f0"), nullptr);
  EXPECT_NE(cache.find("f1"), nullptr);
  EXPECT_EQ(cache.size(), 16U);
}

}  // namespace
}  // namespace trovalen::audio
