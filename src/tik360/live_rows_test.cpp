#include "tik360/live_rows.h"

#include "base/json.h"
#include "base/siphash.h"
#include "tik360/tik360_status.h"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::tik360 {
namespace {

namespace bj = boost::json;

bj::value parse(std::string_view text) { return *json::parse_strict(text); }

TEST(LiveRows, PageTargetsAreTheDashboardPagesOnTheExpectedPort) {
  const bj::value list = parse(R"([
    {"type": "page", "url": "http://127.0.0.1:5173/#/leaderboard", "webSocketDebuggerUrl": "ws://127.0.0.1:9222/devtools/page/A"},
    {"type": "page", "url": "http://127.0.0.1:5173/index.html", "webSocketDebuggerUrl": "ws://127.0.0.1:9222/devtools/page/B"},
    {"type": "service_worker", "url": "http://127.0.0.1:5173/#/", "webSocketDebuggerUrl": "ws://127.0.0.1:9222/devtools/page/C"},
    {"type": "page", "url": "http://127.0.0.1:5173/#/", "webSocketDebuggerUrl": "ws://127.0.0.1:9333/devtools/page/D"},
    {"type": "page", "url": "http://127.0.0.1:5173/#/", "webSocketDebuggerUrl": "ws://127.0.0.1:9222@evil.example/x"},
    {"type": "page", "url": "https://127.0.0.1:5173/#/", "webSocketDebuggerUrl": "ws://127.0.0.1:9222/devtools/page/F"},
    "not an object",
    {"type": "page", "url": "http://127.0.0.1:1/#/x", "webSocketDebuggerUrl": "ws://127.0.0.1:9222/devtools/page/G"}
  ])");
  EXPECT_EQ(page_targets(list, 9222),
            (std::vector<std::pair<std::string, std::string>>{
                {"http://127.0.0.1:5173/#/leaderboard", "ws://127.0.0.1:9222/devtools/page/A"},
                {"http://127.0.0.1:1/#/x", "ws://127.0.0.1:9222/devtools/page/G"}}));
  EXPECT_TRUE(page_targets(parse("{}"), 9222).empty());
}

TEST(LiveRows, ScriptFailuresByTheirTags) {
  const auto exception = [](std::string text) { return EvalError{EvalError::Kind::exception, {}, std::move(text)}; };
  EXPECT_EQ(map_eval_error(exception("Error: TROVALEN_NO_QUERY TROVALEN_NO_CLIENT"), Tik360Board::taps).kind,
            Tik360Status::Kind::no_client);
  EXPECT_EQ(map_eval_error(exception("Error: TROVALEN_NO_QUERY"), Tik360Board::taps),
            (Tik360Status{Tik360Status::Kind::no_query, {}, Tik360Board::taps}));
  const std::string first = std::string(150, 'a') + "ééééééééééééééééééééééééééééééééééééééééééééééééééé";
  EXPECT_EQ(map_eval_error(exception(first + "\r\nat line 2"), Tik360Board::points),
            (Tik360Status{Tik360Status::Kind::bad_page, std::string(150, 'a') + "éééééééééé", Tik360Board::points}));
  EXPECT_EQ(map_eval_error(EvalError{EvalError::Kind::status, Tik360Status::cdp("x"), {}}, Tik360Board::gifts),
            Tik360Status::cdp("x"));
  EXPECT_EQ(status_message(Tik360Status{Tik360Status::Kind::no_query, {}, Tik360Board::gifts}),
            "La liste « Classement cadeaux » de TIK360 est introuvable (requête giftData introuvable) : TIK360 a "
            "peut-être changé ; utilise l'import CSV.");
  EXPECT_EQ(status_message(Tik360Status::of(Tik360Status::Kind::cancelled)),
            "Récupération annulée : rien n'a été modifié.");
  EXPECT_EQ(status_diagnostic(Tik360Status{Tik360Status::Kind::bad_page, "a\"b", Tik360Board::taps}),
            R"(BadPage("a\"b", Tapotages))");
}

TEST(LiveRows, TextsAndCountsOfThePagesValues) {
  struct Case {
    std::string_view json;  // the value, or "" for missing
    std::string text;
    std::uint64_t count;
  };
  const Case cases[] = {
      {"", "", 0},
      {"null", "", 0},
      {"[1]", "", 0},
      {"true", "true", 0},
      {"12.0", "12", 12},
      {"2.5", "2.5", 3},
      {"-2", "-2", 0},
      {"-0.0", "0", 0},
      {"1e300", "", 18446744073709551615u},
      {R"(" 3,6 ")", " 3,6 ", 4},
      {R"("1,234")", "1,234", 0},  // refused, not read as 1
      {R"("1,23")", "1,23", 1},
      {R"("abc")", "abc", 0},
      {R"("15")", "15", 15},
      {R"("+7")", "+7", 7},
      {R"("1e3")", "1e3", 1000},
      {"0.1", "0.1", 0},
      {"18446744073709551615", "18446744073709551615", 18446744073709551615u},
  };
  for (const Case& c : cases) {
    const std::optional<bj::value> value = c.json.empty() ? std::nullopt : std::optional(parse(c.json));
    const bj::value* p = value ? &*value : nullptr;
    if (c.json != "1e300") {
      EXPECT_EQ(json_text(p), c.text) << c.json;
    }
    EXPECT_EQ(json_count(p), c.count) << c.json;
  }
  EXPECT_EQ(raw_rows(parse(R"([{"user_id": "7", "total_diamonds_donated": 12.0, "total_likes_sent": 2.5}, 3])")),
            (std::vector<RawRow>{{"7", "", "", "12", "2.5", "", "", ""}}));
}

