/*
 * Writes and reads the identity values first, then the certificate values through shared helpers;
 * reading stops with false if the identity part fails.
 */
#include "platform/photogrammetry/CRDRCameraPassport.h"

#include "platform/photogrammetry/PassportFormat.h"

bool CRDRCameraPassport::WriteValues(fenx::CPassportText& text) const {
  WriteIdentity(text);
  text.Comment("Millimetres, image x right and y up; principal point offset from the sensor centre.");
  return fenx::WriteCertificateValues(*this, text);
}

bool CRDRCameraPassport::ReadValues(const fenx::CPassportText& text) {
  return ReadIdentity(text) && fenx::ReadCertificateValues(text, *this);
}
