// The locale a test binary runs in. By default the C library's "C", as in any program that never
// sets one. An entry that runs the tests as on a desktop of another language names that locale in
// TROVALEN_TEST_LOCALE and in LC_ALL (cmake/Modules.cmake, trovalen_add_french_test): it is then
// taken from the environment before any test runs, as the program's application object takes the
// desktop's (setlocale(LC_ALL, "") on Unix), numbers included: what the back end writes and reads
// as text must not depend on the numeric locale, whatever a library or a plug-in leaves there. The
// system's messages alone stay the C library's: tests compare a system error the program repeats
// with its English text (on a French desktop the system words it in French, which the program
// shows as it comes).
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct EnvironmentLocale {
  EnvironmentLocale() {
    const char* asked = std::getenv("TROVALEN_TEST_LOCALE");
    if (asked == nullptr || *asked == '\0') return;
    const char* taken = std::setlocale(LC_ALL, "");
    const char* numbers = std::setlocale(LC_NUMERIC, nullptr);
    // A locale the system lacks leaves "C": the entry would pass without testing anything.
    if (taken == nullptr || numbers == nullptr || std::strcmp(numbers, asked) != 0) {
      std::fprintf(stderr, "the locale %s of this entry cannot be set (LC_ALL=%s, LOCPATH=%s)\n", asked,
                   std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "",
                   std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "");
      std::exit(1);
    }
    std::setlocale(LC_MESSAGES, "C");
  }
};

const EnvironmentLocale environment_locale;

}  // namespace