TEST(LiveRows, GiftAnswerRowsAndSummary) {
  const auto read = parse_gift_read(parse(R"({"scanned": 40, "gifts": [
    {"id": "15", "name": "Rose", "rows": [
      {"user_id": " 007 ", "count": "3,6", "coins": 4, "unique_id": "lea", "nickname": "Léa", "avatar": ""},
      {"user_id": "0000", "count": 1, "coins": 1},
      {"user_id": "12a", "count": 1, "coins": 1},
      {"user_id": "1234567890123456789012345", "count": 1, "coins": 1},
      {"user_id": 42, "count": 0, "coins": 5, "nickname": 9},
      {"user_id": "8", "count": 0, "coins": 0}]},
    {"id": 0, "name": "Zero", "rows": [{"user_id": "1", "count": 1, "coins": 1}]},
    {"id": 16, "name": 99, "rows": "none"}
  ]})"));
  EXPECT_EQ(read.scanned, 40u);
  ASSERT_EQ(read.rows.size(), 2u);
  EXPECT_EQ(read.rows[0].user_id, "007");
  EXPECT_EQ(read.rows[0].gift_id, 15u);
  EXPECT_EQ(read.rows[0].gift_name, "Rose");
  EXPECT_EQ(read.rows[0].count, 4u);
  EXPECT_EQ(read.rows[0].avatar, std::optional<std::string>(""));
  EXPECT_EQ(read.rows[1].user_id, "42");
  EXPECT_EQ(read.rows[1].nickname, "9");
  EXPECT_EQ(read.rows[1].avatar, std::nullopt);

  std::vector<Tik360GiftRow> rows;
  const std::pair<const char*, std::uint64_t> gifts[] = {{"B", 9}, {"A", 9}, {"C", 7}, {"D", 5}, {"E", 3}, {"F", 1}};
  std::uint64_t id = 1;
  for (const auto& [name, count] : gifts)
    rows.push_back(Tik360GiftRow{name, "7", "", "", std::nullopt, id++, count, 1});
  rows.push_back(Tik360GiftRow{"B again", "8", "", "", std::nullopt, 1, 1, 1});
  const GiftReadSummary summary = summarize_gift_read(rows, true);
  EXPECT_EQ(summary.top, (std::vector<GiftTop>{{"B", 10}, {"A", 9}, {"C", 7}, {"D", 5}, {"E", 3}}));
  EXPECT_EQ(summary.rows, 7u);
  EXPECT_EQ(summary.viewers, 2u);
  EXPECT_EQ(summary.gifts, 6u);
  EXPECT_TRUE(summary.replaces);
  EXPECT_EQ(summary.fingerprint.size(), 16u);
  EXPECT_EQ(summarize_gift_read(rows, false).fingerprint, summary.fingerprint);
  rows.back().count = 2;
  EXPECT_NE(summarize_gift_read(rows, false).fingerprint, summary.fingerprint);
  // The bytes of one row: gift id, user id and 0xFF, count, coins (numbers 8 bytes little-endian).
  std::vector<std::uint8_t> message = {5, 0, 0, 0, 0, 0, 0, 0, '4', '2', 0xFF, 3, 0, 0,
                                       0, 0, 0, 0, 0, 1, 1, 0, 0,   0,   0,    0, 0};
  EXPECT_EQ(summarize_gift_read({Tik360GiftRow{"g", "42", "", "", std::nullopt, 5, 3, 257}}, false).fingerprint,
            fmt::format("{:016x}", siphash13(SipKey{}, message)));
}

TEST(LiveRows, PendingReadExcerptsAndLiterals) {
  PendingGiftRead pending;
  EXPECT_FALSE(pending.read_for(""));
  pending.store("abc", {Tik360GiftRow{"g", "7", "", "", std::nullopt, 1, 1, 1}});
  ASSERT_TRUE(pending.read_for("abc"));
  EXPECT_EQ(pending.read_for("abc")->size(), 1u);
  EXPECT_FALSE(pending.read_for("ABC"));

  const std::string exactly(298, 'x');
  EXPECT_EQ(json_excerpt(bj::value(exactly)), "\"" + exactly + "\"");
  const std::string longer(299, 'x');
  EXPECT_EQ(json_excerpt(bj::value(longer)), "\"" + longer + "…");
  EXPECT_EQ(js_string_literal("a\"b\n</script>"), R"("a\"b\n</script>")");
}

}  // namespace
}  // namespace trovalen::tik360
