// Fuzz driver of the resume log reader of the tiled grid builders: any text is read without a
// crash, and what the reader accepts is a log it could have written.
#include <fstream>
#include <iterator>

#include "engine/clouds/CResumeLog.h"
#include "testing/fuzz/FuzzDriver.h"

namespace {

using quivane::clouds::CResumeLog;

// Returns the bytes of a log made by CResumeLog itself. Blocks 0 to blocks - 1 end with an
// outcome; block number `blocks` then ends with an error and the two closing records, or without
// any text.
std::string Written(int blocks, bool finished) {
  const std::filesystem::path path = quivane::fuzz::FuzzFolder() / "seed.log";
  CResumeLog log(path);
  log.Start({"input 590168 1797492776697742144 /area/0_0.r5", "input 12 5 /area/-1600_400.r5"},
            "area_TempDSM.gtif.tmp3141592653");
  for (int tile = 0; tile < blocks; ++tile) {
    log.BeginBlock(tile);
    // Tiles 1, 4, 7 and so on end with a reason instead of "done", so both outcomes occur in a
    // seed.
    log.EndBlock(tile % 3 == 1 ? " - not enough points" : " - done");
  }
  log.BeginBlock(blocks);
  if (finished) {
    log.EndBlock(" - unable to reopen dsm file");
    log.RecordDone(CResumeLog::kFinishing);
    log.RecordDone(CResumeLog::kOverviews);
  } else {
    log.EndBlock(nullptr);
  }
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The first seed reaches two-digit block numbers (0 to 12), the second runs through the closing
// records, and the last holds only block 0 without an outcome.
std::vector<std::string> FuzzSeeds() { return {Written(12, false), Written(3, true), Written(0, false)}; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const CResumeLog::State state = CResumeLog(quivane::fuzz::WriteFuzzFile("DSM.log", data, size)).Read();
  // Refusing a text is a correct result; the checks below bind only what was accepted.
  if (!state.valid) return 0;
  // -1 is the lowest value allowed and means that no block was found, so it cannot go with a
  // finished block.
  if (state.highest < -1) quivane::fuzz::FuzzFailure("a negative tile number");
  if (state.highest == -1 && state.highestFinished)
    quivane::fuzz::FuzzFailure("a finished block without number");
  for (const std::string& input : state.inputs) {
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    if (input.rfind("input ", 0) != 0) quivane::fuzz::FuzzFailure("an input line of another kind");
  }
  if (state.partial.find('\n') != std::string::npos)
    quivane::fuzz::FuzzFailure("a partial grid's name of two lines");
  return 0;
}
