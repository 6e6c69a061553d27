// How a point of a DSM gets its colour: which image sees it (projected with the image's
// orientation or rational polynomial model) and how the image's bands are stored in the cloud file.
#pragma once

#include "platform/maths/Point2.h"
#include "platform/maths/Point3.h"
#include "platform/mfc/CString.h"
#include "platform/photogrammetry/SensorType.h"

class CLadrimoDoc;
class CVorlImage;

// The colour array of a project's clouds: with camera passports, the sensor type of the first
// passport and its number of bands; without, the band count of the first image of the project's
// image collection, as sensor type 6 (1 band), 0 (3 bands), 8 (4 bands) or -1 (other counts). The
// array is named after the sensor type (SensorTypeToString) with one byte per band.
struct CloudColourLayout {
  SensorType sensorType = SENSOR_UNKNOWN;
  int bands = 0;
  CString arrayName;
};
CloudColourLayout ChooseCloudColourLayout(const CLadrimoDoc& document);

// The raw pixel (column, row) of a ground point in the image, and whether it lies on the image:
// 0 <= column <= width and 0 <= row <= height. A frame image is projected with its orientation and
// its passport's lens correction, within the passport's raster; a rational-polynomial image through
// the project's inverse transformation (when there is one) and its RPC model at the point's height,
// within its own raster (pixel (-1, -1) when the model fails).
bool ProjectIntoImage(const CLadrimoDoc& document, const CVorlImage& image, const Wml::Point3<double>& ground,
                      Wml::Point2<double>& pixel);

// The bytes of one point as the cloud stores them: the image window holds three bands in
// blue-green-red order (GDALExtractROI), so with 3 bands the first and third are exchanged; other
// counts stay in window order.
void StoreColourBytes(const unsigned char* window, int bands, unsigned char* stored);
