// Rasterising a polygon so that no part of it is missed: every pixel that it touches, however
// little, is set (OpenCV's polygon fill sets pixels by their centres and can miss a pixel that a
// polygon's edge or corner only clips).
#pragma once

#include <opencv2/core.hpp>
#include <vector>

// Sets to `value` every pixel of the 8-bit one-channel image whose square meets the polygon, pixel
// (column, row) being the square [column, column + 1) x [row, row + 1) of the polygon's
// coordinates: the pixels whose centre lies inside it (even-odd rule) and every pixel that one of
// its edges passes through. The polygon closes from its last vertex to its first. Nothing is set
// for fewer than three vertices or a vertex that is not finite.
void CoverPolygon(cv::Mat& image, const std::vector<cv::Point2d>& polygon, unsigned char value);
