// Throughput and error of the census and semi-global matcher beside OpenCV's StereoSGBM.
//
// For each pair the matcher runs on one thread (one strip) and on all threads (one strip per
// thread); OpenCV runs its 8-path mode (MODE_HH) on one thread and its 3-way mode
// (MODE_SGBM_3WAY) on all threads. Counters: cells/s = width * height * disparities per second
// of wall time; bad2 = % of matched pixels with known truth that are off by more than 2 px;
// bad2_all = % of pixels with known truth that are unmatched or off by more than 2 px;
// density = % of pixels with known truth that got a disparity. Every run sees the same grey
// images. Each case makes one untimed call first: on a virtual machine the first touch of memory
// the guest has not used before is slow, which a long-running process does not see again. After
// the runs a table sets each pair's figures beside OpenCV's (ratio of cells/s, errors) and
// states the goals: at least twice OpenCV's 8-path cells/s on one thread, and 3 G cells/s on all
// threads, on the large pair at no worse error. The machine's load average is printed before and
// after: other work on the machine slows the multi-threaded runs most (a strip held up holds up
// the whole pass). Run from the build tree:
//   build/bench/matcher/matcher_benchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core/core_c.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "engine/stereo/matcher/CStereoMatch.h"
#include "engine/stereo/matcher/tests/RandomDotStereogram.h"
#include "testing/TestData.h"

