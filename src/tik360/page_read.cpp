#include "tik360/page_read.h"

#include "base/text.h"
#include "gifts/image_urls.h"
#include "tik360/debug_port.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace trovalen::tik360 {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace asio::experimental::awaitable_operators;
using Kind = Tik360Status::Kind;
using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint64_t kMaxPages = 20'000;
constexpr std::size_t kPagesInFlight = 8;
constexpr int kPageAttempts = 3;

// The route words of the dashboard's secondary windows, whose pages are not the main one.
constexpr std::string_view kExcludedRouteWords[] = {"overlay", "widget",  "splash", "popup",
                                                    "loading", "updater", "obs",    "browser-source"};

void note(const std::shared_ptr<ReadJournal>& journal, std::string line) {
  if (journal) journal->append(std::move(line));
}

void report(const ProgressSink& progress, std::string text, std::optional<Tik360Board> board = std::nullopt,
            std::uint64_t page = 0, std::uint64_t pages = 0) {
  if (progress) progress(ReadProgress{std::move(text), board, page, pages});
}

Tik360Status board_status(Kind kind, Tik360Board board, std::string text = {}) {
  return Tik360Status{kind, std::move(text), board};
}

// The outcome of a script run raced with its time limit and the read's token.
struct Raced {
  enum class End { value, timeout, cancelled };
  End end = End::value;
  std::expected<bj::value, EvalError> result = bj::value(nullptr);
};

asio::awaitable<Raced> evaluate_raced(const std::shared_ptr<CdpChannel>& channel, std::string script,
                                      std::optional<milliseconds> limit, const async::CancellationToken* token) {
  const auto executor = co_await asio::this_coro::executor;
  // A wait without a limit of its own still needs a timer to race: one far away.
  asio::steady_timer timer(executor, limit.value_or(std::chrono::hours(24 * 365)));
  Raced raced;
  if (token) {
    auto outcome =
        co_await (channel->evaluate(std::move(script)) || timer.async_wait(asio::use_awaitable) || token->wait());
    if (outcome.index() == 0) {
      raced.result = std::get<0>(std::move(outcome));
    } else {
      raced.end = outcome.index() == 1 ? Raced::End::timeout : Raced::End::cancelled;
    }
  } else {
    auto outcome = co_await (channel->evaluate(std::move(script)) || timer.async_wait(asio::use_awaitable));
    if (outcome.index() == 0) {
      raced.result = std::get<0>(std::move(outcome));
    } else {
      raced.end = Raced::End::timeout;
    }
  }
  co_return raced;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::string> sorted_keys(const bj::object& object) {
  std::vector<std::string> keys;
  keys.reserve(object.size());
  for (const auto& member : object) keys.emplace_back(member.key());
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

// A JSON number, or a text of a decimal number (sign, digits, fraction, exponent), finite and not
// below 0.
std::optional<double> announced_number(const bj::value* value) {
  if (!value) return std::nullopt;
  double number = 0;
  if (value->is_number()) {
    number = value->to_number<double>();
  } else if (value->is_string()) {
    std::string text(trim_white_space(value->get_string()));
    if (text.empty()) return std::nullopt;
    bool digit = false;
    for (const char c : text) {
      if (c >= '0' && c <= '9') {
        digit = true;
      } else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') {
        return std::nullopt;
      }
    }
    if (!digit) return std::nullopt;
    // Read with a point whatever the process's locale (a French desktop's would read "12.5" as 12).
    const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(begin, end, number);
    if (error != std::errc() || stop != end) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(number) || number < 0) return std::nullopt;
  return number;
}

std::string whole_seconds(std::chrono::seconds duration) { return std::to_string(duration.count()); }

std::string target_summary(const bj::value& list) {
  const bj::array* targets = list.if_array();
  if (!targets) return "réponse inattendue " + json_excerpt(list);
  std::string out = fmt::format("{} cible(s) : ", targets->size());
  std::size_t shown = 0;
  for (const bj::value& target : *targets) {
    if (shown == 10) break;
    if (shown++) out += " · ";
    const bj::object* object = target.if_object();
    const bj::value* type = object ? object->if_contains("type") : nullptr;
    const bj::value* url = object ? object->if_contains("url") : nullptr;
    out += "[";
    out += type && type->is_string() ? std::string(type->get_string()) : std::string("?");
    out += "] ";
    out += url && url->is_string() ? std::string(first_chars(address_for_journal(url->get_string()), 120))
                                   : std::string("?");
  }
  return out;
}

bool excluded_route(std::string_view url) {
  const auto at = url.find("#/");
  const std::string route = at == std::string_view::npos ? std::string() : ascii_lower(url.substr(at + 2));
  for (const std::string_view word : kExcludedRouteWords) {
    if (std::string_view(route).starts_with(word)) return true;
    if (route.find(fmt::format("/{}", word)) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> chosen_page_address(const bj::value& list, std::uint16_t port) {
  const auto candidates = page_targets(list, port);
  if (candidates.empty()) return std::nullopt;
  for (const auto& [url, address] : candidates) {
    if (!excluded_route(url)) return address;
  }
  return candidates.front().second;
}

namespace {

const char* const kSetupScript = R"js(/*trovalen:setup*/(async () => {
  if (window.__trovalenQc) return true;
  const root = document.getElementById('root') || (document.body && document.body.firstElementChild);
  if (!root) return false;
  const key = Object.getOwnPropertyNames(root).find((k) => k.startsWith('__reactContainer') || k.startsWith('__reactFiber'));
  const stack = key ? [root[key]] : [];
  const seen = new Set();
  while (stack.length) {
    const node = stack.pop();
    if (!node || seen.has(node)) continue;
    seen.add(node);
    const client = node.memoizedProps && node.memoizedProps.client;
    if (client && typeof client.getQueryCache === 'function') {
      window.__trovalenQc = client;
      return true;
    }
    if (node.child) stack.push(node.child);
    if (node.sibling) stack.push(node.sibling);
  }
  return false;
})())js";

const char* const kProbeScript = R"js(/*trovalen:probe*/(() => {
  const qc = window.__trovalenQc;
  let queries = [];
  try {
    if (qc) {
      for (const query of qc.getQueryCache().getAll()) {
        if (queries.length >= 40) break;
        const first = String(Array.isArray(query.queryKey) ? query.queryKey[0] : query.queryKey);
        if (!queries.includes(first)) queries.push(first);
      }
    }
  } catch (error) {
    queries = [];
  }
  const route = String(location.hash || '');
  return {
    url: String(location.href).slice(0, 200),
    hash: route.slice(0, 100),
    title: String(document.title || '').slice(0, 100),
    ready: document.readyState,
    client: !!qc,
    queries,
    login: /login|signin|sign-in|signup|register|auth|connexion|onboarding|welcome/i.test(route),
  };
})())js";

