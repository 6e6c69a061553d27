// Where a project's satellite image sees the ground: ground points (project coordinates) become
// the image's raw pixels through the project's inverse transformation (when it has one) and the
// image's rational polynomial model at the points' heights; the line of sight at a ground point
// comes from the model at two heights.
// Not thread-safe: the document's transformation and the image's RPC transformer are used, so call
// from one thread at a time.
#pragma once

#include <vector>

#include "platform/maths/Point2.h"
#include "platform/maths/Point3.h"

class CLadrimoDoc;
class CVorlImage;

// The raw pixels (column, row) of the ground points; false where the model fails (the pixel is then
// (-1, -1)).
std::vector<bool> ProjectIntoRpcImage(const CLadrimoDoc& document, const CVorlImage& image,
                                      const std::vector<Wml::Point3<double>>& ground,
                                      std::vector<Wml::Point2<double>>& pixels);

// True when the pixel lies on the image: 0 <= column <= width and 0 <= row <= height.
bool OnRpcImage(const CVorlImage& image, const Wml::Point2<double>& pixel);

// The vertical component of the unit vector from the ground point towards the image along the
// image's line of sight there (1 for a view straight down); 0 when the point is not on the image or
// the model fails.
double RpcViewVerticality(const CLadrimoDoc& document, const CVorlImage& image,
                          const Wml::Point3<double>& ground);
