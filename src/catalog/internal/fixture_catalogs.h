// The small catalogues of every transport that the tests load (from catalog/testdata).
#pragma once

#include "catalog/builtin.h"

namespace trovalen::catalog {

[[nodiscard]] std::span<const BuiltinCatalog> fixture_catalogs();

}  // namespace trovalen::catalog