const char* const kOpenScript = R"js(/*trovalen:open*/(async (key, route) => {
  const qc = window.__trovalenQc;
  if (!qc) throw new Error('TROVALEN_NO_CLIENT');
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const matching = () => qc.getQueryCache().getAll().filter((q) => q.queryKey && q.queryKey[0] === key && q.options && typeof q.options.queryFn === 'function');
  location.hash = route;
  let query = null;
  for (let i = 0; i < 100; i++) {
    query = matching()[0] || null;
    if (query) break;
    await pause(200);
  }
  const keys = matching().slice(0, 10).map((q) => {
    try {
      const text = JSON.stringify(q.queryKey);
      return typeof text === 'string' ? text.slice(0, 200) : '?';
    } catch (error) {
      return '?';
    }
  });
  if (!query) return { found: false, keys, status: null, own_total: null, hash: String(location.hash) };
  for (let i = 0; i < 100 && query.state.status === 'pending' && query.state.fetchStatus !== 'idle'; i++) await pause(200);
  const data = query.state.data;
  const first = data && Array.isArray(data.pages) ? data.pages[0] : data;
  let ownTotal = null;
  if (first && first.pagination) {
    const total = Number(first.pagination.total);
    ownTotal = Number.isFinite(total) ? total : null;
  }
  const status = query.state.status == null ? null : String(query.state.status);
  return { found: true, keys, status, own_total: ownTotal, hash: String(location.hash) };
})(TROVALEN_KEY, TROVALEN_ROUTE))js";

