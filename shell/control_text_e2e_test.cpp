// Texts holding every control character, the line and paragraph separators and non-characters,
// through the real shell's web channel on the offscreen platform with the real back end: a screen
// item's name kept in "screens.json" comes back in a command's answer and a simulated gift's name
// in the pushed live event, both intact, and the main window keeps answering. (One review saw the
// main window stop answering after such an answer.)
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"

#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <filesystem>
#include <string>

namespace trovalen::shell {
namespace control_text_e2e {
namespace {

using trovalen::testing::TempDir;
using trovalen::testing::write_file;

using testing::ProgramRun;
using testing::run_js;
using testing::shows;
using testing::wait_until;

// In the page: U+0000 to U+001F, U+007F to U+009F, U+2028, U+2029, U+FFFE and U+FFFF between
// letters, and the code units of a text.
constexpr const char* kHostileScript =
    "window.__hostile = 'a' + [...Array(32).keys(), ...Array.from({length: 33}, (_, i) => 0x7f + i),"
    " 0x2028, 0x2029, 0xfffe, 0xffff].map((c) => String.fromCharCode(c)).join('') + 'z';"
    "window.__codes = (t) => Array.from(String(t), (c) => c.charCodeAt(0)).join(',');";

// The same text as JSON escapes, for the stored file.
std::string hostile_json() {
  std::string text = "a";
  auto escape = [&](unsigned code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
    text += buffer;
  };
  for (unsigned c = 0; c < 32; ++c) escape(c);
  for (unsigned c = 0x7f; c < 0xa0; ++c) escape(c);
  for (unsigned c : {0x2028u, 0x2029u, 0xfffeu, 0xffffu}) escape(c);
  return text + "z";
}

TEST(ControlTextEndToEnd, AnswersAndEventsHoldingControlCharactersReachThePageIntact) {
  TempDir dir;
  const std::filesystem::path data = dir / "Roaming" / "com.trovalen.zeza";
  std::filesystem::create_directories(data);
  const std::string hostile = hostile_json();
  write_file(data / "screens.json",
             R"({"screens":[{"id":"0a1b2c3d","name":"Écran )" + hostile +
                 R"(","simultaneous":false,"gap_ms":300,"items":[{"id":"f-0123456789abcdef","name":")" + hostile +
                 R"(","file":"f-0123456789abcdef.png","kind":"image","bytes":10,"enabled":true}]}]})");
  ProgramRun run(dir, "web");
  ASSERT_TRUE(run.ok());
  QWebEnginePage* page = run.shell().window("main")->page();
  ASSERT_TRUE(shows(page, ".page h1"));
  run_js(page, kHostileScript);
  run_js(page,
         "window.__seen = null; (async () => {"
         " const api = window.__TROVALEN__; const events = [];"
         " await api.listen('zeza_event', (e) => events.push(e.payload));"
         " const screens = await api.invoke('screens_list', {});"
         " await api.invoke('simulate_zeza', {viewerId: null, viewerNick: null, giftName: window.__hostile,"
         "   giftId: 5655, groupId: null, gapMs: 0, diamonds: 1, countEach: 1, events: 1, streakable: false,"
         "   finishedEach: true});"
         " const end = Date.now() + 20000;"
         " while (!events.some((e) => e.kind && e.kind.type === 'gift') && Date.now() < end)"
         "   await new Promise((r) => setTimeout(r, 50));"
         " const gift = events.find((e) => e.kind && e.kind.type === 'gift');"
         " window.__seen = {item: __codes(screens[0].items[0].name), screen: __codes(screens[0].name),"
         "   gift: gift ? __codes(gift.kind.gift_name) : null,"
         "   after: (await api.invoke('screens_list', {})).length};"
         "})().catch((e) => { window.__seen = {error: String(e)}; });");
  ASSERT_TRUE(wait_until([&] { return run_js(page, "window.__seen !== null").toBool(); }));
  const QString expected = run_js(page, "__codes(__hostile)").toString();
  ASSERT_EQ(expected.count(','), 70) << expected.toStdString();
  EXPECT_EQ(run_js(page, "window.__seen.error || ''").toString(), QString());
  EXPECT_EQ(run_js(page, "window.__seen.item").toString(), expected);
  EXPECT_EQ(run_js(page, "window.__seen.screen").toString(), run_js(page, "__codes('Écran ' + __hostile)").toString());
  EXPECT_EQ(run_js(page, "window.__seen.gift").toString(), expected);
  EXPECT_EQ(run_js(page, "window.__seen.after").toInt(), 1);

  // The screens page draws them as text, and the window still answers a click.
  run_js(page, "document.querySelector('#sidebar [data-page=\"ecrans\"]').click()");
  EXPECT_TRUE(wait_until([&] { return run_js(page, "document.body.textContent.includes('Écran a')").toBool(); }));
  run_js(page, "document.querySelector('#sidebar [data-page=\"accueil\"]').click()");
  EXPECT_TRUE(
      wait_until([&] { return run_js(page, "!!document.querySelector('.home-activity, .page h1')").toBool(); }));
  auto answered = run.command("screens_list");
  ASSERT_TRUE(answered) << answered.error();
}

}  // namespace
}  // namespace control_text_e2e
}  // namespace trovalen::shell
