// What a fuzz driver of a binary reader defines, and what the shared driver main gives it.
//
// A driver is a program of its own: it defines FuzzSeeds (valid inputs, made when it starts) and
// LLVMFuzzerTestOneInput (hands one input to the reader and checks what must hold of any input),
// and links quivane_fuzz_main, which mutates the seeds (bit flips, bytes and numbers at their
// limits, cuts, repeats, splices) and feeds the results in. LLVMFuzzerTestOneInput has libFuzzer's
// signature, so the same driver also builds with clang's -fsanitize=fuzzer.
//
// A run is deterministic for a given seed. Options: --runs N (inputs after the seeds; default 500),
// --seconds S (run for S seconds instead; the environment variable QUIVANE_FUZZ_SECONDS sets the
// same), --seed N. A broken check calls FuzzFailure, which prints the input's number and ends the
// program with a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Defined by each driver.
std::vector<std::string> FuzzSeeds();
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace quivane::fuzz {

// A folder for the driver's files, fresh for each run of the program and removed at its end.
const std::filesystem::path& FuzzFolder();

// Writes the bytes to a file of that name in FuzzFolder() and returns its path.
std::filesystem::path WriteFuzzFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// Ends the program with a failure that names the check.
[[noreturn]] void FuzzFailure(const char* check);

}  // namespace quivane::fuzz
