/*
 * Keeps a list of owned band passports and mirrors the camera values of the chosen one in its own
 * base part, so that the base class's projection and correction code works on that band. The
 * mirroring is done by SetChosenBand, which the first added band and both readers go through. The
 * readers collect bands in a local vector and move it into m_Bands once complete, before they
 * choose, since the choice is looked up in m_Bands. The text form holds the identity plus prefixed
 * band sections; the archive form holds the whole base body plus nested band bodies.
 */
#include "platform/photogrammetry/CCVCMSPCameraPassport.h"

#include <string>

#include "platform/mfc/CArchive.h"
#include "platform/photogrammetry/CPassportText.h"

// Clones the bands, because a unique_ptr cannot be copied. The base part already holds the chosen
// band's values, so nothing has to be chosen again.
CCVCMSPCameraPassport::CCVCMSPCameraPassport(const CCVCMSPCameraPassport& other)
    : CCameraPassport(other), m_Chosen(other.m_Chosen) {
  for (const auto& band : other.m_Bands) m_Bands.emplace_back(new CCVCCameraPassport(*band));
}

CCVCMSPCameraPassport& CCVCMSPCameraPassport::operator=(const CCVCMSPCameraPassport& other) {
  // Without this test, clearing m_Bands below would empty the source too.
  if (this == &other) return *this;
  CCameraPassport::operator=(other);
  m_Bands.clear();
  for (const auto& band : other.m_Bands) m_Bands.emplace_back(new CCVCCameraPassport(*band));
  m_Chosen = other.m_Chosen;
  return *this;
}

// The cast needs other to be of this kind; Load and Serialize ensure that by making it with
// New(GetType()).
void CCVCMSPCameraPassport::AssignFrom(const CCameraPassport& other) {
  *this = static_cast<const CCVCMSPCameraPassport&>(other);
}

CCVCCameraPassport* CCVCMSPCameraPassport::GetBandPassport(int index) const {
  if (index < 0 || index >= GetBandCount()) return nullptr;
  return m_Bands[index].get();
}

void CCVCMSPCameraPassport::AddBandPassport(CCVCCameraPassport* band) {
  if (band == nullptr) return;
  m_Bands.emplace_back(band);
  if (m_Chosen < 0) SetChosenBand(0);
}

int CCVCMSPCameraPassport::SetChosenBand(int index) {
  const CCVCCameraPassport* band = GetBandPassport(index);
  if (band == nullptr) return 0;
  m_Chosen = index;
  // The copy brings the band's sensor type along, so the camera's own one is put back afterwards.
  // The name survives inside CopyCameraData.
  const SensorType ownType = GetSensorType();
  CopyCameraData(*band);
  SetSensorType(ownType);
  return 1;
}

namespace {

std::string BandPrefix(int index) { return "Band" + std::to_string(index) + "."; }

}  // namespace

// The pixel geometry is not written at this level: ReadValues gets it back from the chosen band.
bool CCVCMSPCameraPassport::WriteValues(fenx::CPassportText& text) const {
  WriteIdentity(text);
  text.SetInteger("BandCount", GetBandCount());
  text.SetInteger("ChosenBand", m_Chosen);
  for (int i = 0; i < GetBandCount(); ++i) {
    fenx::CPassportText band;
    if (!m_Bands[i]->WriteBandValues(band)) return false;
    text.AppendSection(BandPrefix(i), band);
  }
  return true;
}

bool CCVCMSPCameraPassport::ReadValues(const fenx::CPassportText& text) {
  int count = 0, chosen = 0;
  if (!ReadIdentity(text) || !text.Integer("BandCount", count) || !text.Integer("ChosenBand", chosen) ||
      count < 1 || chosen < 0 || chosen >= count) {
    return false;
  }
  std::vector<std::unique_ptr<CCVCCameraPassport>> bands;
  for (int i = 0; i < count; ++i) {
    auto band = std::make_unique<CCVCCameraPassport>();
    if (!band->ReadBandValues(text.Section(BandPrefix(i)))) return false;
    bands.push_back(std::move(band));
  }
  m_Bands = std::move(bands);
  SetChosenBand(chosen);
  return true;
}

namespace {

// More bands than any multi-spectral camera has: a larger count is a damaged archive.
constexpr int kMaxBands = 64;

}  // namespace

bool CCVCMSPCameraPassport::HasValuesInRange() const {
  if (!CCameraPassport::HasValuesInRange()) return false;
  for (const auto& band : m_Bands) {
    if (!band->HasValuesInRange()) return false;
  }
  return true;
}

void CCVCMSPCameraPassport::WriteBody(CArchive& archive) const {
  CCameraPassport::WriteBody(archive);
  archive << GetBandCount() << m_Chosen;
  for (const auto& band : m_Bands) band->Serialize(archive);
}

bool CCVCMSPCameraPassport::ReadBody(CArchive& archive) {
  if (!CCameraPassport::ReadBody(archive)) return false;
  int count = 0, chosen = 0;
  archive >> count >> chosen;
  // Tested before the loop, so that a damaged count cannot drive it. With a count of 3, chosen may
  // be 0 to 2.
  if (!archive.IsOk() || count < 1 || count > kMaxBands || chosen < 0 || chosen >= count) return false;
  std::vector<std::unique_ptr<CCVCCameraPassport>> bands;
  for (int i = 0; i < count; ++i) {
    auto band = std::make_unique<CCVCCameraPassport>();
    if (!band->Serialize(archive)) return false;
    bands.push_back(std::move(band));
  }
  m_Bands = std::move(bands);
  SetChosenBand(chosen);  // keeps the sensor type just read
  return true;
}
