// Conversion of a camera calibration certificate (.ccb) into a BCC passport.
#pragma once

#include "platform/mfc/CString.h"

class CBCCCameraPassport;

// Reads the certificate at `path` (docs/camera-passports.md: principal point offset and distortion
// in millimetres) into `passport`, converted to OpenCV's pixel convention. Returns 1, or 0 (the
// passport unchanged) when passport is null or the file is not a complete certificate.
int CCBtoBCC(const CString& path, CBCCCameraPassport* passport);
