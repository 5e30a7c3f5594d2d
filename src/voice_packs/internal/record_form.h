// Records of the voice files that may be written either as an object of named members or as an
// array of their values in order (the stamp, the model's configuration, the voice styles).
#pragma once

#include "base/json_mapping.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <functional>
#include <initializer_list>
#include <string_view>

namespace trovalen::voice_packs::internal {

// One member of such a record: its name and how its value is read.
struct Field {
  std::string_view name;
  std::function<json::Status(json::MapTag, const json::Json&)> read;
};

// A field read into `out` by the mapping's own readers (integers range-checked, and so on).
template <class T>
Field field(std::string_view name, T& out) {
  return Field{name, [&out](json::MapTag tag, const json::Json& value) { return json::read_value(tag, value, out); }};
}

// Reads the record: as an object, each field must be there once (other keys are skipped); as an
// array, exactly one value per field, in order. Anything else is an error.
inline json::Status read_record(json::MapTag tag, const json::Json& value, std::initializer_list<Field> fields) {
  if (const auto* object = value.if_object()) {
    for (const Field& f : fields) {
      if (tag.repeats(f.name)) return std::unexpected(json::MapError{"clé en double", std::string(f.name)});
      const json::Json* member = object->if_contains(f.name);
      if (!member) return std::unexpected(json::MapError{"clé manquante", std::string(f.name)});
      const json::detail::ReadStep step = tag.member_step(f.name);
      if (auto status = f.read(tag.at(step), *member); !status) {
        status.error().in_key(f.name);
        return status;
      }
    }
    return {};
  }
  if (const auto* array = value.if_array()) {
    if (array->size() != fields.size()) return std::unexpected(json::MapError{"longueur de tableau inattendue", {}});
    std::size_t index = 0;
    for (const Field& f : fields) {
      const json::detail::ReadStep step = tag.element_step(index);
      if (auto status = f.read(tag.at(step), (*array)[index]); !status) {
        status.error().in_index(index);
        return status;
      }
      ++index;
    }
    return {};
  }
  return std::unexpected(json::kind_mismatch("un objet", value));
}

}  // namespace trovalen::voice_packs::internal
