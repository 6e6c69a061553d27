// Point correspondences of an image pair found by normalised cross-correlation of small windows.
//
// Frames: pixel columns and rows of the two images as given. The images must have the same depth;
// 8-bit unsigned and 32-bit float images are correlated as they are, any other depth through a
// 32-bit float copy. Multi-channel windows are turned grey first (1, 3 or 4 channels; 2 or more
// than 4 channels are not handled and match nothing).
//
// Both functions empty the calling thread's message queue (GRV_PumpMessages) at intervals, which
// does something only on the user-interface thread. They keep no state and are reentrant.
#pragma once

#include <opencv2/core.hpp>
#include <utility>
#include <vector>

// (point in the first image, point in the second image).
using CorrelationPair = std::pair<cv::Point2f, cv::Point2f>;
using CorrelationWindowPair = std::pair<cv::Point, cv::Point>;

// For each input pair: the template of templateSize around the second point (integer halves,
// coordinates truncated), which must lie wholly inside the second image and hold at most 10 zero
// pixels, is searched in the searchSize rectangle around the first point, clipped to the first
// image. When the best normalised correlation coefficient is at least the threshold, the pair
// (best position's template centre in the first image, template centre in the second image) is
// appended to output. status, when given, is resized to the number of pairs: 1 for each pair
// found, 0 otherwise.
void MatchPointsByCorrelation(const cv::Mat images[2], const std::vector<CorrelationPair>& pairs,
                              cv::Size templateSize, cv::Size searchSize, double threshold,
                              std::vector<CorrelationPair>& output, std::vector<unsigned char>* status);

// Lays a grid of windows over the second image (steps of a 26th of its width and height) and
// searches each window of templateSize in the searchWidth x searchHeight rectangle around the same
// position of the first image, with the tests of MatchPointsByCorrelation. Appends (matched centre
// in the first image, window centre in the second image). An image narrower or lower than 26
// pixels has no grid and appends nothing.
void MatchWindowsByCorrelation(const cv::Mat images[2], cv::Size templateSize, double threshold,
                               std::vector<CorrelationWindowPair>& output, int searchWidth, int searchHeight);
