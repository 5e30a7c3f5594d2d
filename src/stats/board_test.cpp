#include "stats/board.h"

#include "fakes/zeza_test_data.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace trovalen::stats::board_test {
namespace {

using K = ZezaEventKind;

ZezaEvent by(std::string id, std::string nick, ZezaEventKind kind, std::int64_t ts = 100) {
  return trovalen::testing::viewer_event(std::move(id), std::move(nick), std::move(kind), ts);
}

K::Gift gift(std::uint32_t count, std::uint32_t diamonds, std::uint64_t id = 5655, bool streakable = false,
             bool finished = true) {
  return trovalen::testing::gift(count, diamonds, streakable, finished, id);
}

TEST(StatsBoard, LikesAndGiftsChangeTheBoardByTheRulesOfTheLive) {
  Board board;
  EXPECT_TRUE(apply_zeza_event(board, by("1", "Léa", K::Like{5, 99})));
  EXPECT_TRUE(apply_zeza_event(board, by("1", "Léa2", K::Like{3, 0})));
  EXPECT_EQ(board.likes.find("1")->likes, 8u) << "the event's count, not the room's total";
  EXPECT_EQ(board.likes.find("1")->viewer.nick, "Léa2") << "the latest nick";
  EXPECT_TRUE(apply_zeza_event(board, by("2", "Zoé", K::Like{0, 0}))) << "a like of 0 still makes its liker";
  EXPECT_EQ(board.likes.find("2")->likes, 0u);

  // A streak counts only at its end, with its final count.
  EXPECT_FALSE(apply_zeza_event(board, by("1", "Léa", gift(4, 5, 7, true, false))));
  EXPECT_TRUE(apply_zeza_event(board, by("1", "Léa", gift(12, 5, 7, true, true), 200)));
  EXPECT_EQ(board.donors.find("1")->diamonds, 60u);
  EXPECT_EQ(board.top_combo->count, 12u);
  // A dearer single gift takes the best gift, a bigger count the best combo; ties keep the first.
  EXPECT_TRUE(apply_zeza_event(board, by("2", "Zoé", gift(1, 500), 300)));
  EXPECT_TRUE(apply_zeza_event(board, by("3", "Bob", gift(100, 1), 400)));
  EXPECT_EQ(board.top_gift->viewer.id, "2");
  EXPECT_EQ(board.top_gift->at_ms, 300) << "the event's time stamp as it comes";
  EXPECT_EQ(board.top_combo->viewer.id, "3");
  EXPECT_TRUE(apply_zeza_event(board, by("4", "Ann", gift(1, 500), 500))) << "its donor changed";
  EXPECT_EQ(board.top_gift->viewer.id, "2") << "same price: the first stays";
  // A donor's best gift moves only for a strictly dearer one; its diamonds always add up.
  apply_zeza_event(board, by("3", "Bob", gift(0, 1, 8)));
  EXPECT_EQ(board.donors.find("3")->diamonds, 101u) << "a count of 0 counts as one";
  EXPECT_EQ(board.donors.find("3")->best->id, 5655u);

  // A free gift on an empty board is its best gift and combo but makes no donor; no user: nothing.
  Board fresh;
  EXPECT_TRUE(apply_zeza_event(fresh, by("9", "Free", gift(1, 0))));
  EXPECT_TRUE(fresh.top_gift && fresh.top_combo);
  EXPECT_TRUE(fresh.donors.empty());
  EXPECT_FALSE(apply_zeza_event(fresh, by("9", "Free", gift(1, 0)))) << "nothing better, no donor";
  ZezaEvent anonymous = by("", "", K::Like{5, 0});
  anonymous.user.reset();
  EXPECT_FALSE(apply_zeza_event(fresh, anonymous));
  EXPECT_FALSE(apply_zeza_event(fresh, by("9", "Free", K::Follow{})));
  EXPECT_TRUE(apply_zeza_event(fresh, by("", "Nobody", K::Like{1, 0}))) << "an empty id is counted like any other";
}

TEST(StatsBoard, TheRankIndexFollowsEveryChangeAndTiesGoByNickThenIdInByteOrder) {
  Board board;
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    const int viewer = static_cast<int>(random() % 200);
    apply_zeza_event(board, by(std::to_string(viewer), "v" + std::to_string(random() % 5),
                               K::Like{static_cast<std::uint32_t>(random() % 4), 0}));
  }
  std::vector<Liker> sorted;
  board.likes.for_each([&](const std::string&, const Liker& liker) { sorted.push_back(liker); });
  std::sort(sorted.begin(), sorted.end(), [](const Liker& a, const Liker& b) { return ranks_before(a, b); });
  EXPECT_EQ(top_likers(board, 7), std::vector<Liker>(sorted.begin(), sorted.begin() + 7));
  EXPECT_EQ(top_likers(board, 1000).size(), sorted.size());
  const Board copy = board;
  EXPECT_EQ(top_likers(copy, 200), top_likers(board, 200)) << "a copy ranks its own entries";

