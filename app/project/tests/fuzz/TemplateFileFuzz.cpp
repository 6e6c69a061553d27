// Fuzz driver of the reconstruction template file (.qzrt): whatever the bytes, a file is refused
// or read; a template read under a valid name writes, reads again and writes the same bytes.
#include <string>

#include "app/project/CReconstructionTemplate.h"
#include "app/project/ProjectNames.h"
#include "testing/FileContent.h"
#include "testing/fuzz/FuzzDriver.h"

namespace {

using quivane::fuzz::FuzzFailure;
using quivane::fuzz::FuzzFolder;

std::string Written(const CReconstructionTemplate& item, const char* name) {
  const std::filesystem::path path = FuzzFolder() / name;
  if (!WriteTemplateFile(path.c_str(), item)) return std::string();
  return quivane::testing::FileContent(path);
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  CReconstructionTemplate plain;
  plain.m_Name = "Default";
  CReconstructionTemplate dense;
  dense.m_Name = "Dense";
  dense.m_Color = 0x00FF00;
  dense.m_TileSize = 1234;
  return {Written(plain, "seed-default.qzrt"), Written(dense, "seed-dense.qzrt")};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path input = quivane::fuzz::WriteFuzzFile("input.qzrt", data, size);
  CReconstructionTemplate read;
  if (!ReadTemplateFile(input.c_str(), read) || !IsValidTemplateName(read.m_Name)) return 0;
  const std::string first = Written(read, "first.qzrt");
  if (first.empty()) FuzzFailure("a template that was read cannot be written");
  CReconstructionTemplate again;
  if (!ReadTemplateFile((FuzzFolder() / "first.qzrt").c_str(), again))
    FuzzFailure("a written template does not read");
  if (Written(again, "second.qzrt") != first)
    FuzzFailure("a template written, read and written again changed");
  return 0;
}
