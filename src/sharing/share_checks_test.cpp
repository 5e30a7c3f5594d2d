// The share limits as the back end applies them, over the cases that the interface's test runs
// too (ui/test/share-limit-cases.json): both sides read one table and must answer each case alike.
#include "sharing/share_checks.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

namespace trovalen::sharing {
namespace {

namespace bj = boost::json;

bj::array cases() {
  std::ifstream in(TROVALEN_SHARE_LIMIT_CASES, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bj::parse(text).at("cases").as_array();
}

std::optional<std::string> refused(const bj::object& c) {
  if (c.at("refused").is_null()) return std::nullopt;
  return std::string(c.at("refused").as_string());
}

std::optional<ImageSize> size_of(const bj::object& c) {
  if (c.at("width").is_null()) return std::nullopt;
  return ImageSize{static_cast<std::uint32_t>(c.at("width").to_number<std::int64_t>()),
                   static_cast<std::uint32_t>(c.at("height").to_number<std::int64_t>())};
}

TEST(ShareLimits, AnswerEveryCaseOfTheTableSharedWithTheInterface) {
  std::set<std::string> seen;
  for (const bj::value& value : cases()) {
    const bj::object& c = value.as_object();
    const std::string check(c.at("check").as_string());
    SCOPED_TRACE(check + ", " + std::string(c.at("what").as_string()));
    seen.insert(check);
    const auto text = [&](std::string_view key) { return std::string(c.at(key).as_string()); };
    if (check == "share_fields") {
      std::vector<std::string> games;
      for (const bj::value& game : c.at("games").as_array()) games.emplace_back(game.as_string());
      EXPECT_EQ(share_fields_problem(text("title"), games), refused(c));
    } else if (check == "author") {
      EXPECT_EQ(author_problem(text("author")), refused(c));
    } else if (check == "report_reason") {
      EXPECT_EQ(report_reason_sent(text("reason")), text("sent"));
    } else if (check == "share_picture") {
      EXPECT_EQ(over_share_limits(c.at("bytes").to_number<std::uint64_t>(), size_of(c)), c.at("over").as_bool());
    } else if (check == "library_picture") {
      EXPECT_EQ(library_picture_problem(c.at("bytes").to_number<std::uint64_t>(), size_of(c)), refused(c));
    } else {
      ADD_FAILURE() << "unknown check";
    }
  }
  EXPECT_EQ(seen,
            (std::set<std::string>{"author", "library_picture", "report_reason", "share_fields", "share_picture"}));
}

}  // namespace
}  // namespace trovalen::sharing
