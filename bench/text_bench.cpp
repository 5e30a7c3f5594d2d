// Throughput of the text cleaning that runs on every viewer name and chat message, and of the
// link replacement on a megabyte line of links (linear: the pattern engine's UTF-8 check runs once).
#include "base/chat_text.h"
#include "base/text.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace text_bench {
namespace {

// A chat mix: plain ASCII, French accents, emoji with and without joiners, a few invisible
// characters and line breaks, and names with padding.
std::vector<std::string> chat_messages() {
  return {
      "salut tout le monde !",
      "gg wp",
      "Trop fort ce live, je reviens demain 🔥🔥🔥",
      "Énorme la dernière partie, bravo à l'équipe 👏",
      "👨‍👩‍👧 la famille est là",
      "👩‍💻 je code en te regardant",
      "  @pseudo_du_jour  ",
      "ligne 1\nligne 2",
      "invisible\u200Bcaractère\u00AD ici",
      "Ça va ? Déjà 1000 abonnés, félicitations 🎉🥳",
      "❤️❤️❤️ merci pour le cadeau 🌹",
      "\u202Etexte à l'envers\u202C",
      "ok",
      "Quelqu'un sait à quelle heure commence le tournoi ce soir ? 🤔",
      "🏳️‍🌈 fierté",
      "lol 😂😂😂😂😂😂",
  };
}

void run(benchmark::State& state, std::size_t max_chars) {
  const auto messages = chat_messages();
  std::size_t bytes = 0;
  for (const auto& m : messages) bytes += m.size();
  for (auto _ : state) {
    for (const auto& m : messages) benchmark::DoNotOptimize(trovalen::sanitize_text(m, max_chars));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * messages.size()));
}

void BM_SanitizeChatLimit300(benchmark::State& state) { run(state, 300); }
void BM_SanitizeChatLimit64(benchmark::State& state) { run(state, 64); }
void BM_SanitizeChatNoLimit(benchmark::State& state) { run(state, std::numeric_limits<std::size_t>::max()); }

// One long message, mostly ASCII: the common path at full speed.
void BM_SanitizeLongAscii(benchmark::State& state) {
  std::string text;
  while (text.size() < 4096) text += "the quick brown fox jumps over the lazy dog ";
  for (auto _ : state) benchmark::DoNotOptimize(trovalen::sanitize_text(text, std::numeric_limits<std::size_t>::max()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// A megabyte line made only of links (about 40,000 of them).
void BM_ReplaceLinksMegabyteLine(benchmark::State& state) {
  std::string line;
  while (line.size() < 1'000'000) line += "https://exemple.fr/page www.exemple.com/é ";
  for (auto _ : state) benchmark::DoNotOptimize(trovalen::replace_links(line));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

BENCHMARK(BM_SanitizeChatLimit300);
BENCHMARK(BM_SanitizeChatLimit64);
BENCHMARK(BM_SanitizeChatNoLimit);
BENCHMARK(BM_SanitizeLongAscii);
BENCHMARK(BM_ReplaceLinksMegabyteLine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace text_bench
