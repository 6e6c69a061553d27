// A new project from a Gamrel project (CGamrelProjectFile.h): its coordinate system, camera
// passports and oriented images, a reference surface and the project file <folder>/<name>.qzr,
// where <name> is the base name of the .gbx file and <folder> the folder the user picks.
//
// The reference surface is the user's choice:
//   0  the grid <name>_Ref.gtif (with its world file) sampled from the SRTM tile that covers the
//      images, over the ground that their centre rays meet, widened by the largest image side x
//      the largest ground sample distance x 2 on every side (ReferenceSurface.h);
//   1  a DEM file of the user's;
//   2  the height grid of the Gamrel tie points, <name>_Gamrel.gtif (TiePointHeightGrid.h).
// Its grey picture <name>_RawDEM.jpg lies hidden on the "RawDEM" layer.
//
// The whole .gbx file is read before anything is written, so a damaged file ends the import
// with its message and no project file. The questions go through CGamrelImportUi, so the flow
// has no window: the main frame answers with its dialogs, tests with answers of their own.
//
// Failures (Run returns FALSE; the caller then closes the document; no <name>.qzr is written):
//   reference-surface choice, project folder or images folder cancelled, replacing an existing
//   project refused:                                  "Process aborted"
//   the .gbx cannot be opened, is of another version, is damaged, holds no passport or an image
//   whose centre or angles are not finite numbers:   CGamrelProjectFile::ResultMessage and the
//                                                     .gbx file's path (and the image's)
//   the coordinate system does not import:           "Unable to set coordinate system"
//   its transformations cannot be made:              "Unable to set coordinate transformation"
//   missing images: Cancel, or invalid images: No:   log "Process aborted by the user"
//   no SRTM tile covers the images (choice 0):        "Unable to get SRTM dataset!" (stop icon, log)
//   fewer than two images:                           "Insufficient number of images"
//   an image cannot be registered:                   "Some problem loading images"
//   a save of the project file fails:                "Unable to write the project file"
// Only a complete project goes into the recent files.
// User-interface thread only; messages are pumped while it works.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/common/CStatus.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CLadrimoDoc;
class CVorlImage;
class TProgressTimeToComplete;
struct CGamrelImageRecord;

// The questions of the import.
class CGamrelImportUi {
 public:
  virtual ~CGamrelImportUi() = default;
  // The reference surface (choice preset to 2) and, for choice 1, the DEM file; FALSE: cancelled.
  virtual BOOL AskReferenceSurface(int& choice, CString& userDem) = 0;
  // The folder of the new project, starting in start; FALSE: cancelled.
  virtual BOOL AskProjectFolder(const CString& start, CString& folder) = 0;
  // A question over a list of images: IDYES, IDNO or (only with showCancel) IDCANCEL.
  virtual int AskAboutImages(const CString& message, const std::vector<CString>& images, BOOL showCancel) = 0;
  // One more folder to look for the images in; FALSE: cancelled.
  virtual BOOL AskImagesFolder(CString& folder) = 0;
  // Hands the new project to its window (template layers, project tree); FALSE without one.
  virtual BOOL AttachWindow(CLadrimoDoc& document) = 0;
  // A line of the session log.
  virtual void Log(const char* text) = 0;
};

class CGamrelImport {
 public:
  static constexpr int kSrtmReference = 0;
  static constexpr int kUserDem = 1;
  static constexpr int kTiePointGrid = 2;

  // progress: the main frame's progress bar (may be null).
  CGamrelImport(CLadrimoDoc& document, CGamrelImportUi& ui, TProgressTimeToComplete* progress = nullptr);

  // Imports the .gbx file into the (new, empty) document. TRUE: the project is complete and saved.
  BOOL Run(const CString& gbxPath);

 private:
  struct Work;

  // Ends the import with `message` in a box (none when null); the failure carries the message.
  quivane::CStatus Fail(const char* message, UINT icon = MB_ICONEXCLAMATION);
  // Ends the import with a line of the session log; the failure carries the line.
  quivane::CStatus Abort(const char* logLine);
  // The import that Run answers for.
  quivane::CStatus Import(const CString& gbxPath);
  // The steps of Import, in order; each failure has ended the import (after saying why).
  // ChooseProjectFile only says whether the user gave a project file.
  quivane::CStatus ReadGbxFile(Work& work);
  BOOL ChooseProjectFile(const CString& gbxPath);
  quivane::CStatus SetCoordinateSystem(Work& work);
  void AdoptPassports(Work& work);
  quivane::CStatus FindImages(Work& work);
  std::unique_ptr<CVorlImage> MakeImage(const CGamrelImageRecord& record, const std::string& path);
  quivane::CStatus MakeReferenceSurface(Work& work, CString& path);
  quivane::CStatus RegisterImages(Work& work, const CString& referencePath);
  quivane::CStatus SaveProject();
  CString BuildReference(Work& work);

  CLadrimoDoc& m_Document;
  CGamrelImportUi& m_Ui;
  TProgressTimeToComplete* m_pProgress;
  int m_Choice = kTiePointGrid;
};
