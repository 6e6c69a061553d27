// Frame images' views of the ground. A project's orientations are built without lens distortion,
// while its image files are the camera's raw frames: every place that reads a frame's pixels for a
// ground point, or casts the ray of a raw pixel, goes through the passport's lens model here.
#pragma once

#include "platform/maths/Point2.h"
#include "platform/maths/Point3.h"
#include "platform/maths/Vector3.h"

class CVorlImage;

// The raw pixel (column, row) where the frame image shows the ground point: its orientation, then
// its passport's lens distortion (none without a passport). (+inf, +inf) when the point is not in
// front of the camera.
Wml::Point2<double> ProjectIntoFrameImage(const CVorlImage& image, const Wml::Point3<double>& ground);

// The unit direction (ground frame) of the ray through a raw pixel of the frame image.
Wml::Vector3<double> FrameImageRay(const CVorlImage& image, const Wml::Point2<double>& rawPixel);
