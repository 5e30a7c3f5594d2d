#include "overlay_live/chat_lines.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace trovalen::overlay_live {
namespace {

constexpr std::string_view kChatAvatar = "https://p16-sign.tiktokcdn.com/avatar.jpeg";

ChatAuthor cl_author(std::string id) { return ChatAuthor{.user = Viewer{.id = std::move(id), .nick = "Nick"}}; }

std::vector<std::string> cl_texts(const std::vector<VisibleChatLine>& lines) {
  std::vector<std::string> texts;
  for (const auto& line : lines) texts.push_back(line.text);
  return texts;
}

std::vector<std::uint64_t> cl_seqs(const ChatLog& log) {
  std::vector<std::uint64_t> seqs;
  for (const auto& line : log.lines) seqs.push_back(line->seq);
  return seqs;
}

TEST(ReplaceLinks, WebAddressesAndKnownDomainsBecomeOneSpace) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"https://example.test/a?b=1", " "},
      {"va sur HTTP://Exemple.TEST/x maintenant", "va sur   maintenant"},
      {"www.exemple.test/page ok", "  ok"},
      {"suivez moi.tv/live et sub.domaine.FR", "suivez   et  "},
      {"exemple.com/chemin/long?x fin", "  fin"},
      {"exemple.invalid reste", "exemple.invalid reste"},  // unlisted ending
      {"pi vaut 3.14 environ", "pi vaut 3.14 environ"},
      {"comète.com", "comète.com"},  // not a word start at "com": letters before it are not ASCII
      {"aucun lien ici", "aucun lien ici"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replace_links(c.text), c.expected) << c.text;
  }
}

TEST(BlockedWords, WholeWordsAndPhrasesWhateverCaseAccentsAndEmoji) {
  const std::vector<std::string> words = {"Gros Mot", "zut", "!!!", "💥"};
  const auto matcher = compile_blocked_words(words);
  ASSERT_NE(matcher, nullptr);
  struct Case {
    std::string text;
    bool blocked;
  };
  const std::vector<Case> cases = {
      {"oh ZUT alors", true}, {"zutique", false},                          // a whole word only
      {"un gros, mot", true}, {"un gros beau mot", false}, {"Zùt", true},  // accents folded
      {"z💥ut", true},                                                      // an emoji inside the word does not hide it
      {"!!! 💥", false},  // words of punctuation or emoji block nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tts_text_blocked(matcher.get(), c.text), c.blocked) << c.text;
  }
  EXPECT_FALSE(tts_text_blocked(nullptr, "zut"));
  const std::vector<std::string> only_symbols = {"!!!", "  ", "💥"};
  EXPECT_EQ(compile_blocked_words(only_symbols), nullptr);
}

TEST(FilterChatText, CommandsBlockedWordsAndLinks) {
  const std::vector<std::string> words = {"zut"};
  const auto matcher = compile_blocked_words(words);
  struct Case {
    std::string name;
    std::string text;
    bool hide_commands;
    bool hide_links;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"command hidden", "!score", true, false, std::nullopt},
      {"full-width command hidden", "\uFF01score", true, false, std::nullopt},
      {"command shown when not hidden", "!score", false, false, "!score"},
      {"a leading space is not a command", " !score", true, false, "!score"},
      {"only a link disappears", "https://x.test/a", false, true, std::nullopt},
      {"a link between words goes", "salut www.site.test/x toi", false, true, "salut toi"},
      {"links kept when not hidden", "salut www.site.test/x toi", false, false, "salut www.site.test/x toi"},
      {"white space collapsed", "a\t\t b\u3000\u00a0c  ", false, false, "a b c"},
      {"blocked word", "oh zut", false, false, std::nullopt},
      {"blocked word joined by a removed link", "z https://a.test ut", false, true, "z ut"},
      {"only spaces", "   ", false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(filter_chat_text(c.text, c.hide_commands, c.hide_links, matcher.get()), c.expected) << c.name;
  }
  // Blocked only once the link has gone and the words met.
  const std::vector<std::string> phrase = {"gros mot"};
  const auto phrase_matcher = compile_blocked_words(phrase);
  EXPECT_EQ(filter_chat_text("gros https://a.test mot", false, true, phrase_matcher.get()), std::nullopt);
  EXPECT_EQ(filter_chat_text("gros https://a.test mot", false, false, phrase_matcher.get()), "gros https://a.test mot");
}

