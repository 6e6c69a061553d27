// Forward declarations of OpenCV's C image types, so that headers that only pass them by pointer
// need not include OpenCV (whose core header costs most of a second per file).
#pragma once

struct _IplImage;
typedef struct _IplImage IplImage;
struct CvMat;
struct CvRect;
