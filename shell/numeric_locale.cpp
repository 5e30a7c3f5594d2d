#include "shell/numeric_locale.h"

#include <clocale>

namespace trovalen::shell {

// "C" always exists: the call cannot fail.
void use_c_numbers() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace trovalen::shell
