// "New Project": everything a new project needs before it exists: the location in which the
// project folder <location>/<name> is made, the project name, the camera passport of the images
// (from the application's passport store, which the dialog also maintains) or the entry
// "*Satellite*" for images with rational polynomial coefficients, the exterior-orientation list of
// frame images (imported with CPointsImportDlg), the images (each tested when added) and the
// reference surface ("No Reference Surface Available": a grid from an SRTM tile; or a DEM file).
//
// OK checks the inputs in a fixed order, creates the project folder, remembers the location
// ("Project"/"LastLocation") and ends with IDOK; the caller then takes the results (TakeChoice).
// Image paths are kept as the user chose them; only keys (and the duplicate test) ignore case.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

#include "app/project/CPassportStore.h"
#include "app/project/creation/CNewProjectChoice.h"
#include "platform/mfc-ui/CDialog.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"

namespace Ui {
class CNewProjectDlg;
}

class GDALDataset;
class QFileSystemModel;

class CNewProjectDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CNewProjectDlg(QWidget* parent = nullptr);
  ~CNewProjectDlg() override;

  // --- Results, after IDOK ---
  CString GetProjectFolder() const { return m_ProjectFolder; }
  CString GetProjectName() const { return m_ProjectName; }
  CString GetReferenceSurfaceFile() const { return m_ReferenceSurfaceFile; }
  // The exterior orientations with the chosen passport's interior orientation (no distortion)
  // built in; nothing without a passport.
  void GetExteriorOrientations(COrientationMap& map) const;
  void GetRpcInfos(CRpcInfoMap& map) const;
  void GetImageSizes(CImageSizeMap& map) const;
  // Everything above, the passport (taken over) and the image paths.
  void TakeChoice(CNewProjectChoice& choice);

  // The passport loaded by OK (null for "*Satellite*"); the caller takes it over.
  std::unique_ptr<CCameraPassport> m_pPassport;
  CStringArray m_ImagePaths;

  // --- State, for the tests and the layout ---
  CString GetLocation() const { return m_Location; }
  void SetLocation(const CString& folder);
  int ImageCount() const;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  // Why a chosen image is not added, in the order of the message that counts them.
  enum ERefusal { kNotReadable, kWrongSize, kAlreadyImported, kNoOrientation, kNotImageType, kRefusalCount };
  using RefusalCounts = std::array<int, kRefusalCount>;

 private:
  // Passport store (CNewProjectDlg_Passports.cpp).
  int FillPassportList();
  CCameraPassport* LoadPassport(const CString& entry) const;
  void OnPassportChosen();
  void OnImportPassport();
  void OnFillNewPassport();
  void OnDeletePassport();
  void OnPassportInfo();
  CString ChosenPassportEntry() const;
  void ReturnToNoPassport();

  // Orientations, images and the reference surface (CNewProjectDlg_Images.cpp).
  void OnOrientationFile();
  void OnAddImages();
  // The passport of the images to add, null for satellite images; FALSE (after saying why) when
  // none is chosen or it cannot be read.
  BOOL ChooseImagesPassport(std::unique_ptr<CCameraPassport>& passport);
  // The files that the project can take, their sizes and RPC records noted; the others are
  // counted in refusals by reason. held: the images listed already.
  std::vector<CString> AcceptImageFiles(const QStringList& files, const CCameraPassport* passport,
                                        const std::vector<CString>& held, RefusalCounts& refusals);
  // Why the file cannot be added (kRefusalCount: it can); rpc receives a satellite image's record.
  int RefusalOf(const CString& path, const CString& key, GDALDataset* dataset,
                const CCameraPassport* passport, const std::vector<CString>& held,
                const std::vector<CString>& heldKeys, GDALRPCInfo& rpc) const;
  void OnRemoveImages();
  void OnRemoveAllImages();
  void OnReferenceChosen(int index);
  void FillImageList(std::vector<CString> paths);
  std::vector<CString> ListedPaths() const;
  void EnableImageButtons(bool enable);

  void OnNameChanged();
  void OnFolderChosen();

  std::unique_ptr<Ui::CNewProjectDlg> m_ui;
  QFileSystemModel* m_pFolders = nullptr;
  QString m_ScrollToLocation;  // the location to keep in view while the folders above it are read,
                               // until the user moves in the tree
  CPassportStore m_Store;
  CString m_Location;
  CString m_ProjectFolder;
  CString m_ProjectName;
  CString m_PassportEntry;
  CString m_ReferenceSurfaceFile;
  CString m_OrientationFile;
  COrientationMap m_Orientations;
  CRpcInfoMap m_RpcInfos;
  CImageSizeMap m_ImageSizes;
};
