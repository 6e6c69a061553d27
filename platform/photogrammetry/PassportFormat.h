// Names shared by the passport file formats (docs/camera-passports.md).
#pragma once

#include <string>

#include "platform/photogrammetry/CPassportText.h"

class CCameraPassport;

namespace fenx {

constexpr const char* kPassportMagic = "FENX-CAMERA-PASSPORT";
constexpr const char* kCertificateMagic = "FENX-CAMERA-CERTIFICATE";
constexpr int kPassportFormatVersion = 1;

// "BCC", "CVC", "CVCC", "RDR" for the passport types; empty for other numbers.
const char* PassportKindName(int type);
// ".bcc", ".cvc", ".cvcc", ".rdr"; empty for other numbers.
const char* PassportFileExtension(int type);

// The values of a certificate (the RDR passport and the CCB certificate): raster in pixels; pixel
// size, focal length and the principal point's offset from the sensor centre in millimetres (x to
// the right, y up); the Brown coefficients on millimetre image coordinates with y up:
//   dx = x (K1 r^2 + K2 r^4 + K3 r^6) + 2 P1 x y + P2 (r^2 + 2 x^2)
//   dy = y (K1 r^2 + K2 r^4 + K3 r^6) + P1 (r^2 + 2 y^2) + 2 P2 x y.
// Writing fails (false) without a positive focal length and pixel size, which the conversion needs.
bool WriteCertificateValues(const CCameraPassport& passport, CPassportText& text);
bool ReadCertificateValues(const CPassportText& text, CCameraPassport& passport);

}  // namespace fenx
