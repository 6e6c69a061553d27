// The creation of a new project: what the framework's new-document hook of a project runs
// (OnNewDocument). It asks the user for location, name, passport, oriented images and reference
// surface, settles the coordinate system (UTM from the centre for satellite images, the user
// reference surface's own for frame images, then confirmed by the user), writes <location>/<name>/<name>.qzr,
// loads the images, builds or opens the reference surface (ReferenceSurface.h), registers each image with its
// footprint, makes the "Holes" layer, hands the project to its window and makes its ScreenShot folder.
//
// The questions go through CProjectCreationUi, so the flow itself has no window: the application
// answers them with the new-project and coordinate-system dialogs (CDialogCreationUi), tests with
// answers of their own. Log lines go to LogSessionMessage, failures also to AfxMessageBox.
//
// Failures (the caller discards the document whenever Run returns FALSE; Run never closes or
// deletes it). Every failure removes the project folder that the dialog made, with whatever the
// creation wrote into it, so that the name is free again; only a complete project goes into the
// recent files.
//   dialog cancelled                  "Project creation canceled by user"
//   no image oriented                 "No oriented Images"
//   satellite system not buildable    "Unable to set coordinate transformation!"
//   coordinate system cancelled       "Project creation aborted by user"
//   no SRTM tile covers the images    "Unable to get SRTM dataset!" and where the tiles were sought
//   a save fails, fewer than two kept images, an image not registered:
//                                     "Project creation failed" + message
//   no project window (AttachWindow)  FALSE
// User-interface thread only; messages are pumped between images.
#pragma once

#include <memory>
#include <vector>

#include "app/project/creation/CNewProjectChoice.h"
#include "engine/common/CStatus.h"
#include "platform/maths/Point3.h"
#include "platform/mfc/CArray.h"
#include "platform/mfc/MfcTypes.h"
#include "platform/mfc/TProgressTimeToComplete.h"

class CCellCornerSurfaceSampler;
class CLadrimoDoc;
class CVorlImage;

// The questions project creation asks.
class CProjectCreationUi {
 public:
  virtual ~CProjectCreationUi() = default;
  // Fills the choice (the project folder already created); FALSE when the user cancelled.
  virtual BOOL AskNewProject(CNewProjectChoice& choice) = 0;
  // Lets the user confirm or change the document's coordinate system, with the project's centre
  // (project coordinates) for verification; the document then holds the system and its
  // transformations. FALSE when the user cancelled.
  virtual BOOL ConfirmCoordinateSystem(CLadrimoDoc& document, const Wml::Point3<double>& centre) = 0;
  // Hands the created project to its window (template layers, project tree, screenshot folder);
  // FALSE when the document has no project window.
  virtual BOOL AttachWindow(CLadrimoDoc& document) = 0;
};

class CProjectCreation {
 public:
  // progress: the main frame's progress bar (may be null: the flow then keeps its own, unseen).
  CProjectCreation(CLadrimoDoc& document, CProjectCreationUi& ui,
                   TProgressTimeToComplete* progress = nullptr);

  // TRUE: the project exists and is saved; FALSE: creation failed or was cancelled.
  BOOL Run();

  // The UTM zone code of a longitude and latitude (degrees): zones 1 to 60, "%d N" from latitude
  // 0 northwards, "%d S" south of it; longitude 180 belongs to zone 60.
  static int UtmZoneCode(double longitude, double latitude);

 private:
  struct Sampling;
  // Images of the document not yet registered in it (destroyed with the list).
  using ImageList = std::vector<std::unique_ptr<CVorlImage>>;

  // The creation that Run answers for; a failure has ended it (Fail).
  quivane::CStatus Create();
  // The steps of Create; each failure has ended the creation (Fail). SaveEmptyProject only says
  // whether the project file was written.
  quivane::CStatus SettleCoordinateSystem(const CNewProjectChoice& choice, const CStringArray& paths);
  BOOL SaveEmptyProject(CNewProjectChoice& choice);
  quivane::CStatus AddImages(const CNewProjectChoice& choice, const CStringArray& paths);
  quivane::CStatus CompleteProject();

  BOOL FindCentre(const CNewProjectChoice& choice, const CStringArray& paths);
  BOOL AddRpcCorners(const GDALRPCInfo& rpc, const CImageSize& size, Wml::Point3<double>& centre);
  BOOL SetSatelliteSystem();
  void OfferSurfaceSystem(const CString& surfacePath);
  ImageList LoadImages(const CStringArray& paths);
  ImageList OrientImages(const CNewProjectChoice& choice, ImageList loaded, Sampling& sampling);
  void SampleFrameImage(const CVorlImage& image, CCellCornerSurfaceSampler& sampler,
                        Sampling& sampling) const;
  void SampleRpcImage(const CVorlImage& image, const CImageSize& size, CCellCornerSurfaceSampler& sampler,
                      Sampling& sampling) const;
  BOOL RegisterImages(ImageList kept, CCellCornerSurfaceSampler* sampler);
  void SetProgress(int upper, bool restartClock);
  // Ends the creation: the project folder goes, the session log gets `logLine` and the user
  // `message` in a box with `icon` (each only when given). The failure carries the log line.
  quivane::CStatus Fail(const char* logLine, const char* message, UINT icon);
  void DiscardProjectFolder();

  CLadrimoDoc& m_Document;
  CProjectCreationUi& m_Ui;
  TProgressTimeToComplete m_OwnProgress;
  TProgressTimeToComplete* m_pProgress;
  CCameraPassport* m_pPassport = nullptr;  // the document's, once it took it over
  CArray<Wml::Point3<double>> m_GroundPoints;
  Wml::Point3<double> m_Centre{0.0, 0.0, 0.0};
  CString m_CreatedFolder;  // the project folder the dialog made, until the project is complete
};