const char* const kPageScript = R"js(/*trovalen:page*/(async (key, page) => {
  const qc = window.__trovalenQc;
  if (!qc) throw new Error('TROVALEN_NO_CLIENT');
  const query = qc.getQueryCache().getAll().find((q) => q.queryKey && q.queryKey[0] === key && q.options && typeof q.options.queryFn === 'function');
  if (!query) throw new Error('TROVALEN_NO_QUERY');
  const result = await query.options.queryFn({
    pageParam: page,
    queryKey: query.queryKey,
    signal: new AbortController().signal,
    meta: undefined,
    direction: 'forward',
    client: qc,
  });
  return result === undefined ? null : result;
})(TROVALEN_KEY, TROVALEN_PAGE))js";

const char* const kGiftsScript = R"js(/*trovalen:gifts*/(async () => {
  const qc = window.__trovalenQc;
  if (!qc) throw new Error('TROVALEN_NO_CLIENT');
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const giftList = () => {
    const query = qc.getQueryCache().getAll().find((q) => q.queryKey && q.queryKey[0] === 'giftData' && q.state && Array.isArray(q.state.data));
    return query ? query.state.data : null;
  };
  let list = giftList();
  if (!list) {
    location.hash = '#/classement';
    for (let i = 0; i < 100; i++) {
      list = giftList();
      if (list) break;
      await pause(200);
    }
  }
  if (!list) return { found: false, scanned: 0, gifts: [] };
  const kept = [];
  for (const gift of list) {
    const id = Number(gift && gift.id);
    if (Number.isFinite(id) && id > 0) kept.push({ id, name: String(gift.name == null ? '' : gift.name).slice(0, 60) });
  }
  const socket = new WebSocket('ws://localhost:8082/socket.io/?EIO=4&transport=websocket');
  const pending = new Map();
  let next = 0;
  await new Promise((resolve, reject) => {
    let ready = false;
    const fail = () => {
      if (ready) return;
      ready = true;
      clearTimeout(timer);
      try { socket.close(); } catch (error) {}
      reject(new Error('TROVALEN_NO_CHANNEL'));
    };
    const timer = setTimeout(fail, 10000);
    socket.onerror = fail;
    socket.onclose = fail;
    socket.onmessage = (event) => {
      const text = typeof event.data === 'string' ? event.data : '';
      if (text.startsWith('0')) {
        socket.send('40');
      } else if (text.startsWith('40')) {
        if (!ready) {
          ready = true;
          clearTimeout(timer);
          resolve();
        }
      } else if (text === '2') {
        socket.send('3');
      } else if (text.startsWith('43')) {
        const number = /^43(\d+)/.exec(text);
        if (!number) return;
        const done = pending.get(Number(number[1]));
        if (!done) return;
        pending.delete(Number(number[1]));
        let value = null;
        try {
          value = JSON.parse(text.slice(2 + number[1].length));
        } catch (error) {
          value = null;
        }
        done(value);
      }
    };
  });
  const ask = (giftId) => new Promise((resolve) => {
    const number = next++;
    const timer = setTimeout(() => {
      if (pending.delete(number)) resolve(null);
    }, 20000);
    pending.set(number, (value) => {
      clearTimeout(timer);
      resolve(value);
    });
    try {
      socket.send('42' + number + JSON.stringify(['widget:getLeaderboardData', { giftId, limit: GIFT_ROWS, mode: 'coins' }]));
    } catch (error) {}
  });
  const out = [];
  for (let i = 0; i < kept.length; i += PARALLEL_GIFTS) {
    const batch = kept.slice(i, i + PARALLEL_GIFTS);
    const answers = await Promise.all(batch.map((gift) => ask(gift.id)));
    batch.forEach((gift, k) => {
      const answer = answers[k];
      const body = Array.isArray(answer) ? answer[0] : answer;
      const rows = body && Array.isArray(body.data) ? body.data : [];
      if (!rows.length) return;
      out.push({
        id: gift.id,
        name: gift.name,
        rows: rows.map((row) => ({
          user_id: row && row.user_id,
          unique_id: row && row.unique_id,
          nickname: row && row.nickname,
          avatar: row && row.profile_picture_url,
          count: row && row.gift_count,
          coins: row && row.total_diamonds_donated,
        })),
      });
    });
  }
  socket.onclose = null;
  socket.close();
  return { found: true, scanned: kept.length, gifts: out };
})())js";

}  // namespace

