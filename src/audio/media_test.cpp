// The media library: names, content sniffing, video durations, the folder at start-up, and the
// media commands over a real folder.
#include "async/runtime.h"
#include "audio/command_harness_test.h"
#include "audio/media_commands.h"
#include "audio/media_library.h"
#include "base/files.h"
#include "base/json.h"
#include "base/json_mapping.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <fstream>
#include <optional>

namespace trovalen::audio {
namespace {

namespace fs = std::filesystem;
using commands::CommandResult;
using commands::Json;
using trovalen::testing::TempDir;

std::string big_endian32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * (3 - i)));
  return s;
}
std::string box(std::string_view type, std::string_view body) {
  return big_endian32(static_cast<std::uint32_t>(8 + body.size())) + std::string(type) + std::string(body);
}
// An MP4 whose "moov" comes after its media data: 90,000 units (or `units`) at 1,000 per second.
std::string mp4_moov_last(std::string_view brand = "isom", std::uint32_t units = 90000) {
  std::string mvhd = std::string(4, '\0') + big_endian32(0) + big_endian32(0) + big_endian32(1000) +
                     big_endian32(units) + std::string(80, '\0');
  return box("ftyp", std::string(brand) + big_endian32(0) + "isommp41") + box("mdat", std::string(5000, 'x')) +
         box("moov", box("mvhd", mvhd));
}
// A WebM header, segment and info with an 8-byte Duration (in timecode units), or none.
std::string webm(std::optional<double> duration) {
  std::string info_body = "\x2A\xD7\xB1\x83\x0F\x42\x40";  // TimecodeScale 1,000,000
  if (duration) {
    auto bits = std::bit_cast<std::uint64_t>(*duration);
    info_body += std::string("\x44\x89\x88", 3);
    for (int i = 7; i >= 0; --i) info_body.push_back(static_cast<char>(bits >> (8 * i)));
  }
  std::string info = std::string("\x15\x49\xA9\x66", 4) + static_cast<char>(0x80 | info_body.size()) + info_body;
  std::string header = std::string("\x1A\x45\xDF\xA3", 4) + "\x84" + "\x42\x82\x81\x77";
  return header + std::string("\x18\x53\x80\x67\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12) + info;
}
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(60, '\0');
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, '\0');

