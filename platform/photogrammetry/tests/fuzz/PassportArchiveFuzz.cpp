// Fuzz driver of the passport bodies in binary archives (project files): whatever the bytes, a
// body either is refused or is a passport that stores and loads again.
#include <memory>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CMemFile.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/tests/fuzz/FuzzPassports.h"
#include "testing/fuzz/FuzzDriver.h"

namespace {

using quivane::fuzz::FuzzFailure;

// Serves both the seeds and the fuzzed input: a passport that loaded but cannot be stored ends in
// FuzzFailure here.
std::vector<BYTE> Stored(CCameraPassport& passport) {
  CMemFile file;
  {
    CArchive store(&file, CArchive::store);
    if (!passport.Serialize(store)) FuzzFailure("a passport in range is not stored");
    // Closing comes before Bytes(), so that whatever the archive still buffers has reached the
    // file.
    store.Close();
  }
  return file.Bytes();
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  for (int type : {CPT_BCC, CPT_CVCMSP}) {
    std::unique_ptr<CCameraPassport> passport = quivane::fuzz::FilledPassport(type, 3);
    const std::vector<BYTE> bytes = Stored(*passport);
    seeds.emplace_back(bytes.begin(), bytes.end());
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The same bytes are tried as each kind, with a new file and archive every time so that each
  // load starts at the first byte.
  for (int type : {CPT_BCC, CPT_CVC, CPT_CVCMSP, CPT_RDR}) {
    CMemFile in(std::vector<BYTE>(data, data + size));
    CArchive load(&in, CArchive::load);
    std::unique_ptr<CCameraPassport> passport(CCameraPassport::New(type));
    // Refusal is a valid outcome; only an accepted body has to go through the round trip.
    if (!passport->Serialize(load)) continue;
    CMemFile again(Stored(*passport));
    CArchive reload(&again, CArchive::load);
    std::unique_ptr<CCameraPassport> copy(CCameraPassport::New(type));
    // Only the success of the second load is checked; the values of the two passports are not
    // compared.
    if (!copy->Serialize(reload)) FuzzFailure("a stored passport does not load again");
  }
  return 0;
}
