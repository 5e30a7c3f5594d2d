// The values that game texts carry: an action parameter of a job as text (quantities multiplied
// by the job's count and held within the parameter's bounds), JSON values as text, and numbers
// written without exponent.
#pragma once

#include "catalog/records.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::bridges {

// null: empty; booleans "true"/"false"; integers as they are; a float without fraction below
// 10^15 as a whole number, others in the shortest form; strings as they are; arrays and objects
// as compact JSON.
[[nodiscard]] std::string json_value_text(const boost::json::value& value);

// A number in its shortest decimal form that reads back the same, never with an exponent; a
// whole number below 10^15 without fraction.
[[nodiscard]] std::string plain_number_text(double value);

// The value of a named parameter: the job's value when present and not null, else the
// definition's default. "qty", "quantity" and "count" are quantities (multiplied by the count, 0
// counting as 1, and held within the definition's bounds, 0 to 1,000,000,000 without them); the
// error "paramètre {name} invalide" for a quantity that is not a number.
[[nodiscard]] std::expected<std::string, std::string> param_value_text(const std::vector<catalog::ParamDef>& params,
                                                                       const boost::json::value& job_params,
                                                                       std::uint32_t count, std::string_view name);

// The job parameter of that name when present and not null, else the definition's default.
[[nodiscard]] const boost::json::value* raw_param_value(const catalog::ParamDef* def,
                                                        const boost::json::value& job_params, std::string_view name);

[[nodiscard]] const catalog::ParamDef* find_param(const std::vector<catalog::ParamDef>& params, std::string_view name);

// Reads a trimmed text as a floating-point number; none when it is not one.
[[nodiscard]] std::optional<double> parse_number_text(std::string_view text);

}  // namespace trovalen::bridges