std::string setup_script() { return kSetupScript; }
std::string probe_script() { return kProbeScript; }

std::string restore_script(std::string_view route) {
  return "/*trovalen:restore*/location.hash = " + js_string_literal(route) + "; true";
}

std::string_view board_route(Tik360Board board) {
  switch (board) {
    case Tik360Board::points: return "#/points";
    case Tik360Board::taps: return "#/likers";
    case Tik360Board::gifts: return "#/classement";
  }
  return "#/home";
}

std::string open_script(Tik360Board board) {
  std::string script = replace_all(kOpenScript, "TROVALEN_KEY", js_string_literal(board_query_key(board)));
  return replace_all(std::move(script), "TROVALEN_ROUTE", js_string_literal(board_route(board)));
}

std::string page_script(Tik360Board board, std::uint64_t page) {
  std::string script = replace_all(kPageScript, "TROVALEN_KEY", js_string_literal(board_query_key(board)));
  return replace_all(std::move(script), "TROVALEN_PAGE", std::to_string(page));
}

std::string gifts_script() {
  std::string script = replace_all(kGiftsScript, "GIFT_ROWS", "100");
  return replace_all(std::move(script), "PARALLEL_GIFTS", "20");
}

std::string safe_restore_route(std::string_view route) {
  const bool plain = route.starts_with("#/") && route.size() <= 100 &&
                     route.find_first_of(std::string_view("\"'<\\\n", 5)) == std::string_view::npos;
  return plain ? std::string(route) : std::string("#/home");
}

std::expected<LeaderboardPage, std::string> check_leaderboard_page(const bj::value& value) {
  const bj::object* response = value.if_object();
  if (!response) return std::unexpected(fmt::format("réponse inattendue : {}", json_excerpt(value)));
  LeaderboardPage page;
  page.response_keys = sorted_keys(*response);
  const auto no_pagination = [&] {
    return std::unexpected(fmt::format("réponse sans pagination (clés : {})", joined(page.response_keys)));
  };
  const bj::object* pagination = response;
  if (const bj::value* own = response->if_contains("pagination"); own && own->is_object()) {
    pagination = &own->get_object();
    if (pagination->empty()) return no_pagination();
  }
  const auto total = announced_number(pagination->if_contains("total"));
  const auto limit = announced_number(pagination->if_contains("limit"));
  if (!total || !limit) return no_pagination();

  const bj::array* list = nullptr;
  const bj::array* any_objects = nullptr;
  const bj::array* any_array = nullptr;
  std::string list_name;
  std::string objects_name;
  std::string array_name;
  for (const std::string& key : page.response_keys) {
    const bj::array* array = response->at(key).if_array();
    if (!array) continue;
    const bj::object* first = array->empty() ? nullptr : array->front().if_object();
    if (first && first->contains("user_id")) {
      list = array;
      list_name = key;
      break;
    }
    if (first && !any_objects) {
      any_objects = array;
      objects_name = key;
    }
    if (!any_array) {
      any_array = array;
      array_name = key;
    }
  }
  if (!list && any_objects) {
    list = any_objects;
    list_name = objects_name;
  }
  if (!list && any_array) {
    list = any_array;
    list_name = array_name;
  }
  if (!list) return std::unexpected(fmt::format("réponse sans liste (clés : {})", joined(page.response_keys)));
  if (*limit < 1) return std::unexpected(std::string("pagination vide"));
  const double pages = std::ceil(*total / *limit);
  if (pages > static_cast<double>(kMaxPages)) {
    return std::unexpected(fmt::format("{} pages annoncées", static_cast<std::uint64_t>(pages)));
  }
  page.pages = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(pages));
  page.total = static_cast<std::uint64_t>(*total);
  page.limit = static_cast<std::uint64_t>(*limit);
  page.list = list_name;
  page.rows = raw_rows(bj::value(*list));
  if (!list->empty()) {
    if (const bj::object* first = list->front().if_object()) {
      for (const auto& member : *first) page.row_keys.emplace_back(member.key());
    }
  }
  return page;
}

