// The get_gifts reply at the catalogue's limit: 2,000 gifts, each with its picture as a data URL
// (the size of a typical gift picture and of a large one), copied and sorted under the lock,
// mapped to JSON, and written as the text the pages receive. The payload size is reported.
#include "base/json.h"
#include "gifts/catalogue.h"
#include "gifts/gift_commands.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace gifts_bench {
namespace {

using namespace trovalen;

constexpr std::uint64_t kGifts = 2000;

std::shared_ptr<gifts::GiftCatalogue> full_catalogue(std::size_t picture_bytes) {
  gifts::GiftCatalogueOptions options;
  options.fallback_text = R"({"gifts":[]})";
  auto catalogue = gifts::load_gift_catalogue(std::nullopt, nullptr, nullptr, nullptr, options);
  std::string picture(picture_bytes, '\0');
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>((i * 131 + 7) % 251);
  const std::string data_url = gifts::image_data_url(gifts::ImageKind::webp, picture);
  catalogue->entries.with([&](gifts::GiftEntries& entries) {
    for (std::uint64_t i = 0; i < kGifts; ++i) {
      gifts::SeenGift gift;
      gift.id = 5000 + i * 37;
      gift.name = "Cadeau n°" + std::to_string(kGifts - i);
      gift.diamonds = static_cast<std::uint32_t>(1 + (i * 7919) % 45000);
      gift.streakable = i % 3 != 0;
      gift.image_url =
          "https://p16-webcast.tiktokcdn.com/img/maliva/webcast-va/" + std::to_string(gift.id) + ".png~tplv-obj.webp";
      gifts::upsert_gift(entries, gift, gifts::GiftSource::zeza);
      entries.at(gift.id).image = data_url;
    }
  });
  return catalogue;
}

// Snapshot, sort and JSON mapping: the command's own work.
void BM_GetGiftsReply(benchmark::State& state) {
  auto catalogue = full_catalogue(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(gifts::gift_list_json(*catalogue));
  state.SetItemsProcessed(state.iterations() * kGifts);
}
BENCHMARK(BM_GetGiftsReply)->Arg(8 * 1024)->Arg(32 * 1024)->Unit(benchmark::kMillisecond);

// The reply written as the text sent to the pages.
void BM_GetGiftsSerialise(benchmark::State& state) {
  auto catalogue = full_catalogue(static_cast<std::size_t>(state.range(0)));
  const auto reply = gifts::gift_list_json(*catalogue);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = json::to_compact(reply);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["payload_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_GetGiftsSerialise)->Arg(8 * 1024)->Arg(32 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gifts_bench
