// Reading a Gamrel project file (layout in the header).
#include "app/project/CGamrelProjectFile.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace {

// The fewest bytes a record can take, to check a count against the bytes left: a passport entry
// is two records of at least a kind and a body version; an image record is a one-byte empty path,
// 10 doubles, 2 int32, 6 doubles, and from v207 a one-byte empty passport name.
constexpr ULONGLONG kMinPassportEntryBytes = 2 * (4 + 4);
// The smallest record is 1 + 80 + 8 + 48 = 137 bytes up to v206, and 138 from v207 with its empty
// passport name. This must follow the reads in ReadImages: a figure that is too large would refuse
// good files.
ULONGLONG MinImageRecordBytes(int version) { return 1 + 10 * 8 + 2 * 4 + 6 * 8 + (version >= 207 ? 1 : 0); }

bool IsFinite(const CGamrelImageRecord& record) {
  return std::isfinite(record.centre.X()) && std::isfinite(record.centre.Y()) &&
         std::isfinite(record.centre.Z()) &&
         std::all_of(std::begin(record.angles), std::end(record.angles),
                     [](double a) { return std::isfinite(a); });
}

}  // namespace

// One pass over the archive; every read goes through it so that a failure stops the rest.
class CGamrelProjectFile::CReader {
 public:
  // Holds references only, so both the file object and the archive must outlive the reader.
  CReader(CGamrelProjectFile& file, CArchive& archive) : m_file(file), m_archive(archive) {}

  // Fields go straight into the members of m_file in file order, so a failure leaves those read so
  // far in place. Each count or version is checked before anything that depends on it is read.
  ReadResult ReadAll(CProgressCtrl* progress) {
    m_archive >> m_file.m_Version;
    if (!m_archive.IsOk()) return kDamaged;
    const int v = m_file.m_Version;
    if (v < kFirstVersion || v > kLastVersion) return kVersionNotSupported;

    m_archive >> m_file.m_ProjectionName >> m_file.m_DatumName >> m_file.m_ZoneName >> m_file.m_UnitName;
    if (v >= 205) {
      m_file.m_HasUserSystem = true;
      m_archive >> m_file.m_UserWkt >> m_file.m_UserEpsgCode;
    }
    if (!m_archive.IsOk()) return kDamaged;

    // Before v207 the file stores no count and holds exactly one entry, so the loop below runs
    // once.
    int32_t passportCount = 1;
    if (v >= 207) m_archive >> passportCount;
    if (!m_archive.IsOk()) return kDamaged;
    // Tested apart from CountFits, which lets a count of zero through because zero records always
    // fit.
    if (passportCount <= 0) return kNoPassport;
    if (!CountFits(passportCount, kMinPassportEntryBytes)) return kDamaged;
    for (int32_t i = 0; i < passportCount; ++i) {
      if (!ReadPassportEntry()) return kDamaged;
    }
    if (m_file.m_Passports.empty()) return kNoPassport;

    int32_t skippedInt = 0;
    CString skippedText;
    // Skipped values still have to be read, since the archive only moves forward: v203 has the
    // integer alone, v204 to v206 the integer and the text, later versions neither.
    if (v <= 206) m_archive >> skippedInt;
    if (v >= 204 && v <= 206) m_archive >> skippedText;
    // ReadImages returns false for both kinds of failure; a path in m_NotFiniteImage marks the
    // refusal of an image's numbers.
    if (!ReadImages(progress)) return m_file.m_NotFiniteImage.IsEmpty() ? kDamaged : kNotFinite;
    if (v >= 206) m_archive >> skippedInt >> skippedText;
    if (v >= 208) {
      double skipped = 0.0;
      // Read although unused, so that a file cut off within these 128 bytes fails the IsOk test
      // below.
      for (int i = 0; i < 16; ++i) m_archive >> skipped;
    }
    return m_archive.IsOk() ? kRead : kDamaged;
  }

 private:
  // False (and the archive failed) when count items of at least minBytes cannot fit in the rest.
  bool CountFits(int32_t count, ULONGLONG minBytes) {
    // The sign is tested first because a negative count would turn into a huge unsigned number.
    // The product is formed in 64 bits, where even the largest int32 count times 138 cannot
    // overflow.
    if (count < 0 || static_cast<ULONGLONG>(count) * minBytes > m_archive.GetBytesLeft()) {
      m_archive.ReportBadData();
      return false;
    }
    return true;
  }

  std::unique_ptr<CCameraPassport> ReadPassportRecord() {
    int32_t kind = 0;
    m_archive >> kind;
    if (!m_archive.IsOk()) return nullptr;
    std::unique_ptr<CCameraPassport> passport(CCameraPassport::New(kind));
    // A kind no passport class has: its body's length is unknown, so nothing after it can be read.
    if (!passport || !passport->Serialize(m_archive) || !m_archive.IsOk()) return nullptr;
    return passport;
  }