  Board ties;
  for (auto [id, nick, value] : {std::tuple{"a", "Solo", 500u},
                                 {"b", "alice", 300u},
                                 {"c", "Bob", 300u},
                                 {"d", "Zoé", 300u},
                                 {"e", "Zoe", 300u}}) {
    apply_zeza_event(ties, by(id, nick, gift(1, value)));
  }
  std::vector<std::string> nicks;
  for (const Donor& donor : top_donors(ties, 3)) nicks.push_back(donor.viewer.nick);
  EXPECT_EQ(nicks, (std::vector<std::string>{"Solo", "Bob", "Zoe"})) << "capitals first, Zoe before Zoé";
}

// The kept best follow every kind of change: likes that grow or keep a value under a new nick,
// values assigned lower, ties broken by the key where nick and id are the same, clears and copies;
// `top(n)` is checked against a plain sort of every entry for `n` below, at and above the kept.
TEST(StatsBoard, TheBestRowsAreAPlainSortOfEveryEntryThroughAnySequenceOfChanges) {
  using Entries = RankedEntries<Liker>;
  using Reference = std::map<std::string, Liker>;
  constexpr std::size_t kept = Entries::kTopKept;
  const auto check = [&](const Entries& entries, const Reference& reference, int step) {
    std::vector<std::pair<std::string, Liker>> sorted(reference.begin(), reference.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      if (ranks_before(a.second, b.second)) return true;
      if (ranks_before(b.second, a.second)) return false;
      return a.first < b.first;
    });
    ASSERT_EQ(entries.size(), reference.size()) << "step " << step;
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, kept - 1, kept, kept + 1, 3 * kept, sorted.size() + 5}) {
      const std::vector<Liker> top = entries.top(n);
      ASSERT_EQ(top.size(), std::min(n, sorted.size())) << "step " << step << ", n " << n;
      for (std::size_t i = 0; i < top.size(); ++i)
        ASSERT_EQ(top[i], sorted[i].second) << "step " << step << ", n " << n << ", row " << i;
    }
  };

  std::mt19937 random(11);
  const auto pick = [&](std::uint32_t below) { return static_cast<std::uint32_t>(random() % below); };
  // Few nicks and ids for many keys, so that values, nicks and ids tie often; the picture names
  // the key, so that rows tied on all three still tell apart.
  const auto liker = [&](const std::string& key, std::uint64_t likes) {
    return Liker{Viewer{"id" + std::to_string(pick(3)), "n" + std::to_string(pick(4)), key}, likes};
  };
  Entries entries;
  Reference reference;
  for (int step = 0; step < 3000; ++step) {
    const std::string key = "k" + std::to_string(pick(120));
    const std::uint32_t op = pick(1000);
    if (op < 600) {  // a like, of 0 at times, sometimes under a new nick
      const std::uint32_t count = pick(3);
      const bool renamed = pick(4) == 0;
      const std::string nick = "n" + std::to_string(pick(4));
      const auto change = [&](Liker& l) {
        if (renamed) l.viewer.nick = nick;
        l.likes += count;
      };
      entries.update(
          key, [&] { return liker(key, 0); }, change);
      auto [it, added] = reference.try_emplace(key);
      if (added)
        it->second = *entries.find(key);
      else
        change(it->second);
    } else if (op < 900) {  // any value, often lower than the one there
      Liker assigned = liker(key, pick(40));
      entries.assign(key, assigned);
      reference[key] = assigned;
    } else if (op < 903) {
      entries.clear();
      reference.clear();
    } else if (op < 940) {  // a copy ranks on its own, the original goes on changing
      const Reference before = reference;
      Entries copy(entries);
      check(copy, before, step);
      entries.assign(key, liker(key, 1000 + pick(5)));
      reference[key] = *entries.find(key);
      check(copy, before, step);
      if (pick(2) == 0) {
        Entries assigned;
        assigned.assign("other", liker("other", 7));
        assigned = copy;
        entries = std::move(assigned);
        reference = before;
      }
    } else {  // one of the kept best lowered to the bottom, then back above some
      const std::vector<Liker> top = entries.top(kept);
      if (top.empty()) continue;
      const std::string best = top[pick(static_cast<std::uint32_t>(top.size()))].viewer.avatar.value();
      entries.assign(best, liker(best, 0));
      reference[best] = *entries.find(best);
      if (pick(2) == 0) {
        entries.update(
            best, [] { return Liker{}; }, [](Liker& l) { l.likes += 20; });
        reference[best].likes += 20;
      }
    }
    if (step % 7 == 0 || op >= 900) check(entries, reference, step);
    if (::testing::Test::HasFatalFailure()) return;
  }
  check(entries, reference, -1);
}

