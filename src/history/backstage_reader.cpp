#include "history/backstage_reader.h"

#include "base/files.h"
#include "base/json_mapping.h"
#include "base/text.h"
#include "commands/named_file.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>

namespace trovalen::history {
namespace {

constexpr std::string_view kTooLong = "Fichier trop long (5000 lignes maximum).";

// ---- UTF-8 and UTF-32 -------------------------------------------------------------------------

std::string utf8_of(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

// The code points of strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
std::optional<std::u32string> utf32_of(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t lowest = 0;
    if ((b0 & 0xE0) == 0xC0) {
      length = 2;
      c = b0 & 0x1F;
      lowest = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      length = 3;
      c = b0 & 0x0F;
      lowest = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      length = 4;
      c = b0 & 0x07;
      lowest = 0x10000;
    } else {
      return std::nullopt;
    }
    if (i + length > bytes.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (b & 0x3F);
    }
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out.push_back(c);
    i += length;
  }
  return out;
}

// Windows-1252's characters for the bytes 80 to 9F; the five it leaves undefined keep their value.
constexpr std::array<char32_t, 32> kWindows1252High{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

std::u32string_view trimmed(std::u32string_view text) {
  while (!text.empty() && white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && white_space(text.back())) text.remove_suffix(1);
  return text;
}

// ---- Header keys ------------------------------------------------------------------------------

char32_t without_accent(char32_t c) {
  switch (c) {
    case U'à':
    case U'á':
    case U'â':
    case U'ã':
    case U'ä': return U'a';
    case U'ç': return U'c';
    case U'è':
    case U'é':
    case U'ê':
    case U'ë': return U'e';
    case U'í':
    case U'î':
    case U'ï': return U'i';
    case U'ñ': return U'n';
    case U'ó':
    case U'ô':
    case U'õ':
    case U'ö': return U'o';
    case U'ù':
    case U'ú':
    case U'û':
    case U'ü': return U'u';
    case U'ÿ': return U'y';
    default: return c;
  }
}

bool letter_or_digit(char32_t c) {
  const auto code = static_cast<UChar32>(c);
  return u_hasBinaryProperty(code, UCHAR_ALPHABETIC) || u_getIntPropertyValue(code, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::vector<std::string_view> words_of(std::string_view key) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start <= key.size()) {
    const std::size_t end = key.find(' ', start);
    words.push_back(key.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return words;
}

bool one_of(std::string_view text, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool has_word(const std::vector<std::string_view>& words, std::initializer_list<std::string_view> list) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return one_of(word, list); });
}

bool contains(std::string_view key, std::string_view part) { return key.find(part) != std::string_view::npos; }

int score_impressions(std::string_view key, const std::vector<std::string_view>&) {
  if (one_of(key, {"impressions", "impression"})) return 3;
  if (contains(key, "impression")) return 2;
  return 0;
}

int score_views(std::string_view key, const std::vector<std::string_view>& words) {
  static constexpr std::array<std::string_view, 16> kExclusions{
      "impression", "duree", "duration", "moyen", "moyenne", "average", "avg",      "temps",
      "time",       "taux",  "rate",     "pic",   "peak",    "max",     "nouveaux", "new"};
  for (std::string_view word : words) {
    if (std::find(kExclusions.begin(), kExclusions.end(), word) != kExclusions.end()) return 0;
  }
  for (std::string_view exclusion : kExclusions) {
    if (exclusion.size() >= 5 && contains(key, exclusion)) return 0;
  }
  if (one_of(key, {"vue", "vues", "view", "views", "zeza views", "total views", "vues du live", "vues totales"})) {
    return 3;
  }
  if (has_word(words, {"vue", "vues", "view", "views"})) return 2;
  if (contains(key, "spectateurs uniques") || contains(key, "unique viewers")) return 1;
  return 0;
}

int score_duration(std::string_view key, const std::vector<std::string_view>& words) {
  if (contains(key, "duree") || contains(key, "duration") || has_word(words, {"length"})) return 2;
  return 0;
}

int score_date(std::string_view key, const std::vector<std::string_view>& words) {
  if (one_of(key, {"date", "jour", "day"})) return 3;
  if (has_word(words, {"date", "jour", "day"})) return 2;
  return 0;
}

int score_time(std::string_view key, const std::vector<std::string_view>& words) {
  if (has_word(words, {"watch", "duree", "moyen", "regarde", "average", "duration", "visionnage"})) return 0;
  if (one_of(key, {"time", "heure", "debut", "start", "horaire", "start time", "heure de debut"})) return 3;
  if (has_word(words, {"time", "hour", "horaire", "heure", "debut", "start"})) return 2;
  return 0;
}

}  // namespace

std::expected<Mapping, json::MapError> parse_mapping(const json::Json& value) {
  Mapping mapping;
  std::array<std::optional<std::size_t>*, 5> fields{&mapping.date, &mapping.time, &mapping.impressions, &mapping.views,
                                                    &mapping.duration};
  constexpr std::array<std::string_view, 5> kKeys{"date", "time", "impressions", "views", "duration"};
  const auto read_index = [](const json::Json& index,
                             std::optional<std::size_t>& out) -> std::expected<void, json::MapError> {
    if (index.is_null()) return {};
    if (index.is_uint64()) {
      out = static_cast<std::size_t>(index.get_uint64());
      return {};
    }
    if (index.is_int64() && index.get_int64() >= 0) {
      out = static_cast<std::size_t>(index.get_int64());
      return {};
    }
    return std::unexpected(
        json::kind_mismatch("le numéro d'une colonne (un nombre entier positif ou nul) ou une valeur vide", index));
  };
  if (const auto* object = value.if_object()) {
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (const json::Json* index = object->if_contains(kKeys[i])) {
        if (auto read = read_index(*index, *fields[i]); !read)
          return std::unexpected(std::move(read.error().in_key(kKeys[i])));
      }
    }
    return mapping;
  }
  if (const auto* array = value.if_array()) {
    if (array->size() > kKeys.size()) {
      return std::unexpected(
          json::MapError{fmt::format("il faut au plus {} colonnes, pas {}", kKeys.size(), array->size()), {}});
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (auto read = read_index((*array)[i], *fields[i]); !read)
        return std::unexpected(std::move(read.error().in_index(i)));
    }
    return mapping;
  }
  return std::unexpected(json::kind_mismatch("un objet ou une liste", value));
}

json::Json mapping_json(const Mapping& mapping) { return json::to_json(mapping); }

std::expected<std::string, std::string> read_backstage_file(const std::filesystem::path& path) {
  auto read = files::read_named_file_prefix(path, kBackstageMaxBytes);
  if (!read) return std::unexpected(commands::named_file_error_text(read.error(), path));
  if (read->size_bytes > kBackstageMaxBytes || read->bytes.size() > kBackstageMaxBytes)
    return std::unexpected(std::string("Fichier trop volumineux (5 Mo maximum)."));
  return std::move(read->bytes);
}

std::expected<std::string, std::string> decode_text(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) {
    if (bytes.size() % 2 != 0) return std::unexpected(std::string("Fichier illisible (UTF-16 tronqué)."));
    const bool little = at(0) == 0xFF;
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
      const char32_t unit = little ? (at(i) | (at(i + 1) << 8)) : ((at(i) << 8) | at(i + 1));
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i + 3 >= bytes.size()) return std::unexpected(std::string("Fichier illisible (UTF-16 invalide)."));
        const char32_t low = little ? (at(i + 2) | (at(i + 3) << 8)) : ((at(i + 2) << 8) | at(i + 3));
        if (low < 0xDC00 || low > 0xDFFF) return std::unexpected(std::string("Fichier illisible (UTF-16 invalide)."));
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        return std::unexpected(std::string("Fichier illisible (UTF-16 invalide)."));
      } else {
        append_utf8(out, unit);
      }
    }
    return out;
  }
  if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) bytes.remove_prefix(3);
  if (bytes.find('\0') != std::string_view::npos) {
    return std::unexpected(
        std::string("Ce fichier n'est pas un CSV (contenu binaire). Dans Excel : Fichier › Enregistrer sous › CSV."));
  }
  if (utf32_of(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    append_utf8(out, b >= 0x80 && b <= 0x9F ? kWindows1252High[b - 0x80] : static_cast<char32_t>(b));
  }
  return out;
}