asio::awaitable<std::expected<LeaderboardPage, Tik360Status>> fetch_leaderboard_page(Tik360Board board,
                                                                                     std::uint64_t page,
                                                                                     const BoardReadContext& ctx,
                                                                                     async::CancellationToken token) {
  const std::string_view label = board_label(board);
  Tik360Status problem = board_status(Kind::bad_page, board, fmt::format("page {} sans réponse", page));
  for (int attempt = 1; attempt <= kPageAttempts; ++attempt) {
    if (attempt > 1) {
      if (auto paused = co_await sleep_or_cancel(ctx.pacing.retry_step * (attempt - 1), token); !paused) {
        co_return std::unexpected(paused.error());
      }
    }
    const Raced raced =
        co_await evaluate_raced(ctx.channel, page_script(board, page), milliseconds(ctx.timings.script_wait), &token);
    if (raced.end == Raced::End::cancelled) co_return std::unexpected(Tik360Status::of(Kind::cancelled));
    if (raced.end == Raced::End::timeout) {
      problem = board_status(Kind::bad_page, board, fmt::format("page {} sans réponse", page));
      continue;
    }
    if (!raced.result) {
      Tik360Status status = map_eval_error(raced.result.error(), board);
      if (status.kind == Kind::no_client || status.kind == Kind::no_query || status.kind == Kind::cdp ||
          status.kind == Kind::cancelled) {
        co_return std::unexpected(std::move(status));
      }
      problem = std::move(status);
      continue;
    }
    auto checked = check_leaderboard_page(*raced.result);
    if (checked) co_return std::move(*checked);
    note(ctx.journal, fmt::format("{} page {} : {}", label, page, checked.error()));
    problem = board_status(Kind::bad_page, board, checked.error());
  }
  note(ctx.journal,
       fmt::format("{} page {} : échec après {} essais ({})", label, page, kPageAttempts, status_message(problem)));
  co_return std::unexpected(std::move(problem));
}

