// Holds OpenMP and OpenCV to one thread for a scope, so that "1_thread" figures do not depend on
// the machine's core count.
#pragma once

#include <omp.h>

#include <opencv2/core.hpp>

// Limits OpenMP and OpenCV to one thread while it lives, when asked.
class CThreadLimit {
 public:
  explicit CThreadLimit(bool one_thread)
      : m_omp(omp_get_max_threads()), m_opencv(cv::getNumThreads()), m_active(one_thread) {
    if (!m_active) return;
    omp_set_num_threads(1);
    cv::setNumThreads(1);
  }
  ~CThreadLimit() {
    if (!m_active) return;
    omp_set_num_threads(m_omp);
    cv::setNumThreads(m_opencv);
  }
  CThreadLimit(const CThreadLimit&) = delete;
  CThreadLimit& operator=(const CThreadLimit&) = delete;

 private:
  int m_omp;
  int m_opencv;
  bool m_active;
};
