// Fuzz driver of the passport bodies in binary archives (project files): whatever the bytes, a
// body either is refused or is a passport that stores and loads again.
#include <memory>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CMemFile.h"
#include "platform/photogrammetry/CCVCCameraPassport.h"
#include "platform/photogrammetry/CCVCMSPCameraPassport.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "testing/fuzz/FuzzDriver.h"

namespace {

using quivane::fuzz::FuzzFailure;

void Fill(CCameraPassport& p) {
  p.SetName("fuzz");
  p.SetSensorType(SENSOR_BGRN);
  p.SetRasterSize(6000, 4000);
  p.SetPrincipalPoint(3012.25, 1987.5);
  p.SetPixelSize(0.0039);
  p.SetFocalLength(35.1);
  p.SetDistortion(-0.151, 0.0823, -0.0211, 0.00113, -0.000711);
}

std::vector<BYTE> Stored(CCameraPassport& passport) {
  CMemFile file;
  {
    CArchive store(&file, CArchive::store);
    if (!passport.Serialize(store)) FuzzFailure("a passport in range is not stored");
    store.Close();
  }
  return file.Bytes();
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  for (int type : {CPT_BCC, CPT_CVCMSP}) {
    std::unique_ptr<CCameraPassport> passport(CCameraPassport::New(type));
    if (type == CPT_CVCMSP) {
      for (int band = 0; band < 3; ++band) {
        auto* b = new CCVCCameraPassport();
        Fill(*b);
        static_cast<CCVCMSPCameraPassport*>(passport.get())->AddBandPassport(b);
      }
    }
    Fill(*passport);
    const std::vector<BYTE> bytes = Stored(*passport);
    seeds.emplace_back(bytes.begin(), bytes.end());
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (int type : {CPT_BCC, CPT_CVC, CPT_CVCMSP, CPT_RDR}) {
    CMemFile in(std::vector<BYTE>(data, data + size));
    CArchive load(&in, CArchive::load);
    std::unique_ptr<CCameraPassport> passport(CCameraPassport::New(type));
    if (!passport->Serialize(load)) continue;
    CMemFile again(Stored(*passport));
    CArchive reload(&again, CArchive::load);
    std::unique_ptr<CCameraPassport> copy(CCameraPassport::New(type));
    if (!copy->Serialize(reload)) FuzzFailure("a stored passport does not load again");
  }
  return 0;
}
