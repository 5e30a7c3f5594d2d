#include "base/secret_text.h"

namespace trovalen {

json::Status from_json_value(json::MapTag, const json::Json& value, SecretText& out) {
  const auto* text = value.if_string();
  if (!text) return std::unexpected(json::kind_mismatch("un texte", value));
  out = SecretText(std::string(*text));
  return {};
}

}  // namespace trovalen