asio::awaitable<std::expected<std::vector<RawRow>, Tik360Status>> read_leaderboard(Tik360Board board,
                                                                                   const BoardReadContext& ctx) {
  const std::string label(board_label(board));
  report(ctx.progress, fmt::format("{} : ouverture de la liste…", label));
  const Raced opened = co_await evaluate_raced(ctx.channel, open_script(board), std::nullopt, &ctx.token);
  if (opened.end != Raced::End::value) co_return std::unexpected(Tik360Status::of(Kind::cancelled));
  if (!opened.result) co_return std::unexpected(map_eval_error(opened.result.error(), board));
  note(ctx.journal, fmt::format("{} : ouverture de {} → {}", label, board_route(board), json_excerpt(*opened.result)));
  const bj::object* answer = opened.result->if_object();
  const bj::value* found = answer ? answer->if_contains("found") : nullptr;
  if (!found || !found->is_bool() || !found->get_bool()) co_return std::unexpected(board_status(Kind::no_query, board));
  const auto wait_start = SteadyClock::now();

  LeaderboardPage first;
  for (;;) {
    auto page = co_await fetch_leaderboard_page(board, 1, ctx, ctx.token);
    if (!page) co_return std::unexpected(std::move(page.error()));
    first = std::move(*page);
    note(ctx.journal,
         fmt::format("{} page 1 : total annoncé {}, {} par page, {} pages, {} lignes · liste « {} » · clés de la "
                     "réponse [{}] · clés d'une ligne [{}]",
                     label, first.total, first.limit, first.pages, first.rows.size(), first.list,
                     joined(first.response_keys), joined(first.row_keys)));
    if (first.total != 0 && !first.rows.empty()) break;
    if (SteadyClock::now() - wait_start >= ctx.timings.ready_wait) {
      note(ctx.journal,
           fmt::format("{} : toujours vide après {} s : abandon", label, whole_seconds(ctx.timings.ready_wait)));
      co_return std::unexpected(board_status(Kind::empty, board));
    }
    report(ctx.progress, fmt::format("{} : TIK360 charge encore ton classement…", label));
    const auto pause = std::min<milliseconds>(ctx.timings.ready_wait, ctx.pacing.empty_wait_cap);
    if (auto paused = co_await sleep_or_cancel(pause, ctx.token); !paused) co_return std::unexpected(paused.error());
  }

  std::vector<RawRow> rows = std::move(first.rows);
  const std::uint64_t pages = first.pages;
  std::uint64_t received = 1;
  std::uint64_t empty_pages = 0;
  report(ctx.progress, fmt::format("{} : page {}/{}", label, 1, pages), board, 1, pages);

  if (pages > 1) {
    using Result = std::expected<LeaderboardPage, Tik360Status>;
    using Results = asio::experimental::concurrent_channel<void(boost::system::error_code, Result)>;
    const auto executor = co_await asio::this_coro::executor;
    auto results = std::make_shared<Results>(executor, static_cast<std::size_t>(pages));
    // The requests in flight stop with this token when the board read ends early.
    const async::CancellationToken requests = ctx.token.child();
    const auto abandon = [&] {
      requests.cancel();
      results->close();
    };
    std::uint64_t next = 2;
    std::size_t in_flight = 0;
    const auto start_next = [&] {
      while (in_flight < kPagesInFlight && next <= pages) {
        const std::uint64_t number = next++;
        ++in_flight;
        asio::co_spawn(
            executor,
            [board, number, ctx, requests, results]() -> asio::awaitable<void> {
              Result page = co_await fetch_leaderboard_page(board, number, ctx, requests);
              (void)results->try_send(boost::system::error_code(), std::move(page));
            },
            asio::detached);
      }
    };
    start_next();
    while (received < pages) {
      auto outcome = co_await (results->async_receive(asio::as_tuple(asio::use_awaitable)) || ctx.token.wait());
      if (outcome.index() == 1) {
        abandon();
        co_return std::unexpected(Tik360Status::of(Kind::cancelled));
      }
      auto [error, page] = std::get<0>(std::move(outcome));
      if (error) {
        abandon();
        co_return std::unexpected(Tik360Status::of(Kind::cancelled));
      }
      --in_flight;
      if (!page) {
        abandon();
        co_return std::unexpected(std::move(page.error()));
      }
      if (page->rows.empty()) ++empty_pages;
      rows.insert(rows.end(), std::make_move_iterator(page->rows.begin()), std::make_move_iterator(page->rows.end()));
      ++received;
      report(ctx.progress, fmt::format("{} : page {}/{}", label, received, pages), board, received, pages);
      start_next();
    }
    results->close();
  }
  note(ctx.journal, fmt::format("{} : {} lignes lues sur {} annoncées ({} pages, dont {} vides)", label, rows.size(),
                                first.total, pages, empty_pages));
  co_return rows;
}

asio::awaitable<std::expected<Tik360GiftRead, Tik360Status>> read_gift_rankings(const BoardReadContext& ctx) {
  constexpr Tik360Board board = Tik360Board::gifts;
  const std::string label(board_label(board));
  report(ctx.progress, "Classement cadeaux : lecture de chaque cadeau…");
  const auto limit = std::max<milliseconds>(milliseconds(ctx.timings.script_wait) * 4, ctx.pacing.gifts_min_limit);
  const Raced raced = co_await evaluate_raced(ctx.channel, gifts_script(), limit, &ctx.token);
  if (raced.end == Raced::End::cancelled) co_return std::unexpected(Tik360Status::of(Kind::cancelled));
  if (raced.end == Raced::End::timeout)
    co_return std::unexpected(board_status(Kind::bad_page, board, "pas de réponse"));
  if (!raced.result) {
    const EvalError& error = raced.result.error();
    if (error.kind == EvalError::Kind::exception && error.exception.find("TROVALEN_NO_CHANNEL") != std::string::npos) {
      co_return std::unexpected(board_status(Kind::bad_page, board, "canal local de TIK360 injoignable"));
    }
    co_return std::unexpected(map_eval_error(error, board));
  }
  const bj::object* answer = raced.result->if_object();
  const bj::value* found = answer ? answer->if_contains("found") : nullptr;
  if (!found || !found->is_bool() || !found->get_bool()) {
    note(ctx.journal, fmt::format("{} : liste des cadeaux introuvable → {}", label, json_excerpt(*raced.result)));
    co_return std::unexpected(board_status(Kind::no_query, board));
  }
  Tik360GiftRead read = parse_gift_read(*raced.result);
  // The page's avatars end up in the boards' pages: only TikTok's image addresses are kept.
  for (Tik360GiftRow& row : read.rows) {
    if (row.avatar) row.avatar = gifts::tiktok_cdn_image_url(*row.avatar);
  }
  std::set<std::uint64_t> distinct;
  for (const Tik360GiftRow& row : read.rows) distinct.insert(row.gift_id);
  note(ctx.journal, fmt::format("{} : {} cadeaux parcourus, {} avec des donateurs, {} lignes retenues", label,
                                read.scanned, distinct.size(), read.rows.size()));
  if (read.rows.empty()) co_return std::unexpected(board_status(Kind::empty, board));
  co_return read;
}