TEST(StatsBoard, AWeekMergesItsDaysWithTheEarlierDayWinningTies) {
  Board monday;
  Board wednesday;
  apply_zeza_event(monday, by("1", "Léa", gift(1, 100, 1), 50));
  apply_zeza_event(monday, by("2", "Bob", gift(1, 10, 2), 60));
  apply_zeza_event(monday, by("1", "Léa", K::Like{4, 0}));
  apply_zeza_event(wednesday, by("1", "Léa W", gift(1, 100, 3), 40));  // same price, earlier time stamp
  apply_zeza_event(wednesday, by("1", "Léa W", gift(2, 100, 4), 90));
  apply_zeza_event(wednesday, by("1", "Léa W", K::Like{6, 0}));
  apply_zeza_event(wednesday, by("3", "Ann", K::Like{1, 0}));
  const Board week = merge_week_boards({&monday, &wednesday});
  EXPECT_EQ(week.top_gift->gift.id, 3u) << "equal prices: the smaller time stamp, whichever day";
  EXPECT_EQ(week.top_combo->gift.id, 4u);
  const std::optional<Donor> lea = week.donors.find("1");
  EXPECT_EQ(lea->diamonds, 400u);
  EXPECT_EQ(lea->best->id, 1u) << "equal unit prices: Monday's best stays";
  EXPECT_EQ(lea->viewer.nick, "Léa") << "the viewer as first met";
  EXPECT_EQ(week.likes.find("1")->likes, 10u);
  EXPECT_EQ(week.likes.find("3")->likes, 1u);

  Board excerpt;
  excerpt.top_gift = BestGift{};
  board_excerpt({"likes", "top_combo", "unknown"}, 1, week, excerpt);
  EXPECT_EQ(excerpt.likes.size(), 1u);
  EXPECT_EQ(excerpt.likes.find("1")->likes, 10u);
  EXPECT_EQ(excerpt.top_combo, week.top_combo);
  EXPECT_EQ(excerpt.top_gift, BestGift{}) << "parts not named stay";
  board_excerpt({"diamonds", "top_gift"}, 0, week, excerpt);
  EXPECT_TRUE(excerpt.donors.empty()) << "no rows at 0";
  EXPECT_EQ(excerpt.top_gift, week.top_gift) << "the records are copied whatever the rows";
}