  // The dropped record must be parsed in full as well, because only the passport's own Serialize
  // finds where its body ends.
  bool ReadPassportEntry() {
    if (!ReadPassportRecord()) return false;  // the first record is read and dropped
    std::unique_ptr<CCameraPassport> kept = ReadPassportRecord();
    if (!kept) return false;
    auto& passports = m_file.m_Passports;
    // A repeated name replaces the passport in its old slot: entries A, B, A leave the second A
    // first and B after it.
    auto same = std::find_if(passports.begin(), passports.end(),
                             [&](const auto& p) { return p->GetName() == kept->GetName(); });
    if (same != passports.end()) {
      *same = std::move(kept);
    } else {
      passports.push_back(std::move(kept));
    }
    return true;
  }

  // Needs m_Passports filled first, because records before v207 take their passport name from it.
  bool ReadImages(CProgressCtrl* progress) {
    const int v = m_file.m_Version;
    int32_t count = 0;
    m_archive >> count;
    if (!m_archive.IsOk() || !CountFits(count, MinImageRecordBytes(v))) return false;
    m_file.m_ImageCount = count;
    if (progress) {
      progress->SetRange32(0, count);
      progress->SetPos(0);
    }
    GRV_PumpMessages();
    for (int32_t i = 1; i <= count; ++i) {
      if (progress) progress->SetPos(i);
      GRV_PumpMessages();
      CGamrelImageRecord record;
      double skipped = 0.0;
      int32_t skippedInt = 0, include = 0;
      m_archive >> record.path;
      for (int k = 0; k < 10; ++k) m_archive >> skipped;
      m_archive >> skippedInt >> include;
      double x = 0, y = 0, z = 0;
      m_archive >> x >> y >> z;
      record.centre = Wml::Point3<double>(x, y, z);
      m_archive >> record.angles[0] >> record.angles[1] >> record.angles[2];
      if (v >= 207) {
        m_archive >> record.passportName;
      } else {
        // front() needs a non-empty list; ReadAll has already returned kNoPassport otherwise.
        record.passportName = m_file.m_Passports.front()->GetName();
      }
      // One test covers the whole record, and it comes before the include flag is used, so values
      // from a failed read are never judged or stored.
      if (!m_archive.IsOk()) return false;
      // Left before the finite test, so a dropped image with unusable numbers does not refuse the
      // file.
      if (include == 0) continue;
      if (!IsFinite(record)) {
        m_file.m_NotFiniteImage = record.path;
        return false;
      }
      m_file.m_Images.push_back(record);
    }
    return true;
  }

  CGamrelProjectFile& m_file;
  CArchive& m_archive;
};

// Constructor and destructor are defined here because the header only forward-declares
// CCameraPassport, and unique_ptr needs the complete class to delete it.
CGamrelProjectFile::CGamrelProjectFile() = default;
CGamrelProjectFile::~CGamrelProjectFile() = default;

// Expects a newly constructed object, since the lists are appended to and not cleared.
CGamrelProjectFile::ReadResult CGamrelProjectFile::Read(const char* path, CProgressCtrl* progress) {
  CFile file;
  if (!path || !file.Open(path, CFile::modeRead | CFile::typeBinary)) return kCannotOpen;
  CArchive archive(&file, CArchive::load);
  CReader reader(*this, archive);
  const ReadResult result = reader.ReadAll(progress);
  // The archive works on the file, so it is closed first.
  archive.Close();
  file.Close();
  return result;
}

CString CGamrelProjectFile::ResultMessage(ReadResult result) {
  switch (result) {
    case kRead:
      return CString();
    case kCannotOpen:
      return "Unable to open GBX file!";
    case kVersionNotSupported:
      return "GBX file version not supported";
    case kNoPassport:
      return "Unable to import camera passport";
    case kNotFinite:
      return "Unable to read GBX file: an image's projection centre or angles are not finite numbers";
    case kDamaged:
      // Leaves the switch for the shared return below, which also serves a value outside the
      // enumeration.
      break;
  }
  return "Unable to read GBX file: the file is incomplete or damaged";
}

// The pointer is borrowed: the passport stays owned by m_Passports, or by the caller of
// TakePassports after that.
CCameraPassport* CGamrelProjectFile::FindPassport(const char* name) const {
  for (const auto& passport : m_Passports) {
    if (passport->GetName() == name) return passport.get();
  }
  return nullptr;
}

std::vector<std::unique_ptr<CCameraPassport>> CGamrelProjectFile::TakePassports() {
  std::vector<std::unique_ptr<CCameraPassport>> taken;
  // Swapping with an empty vector guarantees that m_Passports ends up empty.
  taken.swap(m_Passports);
  return taken;
}
