// The passport of a multi-spectral camera: one band passport per band of its image files (in band
// order) and the band chosen for reconstruction (file extension .cvcc).
#pragma once

#include <memory>
#include <vector>

#include "platform/photogrammetry/CCVCCameraPassport.h"

class CCVCMSPCameraPassport : public CCameraPassport {
 public:
  CCVCMSPCameraPassport() = default;
  CCVCMSPCameraPassport(const CCVCMSPCameraPassport& other);
  CCVCMSPCameraPassport& operator=(const CCVCMSPCameraPassport& other);

  CameraPassportType GetType() const override { return CPT_CVCMSP; }
  CCameraPassport* Clone() const override { return new CCVCMSPCameraPassport(*this); }

  int GetBandCount() const { return static_cast<int>(m_Bands.size()); }
  // The band passport of band index (from 0), owned by this passport; null outside the range.
  CCVCCameraPassport* GetBandPassport(int index) const;
  // Appends a band passport and takes it over; the first one added becomes the chosen band.
  void AddBandPassport(CCVCCameraPassport* band);
  // The band chosen for reconstruction: its index (-1 without bands) and its passport (null).
  int GetChosenBand() const { return m_Chosen; }
  CCVCCameraPassport* GetChosenBandPassport() const { return GetBandPassport(m_Chosen); }
  // Chooses a band; returns 0 (nothing changed) for an index outside the range. The camera values
  // of this passport (raster, principal point, pixel size, focal length, distortion) are always
  // those of the chosen band, so it projects like the band it reconstructs with.
  int SetChosenBand(int index);

  bool HasValuesInRange() const override;

 protected:
  bool WriteValues(fenx::CPassportText& text) const override;
  bool ReadValues(const fenx::CPassportText& text) override;
  void AssignFrom(const CCameraPassport& other) override;
  void WriteBody(CArchive& archive) const override;
  bool ReadBody(CArchive& archive) override;

 private:
  std::vector<std::unique_ptr<CCVCCameraPassport>> m_Bands;
  int m_Chosen = -1;
};
