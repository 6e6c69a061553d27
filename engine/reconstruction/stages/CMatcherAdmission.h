// Admission of census matchers by free memory, for the tile loop with the census matcher.
//
// The census and semi-global matcher keeps a cost volume of width x height x disparities 16-bit
// costs, charged here at four bytes per cell (working buffers included). One object lives for one
// run of the tile loop and is shared by its threads:
//   - at the start the free memory decides how many matchers may run at once:
//     max(1, min(free MB / 2000, loop threads));
//   - each pair is matched at the largest of the scales 1/1.0, 1/1.1, 1/1.2, ... whose estimate fits
//     both the free memory and a budget of 2000 MB per matcher, and its disparities are brought
//     back to full resolution; a pair that does not fit even at 1/8 fails;
//   - a thread whose pair is ready while the most matchers run waits until one ends.
// The free memory is read once: later changes of the machine's memory change nothing. An unknown
// free memory (0 or less, as the tools library reports a failed reading) counts as the 2000 MB
// budget, so one matcher runs at a time.
//
// Thread safety: Match, Admit and Release may be called from any number of threads. Waiting
// threads hold no lock (a condition variable on CriticalSections::MatcherAdmission); the matcher
// itself runs outside every lock.
//
// Cancel: the matcher returns nothing once the abort flag is set; the count is given back all the
// same, so no thread stays waiting once the running matchers have returned.
#pragma once

#include <opencv2/core/types_c.h>

#include <atomic>
#include <condition_variable>

// The size at which one pair is matched.
struct MatchReduction {
  int width = 0;          // wS, a multiple of 4
  int height = 0;         // hS
  int disparities = 0;    // dS, a multiple of 16
  double factor = 1.0;    // full width / reduced width; 1.0 when not reduced
  double estimateMB = 0;  // memory estimate of the matching at this size, megabytes
};

class CMatcherAdmission {
 public:
  static constexpr double kMaxStereoMatchRamMB = 2000.0;

  // freeRamMB: free physical memory in megabytes (0 or less: unknown). loopThreads: the tile loop's
  // thread count (at least 1 is assumed).
  CMatcherAdmission(double freeRamMB, int loopThreads);
  CMatcherAdmission(const CMatcherAdmission&) = delete;
  CMatcherAdmission& operator=(const CMatcherAdmission&) = delete;

  // The free memory in megabytes as the tools library reports it (GRV_GetFreeRam), 0 when its text
  // does not start with a number.
  static double ReadFreeRamMB();

  // The size at which a W x H pair (W a multiple of 4) with D disparities is matched. False when no
  // scale down to 1/8 fits, or the size is not positive.
  bool PlanReduction(int width, int height, int disparities, MatchReduction& plan) const;

  // Matches the padded left and shifted right images (8-bit, one channel, both W x H) over
  // `disparities` disparities (a multiple of 16, at most 256) under admission, reduced as
  // PlanReduction says. Returns a new 32-bit float W x H disparity map (NaN where none; a value d at
  // column x: left pixel x matches right pixel x - d) that the caller releases, or null when the
  // pair does not fit, the images are unusable, or the matcher returned nothing (cancelled).
  // Runs the matcher on the calling thread alone.
  IplImage* Match(IplImage* left, IplImage* right, int disparities, int* cancel);

  // Waits until fewer than the maximum of matchers run, then counts one more; Release counts one
  // fewer and wakes a waiting thread. Every Admit must be followed by one Release.
  void Admit();
  void Release();

  double GetFreeRamMB() const { return m_dFreeRamMB; }
  double GetMaxStereoMatchRamMB() const { return m_dMaxStereoMatchRamMB; }
  int GetMaxContemporary() const { return m_nMaxStereoMatchContemporaryThreads; }
  int GetRunning() const { return m_nStereoMatchProcessingThread.load(); }

 private:
  double m_dFreeRamMB;  // as read; 0 or less: unknown
  double m_dMaxStereoMatchRamMB = kMaxStereoMatchRamMB;
  int m_nMaxStereoMatchContemporaryThreads = 1;  // at least 1
  std::atomic<int> m_nStereoMatchProcessingThread{0};
  std::condition_variable m_MatcherEnded;
};