namespace {

struct BenchPair {
  cv::Mat left;   // grey
  cv::Mat right;  // grey
  cv::Mat truth;  // CV_32F disparity of the left image, NaN where unknown
  int disparities = 0;
};

cv::Mat ReadGrey(const std::filesystem::path& path) {
  cv::Mat colour = cv::imread(path.string(), cv::IMREAD_COLOR);
  cv::Mat grey;
  if (!colour.empty()) cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

BenchPair LoadMiddlebury(const std::string& name, const char* left, const char* right, const char* truth,
                         double scale, int disparities) {
  BenchPair pair;
  const auto folder = quivane::testing::DataPath("stereo/" + name);
  if (folder.empty()) return pair;
  pair.left = ReadGrey(folder / left);
  pair.right = ReadGrey(folder / right);
  const cv::Mat stored = cv::imread((folder / truth).string(), cv::IMREAD_GRAYSCALE);
  stored.convertTo(pair.truth, CV_32F, 1.0 / scale);
  pair.truth.setTo(std::numeric_limits<float>::quiet_NaN(), stored == 0);
  pair.disparities = disparities;
  return pair;
}

// 2000 x 1500, 128 disparities: a sloping, undulating surface of 30 .. 100 px.
BenchPair MakeLargeSynthetic() {
  const auto surface = [](double x, double y) {
    return 30.0 + 0.02 * x + 0.015 * y + 8.0 * std::sin(x / 90.0) * std::cos(y / 70.0);
  };
  const stereo_matching::testing::Stereogram stereogram =
      stereo_matching::testing::MakeStereogram(2000, 1500, surface, 1);
  BenchPair pair{stereogram.left, stereogram.right, stereogram.disparity.clone(), 128};
  // No pixel left of the largest disparity can be matched by any matcher.
  pair.truth.colRange(0, pair.disparities).setTo(std::numeric_limits<float>::quiet_NaN());
  return pair;
}

const BenchPair& Pair(const std::string& name) {
  static std::map<std::string, BenchPair> pairs;  // loaded once per process
  auto found = pairs.find(name);
  if (found != pairs.end()) return found->second;
  BenchPair pair;
  if (name == "tsukuba") pair = LoadMiddlebury(name, "im3.png", "im4.png", "disp3.pgm", 16.0, 16);
  if (name == "venus") pair = LoadMiddlebury(name, "im2.png", "im6.png", "disp2.pgm", 8.0, 32);
  if (name == "teddy") pair = LoadMiddlebury(name, "im2.png", "im6.png", "disp2.png", 4.0, 64);
  if (name == "cones") pair = LoadMiddlebury(name, "im2.png", "im6.png", "disp2.png", 4.0, 64);
  if (name == "synthetic2000x1500") pair = MakeLargeSynthetic();
  return pairs.emplace(name, std::move(pair)).first->second;
}

struct Score {
  double bad2 = 0.0;      // % of matched pixels with known truth off by more than 2 px
  double bad2_all = 0.0;  // % of pixels with known truth either unmatched or off by more than 2 px
  double density = 0.0;   // % of pixels with known truth that got a disparity
};

Score Evaluate(const cv::Mat& disparity, const cv::Mat& truth) {
  long long known = 0, matched = 0, bad = 0;
  for (int y = 0; y < truth.rows; ++y) {
    for (int x = 0; x < truth.cols; ++x) {
      const float t = truth.at<float>(y, x);
      if (std::isnan(t)) continue;
      ++known;
      const float d = disparity.at<float>(y, x);
      if (std::isnan(d)) continue;
      ++matched;
      bad += std::fabs(d - t) > 2.0f;
    }
  }
  return {matched ? 100.0 * bad / matched : 100.0, known ? 100.0 * (known - matched + bad) / known : 100.0,
          known ? 100.0 * matched / known : 0.0};
}

void Report(benchmark::State& state, const BenchPair& pair, const cv::Mat& disparity) {
  const Score score = Evaluate(disparity, pair.truth);
  const double cells = static_cast<double>(pair.left.total()) * pair.disparities;
  state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bad2"] = score.bad2;
  state.counters["bad2_all"] = score.bad2_all;
  state.counters["density"] = score.density;
  state.counters["threads"] = static_cast<double>(state.range(0) ? omp_get_max_threads() : 1);
}

cv::Mat MatchOnce(IplImage* images[2], int disparities, bool all_threads) {
  float consistency = 0.0f;
  IplImage* result =
      stereo_matching::CStereoMatch().match(images, disparities, all_threads, consistency, nullptr);
  if (!result) return cv::Mat();
  cv::Mat disparity = cv::cvarrToMat(result).clone();
  cvReleaseImage(&result);
  return disparity;
}

// The census and semi-global matcher; range(0): 0 = one thread, 1 = all threads.
void CensusSgm(benchmark::State& state, const std::string& name) {
  const BenchPair& pair = Pair(name);
  if (pair.left.empty()) {
    state.SkipWithError("pair not available");
    return;
  }
  cv::Mat left = pair.left.clone(), right = pair.right.clone();
  IplImage left_header = cvIplImage(left);
  IplImage right_header = cvIplImage(right);
  IplImage* images[2] = {&left_header, &right_header};
  const bool all_threads = state.range(0) != 0;
  const cv::Mat disparity = MatchOnce(images, pair.disparities, all_threads);  // warm-up; the scored result
  if (disparity.empty()) {
    state.SkipWithError("match failed");
    return;
  }
  for (auto _ : state) {
    float consistency = 0.0f;
    IplImage* result =
        stereo_matching::CStereoMatch().match(images, pair.disparities, all_threads, consistency, nullptr);
    cvReleaseImage(&result);
  }
  Report(state, pair, disparity);
}

// OpenCV's semi-global block matcher with its usual settings for grey images (block 5,
// P1 = 8 * 25, P2 = 32 * 25, uniqueness 10 %, left-right tolerance 1 px, no speckle filter).
void OpenCvSgbm(benchmark::State& state, const std::string& name) {
  const BenchPair& pair = Pair(name);
  if (pair.left.empty()) {
    state.SkipWithError("pair not available");
    return;
  }
  const bool all_threads = state.range(0) != 0;
  const int mode = all_threads ? cv::StereoSGBM::MODE_SGBM_3WAY : cv::StereoSGBM::MODE_HH;
  const int block = 5;
  cv::Ptr<cv::StereoSGBM> sgbm = cv::StereoSGBM::create(0, pair.disparities, block, 8 * block * block,
                                                        32 * block * block, 1, 0, 10, 0, 0, mode);
  const int previous_threads = cv::getNumThreads();
  cv::setNumThreads(all_threads ? omp_get_max_threads() : 1);
  cv::Mat fixed;
  sgbm->compute(pair.left, pair.right, fixed);  // warm-up
  for (auto _ : state) sgbm->compute(pair.left, pair.right, fixed);
  cv::setNumThreads(previous_threads);
  cv::Mat disparity;
  fixed.convertTo(disparity, CV_32F, 1.0 / 16.0);
  disparity.setTo(std::numeric_limits<float>::quiet_NaN(), fixed < 0);
  Report(state, pair, disparity);
}

const char* const kPairs[] = {"tsukuba", "venus", "teddy", "cones", "synthetic2000x1500"};

void Register() {
  for (const char* name : kPairs) {
    for (int all_threads : {0, 1}) {
      const std::string suffix = std::string("/") + name + (all_threads ? "/all_threads" : "/1_thread");
      const std::string peer = all_threads ? "OpenCvSgbm3Way" : "OpenCvSgbmHH";
      benchmark::RegisterBenchmark(("CensusSgm" + suffix).c_str(), CensusSgm, std::string(name))
          ->Arg(all_threads)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0)
          ->UseRealTime();
      benchmark::RegisterBenchmark((peer + suffix).c_str(), OpenCvSgbm, std::string(name))
          ->Arg(all_threads)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0)
          ->UseRealTime();
    }
  }
}

// The figures of one run, keyed by "CensusSgm/<pair>/<threads>" or the peer's name.
struct Figures {
  double cells_per_second = 0.0;
  double bad2_all = 0.0;
  double density = 0.0;
};

