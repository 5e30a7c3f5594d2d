// Filling request templates: placeholders replaced by the caller's values, the web address
// encoding of the web hook requests, and the final check of a request target.
#pragma once

#include "catalog/records.h"

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace trovalen::catalog {

// The value of one placeholder, by name (without braces).
using PlaceholderResolver = std::function<std::string(std::string_view name)>;
// What a run of literal text of the template is written as.
using LiteralMapper = std::function<std::string(std::string_view literal)>;

// The template with each placeholder ("{name}", name of ASCII letters, digits and "_") replaced
// by `resolve(name)`; every other brace stays literal. Values are written as they come, never
// scanned again. Literal text goes through `map_literal` when given.
[[nodiscard]] std::string render_placeholders(std::string_view text, const PlaceholderResolver& resolve,
                                              const LiteralMapper& map_literal = nullptr);

// The UTF-8 bytes with every byte other than ASCII letters, digits and - _ . ! ~ * ' ( ) written
// as "%" and two upper-case hexadecimal digits.
[[nodiscard]] std::string encode_url_component(std::string_view text);

// A web hook path, one "/"-separated segment at a time: a segment without placeholders is copied;
// in the others each value is encoded and each literal ":" is written "%3A".
[[nodiscard]] std::string render_path(std::string_view path, const PlaceholderResolver& resolve);

// The request target of a web hook action: the rendered path, then each query parameter in list
// order ("?" before the first, "&" between) as the encoded name, "=" and the encoded rendered
// value. Refused (French message) without a path, or when a byte of the target lies outside
// 0x21-0x7E: a control byte or a space would let a value change the request line.
[[nodiscard]] std::expected<std::string, std::string> render_request_target(const RequestTemplate& request,
                                                                            const PlaceholderResolver& resolve);

}  // namespace trovalen::catalog