namespace {

// The steps after the connection; `saved_route` takes the route the streamer was on.
asio::awaitable<std::expected<PageRead, Tik360Status>> read_prepared_page(const PageReadSettings& settings,
                                                                          const BoardReadContext& ctx,
                                                                          std::string& saved_route) {
  if (!settings.attached && settings.timings.login_grace.count() > 0) {
    report(ctx.progress, "TIK360 se connecte à ton compte…");
    if (auto paused = co_await sleep_or_cancel(settings.timings.login_grace, ctx.token); !paused) {
      co_return std::unexpected(paused.error());
    }
  }

  report(ctx.progress, "Recherche du classement dans TIK360…");
  const auto search_start = SteadyClock::now();
  std::uint32_t attempts = 0;
  for (;;) {
    ++attempts;
    const Raced raced = co_await evaluate_raced(ctx.channel, setup_script(), ctx.pacing.setup_limit, &ctx.token);
    if (raced.end == Raced::End::cancelled) co_return std::unexpected(Tik360Status::of(Kind::cancelled));
    bool found = false;
    if (raced.end == Raced::End::value) {
      if (raced.result) {
        found = raced.result->is_bool() && raced.result->get_bool();
      } else if (raced.result.error().kind == EvalError::Kind::exception) {
        note(ctx.journal, "recherche du client : exception " + raced.result.error().exception);
      } else {
        co_return std::unexpected(raced.result.error().status);
      }
    }
    if (found) {
      note(ctx.journal, fmt::format("client react-query trouvé (essai {})", attempts));
      break;
    }
    if (SteadyClock::now() - search_start >= settings.timings.client_wait) {
      note(ctx.journal, fmt::format("client react-query introuvable après {} essais", attempts));
      const Raced probe = co_await evaluate_raced(ctx.channel, probe_script(), ctx.pacing.final_probe_limit, nullptr);
      if (probe.end == Raced::End::value && probe.result) {
        note(ctx.journal, "état de la page : " + json_excerpt(*probe.result));
      }
      co_return std::unexpected(Tik360Status::of(Kind::no_client));
    }
    if (auto paused = co_await sleep_or_cancel(ctx.pacing.client_pause, ctx.token); !paused) {
      co_return std::unexpected(paused.error());
    }
  }
  const auto found_at = SteadyClock::now();

  for (bool first_pass = true;; first_pass = false) {
    const Raced raced = co_await evaluate_raced(ctx.channel, probe_script(), ctx.pacing.probe_limit, &ctx.token);
    if (raced.end == Raced::End::cancelled) co_return std::unexpected(Tik360Status::of(Kind::cancelled));
    bj::value probe(nullptr);
    if (raced.end == Raced::End::value) {
      if (raced.result) {
        probe = *raced.result;
      } else if (raced.result.error().kind == EvalError::Kind::status) {
        co_return std::unexpected(raced.result.error().status);
      }
    }
    const bj::object* state = probe.if_object();
    if (first_pass) {
      note(ctx.journal, "état de la page : " + json_excerpt(probe));
      const bj::value* hash = state ? state->if_contains("hash") : nullptr;
      if (hash && hash->is_string() && hash->get_string().size() >= 2 && hash->get_string().starts_with("#/")) {
        saved_route = std::string(hash->get_string());
      }
    }
    const bj::value* login = state ? state->if_contains("login") : nullptr;
    if (!login || !login->is_bool() || !login->get_bool()) break;
    if (SteadyClock::now() - found_at >= settings.timings.ready_wait) {
      note(ctx.journal, fmt::format("toujours sur l'écran de connexion après {} s : {}",
                                    whole_seconds(settings.timings.ready_wait), json_excerpt(probe)));
      co_return std::unexpected(Tik360Status::of(Kind::not_logged_in));
    }
    report(ctx.progress, "TIK360 n'est pas encore connecté à ton compte…");
    const auto pause = std::min<milliseconds>(settings.timings.ready_wait, ctx.pacing.login_pause_cap);
    if (auto paused = co_await sleep_or_cancel(pause, ctx.token); !paused) co_return std::unexpected(paused.error());
  }

  PageRead read;
  if (settings.gifts_only) {
    auto gifts = co_await read_gift_rankings(ctx);
    if (!gifts) co_return std::unexpected(std::move(gifts.error()));
    read.gifts = std::move(*gifts);
    co_return read;
  }
  auto points = co_await read_leaderboard(Tik360Board::points, ctx);
  if (!points) co_return std::unexpected(std::move(points.error()));
  read.points = std::move(*points);
  auto taps = co_await read_leaderboard(Tik360Board::taps, ctx);
  if (!taps) co_return std::unexpected(std::move(taps.error()));
  read.taps = std::move(*taps);
  auto gifts = co_await read_gift_rankings(ctx);
  if (gifts) {
    read.gifts = std::move(*gifts);
  } else if (gifts.error().kind == Kind::cancelled) {
    co_return std::unexpected(std::move(gifts.error()));
  } else {
    note(ctx.journal, "classement cadeaux non lu (les points restent) : " + status_message(gifts.error()));
  }
  co_return read;
}

}  // namespace