TEST(StatsBoard, FilesReadBackWhatWasWrittenAndALiveFileNeedsItsLikes) {
  ZezaFile file;
  apply_zeza_event(file.board, by("1", "Léa \"la\" ", gift(3, 5), -7));
  file.board.donors.update(
      "1", [] { return Donor{}; }, [](Donor& d) { d.viewer.avatar = "https://p16.tiktokcdn.com/a.jpg"; });
  apply_zeza_event(file.board, by("2", "Zoé", K::Like{2, 0}));
  file.owner = "alice";
  file.last_activity_ms = 1'700'000'000'000;
  const std::string text = write_zeza_file(file);
  auto back = parse_zeza_file(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->board, file.board);
  EXPECT_EQ(back->owner, "alice");
  EXPECT_EQ(back->last_activity_ms, 1'700'000'000'000u);
  EXPECT_EQ(write_zeza_file(file.board, file.owner, file.last_activity_ms), text);

  EXPECT_EQ(write_board(Board{}),
            "{\n  \"top_gift\": null,\n  \"top_combo\": null,\n  \"likes\": {},\n  \"donors\": {}\n}");
  EXPECT_FALSE(parse_zeza_file(R"({"top_gift": null, "donors": {}})")) << "likes is required";
  auto lean = parse_zeza_file(R"({"likes": {}, "owner": null, "extra": 1})");
  ASSERT_TRUE(lean) << lean.error();
  EXPECT_TRUE(lean->board.donors.empty());
  EXPECT_FALSE(lean->owner);
  EXPECT_FALSE(parse_board(R"({"likes": {"1": {"viewer": {"id": "1"}, "likes": 2}}})")) << "a viewer needs its nick";
  EXPECT_FALSE(parse_board("{\"likes\": {}, \"likes\": {}}")) << "a key given twice";
}

