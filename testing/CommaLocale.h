// A numeric locale with a decimal comma, for tests of code that must write and read numbers the same
// way whatever locale the program has set (a desktop program usually sets the user's).
#pragma once

#include <filesystem>
#include <string>

namespace quivane::testing {

// Sets LC_NUMERIC of the process to a locale whose decimal separator is a comma and returns its
// name; an empty name (the locale unchanged) when none can be had, and the test should then skip.
// An installed locale is taken when there is one; otherwise one is compiled with localedef into
// `folder` from the system's locale sources, when they are installed. The caller restores
// LC_NUMERIC ("C") when done.
std::string SetCommaNumericLocale(const std::filesystem::path& folder);

}  // namespace quivane::testing