asio::awaitable<std::expected<PageRead, Tik360Status>> read_tik360_page(
    asio::any_io_executor pool, const PageReadSettings& settings, ProgressSink progress, async::CancellationToken token,
    std::shared_ptr<ReadJournal> journal, PagePacing pacing) {
  report(progress, "Connexion à TIK360…");
  const std::uint16_t port = settings.port;
  const auto start = SteadyClock::now();
  std::string last_summary;
  std::optional<std::string> chosen;
  for (;;) {
    if (auto list = co_await get_local_json(pool, port, "/json/list")) {
      std::string summary = target_summary(*list);
      if (summary != last_summary) {
        note(journal, fmt::format("pages CDP (port {}) : {}", port, summary));
        last_summary = std::move(summary);
      }
      if (list->is_array()) chosen = chosen_page_address(*list, port);
    }
    if (chosen) {
      note(journal, "page choisie : " + address_for_journal(*chosen));
      break;
    }
    if (SteadyClock::now() - start >= settings.timings.page_wait) {
      note(journal,
           fmt::format("port {} : aucune page TIK360 après {} s", port, whole_seconds(settings.timings.page_wait)));
      co_return std::unexpected(Tik360Status::of(Kind::port_silent));
    }
    if (auto paused = co_await sleep_or_cancel(pacing.target_poll, token); !paused) {
      co_return std::unexpected(paused.error());
    }
  }

  auto channel = co_await CdpChannel::connect(co_await asio::this_coro::executor, *chosen, port);
  if (!channel) co_return std::unexpected(std::move(channel.error()));
  note(journal, "connecté à la page");

  BoardReadContext ctx{.channel = *channel,
                       .timings = settings.timings,
                       .progress = std::move(progress),
                       .token = token,
                       .journal = journal,
                       .pacing = pacing};
  std::string saved_route = "#/home";
  auto outcome = co_await read_prepared_page(settings, ctx, saved_route);

  // Whatever happened, cancellation included, the page goes back on a route (not raced with the
  // token: a cancelled read still puts the page back, within its own short limit).
  const std::string route = safe_restore_route(settings.attached ? saved_route : std::string("#/home"));
  (void)co_await evaluate_raced(ctx.channel, restore_script(route), pacing.restore_limit, nullptr);
  ctx.channel.reset();
  co_return outcome;
}

}  // namespace trovalen::tik360
