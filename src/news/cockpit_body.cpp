#include "news/cockpit_body.h"

#include "base/json.h"
#include "base/siphash.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>
#include <functional>

namespace trovalen::news {
namespace {

namespace bj = boost::json;

template <class T>
bj::value optional_value(const std::optional<T>& v) {
  return v ? bj::value(*v) : bj::value(nullptr);
}

bj::value totals_json(const history::Totals& t) {
  return bj::object{{"connected_ms", t.connected_ms},
                    {"diamonds", t.diamonds},
                    {"follows", t.follows},
                    {"gifts", t.gifts},
                    {"likes", t.likes},
                    {"peak_viewers", t.peak_viewers}};
}

// The value with every object's members rebuilt in byte order of their keys.
bj::value sorted(const bj::value& v) {
  if (const bj::array* a = v.if_array()) {
    bj::array out;
    for (const bj::value& e : *a) out.push_back(sorted(e));
    return out;
  }
  const bj::object* o = v.if_object();
  if (!o) return v;
  std::vector<const bj::key_value_pair*> members;
  for (const bj::key_value_pair& m : *o) members.push_back(&m);
  std::ranges::sort(members, std::less<>{}, [](const bj::key_value_pair* m) { return m->key(); });
  bj::object out;
  for (const bj::key_value_pair* m : members) out.emplace(m->key(), sorted(m->value()));
  return out;
}

}  // namespace

std::pair<std::uint64_t, std::vector<std::uint64_t>> donor_summary(
    const std::map<std::string, history::Donor>& donors) {
  std::vector<std::uint64_t> amounts;
  for (const auto& [key, donor] : donors) {
    if (donor.diamonds != 0) amounts.push_back(donor.diamonds);
  }
  std::ranges::sort(amounts, std::greater<>{});
  return {donors.size(), std::move(amounts)};
}

bj::value build_ingest_body(const MachineIdentity& identity, std::string_view app_version,
                            const history::ZezaRecord& record) {
  bj::object zeza;
  zeza["id"] = record.id;
  zeza["username"] = record.username;
  zeza["started_ms"] = record.started_ms;
  zeza["last_ms"] = record.last_ms;
  zeza["ended_ms"] = optional_value(record.ended_ms);
  zeza["boost_ms"] = optional_value(record.boost_ms);
  zeza["views"] = optional_value(record.views);
  zeza["seen_viewers"] = optional_value(record.seen_viewers);
  zeza["totals"] = totals_json(record.totals);
  bj::array scenes;
  for (const history::SceneSeg& s : record.scenes) {
    scenes.push_back(bj::object{{"game", optional_value(s.game)},
                                {"scene_id", optional_value(s.scene_id)},
                                {"scene_name", s.scene_name},
                                {"totals", totals_json(s.totals)}});
  }
  zeza["scenes"] = std::move(scenes);
  bj::array timeline;
  for (const history::Minute& m : record.timeline) {
    timeline.push_back(bj::object{{"at_ms", m.at_ms},
                                  {"comments", m.comments},
                                  {"diamonds", m.diamonds},
                                  {"follows", m.follows},
                                  {"gifts", m.gifts},
                                  {"joins", m.joins},
                                  {"likes", m.likes},
                                  {"shares", m.shares},
                                  {"viewers", optional_value(m.viewers)}});
  }
  zeza["timeline"] = std::move(timeline);
  bj::object days;
  for (const auto& [day, totals] : record.days) days[day] = totals_json(totals);
  zeza["days"] = std::move(days);
  auto [count, amounts] = donor_summary(record.donors);
  zeza["donors_count"] = count;
  bj::array list;
  for (std::uint64_t a : amounts) list.push_back(a);
  zeza["donor_amounts"] = std::move(list);

  bj::object root;
  root["machine_id"] = identity.machine_id;
  root["fingerprint"] = optional_value(identity.fingerprint);
  root["app_version"] = app_version;
  root["zeza"] = std::move(zeza);
  return root;
}

std::string ingest_body_text(const bj::value& body) { return json::to_compact(sorted(body)); }

std::uint64_t zeza_change_digest(const history::ZezaRecord& record) {
  SipWords words;
  words.add(record.ended_ms ? 1 : 0);
  if (record.ended_ms) words.add_signed(*record.ended_ms);
  words.add_signed(record.last_ms);
  const history::Totals& t = record.totals;
  for (std::uint64_t v : {t.diamonds, t.likes, t.follows, t.gifts, t.peak_viewers, t.connected_ms}) words.add(v);
  words.add(record.donors.size());
  std::uint64_t sum = 0;
  for (const auto& [key, donor] : record.donors) sum += donor.diamonds;  // modulo 2^64
  words.add(sum);
  words.add(record.timeline.size());
  words.add(record.boost_ms ? 1 : 0);
  if (record.boost_ms) words.add_signed(*record.boost_ms);
  return siphash13(SipKey{}, words.bytes());
}

}  // namespace trovalen::news
