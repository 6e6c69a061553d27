// The main of the fuzz drivers: seeds, then mutations of them, fed to LLVMFuzzerTestOneInput.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "testing/TemporaryFolder.h"
#include "testing/fuzz/FuzzDriver.h"

namespace quivane::fuzz {

namespace {

// Starts at -1 because main increments it before each run: with 3 seeds, these are inputs 0 to 2
// and the first mutation is 3.
long long g_Input = -1;  // the number of the input being run, for a failure's message

// Created on first use, so a driver that writes no files makes no folder.
quivane::testing::TemporaryFolder& Folder() {
  static quivane::testing::TemporaryFolder folder("fuzz");
  return folder;
}

// Values at the edges of what readers count, size and index with.
void OverwriteWithLimit(std::string& input, std::mt19937_64& random) {
  static const std::int32_t kInts[] = {
      0, 1, -1, 2, 255, 256, 1 << 16, 0x7fffffff, -0x7fffffff - 1, 0x40000000, 200, 100, 300};
  static const double kDoubles[] = {0.0,
                                    -0.0,
                                    1e300,
                                    -1e300,
                                    1e-300,
                                    1e9,
                                    -1e9,
                                    2147483648.0,
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN()};
  if (input.empty()) return;
  const bool asDouble = random() % 2 == 0;
  const std::size_t width = asDouble ? 8 : 4;
  if (input.size() < width) return;
  // The + 1 makes the last fitting offset reachable: 10 bytes and a width of 8 allow offsets 0 to
  // 2. The offset need not be aligned, hence the memcpy.
  const std::size_t at = random() % (input.size() - width + 1);
  if (asDouble) {
    const double value = kDoubles[random() % (sizeof kDoubles / sizeof kDoubles[0])];
    std::memcpy(&input[at], &value, 8);
  } else {
    const std::int32_t value = kInts[random() % (sizeof kInts / sizeof kInts[0])];
    std::memcpy(&input[at], &value, 4);
  }
}

// Words of text formats: numbers out of range or at the edge of it, signs, exponents, line breaks.
const std::string& TextToken(std::mt19937_64& random) {
  static const std::string kTexts[] = {"99999999999999999999",
                                       "-",
                                       "1e400",
                                       "-1e-400",
                                       "nan",
                                       "inf",
                                       "\n",
                                       " - done",
                                       "=",
                                       "END\n",
                                       "0",
                                       "2147483648",
                                       "#",
                                       "\r\n",
                                       "1e300",
                                       "-1e300",
                                       "1e-300",
                                       "1e-30",
                                       "-0",
                                       "2147483647",
                                       std::string(1100, '7')};
  return kTexts[random() % (sizeof kTexts / sizeof kTexts[0])];
}

void InsertText(std::string& input, std::mt19937_64& random) {
  // The position may equal the size, so text can also be appended, or put into an input that an
  // earlier step emptied.
  input.insert(random() % (input.size() + 1), TextToken(random));
}

// Replaces the value of a "key = value" line (the text after an '=' up to the line's end).
void ReplaceTextValue(std::string& input, std::mt19937_64& random) {
  if (input.empty()) return;
  // Starting at a random place gives later lines a chance: in "a = 1\nb = 2" a start at 0 to 2
  // finds the first '=', 3 to 8 the second, and 9 or 10 none, which leaves the input as it is.
  const std::size_t equals = input.find('=', random() % input.size());
  if (equals == std::string::npos) return;
  const std::size_t end = input.find('\n', equals);
  // The line break itself is kept: with '=' at 2 and the break at 5, the two characters between
  // them are replaced. A last line without a break is replaced up to the end of the input.
  input.replace(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1,
                " " + TextToken(random));
}

// Starts from a fresh copy of a seed each time, not from the previous mutation, and stacks one to
// four steps on it. A step that does not fit the current input changes nothing. The seeds must not
// be empty, because their count is a divisor; main checks this first.
std::string Mutate(const std::vector<std::string>& seeds, std::mt19937_64& random) {
  std::string input = seeds[random() % seeds.size()];
  const int steps = 1 + static_cast<int>(random() % 4);
  for (int step = 0; step < steps; ++step) {
    switch (random() % 9) {
      case 0:  // flip a bit
        if (!input.empty()) input[random() % input.size()] ^= static_cast<char>(1 << (random() % 8));
        break;
      case 1:  // set a byte
        if (!input.empty()) input[random() % input.size()] = static_cast<char>(random());
        break;
      // Two of the nine cases lead here, so limits are written twice as often as any other single
      // mutation is tried.
      case 2:
      case 3:
        OverwriteWithLimit(input, random);
        break;
      case 4:  // cut the end off
        // The new size is at most one less than the old and may be 0, which is why the other cases
        // test for an empty input.
        if (!input.empty()) input.resize(random() % input.size());
        break;
      case 5: {  // remove or repeat a stretch
        if (input.empty()) break;
        const std::size_t at = random() % input.size();
        // The stretch is at least 1 byte and at most 64, and never passes the end: with 10 bytes
        // and at = 7 the length is 1 to 3.
        const std::size_t length = 1 + random() % std::min<std::size_t>(64, input.size() - at);
        if (random() % 2) {
          input.erase(at, length);
        } else {
          input.insert(at, input.substr(at, length));
        }
        break;
      }
      case 6:  // splice the head of one seed to the tail of another
      {
        const std::string& other = seeds[random() % seeds.size()];
        // The head comes from the input as mutated so far, so earlier steps can survive in it. A
        // head of 3 bytes and an 8-byte seed cut at 5 give 6 bytes.
        const std::size_t head = input.empty() ? 0 : random() % input.size();
        const std::size_t tail = other.empty() ? 0 : random() % other.size();
        input = input.substr(0, head) + other.substr(tail);
        break;
      }
      case 7:
        InsertText(input, random);
        break;
      default:
        ReplaceTextValue(input, random);
        break;
    }
  }
  return input;
}

// The return value is not used; a broken check has to end the program through FuzzFailure.
void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

const std::filesystem::path& FuzzFolder() { return Folder().Path(); }

std::filesystem::path WriteFuzzFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = FuzzFolder() / name;
  // Truncating lets a driver reuse one name for all its inputs without leftovers from a longer
  // one. The stream is closed when the function returns, so the caller can open the finished file
  // at once.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

void FuzzFailure(const char* check) {
  std::fprintf(stderr, "fuzz check failed on input %lld: %s\n", g_Input, check);
  std::fflush(stderr);
  // Abort runs no static destructors, so the folder object is not destroyed and the files of the
  // failing input stay for inspection.
  std::abort();
}

}  // namespace quivane::fuzz

int main(int argc, char** argv) {
  long long runs = 500;
  double seconds = 0;
  unsigned long long seed = 1;
  // Read before the arguments, so that --seconds overrides the environment.
  if (const char* env = std::getenv("QUIVANE_FUZZ_SECONDS")) seconds = std::atof(env);
  // Options are taken in pairs; an unknown name is skipped with its value, and a last argument
  // without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoll(argv[i + 1]);
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--seed") == 0) seed = std::strtoull(argv[i + 1], nullptr, 10);
  }
  const std::vector<std::string> seeds = FuzzSeeds();
  if (seeds.empty()) {
    std::fprintf(stderr, "no seeds\n");
    return 1;
  }
  // The seeds run unchanged first, whatever the run count or time limit, so a check that fails on
  // valid input shows up before any mutation.
  for (const std::string& input : seeds) {
    ++quivane::fuzz::g_Input;
    quivane::fuzz::Run(input);
  }
  std::mt19937_64 random(seed);
  const auto start = std::chrono::steady_clock::now();
  long long done = 0;
  for (;; ++done) {
    // A positive time takes precedence over the run count. The clock is read only between inputs,
    // so one slow input can overrun the limit.
    if (seconds > 0) {
      if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds) break;
    } else if (done >= runs) {
      break;
    }
    ++quivane::fuzz::g_Input;
    quivane::fuzz::Run(quivane::fuzz::Mutate(seeds, random));
  }
  std::printf("%zu seeds and %lld mutated inputs, no failure\n", seeds.size(), done);
  return 0;
}