TEST(MediaNames, ExtensionsNamesAndSniffing) {
  EXPECT_EQ(media_kind_of("JPEG"), MediaFormat::jpg);
  EXPECT_EQ(media_kind_of("M4V"), MediaFormat::mp4);
  EXPECT_EQ(media_kind_of("tiff"), std::nullopt);
  EXPECT_EQ(media_kind_of(""), std::nullopt);
  EXPECT_EQ(is_library_media_name("m-0123456789abcdef.webm"), MediaFormat::webm);
  for (std::string_view bad :
       {"m-0123456789ABCDEF.png", "m-0123456789abcdef.jpeg", "m-0123456789abcde.png", "m-0123456789abcdef.png.png"}) {
    EXPECT_EQ(is_library_media_name(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(sniff_media_format(kPng), MediaFormat::png);
  EXPECT_EQ(sniff_media_format(kJpeg), MediaFormat::jpg);
  EXPECT_EQ(sniff_media_format("RIFF\0\0\0\0WEBPVP8 "), std::nullopt);  // cut at the NUL: too short
  EXPECT_EQ(sniff_media_format(std::string("RIFF\0\0\0\0WEBPVP8 ", 16)), MediaFormat::webp);
  EXPECT_EQ(sniff_media_format("GIF89a.."), MediaFormat::gif);
  EXPECT_EQ(sniff_media_format(mp4_moov_last()), MediaFormat::mp4);
  EXPECT_EQ(sniff_media_format(mp4_moov_last("qt  ")), std::nullopt);
  EXPECT_EQ(sniff_media_format(webm(1.0)), MediaFormat::webm);
  EXPECT_EQ(sniff_media_format("\x1A\x45\xDF\xA3"), MediaFormat::webm);
  EXPECT_EQ(sniff_media_format(""), std::nullopt);
}

TEST(MediaDurations, Mp4AndWebm) {
  std::istringstream mp4(mp4_moov_last());
  EXPECT_EQ(mp4_file_duration_ms(mp4), 90000U);
  std::istringstream truncated(mp4_moov_last().substr(0, 5000));
  EXPECT_EQ(mp4_file_duration_ms(truncated), std::nullopt);
  // A fragmented file's header says 0: its length is unknown, not half a second.
  std::istringstream fragmented(mp4_moov_last("isom", 0));
  EXPECT_EQ(mp4_file_duration_ms(fragmented), std::nullopt);
  EXPECT_EQ(webm_duration_ms(webm(12345.4)), 12345U);
  EXPECT_EQ(webm_duration_ms(webm(0.0)), 0U);  // an empty video is still a video
  EXPECT_EQ(webm_duration_ms(webm(-1.0)), std::nullopt);
  EXPECT_EQ(webm_duration_ms(webm(std::nullopt)), std::nullopt);
}

TEST(MediaLibrary, FolderAtStartUp) {
  TempDir dir;
  fs::path folder = dir.path() / "media";
  fs::create_directories(folder / ".tmp-folder");
  std::ofstream(folder / ".tmp-0123") << "leftover";
  std::ofstream(folder / "m-0123456789abcdef.png") << kPng;
  std::ofstream(folder / "m-1111111111111111.mp4") << "x";
  std::ofstream(folder / "notes.txt") << "x";
  std::ofstream(folder / "library.json")
      << R"({"m-0123456789abcdef.png": {"name": "Logo", "duration_ms": 5, "x": 1}, "m-ffffffffffffffff.gif": {"name": "gone"}})";
  MediaLibrary library(folder, load_media_entries(folder));
  EXPECT_FALSE(fs::exists(folder / ".tmp-0123"));
  EXPECT_TRUE(fs::exists(folder / ".tmp-folder"));
  auto list = library.list();
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(json::to_compact(json::to_json(list[0])),
            R"({"file":"m-0123456789abcdef.png","name":"Logo","kind":"image","size":68,"duration_ms":null})");
  EXPECT_EQ(list[1].name, "Média 111111");
  EXPECT_EQ(list[1].duration_ms, std::nullopt);
  // A value that gives a key twice spoils the whole index: names and durations are lost.
  std::ofstream(folder / "library.json", std::ios::trunc)
      << R"({"m-0123456789abcdef.png": {"name": "a", "name": "b"}})";
  EXPECT_EQ(MediaLibrary(folder, load_media_entries(folder)).find("m-0123456789abcdef.png")->name, "Média 012345");
}

// Regression: a source that failed while it was copied read « Impossible de copier le média :
// erreur de lecture », whatever the system said; the copy says the cause, whether the source or
// the library's disk failed it, and leaves no temporary file.
TEST(MediaLibrary, RegressionAFailedCopySaysItsCause) {
  TempDir dir;
  const fs::path source = dir.path() / "picked" / "logo.png";
  const fs::path folder = dir.path() / "media";
  fs::create_directories(source.parent_path());
  std::ofstream(source, std::ios::binary) << kPng;
  // Opened as the import opens it; its reading fails once the failure is set.
  auto opened = files::NamedFile::open(source);
  ASSERT_TRUE(opened);
  enum class Failing { source, library_folder };
  struct Case {
    Failing failing;
    int code;
    std::string_view cause;
  };
  const Case cases[] = {
      {Failing::source, EIO, "erreur de lecture ou d'écriture du disque"},
      {Failing::source, EACCES, "accès refusé"},
      {Failing::library_folder, ENOSPC, "plus de place sur le disque"},
      {Failing::library_folder, EROFS, "disque en lecture seule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    const std::error_code code(c.code, std::system_category());
    std::optional<files::ReadFailureForTesting> unreadable;
    std::optional<files::WriteFailureForTesting> refusing;
    if (c.failing == Failing::source) {
      unreadable.emplace(source, code);
    } else {
      refusing.emplace(folder, code);
    }
    auto copied = copy_into_library(*opened, MediaFormat::png, folder, "logo.png");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "Impossible de copier le média : " + std::string(c.cause));
    EXPECT_TRUE(fs::is_empty(folder)) << "no temporary copy left";
  }
  auto copied = copy_into_library(*opened, MediaFormat::png, folder, "logo.png");
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(copied->name, "logo");
}

struct MediaCommands : ::testing::Test, testing::CommandHarness {
  TempDir dir;
  std::shared_ptr<MediaLibrary> library = std::make_shared<MediaLibrary>(dir.path() / "media", MediaEntries{});
  std::shared_ptr<MediaOverlayUsersSlot> slot = std::make_shared<MediaOverlayUsersSlot>();

  struct Users final : MediaOverlayUsers {
    std::vector<MediaUser> users;
    std::vector<std::string> calls;
    std::vector<MediaUser> find(std::string_view) override { return users; }
    std::expected<void, std::string> clear_media(std::string_view file) override {
      calls.push_back("clear " + std::string(file));
      users.clear();
      return {};
    }
    void end_plays(std::string_view file) override { calls.push_back("end " + std::string(file)); }
  };
  std::shared_ptr<Users> users = std::make_shared<Users>();

  MediaCommands() {
    slot->replace(users);
    register_media_commands(table, MediaCommandDeps{library, slot});
  }
  CommandResult import(std::string_view name, std::string_view bytes) {
    fs::path path = dir.path() / "picked" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return call("media_import", boost::json::object{{"path", path.string()}});
  }
};

TEST_F(MediaCommands, ImportChecksNameSizeAndContent) {
  auto photo = import("Photo.JPEG", kJpeg);
  ASSERT_TRUE(photo) << photo.error();
  EXPECT_TRUE(photo->at("file").as_string().ends_with(".jpg"));
  EXPECT_EQ(photo->at("name"), "Photo");
  EXPECT_EQ(photo->at("kind"), "image");
  auto clip = import("   clip   vidéo .m4v", mp4_moov_last());
  ASSERT_TRUE(clip) << clip.error();
  EXPECT_TRUE(clip->at("file").as_string().ends_with(".mp4"));
  EXPECT_EQ(clip->at("name"), "clip vidéo");
  EXPECT_EQ(clip->at("duration_ms"), 90000);
  EXPECT_EQ(import("  .webm", webm(std::nullopt))->at("name"), "Média");
  EXPECT_EQ(ui.named("media_changed").size(), 3U);
  EXPECT_EQ(ui.named("media_changed").back().payload.as_array().size(), 3U);

  const std::string unsupported =
      "Format non pris en charge : choisissez une image ou une vidéo (PNG, JPG, WebP, GIF, MP4 ou WebM).";
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  std::vector<Case> cases = {
      {"image.jpg", kPng, "Ce fichier n'est pas un fichier JPG valide."},
      {"anim.gif", "", "Ce fichier n'est pas un fichier GIF valide."},
      {"film.mp4", mp4_moov_last("qt  "), unsupported},
      {"texte.mp4", "bonjour, ceci n'est pas une vidéo", "Ce fichier n'est pas un fichier MP4 valide."},
      {".png", kPng, unsupported},
      {"sans", kPng, unsupported},
      {"clip.avi", kPng, unsupported},
  };
  for (const Case& c : cases) EXPECT_EQ(import(c.name, c.bytes).error(), c.error) << c.name;

  fs::path big = dir.path() / "picked" / "big.png";
  std::ofstream(big) << kPng;
  fs::resize_file(big, kMaxMediaBytes + 1);
  EXPECT_EQ(call("media_import", boost::json::object{{"path", big.string()}}).error(),
            "Fichier trop volumineux (100 Mo maximum).");
  EXPECT_EQ(ui.named("media_changed").size(), 3U);
  for (const auto& entry : fs::directory_iterator(dir.path() / "media")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp-"));
  }
}

// Importing a named pipe never answered (the open waits for a writer, and the stuck thread held
// up the exit): the entry's kind is looked at before anything opens it. A link is refused too,
// even to a good image.
TEST_F(MediaCommands, ANamedPipeOrALinkIsRefusedWithoutBeingOpened) {
  const fs::path picked = dir.path() / "picked";
  fs::create_directories(picked);
  ASSERT_EQ(::mkfifo((picked / "tube.png").c_str(), 0600), 0);
  EXPECT_EQ(call("media_import", boost::json::object{{"path", (picked / "tube.png").string()}}).error(),
            "« tube.png » n'est pas un fichier (un dossier, un périphérique ?) : choisis un fichier.");
  std::ofstream(picked / "vraie.png", std::ios::binary) << kPng;
  fs::create_symlink(picked / "vraie.png", picked / "lien.png");
  EXPECT_EQ(call("media_import", boost::json::object{{"path", (picked / "lien.png").string()}}).error(),
            "« lien.png » passe par un lien symbolique : choisis le fichier lui-même.");
  EXPECT_TRUE(call("media_import", boost::json::object{{"path", (picked / "vraie.png").string()}}));
}

TEST_F(MediaCommands, RenameListAndDelete) {
  std::string a(import("a.png", kPng)->at("file").as_string());
  std::string b(import("b.gif", "GIF89a" + std::string(20, '\0'))->at("file").as_string());
  EXPECT_EQ(call("media_rename", boost::json::object{{"file", a}, {"name", "  "}}).error(), "Donnez un nom au média.");
  EXPECT_EQ(call("media_rename", boost::json::object{{"file", "M" + a.substr(1)}, {"name", ""}}).error(),
            "Média introuvable.");
  EXPECT_EQ(call("media_rename", boost::json::object{{"file", a}, {"name", "C"}})->at("name"), "C");
  auto list = call("media_list")->as_array();
  EXPECT_EQ(list[0].at("name"), "b");
  EXPECT_EQ(list[1].at("name"), "C");

  users->users = {{"o1", "Média 1"}, {"o2", "Média 2"}};
  auto kept = call("media_delete", boost::json::object{{"file", a}});
  EXPECT_EQ(
      json::to_compact(*kept),
      R"({"deleted":false,"users":[{"overlay_id":"o1","overlay":"Média 1"},{"overlay_id":"o2","overlay":"Média 2"}]})");
  EXPECT_TRUE(users->calls.empty());
  auto deleted = call("media_delete", boost::json::object{{"file", a}, {"force", true}});
  EXPECT_EQ(deleted->at("deleted"), true);
  EXPECT_EQ(deleted->at("users").as_array().size(), 2U);
  EXPECT_EQ(users->calls, (std::vector<std::string>{"clear " + a, "end " + a}));
  EXPECT_FALSE(fs::exists(library->folder() / a));
  EXPECT_EQ(call("media_delete", boost::json::object{{"file", a}}).error(), "Média introuvable.");

  // An entry whose file is already gone is deleted all the same.
  fs::remove(library->folder() / b);
  EXPECT_EQ(json::to_compact(*call("media_delete", boost::json::object{{"file", b}})),
            R"({"deleted":true,"users":[]})");
  EXPECT_TRUE(call("media_list")->as_array().empty());
  EXPECT_EQ(json::to_compact(*call("media_users", boost::json::object{{"file", "x"}})), "[]");
}

}  // namespace
}  // namespace trovalen::audio
