/*
 * Tries installed locales first and compiles one only when none of them gives a decimal comma.
 * Each try goes through TrySet, which judges a locale by its actual separator, not by its name. A
 * compiled locale lies outside the system's folders, so LOCPATH points to it just for the one try.
 * The locale and the environment belong to the whole process, so no other thread should be using
 * them meanwhile.
 */
#include "testing/CommaLocale.h"

#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace quivane::testing {
namespace {

bool DecimalComma() { return std::strcmp(std::localeconv()->decimal_point, ",") == 0; }

bool TrySet(const char* name) {
  // setlocale can succeed for a locale without a decimal comma, so the separator is checked too.
  if (std::setlocale(LC_NUMERIC, name) && DecimalComma()) return true;
  std::setlocale(LC_NUMERIC, "C");
  return false;
}

// Runs localedef (no shell) to compile German UTF-8 into folder/name.
bool CompileLocale(const std::filesystem::path& folder, const std::string& name) {
  const std::string target = (folder / name).string();
  std::vector<std::string> words = {"localedef", "-i", "de_DE", "-f", "UTF-8", target};
  // The pointers lead into the strings of words, which must stay unchanged until the spawn; the
  // list ends with a null pointer.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, "localedef", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  // localedef warns (exit status 1) about some locale sources yet writes a usable locale.
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1 && std::filesystem::exists(target);
}

}  // namespace

std::string SetCommaNumericLocale(const std::filesystem::path& folder) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "it_IT.UTF-8", "de_DE"}) {
    if (TrySet(name)) return name;
  }
  if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return std::string();
  const std::string name = "de_DE.UTF-8";
  if (!CompileLocale(folder, name)) return std::string();
  // setlocale looks in LOCPATH at every call.
  setenv("LOCPATH", folder.c_str(), 1);
  const bool set = TrySet(name.c_str());
  // The locale already set stays in force without the variable.
  unsetenv("LOCPATH");
  return set ? name : std::string();
}

}  // namespace quivane::testing