// Shows the runs through the reporter the command line asks for (console or json) and keeps
// their counters for the table printed after them.
class CFiguresReporter : public benchmark::BenchmarkReporter {
 public:
  explicit CFiguresReporter(std::unique_ptr<benchmark::BenchmarkReporter> display)
      : m_display(std::move(display)) {
    m_display->SetOutputStream(&std::cout);
    m_display->SetErrorStream(&std::cerr);
  }

  bool ReportContext(const Context& context) override { return m_display->ReportContext(context); }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions the table shows the median; the other aggregates would overwrite it.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const std::string name = run.benchmark_name();
      const std::string key = name.substr(0, name.find("/min_time"));
      Figures figures;
      figures.cells_per_second = Counter(run, "cells/s");
      figures.bad2_all = Counter(run, "bad2_all");
      figures.density = Counter(run, "density");
      m_figures[key] = figures;
    }
    m_display->ReportRuns(runs);
  }

  void Finalize() override { m_display->Finalize(); }

  const Figures* Find(const std::string& key) const {
    for (const auto& [name, figures] : m_figures) {
      if (name.rfind(key, 0) == 0) return &figures;
    }
    return nullptr;
  }

 private:
  static double Counter(const Run& run, const char* name) {
    const auto found = run.counters.find(name);
    return found == run.counters.end() ? 0.0 : static_cast<double>(found->second);
  }

  std::unique_ptr<benchmark::BenchmarkReporter> m_display;
  std::map<std::string, Figures> m_figures;
};

bool AsksForJson(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--benchmark_format=json") return true;
  }
  return false;
}

// The display reporter of --benchmark_format (console unless json).
std::unique_ptr<benchmark::BenchmarkReporter> DisplayReporter(int argc, char** argv) {
  if (AsksForJson(argc, argv)) return std::make_unique<benchmark::JSONReporter>();
  const bool terminal = isatty(fileno(stdout)) != 0;
  return std::make_unique<benchmark::ConsoleReporter>(terminal ? benchmark::ConsoleReporter::OO_Color
                                                               : benchmark::ConsoleReporter::OO_None);
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return file ? one + " " + five + " " + fifteen : std::string("unknown");
}

void PrintTable(const CFiguresReporter& reporter, std::FILE* out) {
  std::fprintf(out, "\n%-20s %-11s %12s %12s %6s %18s %18s\n", "pair", "threads", "ours cells/s",
               "peer cells/s", "ratio", "bad2_all ours/peer", "density ours/peer");
  for (const char* name : kPairs) {
    for (int all_threads : {0, 1}) {
      const std::string suffix = std::string("/") + name + (all_threads ? "/all_threads" : "/1_thread");
      const Figures* ours = reporter.Find("CensusSgm" + suffix);
      const Figures* peer = reporter.Find((all_threads ? "OpenCvSgbm3Way" : "OpenCvSgbmHH") + suffix);
      if (!ours || !peer || peer->cells_per_second <= 0.0) continue;
      std::fprintf(out, "%-20s %-11s %11.3fG %11.3fG %6.2f %8.2f / %-7.2f %8.2f / %-7.2f\n", name,
                   all_threads ? "all" : "1 (HH)", ours->cells_per_second / 1e9, peer->cells_per_second / 1e9,
                   ours->cells_per_second / peer->cells_per_second, ours->bad2_all, peer->bad2_all,
                   ours->density, peer->density);
    }
  }
  const Figures* one = reporter.Find("CensusSgm/synthetic2000x1500/1_thread");
  const Figures* one_peer = reporter.Find("OpenCvSgbmHH/synthetic2000x1500/1_thread");
  const Figures* all = reporter.Find("CensusSgm/synthetic2000x1500/all_threads");
  if (one && one_peer && one_peer->cells_per_second > 0.0) {
    std::fprintf(out, "goal, one thread: %.2f x OpenCV's 8-path cells/s (at least 2)\n",
                 one->cells_per_second / one_peer->cells_per_second);
  }
  if (all) {
    std::fprintf(out, "goal, all %d threads: %.2f G cells/s (at least 3)\n", omp_get_max_threads(),
                 all->cells_per_second / 1e9);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  CFiguresReporter reporter(DisplayReporter(argc, argv));
  // Beside json the figures go to the error stream, so that the output stays json.
  std::FILE* out = AsksForJson(argc, argv) ? stderr : stdout;
  benchmark::Initialize(&argc, argv);
  std::fprintf(out, "load average before: %s\n", LoadAverage().c_str());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fprintf(out, "load average after: %s\n", LoadAverage().c_str());
  PrintTable(reporter, out);
  benchmark::Shutdown();
  return 0;
}
