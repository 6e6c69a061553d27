// The project file of Gamrel (the sibling product that orients images and measures tie points),
// *.gbx, as the Gamrel import reads it. The file is only read, never written.
//
// Layout (an MFC archive: int32 and double little-endian, strings length-prefixed as CArchive.h
// describes, UTF-16 strings converted to UTF-8; "v" is the file's version):
//
//   int32   version                       203 to 208, anything else is refused
//   string  projection name, datum name, zone name, unit name
//   string  user WKT                      v >= 205
//   int32   user EPSG code                v >= 205
//   int32   passport count P              v >= 207 (1 before)
//   P x     passport entry                two passport records; the first is read and dropped,
//                                         the second is kept under its own name (a later entry
//                                         of the same name replaces the earlier one)
//   int32   (skipped)                     v <= 206
//   string  (skipped)                     204 <= v <= 206
//   int32   image count N
//   N x     image record:
//             string  image path
//             10 x double, int32          (skipped)
//             int32   include flag        0: the record is dropped
//             3 x double                  projection centre X, Y, Z (project coordinates)
//             3 x double                  angles for Wml::Matrix3::FromEulerAnglesXYZ, in order
//             string  passport name       v >= 207
//   int32, string                         (skipped) v >= 206
//   16 x double                           (skipped) v >= 208
// Nothing after that is read. A passport record is an int32 passport kind (CameraPassportType)
// and the body that the passport of that kind reads with CCameraPassport::Serialize.
//
// An included image whose projection centre or angles are not finite numbers refuses the file
// (kNotFinite, m_NotFiniteImage names it): no orientation can be made of it.
// Counts are checked against the bytes left in the file before anything is made for them: a
// negative count, or more records than the rest of the file can hold, refuses the file as damaged,
// as does a passport kind that no passport class has or a body the passport refuses. Strings are
// read in pieces, so a length prefix larger than the file ends the read at the file's end.
//
// User-interface thread only (it pumps messages between image records).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/maths/Point3.h"
#include "platform/mfc/CString.h"

class CCameraPassport;
class CProgressCtrl;

// One image of the file whose include flag is set.
struct CGamrelImageRecord {
  CString path;                  // as the Gamrel project knew it
  Wml::Point3<double> centre;    // projection centre, project coordinates
  double angles[3] = {0, 0, 0};  // for FromEulerAnglesXYZ(angles[0], angles[1], angles[2])
  CString passportName;          // from v207 the record's own; before, the single passport's
};

class CGamrelProjectFile {
 public:
  enum ReadResult {
    kRead = 0,             // every field up to the end of the layout was read
    kCannotOpen,           // "Unable to open GBX file!"
    kVersionNotSupported,  // "GBX file version not supported"
    kDamaged,              // the file ends early or holds what no writer makes
    kNoPassport,           // "Unable to import camera passport": no passport kept
    kNotFinite,            // an included image's centre or an angle is not a finite number
  };

  static constexpr int32_t kFirstVersion = 203;
  static constexpr int32_t kLastVersion = 208;

  CGamrelProjectFile();
  ~CGamrelProjectFile();
  CGamrelProjectFile(const CGamrelProjectFile&) = delete;
  CGamrelProjectFile& operator=(const CGamrelProjectFile&) = delete;

  // Reads the whole file. progress (may be null) runs from 0 to the image count over the image
  // records; messages are pumped before each record. On any result but kRead the members hold
  // what was read before the failure and must not be used.
  ReadResult Read(const char* path, CProgressCtrl* progress = nullptr);

  // The message the import shows for a failed read (empty for kRead).
  static CString ResultMessage(ReadResult result);

  // The kept passport of that name, or null.
  CCameraPassport* FindPassport(const char* name) const;
  // Hands the kept passports over (the file keeps none afterwards); in the order they were
  // first seen.
  std::vector<std::unique_ptr<CCameraPassport>> TakePassports();

  int32_t m_Version = 0;
  CString m_ProjectionName, m_DatumName, m_ZoneName, m_UnitName;
  bool m_HasUserSystem = false;  // v >= 205: the two fields below were read
  CString m_UserWkt;
  int32_t m_UserEpsgCode = 0;
  std::vector<CGamrelImageRecord> m_Images;  // file order, included records only
  int32_t m_ImageCount = 0;                  // records in the file, dropped ones included
  CString m_NotFiniteImage;                  // after kNotFinite: the path of the image refused

 private:
  class CReader;
  std::vector<std::unique_ptr<CCameraPassport>> m_Passports;
};