TEST(PushChatLine, KeepsTheLastHundredWithGrowingSeq) {
  ChatLog log;
  for (int i = 1; i <= 101; ++i) ASSERT_TRUE(push_chat_line(log, cl_author("v"), fmt::format("m{}", i), 1000));
  ASSERT_EQ(log.lines.size(), 100u);
  EXPECT_EQ(log.lines.front()->seq, 2u);
  EXPECT_EQ(log.lines.front()->text, "m2");
  EXPECT_EQ(log.lines.back()->seq, 101u);
  // Refused messages draw no seq.
  EXPECT_FALSE(push_chat_line(log, cl_author("v"), " \t\u3000 ", 1000));
  EXPECT_FALSE(push_chat_line(log, cl_author("v"), "\u200b\u0007", 1000));
  EXPECT_FALSE(push_chat_line(log, cl_author(" \t"), "bonjour", 1000));
  EXPECT_TRUE(push_chat_line(log, cl_author("v"), "suite", 1000));
  EXPECT_EQ(log.lines.back()->seq, 102u);
  EXPECT_EQ(cl_seqs(log).front(), 3u);
}

TEST(PushChatLine, LeadingSpaceKeepsACommandFromBeingHidden) {
  ChatLog log;
  ASSERT_TRUE(push_chat_line(log, cl_author("v"), " !score", 0));
  ASSERT_TRUE(push_chat_line(log, cl_author("v"), "!score", 0));
  EXPECT_EQ(cl_texts(visible_chat_lines(log, ChatSettings{.max_messages = 5, .hide_commands = true}, nullptr, 0)),
            std::vector<std::string>{"!score"});
  EXPECT_EQ(log.lines.front()->text, " !score");
}

TEST(PushChatLine, BuildsTheLineFromTheAuthor) {
  ChatLog log;
  ChatAuthor author{.user = Viewer{.id = "id-1", .nick = std::string(70, 'n'), .avatar = std::string(kChatAvatar)},
                    .moderator = true,
                    .subscriber = false};
  ASSERT_TRUE(push_chat_line(log, author, "a\tb" + std::string(250, 'x'), 77));
  const ChatLine& line = *log.lines.back();
  EXPECT_EQ(line.user, (Viewer{"id-1", std::string(64, 'n'), std::string(kChatAvatar)}));
  EXPECT_EQ(line.text, "a b" + std::string(197, 'x'));
  EXPECT_EQ(line.at_ms, 77u);
  EXPECT_TRUE(line.moderator);
  EXPECT_FALSE(line.subscriber);
  EXPECT_EQ(line.hue, viewer_hue("id-1"));
  author.user.avatar = "http://example.test/a.png";
  ASSERT_TRUE(push_chat_line(log, author, "b", 78));
  EXPECT_FALSE(log.lines.back()->user.avatar.has_value());
}

TEST(VisibleChatLines, LimitLifetimeAndFilterOldestFirst) {
  ChatLog log;
  // Eight lines at 1000 ms apart; the newest three are commands.
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(push_chat_line(log, cl_author("v"), fmt::format("m{}", i), i * 1000));
  for (int i = 6; i <= 8; ++i) ASSERT_TRUE(push_chat_line(log, cl_author("v"), fmt::format("!c{}", i), i * 1000));
  struct Case {
    std::string name;
    ChatSettings settings;
    std::uint64_t now_ms;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"five newest non-command lines",
       ChatSettings{.max_messages = 5, .hide_commands = true},
       9000,
       {"m1", "m2", "m3", "m4", "m5"}},
      {"commands shown when not hidden",
       ChatSettings{.max_messages = 3, .hide_commands = false},
       9000,
       {"!c6", "!c7", "!c8"}},
      {"max_messages 0 still shows one", ChatSettings{.max_messages = 0, .hide_commands = true}, 9000, {"m5"}},
      {"a line exactly lifetime old is gone",
       ChatSettings{.max_messages = 8, .lifetime_s = 5, .hide_commands = false},
       8000,
       {"m4", "m5", "!c6", "!c7", "!c8"}},
      {"lifetime 0 keeps every age",
       ChatSettings{.max_messages = 8, .lifetime_s = 0, .hide_commands = true},
       std::numeric_limits<std::uint64_t>::max(),
       {"m1", "m2", "m3", "m4", "m5"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cl_texts(visible_chat_lines(log, c.settings, nullptr, c.now_ms)), c.expected) << c.name;
  }
}