char choose_delimiter(std::string_view text) {
  std::size_t start = 0;
  std::string_view line;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!trim_white_space(line).empty()) break;
    line = {};
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::size_t tabs = 0, commas = 0, semicolons = 0;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      tabs += c == '\t';
      commas += c == ',';
      semicolons += c == ';';
    }
  }
  if (tabs > commas && tabs > semicolons) return '\t';
  if (semicolons > commas) return ';';
  return ',';
}

std::expected<std::vector<BackstageRecord>, std::string> split_records(std::string_view text, char delimiter) {
  const std::u32string chars = utf32_of(text).value_or(std::u32string());
  std::vector<BackstageRecord> kept;
  enum class State { field, quoted, closed };
  State state = State::field;
  std::u32string field;
  bool field_started = false;
  std::vector<std::string> record;
  std::uint64_t line = 1;
  std::uint64_t record_line = 1;

  const auto end_field = [&] {
    record.push_back(utf8_of(field));
    field.clear();
    field_started = false;
    state = State::field;
  };
  std::optional<std::string> error;
  const auto end_record = [&] {
    end_field();
    const bool blank =
        std::all_of(record.begin(), record.end(), [](const std::string& f) { return trim_white_space(f).empty(); });
    if (!blank) {
      if (record.size() > kBackstageMaxColumns) {
        error = fmt::format("Ligne {} : plus de 100 colonnes.", record_line);
      } else if (kept.size() >= kBackstageMaxRecords) {
        error = std::string(kTooLong);
      } else {
        kept.push_back(BackstageRecord{record_line, std::move(record)});
      }
    }
    record.clear();
    line += 1;
    record_line = line;
  };

  for (std::size_t i = 0; i < chars.size() && !error; ++i) {
    const char32_t c = chars[i];
    if (state == State::quoted) {
      if (c == U'"') {
        if (i + 1 < chars.size() && chars[i + 1] == U'"') {
          field.push_back(U'"');
          ++i;
        } else {
          state = State::closed;
        }
        continue;
      }
      if (c == U'\n') line += 1;
      field.push_back(c);
      continue;
    }
    if (c == static_cast<char32_t>(delimiter)) {
      end_field();
    } else if (c == U'\n') {
      end_record();
    } else if (c == U'\r') {
      if (i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
      end_record();
    } else if (state == State::closed) {
      if (!white_space(c)) error = fmt::format("Ligne {} : texte après un guillemet fermant.", line);
    } else if (c == U'"') {
      if (!trimmed(field).empty()) {
        error = fmt::format("Ligne {} : guillemet inattendu.", line);
      } else {
        field.clear();
        field_started = true;
        state = State::quoted;
      }
    } else {
      field.push_back(c);
      field_started = true;
    }
  }
  if (error) return std::unexpected(std::move(*error));
  if (state == State::quoted) return std::unexpected(fmt::format("Ligne {} : guillemet jamais fermé.", record_line));
  if (field_started || state == State::closed || !record.empty()) {
    end_record();
    if (error) return std::unexpected(std::move(*error));
  }
  if (kept.empty()) return std::unexpected(std::string("Ce fichier est vide."));
  return kept;
}

std::string normalize_header(std::string_view header) {
  const std::u32string chars = utf32_of(header).value_or(std::u32string());
  std::u32string key;
  bool gap = false;
  for (char32_t c : chars) {
    const char32_t lower = without_accent(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    if (letter_or_digit(lower)) {
      if (gap && !key.empty()) key.push_back(U' ');
      gap = false;
      key.push_back(lower);
    } else {
      gap = true;
    }
  }
  return utf8_of(key);
}

Mapping guess_mapping(const std::vector<std::string>& cells) {
  std::vector<std::string> keys;
  std::vector<std::vector<std::string_view>> words;
  keys.reserve(cells.size());
  for (const std::string& cell : cells) keys.push_back(normalize_header(cell));
  for (const std::string& key : keys) words.push_back(words_of(key));
  std::vector<bool> taken(cells.size(), false);
  const auto best = [&](auto score) -> std::optional<std::size_t> {
    std::optional<std::size_t> chosen;
    int best_score = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (taken[i]) continue;
      const int s = score(keys[i], words[i]);
      if (s > best_score) {
        best_score = s;
        chosen = i;
      }
    }
    if (chosen) taken[*chosen] = true;
    return chosen;
  };
  Mapping mapping;
  mapping.impressions = best(score_impressions);
  mapping.views = best(score_views);
  mapping.duration = best(score_duration);
  mapping.date = best(score_date);
  mapping.time = best(score_time);
  return mapping;
}

std::optional<std::string> check_mapping(const Mapping& mapping, std::size_t columns) {
  const std::array<std::optional<std::size_t>, 5> set{mapping.date, mapping.time, mapping.impressions, mapping.views,
                                                      mapping.duration};
  for (const auto& index : set) {
    if (index && *index >= columns) return std::string("Une colonne choisie n'existe pas dans ce fichier.");
  }
  for (std::size_t a = 0; a < set.size(); ++a) {
    for (std::size_t b = a + 1; b < set.size(); ++b) {
      if (set[a] && set[b] && *set[a] == *set[b]) return std::string("Une même colonne est choisie deux fois.");
    }
  }
  if (!mapping.date && !mapping.time) return std::string("Choisissez la colonne de la date du live.");
  if (!mapping.impressions && !mapping.views)
    return std::string("Choisissez la colonne des impressions (ou des vues).");
  return std::nullopt;
}

std::expected<BackstageTable, std::string> read_backstage_table(std::string_view bytes,
                                                                const std::optional<Mapping>& mapping) {
  if (bytes.size() > kBackstageMaxBytes) return std::unexpected(std::string("Fichier trop volumineux (5 Mo maximum)."));
  auto text = decode_text(bytes);
  if (!text) return std::unexpected(std::move(text.error()));
  auto records = split_records(*text, choose_delimiter(*text));
  if (!records) return std::unexpected(std::move(records.error()));

  std::size_t header = 0;
  for (std::size_t i = 0; i < std::min(records->size(), kBackstageHeaderSearch); ++i) {
    const Mapping guess = guess_mapping((*records)[i].fields);
    if ((guess.date || guess.time) && (guess.impressions || guess.views)) {
      header = i;
      break;
    }
  }
  if (records->size() - header - 1 > kBackstageMaxRows) return std::unexpected(std::string(kTooLong));

  BackstageTable table;
  const std::vector<std::string>& cells = (*records)[header].fields;
  for (const std::string& cell : cells)
    table.headers.push_back(sanitize_text(trim_white_space(cell), kBackstageHeaderChars));
  table.mapping = mapping ? *mapping : guess_mapping(cells);
  table.missing = check_mapping(table.mapping, cells.size());
  table.records.assign(std::make_move_iterator(records->begin() + static_cast<std::ptrdiff_t>(header) + 1),
                       std::make_move_iterator(records->end()));
  return table;
}

}  // namespace trovalen::history
