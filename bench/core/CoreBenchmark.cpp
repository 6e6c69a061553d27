// Project and template files are written and read through CArchive, and log lines and file names
// go through CString::Format. These benchmarks show what the MFC-compatible layer costs beside
// the plainest peer: the same bytes appended to a std::string by hand, and snprintf.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CMemFile.h"
#include "platform/mfc/CString.h"

namespace {

// Shared by writers, readers and the item counts, so the rates of an archive benchmark and its
// peer compare directly.
constexpr int kRecords = 10000;

// Records like an image record: a path, two ints and twelve doubles.
std::vector<CString> MakePaths() {
  std::vector<CString> paths;
  for (int i = 0; i < kRecords; ++i) {
    CString path;
    // The zero padding keeps each path at 47 characters, IMG_00000 to IMG_09999, so all records
    // have the same size.
    path.Format("/data/projects/survey-2021/images/IMG_%05d.JPG", i);
    paths.push_back(path);
  }
  return paths;
}

// The order 1, index, path, twelve doubles is what both readers expect, so a change here must be
// made in them and in BM_PeerWrite too. Record 3 carries the doubles 3.0, 3.5 and so on up to 8.5.
void WriteRecords(CArchive& archive, const std::vector<CString>& paths) {
  for (int i = 0; i < kRecords; ++i) {
    archive << 1 << i << paths[static_cast<size_t>(i)];
    for (int k = 0; k < 12; ++k) archive << (i + k * 0.5);
  }
}

// The bytes of the records as the archive writes them, for the readers.
std::vector<BYTE> ArchivedRecords() {
  const std::vector<CString> paths = MakePaths();
  CMemFile written;
  {
    // The inner scope destroys the archive before Bytes() is taken, so nothing is left in its
    // buffer.
    CArchive archive(&written, CArchive::store);
    WriteRecords(archive, paths);
  }
  return written.Bytes();
}

void BM_ArchiveWrite(benchmark::State& state) {
  const std::vector<CString> paths = MakePaths();
  size_t bytes = 0;
  for (auto _ : state) {
    CMemFile file;
    CArchive archive(&file, CArchive::store);
    WriteRecords(archive, paths);
    // Closed inside the timed loop, so flushing counts as part of the write and Bytes() is
    // complete when read.
    archive.Close();
    bytes = file.Bytes().size();
    benchmark::DoNotOptimize(file.Bytes().data());
  }
  // Each pass writes the same number of bytes, so the last size times the passes gives the total.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The peer: the same encoding appended to a std::string with memcpy, no archive.
void BM_PeerWrite(benchmark::State& state) {
  const std::vector<CString> paths = MakePaths();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    auto put = [&out](const void* data, size_t n) { out.append(static_cast<const char*>(data), n); };
    for (int i = 0; i < kRecords; ++i) {
      const int one = 1;
      put(&one, 4);
      put(&i, 4);
      // One byte holds the length, which is enough for the 47 characters of these paths. A record
      // then takes 4 + 4 + 1 + 47 + 96 = 152 bytes.
      const unsigned char length = static_cast<unsigned char>(paths[static_cast<size_t>(i)].GetLength());
      put(&length, 1);
      put(paths[static_cast<size_t>(i)].GetString(), length);
      for (int k = 0; k < 12; ++k) {
        const double value = i + k * 0.5;
        put(&value, 8);
      }
    }
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ArchiveRead(benchmark::State& state) {
  const std::vector<BYTE> bytes = ArchivedRecords();
  for (auto _ : state) {
    // File and archive are made anew for each pass, so their construction is part of the measured
    // time.
    CMemFile file(bytes);
    CArchive archive(&file, CArchive::load);
    int first = 0, index = 0;
    CString path;
    double value = 0.0, sum = 0.0;
    for (int i = 0; i < kRecords; ++i) {
      archive >> first >> index >> path;
      for (int k = 0; k < 12; ++k) {
        archive >> value;
        // Summing uses every double read, so the compiler cannot drop the reads.
        sum += value;
      }
    }
    // Checked once after all records, which keeps error handling out of the inner loops.
    if (!archive.IsOk()) state.SkipWithError("archive read failed");
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The peer: the same bytes taken apart with memcpy from one buffer.
void BM_PeerRead(benchmark::State& state) {
  const std::vector<BYTE> bytes = ArchivedRecords();
  for (auto _ : state) {
    size_t at = 0;
    // Copies without checking the end of the buffer, so the reads below must match the written
    // layout exactly.
    auto get = [&bytes, &at](void* data, size_t n) {
      std::memcpy(data, bytes.data() + at, n);
      at += n;
    };
    int first = 0, index = 0;
    std::string path;
    double value = 0.0, sum = 0.0;
    for (int i = 0; i < kRecords; ++i) {
      get(&first, 4);
      get(&index, 4);
      unsigned char length = 0;
      get(&length, 1);
      // Built straight from the buffer, so the position is moved on by hand afterwards.
      path.assign(reinterpret_cast<const char*>(bytes.data() + at), length);
      at += length;
      for (int k = 0; k < 12; ++k) {
        get(&value, 8);
        sum += value;
      }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(path.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The counter varies the arguments from pass to pass: n = 100 gives "North ridge - tile 3_11 -
// 0.100 km2".
void BM_CStringFormat(benchmark::State& state) {
  const CString area("North ridge");
  CString text;
  int n = 0;
  for (auto _ : state) {
    text.Format("%s - tile %d_%d - %.3f km2", area, n % 97, n % 89, n * 0.001);
    benchmark::DoNotOptimize(text.GetString());
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}

// Same format and same sequence of n as BM_CStringFormat, but written into a fixed stack buffer.
void BM_PeerSnprintf(benchmark::State& state) {
  const std::string area("North ridge");
  char text[256];
  int n = 0;
  for (auto _ : state) {
    std::snprintf(text, sizeof(text), "%s - tile %d_%d - %.3f km2", area.c_str(), n % 97, n % 89, n * 0.001);
    benchmark::DoNotOptimize(text);
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}

// The archive runs handle 10000 records a pass and are shown in microseconds; the formatting runs
// make one string a pass and keep the default unit.
BENCHMARK(BM_ArchiveWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArchiveRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CStringFormat);
BENCHMARK(BM_PeerSnprintf);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
