// The checks of the camera-passport editor (COpenCVPassportDlg) on a new passport's values, and
// the name under which it is stored.
#pragma once

#include "platform/mfc/CString.h"

class CCameraPassport;

// The message of the first check that fails, in this order, or empty when all pass:
//   focal length not above 0                               "Invalid focal length!"
//   pixel size not above 0 or above 1 mm                   "Invalid pixel size value!"
//   camera model, serial numbers or date empty             "Please check\n- Camera name\n..."
//   raster width or height not positive                    "Invalid camera raster size!"
//   principal point outside 0..width, 0..height (pixels)   "Invalid Principal Point coordinates!"
//   the name would not be a valid file name                "Invalid passport name!\n..."
CString CheckNewPassportValues(const CCameraPassport& passport);

// "%s-%s-%s-%s" of the camera model, camera serial number, lens serial number and calibration
// date: the passport's name and the title of its file <name>.bcc in the store.
CString NewPassportName(const CCameraPassport& passport);
