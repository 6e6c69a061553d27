// Links planted where a writer writes, as a project received from someone else can carry them,
// each pointing into a folder outside the project: at a file there, which must keep its bytes, or
// at a name there, under which no file may come into being.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "testing/TemporaryFolder.h"

namespace quivane::testing {

class CPlantedLinks {
 public:
  // A link at `link` to a file outside that holds a text of its own.
  void ToFile(const std::filesystem::path& link);
  // A link at `link` to a name outside where no file is.
  void ToNothing(const std::filesystem::path& link);

  // What was written outside: empty when every file there holds its text and no other came into
  // being, else the names of those that changed, went or appeared.
  std::string WrittenOutside() const;

 private:
  std::filesystem::path NextOutsideName();

  TemporaryFolder m_outside{"outside"};
  std::map<std::string, std::string> m_files;  // name outside -> its text
  int m_links = 0;
};

}  // namespace quivane::testing