// The one-pass reader takes the form the boards write and leaves every other text to the long
// way: for each text, what it reads must be the long way's board, and parse_board must give the
// long way's board or error. `quick` says whether the one-pass reader is meant to take it.
TEST(StatsBoard, OnePassReadingGivesTheLongWaysBoardOrLeavesTheText) {
  Board written;
  apply_zeza_event(written, by("1", "Léa \"la\" ", gift(3, 5), -7));
  apply_zeza_event(written, by("2", "Zoé", gift(12, 1, 9, true, true), 50));
  apply_zeza_event(written, by("3", "\\u00e9\t", K::Like{2, 0}));
  written.donors.update(
      "1", [] { return Donor{}; }, [](Donor& d) { d.viewer.avatar = "https://p16.tiktokcdn.com/a.jpg"; });
  ZezaFile live{written, "alice", 1'700'000'000'000};
  const std::string viewer = R"("viewer": {"id": "1", "nick": "a"})";
  const auto liker = [&](std::string_view rest) {
    return R"({"likes": {"1": {)" + viewer + ", " + std::string(rest) + "}}}";
  };
  const auto donor = [&](std::string_view rest) {
    return R"({"likes": {}, "donors": {"1": {)" + viewer + ", " + std::string(rest) + "}}}";
  };
  const auto top = [&](std::string_view member) {
    return R"({"likes": {}, "top_combo": {)" + viewer + R"(, "gift": {"id": 1, "name": "Rose", "diamonds": 1}, )" +
           std::string(member) + "}}";
  };
  struct Case {
    std::string name;
    std::string text;
    bool quick;
    bool live = false;  // read as the live board's file
  };
  // Likers and donors go on the board a few dozen at a time: boards longer than that, one with a
  // key given again far from its first.
  const auto many = [](int count, int again_at) {
    std::string likes;
    std::string donors;
    for (int i = 0; i < count; ++i) {
      const std::string key = std::to_string(i == again_at ? 3 : i);
      const std::string viewer =
          fmt::format(R"("viewer": {{"id": "{}", "nick": "n{}"{}}})", i, i, i % 3 ? R"(, "avatar": "a")" : "");
      likes += fmt::format(R"({}"{}": {{{}, "likes": {}}})", i ? ", " : "", i, viewer, i);
      donors += fmt::format(R"({}"{}": {{{}, "diamonds": {}{}}})", i ? ", " : "", key, viewer, i,
                            i % 2 ? R"(, "best": {"id": 5655, "name": "Rose", "diamonds": 1})" : "");
    }
    return R"({"likes": {)" + likes + R"(}, "donors": {)" + donors + "}}";
  };
  const std::vector<Case> cases{
      {"a board of 100 likers and donors", many(100, -1), true},
      {"a donor given again 67 entries later", many(100, 70), false},
      {"a day file as written", write_board(written), true},
      {"the live file as written", write_zeza_file(live), true, true},
      {"the live file with no account", write_zeza_file(written, std::nullopt, std::nullopt), true, true},
      {"compact, members in another order", R"({"donors":{},"likes":{"7":{"likes":3,"viewer":{"nick":"n","id":"7"}}}})",
       true},
      {"escaped key and texts", R"({"likes": {"\u0031": {"viewer": {"id": "1", "nick": "\u00e9\"\\\/"}, "likes": 1}}})",
       true},
      {"an id other than the key", R"({"likes": {"k": {"viewer": {"id": "1", "nick": "a"}, "likes": 1}}})", true},
      {"an empty key and id", R"({"likes": {"": {"viewer": {"id": "", "nick": ""}, "likes": 1}}})", true},
      {"avatar missing", liker(R"("likes": 1)"), true},
      {"avatar given as null", R"({"likes": {"1": {"viewer": {"id": "1", "nick": "a", "avatar": null}, "likes": 1}}})",
       true},
      {"avatar empty", R"({"likes": {"1": {"viewer": {"id": "1", "nick": "a", "avatar": ""}, "likes": 1}}})", true},
      {"likes at the largest", liker(R"("likes": 18446744073709551615)"), true},
      {"likes beyond the largest", liker(R"("likes": 18446744073709551616)"), false},
      {"likes negative", liker(R"("likes": -1)"), false},
      {"likes with a fraction", liker(R"("likes": 1.0)"), false},
      {"likes with an exponent", liker(R"("likes": 1e2)"), false},
      {"likes as text", liker(R"("likes": "1")"), false},
      {"likes missing", R"({"likes": {"1": {)" + viewer + "}}}", false},
      {"likes given twice", liker(R"("likes": 1, "likes": 2)"), false},
      {"an unknown member of a liker", liker(R"("likes": 1, "extra": 1)"), false},
      {"a liker given twice",
       R"({"likes": {"1": {)" + viewer + R"(, "likes": 1}, "1": {)" + viewer + R"(, "likes": 2}}})", false},
      {"a viewer without nick", R"({"likes": {"1": {"viewer": {"id": "1"}, "likes": 1}}})", false},
      {"a nick given twice", R"({"likes": {"1": {"viewer": {"id": "1", "nick": "a", "nick": "b"}, "likes": 1}}})",
       false},
      {"a nick as a number", R"({"likes": {"1": {"viewer": {"id": "1", "nick": 5}, "likes": 1}}})", false},
      {"a donor without best", donor(R"("diamonds": 4)"), true},
      {"a donor with best null", donor(R"("diamonds": 4, "best": null)"), true},
      {"a donor's best gift", donor(R"("diamonds": 4, "best": {"id": 5655, "name": "Rose", "diamonds": 4294967295})"),
       true},
      {"a best gift's diamonds out of range",
       donor(R"("diamonds": 4, "best": {"id": 5655, "name": "Rose", "diamonds": 4294967296})"), false},
      {"a best gift without name", donor(R"("diamonds": 4, "best": {"id": 5655, "diamonds": 1})"), false},
      {"a combo at a time before 1970", top(R"("count": 2, "at_ms": -5)"), true},
      {"a combo's time beyond the largest", top(R"("count": 2, "at_ms": 9223372036854775808)"), false},
      {"a combo without count", top(R"("at_ms": 5)"), false},
      {"a combo's count out of range", top(R"("count": 4294967296, "at_ms": 5)"), false},
      {"likes missing at the top", R"({"top_gift": null, "donors": {}})", false},
      {"likes given twice at the top", R"({"likes": {}, "likes": {}})", false},
      {"an unknown member at the top", R"({"likes": {}, "extra": [1, {"a": true}]})", false},
      {"the live's account in a day file", R"({"likes": {}, "owner": "alice"})", false},
      {"the live's account null", R"({"likes": {}, "owner": null, "last_activity_ms": null})", true, true},
      {"the live's account as a number", R"({"likes": {}, "owner": 5})", false, true},
      {"the last activity negative", R"({"likes": {}, "last_activity_ms": -1})", false, true},
      {"likes as a list", R"({"likes": []})", false},
      {"a list at the top", R"([{"likes": {}}])", false},
      {"a text at the top", R"("likes")", false},
      {"a trailing comma", R"({"likes": {},})", false},
      {"a comment", R"({"likes": {} /* c */})", false},
      {"something after the board", R"({"likes": {}} {})", false},
      {"white space after the board", "{\"likes\": {}}\r\n\t ", true},
      {"a byte-order mark", "\xEF\xBB\xBF{\"likes\": {}}", false},
      {"a nick that is no UTF-8",
       "{\"likes\": {\"1\": {\"viewer\": {\"id\": \"1\", \"nick\": \"\xC3\"}, \"likes\": 1}}}", false},
      {"a text cut short", R"({"likes": {"1": {"viewer": {"id": "1", "nick": "a"}, "lik)", false},
      {"an empty text", "", false},
      {"a board nested too deep", R"({"likes": {"1": {"viewer": {"id": {"a": {}}, "nick": "a"}, "likes": 1}}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.live) {
      const auto quick = read_zeza_file_in_one_pass(c.text);
      const auto long_way = parse_zeza_file_through_document(c.text);
      EXPECT_EQ(quick.has_value(), c.quick);
      if (quick) {
        ASSERT_TRUE(long_way) << long_way.error();
        EXPECT_EQ(quick->board, long_way->board);
        EXPECT_EQ(quick->owner, long_way->owner);
        EXPECT_EQ(quick->last_activity_ms, long_way->last_activity_ms);
      }
      const auto read = parse_zeza_file(c.text);
      ASSERT_EQ(read.has_value(), long_way.has_value());
      if (read) {
        EXPECT_EQ(read->board, long_way->board);
        EXPECT_EQ(read->owner, long_way->owner);
      } else {
        EXPECT_EQ(read.error(), long_way.error());
      }
    } else {
      const auto quick = read_board_in_one_pass(c.text);
      const auto long_way = parse_board_through_document(c.text);
      EXPECT_EQ(quick.has_value(), c.quick);
      if (quick) {
        ASSERT_TRUE(long_way) << long_way.error();
        EXPECT_EQ(*quick, *long_way);
        EXPECT_EQ(write_board(*quick), write_board(*long_way));
      }
      const auto read = parse_board(c.text);
      ASSERT_EQ(read.has_value(), long_way.has_value());
      if (read) {
        EXPECT_EQ(*read, *long_way);
      } else {
        EXPECT_EQ(read.error(), long_way.error());
      }
    }
  }
}

}  // namespace
}  // namespace trovalen::stats::board_test
