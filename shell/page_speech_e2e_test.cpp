// The speech page in the real shell on the offscreen platform, with the real back end and the
// local voices of espeak-ng: the offline voices' card shows the packs the back end lists, turning
// speech on is saved, the test sentence takes its place in the queue and is spoken, and "Passer"
// stops it.
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"

#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <filesystem>

namespace trovalen::shell {
namespace speech_page_e2e {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

using testing::click;
using testing::ProgramRun;
using testing::run_js;
using testing::text_of;
using testing::wait_until;

TEST(SpeechPageEndToEnd, SavesTestsAndSkipsWithALocalVoice) {
  TempDir dir;
  const fs::path data = dir / "Roaming" / "com.trovalen.zeza";
  // A local voice by default, so that the test sentence never needs the online service.
  write_file(data / "tts.json", R"json({"default_voice": "windows:French_(France)", "rate": 60})json");
  ProgramRun run(dir, "web");
  ASSERT_TRUE(run.ok());
  QWebEnginePage* page = run.open_page("tts", ".tts-grid");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(wait_until([&] { return text_of(page, ".tts-voices .tts-voice-name") == "French (France)"; }))
      << text_of(page, ".tts-voices .tts-voice-name").toStdString();

  // The offline voices' card, from a build without the maker's packs: one sentence says so, with
  // no promise of a download, no packs waiting and nothing to retry.
  const QString absent = QString::fromUtf8(
      "Les voix hors ligne ne font pas partie de cette version de l'app : une voix Linux lit à leur place.");
  ASSERT_TRUE(wait_until([&] { return text_of(page, ".tts-offline .tts-download-text") == absent; }))
      << text_of(page, ".tts-offline .tts-download-text").toStdString();
  EXPECT_EQ(run_js(page,
                   "[...document.querySelectorAll('.tts-offline .card-body button')]"
                   ".filter((b) => !b.closest('[hidden]')).length")
                .toInt(),
            0);
  EXPECT_TRUE(run_js(page, "document.querySelector('.tts-offline .tts-packs').hidden").toBool());

  run_js(page, "document.querySelector('.tts-switch .toggle input').click()");
  ASSERT_TRUE(wait_until([&] { return read_file(data / "tts.json").find("\"enabled\": true") != std::string::npos; }));
  EXPECT_EQ(text_of(page, ".tts-enabled-text"), QString::fromUtf8("Activé"));

  click(page, ".tts-test");
  ASSERT_TRUE(wait_until([&] {
    return text_of(page, ".toast.success .toast-message") == QString::fromUtf8("Phrase de test ajoutée à la file.");
  })) << text_of(page, ".toast.error .toast-message").toStdString();
  ASSERT_TRUE(wait_until([&] { return !run_js(page, "document.querySelector('.tts-skip').disabled").toBool(); }))
      << text_of(page, ".tts-queue-text").toStdString();
  EXPECT_TRUE(text_of(page, ".tts-queue-text").startsWith(QString::fromUtf8("Lecture en cours")));
  click(page, ".tts-skip");
  EXPECT_TRUE(wait_until([&] {
    return text_of(page, ".tts-queue-text") == QString::fromUtf8("Aucun message en attente") &&
           run_js(page, "document.querySelector('.tts-skip').disabled").toBool();
  }));
  EXPECT_EQ(text_of(page, ".toast.error .toast-message"), QString());
}

}  // namespace
}  // namespace speech_page_e2e
}  // namespace trovalen::shell