TEST(VisibleChatLines, LifetimeEndSaturates) {
  constexpr std::uint64_t kLate = std::numeric_limits<std::uint64_t>::max() - 10;
  ChatLog log;
  ASSERT_TRUE(push_chat_line(log, cl_author("v"), "tard", kLate));
  const ChatSettings settings{.max_messages = 1, .lifetime_s = 0xFFFFFFFF};
  EXPECT_EQ(cl_texts(visible_chat_lines(log, settings, nullptr, kLate + 9)), std::vector<std::string>{"tard"});
}

TEST(VisibleChatLines, ShowsTheFilteredTextAndKeepsTheStoredOne) {
  ChatLog log;
  ASSERT_TRUE(push_chat_line(log, cl_author("v"), "va  sur exemple.com  vite", 0));
  const auto shown = visible_chat_lines(log, ChatSettings{.hide_links = true}, nullptr, 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "va sur vite");
  EXPECT_EQ(shown[0].line->text, "va  sur exemple.com  vite");
  // A copied log (how a reader leaves the lock) shares its lines.
  const ChatLog copy = log;
  EXPECT_EQ(copy.lines.front().get(), log.lines.front().get());
}

TEST(RecentLog, KeepsTheLastFiftyWithGrowingSeq) {
  RecentLog log;
  for (int i = 1; i <= 51; ++i) push_recent_entry(log, Viewer{.id = fmt::format("v{}", i)}, RecentFollow{}, i);
  ASSERT_EQ(log.entries.size(), 50u);
  EXPECT_EQ(log.entries.front().seq, 2u);
  EXPECT_EQ(log.entries.front().user.id, "v2");
  push_recent_entry(log, Viewer{.id = "w"}, RecentShare{}, 99);
  EXPECT_EQ(log.entries.back(), (RecentEntry{Viewer{.id = "w"}, RecentShare{}, 52, 99}));
}

TEST(VisibleRecentEntries, KindsThresholdAndLimitNewestFirst) {
  RecentLog log;
  push_recent_entry(log, Viewer{.id = "follow"}, RecentFollow{}, 1);
  push_recent_entry(log, Viewer{.id = "share"}, RecentShare{}, 2);
  push_recent_entry(log, Viewer{.id = "sub"}, RecentSubscribe{3}, 3);
  push_recent_entry(log, Viewer{.id = "gift100"}, RecentGift{"Rose", 5655, 20, 5, 100}, 4);
  push_recent_entry(log, Viewer{.id = "gift99"}, RecentGift{"Rose", 5655, 99, 1, 99}, 5);
  push_recent_entry(log, Viewer{.id = "result"}, RecentResult{"Roue", "Gagné"}, 6);
  const auto ids = [&](const EventsSettings& settings) {
    std::vector<std::string> out;
    for (const RecentEntry* entry : visible_recent_entries(log, settings)) out.push_back(entry->user.id);
    return out;
  };
  using Ids = std::vector<std::string>;
  const EventsSettings all{.min_diamonds = 100, .max_entries = 10};
  EXPECT_EQ(ids(all), (Ids{"result", "gift100", "sub", "share", "follow"}));
  EXPECT_EQ(ids(EventsSettings{.gifts = false, .min_diamonds = 0, .max_entries = 10}),
            (Ids{"result", "sub", "share", "follow"}));
  EXPECT_EQ(
      ids(EventsSettings{.follows = false, .gifts = false, .shares = false, .subscribes = false, .max_entries = 10}),
      (Ids{"result"}));
  EXPECT_EQ(ids(EventsSettings{.min_diamonds = 1, .max_entries = 3}), (Ids{"result", "gift99", "gift100"}));
  EXPECT_EQ(ids(EventsSettings{.min_diamonds = 1, .max_entries = 0}), (Ids{"result"}));
  EXPECT_EQ(
      ids(EventsSettings{
          .follows = true, .gifts = false, .shares = false, .subscribes = false, .results = false, .max_entries = 10}),
      (Ids{"follow"}));
}

}  // namespace
}  // namespace trovalen::overlay_live
