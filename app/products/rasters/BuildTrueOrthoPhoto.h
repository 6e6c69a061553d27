// The true orthophoto of an area: an RGB GeoTIFF <area folder>/<area name>.tif (tiled 64 x 64, with
// a world file) whose every pixel takes its height from the area's DSM and its colour from the
// project image that sees that ground point most vertically (ImageCentreIndex). There is no
// visibility test. Pixels on DSM no-data (-9999), or that no image sees from above, stay black, as
// do pixels whose ground point projects outside the chosen image or whose image cannot be read.
// The output is made in blocks of at most 512 x 512 pixels; of each image only the rectangle the
// block needs is read. The height and image choice of a block's pixels are computed in parallel
// (OpenMP); reading, writing, progress and the message pump stay on the calling thread.
#pragma once

class CProgressCtrl;
class CReconstructionArea;

// Returns 1 when the orthophoto was written; 0 when the area has no DSM image, document or DSM
// file, the area folder is not available, the DSM is not one Float32 band with a geotransform, the
// resolution is not positive, or the output cannot be created (nothing is then written). progress
// (may be null) counts blocks.
int BuildTrueOrthoPhoto(CReconstructionArea* area, double resolution, CProgressCtrl* progress);

// The output size for a DSM of width x height cells of the geotransform gt at the resolution:
// |gt1| x width / resolution and |gt5| x height / resolution, each rounded.
void TrueOrthoPhotoSize(const double gt[6], int width, int height, double resolution, int& outWidth, int& outHeight);

// The side of the processing blocks.
constexpr int kOrthoBlock = 512;
