// The new-project dialog's exterior orientations, images and reference surface.
#include <gdal_priv.h>

#include <QApplication>
#include <QTreeWidgetItem>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/project/CVorlImage.h"
#include "app/project/ProjectNames.h"
#include "app/project/creation/CNewProjectDlg.h"
#include "app/project/creation/CPointsImportDlg.h"
#include "app/project/creation/DialogSupport.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/LocalPaths.h"
#include "ui_CNewProjectDlg.h"

namespace fs = std::filesystem;

namespace {

// Indexed by ERefusal, so the lines stand in the order of the enum, and each has a single %d for
// the count. A new reason goes before kRefusalCount and needs its line here at the same position;
// an entry left out would be a null format.
constexpr const char* kRefusalLines[CNewProjectDlg::kRefusalCount] = {
    "\n- %d images not readable", "\n- %d images don't match with selected passport",
    "\n- %d images already imported", "\n- %d images don't have external orientation",
    "\n- %d images neither TIFF nor JPEG files"};

// The RPC record of a satellite image from which GDAL builds a transformer.
bool ReadRpcInfo(GDALDataset& dataset, GDALRPCInfo& info) {
  // The metadata list belongs to the dataset and is not freed here.
  char** metadata = dataset.GetMetadata("RPC");
  if (!metadata || !GDALExtractRPCInfo(metadata, &info)) return false;
  // The transformer is built only as a test: a record can be complete in form and still give none.
  // It is destroyed at once, and only info goes back to the caller. After a failure info may
  // already be filled, so it counts only when the result is true.
  void* transformer = GDALCreateRPCTransformer(&info, FALSE, 0.0, nullptr);
  if (!transformer) return false;
  GDALDestroyRPCTransformer(transformer);
  return true;
}

bool LessNoCase(const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; }

// While it lives, every control of the dialog but the progress bar is disabled and the cursor
// waits; each control gets its own state back afterwards. The state kept is whether the control
// itself was disabled, not whether it showed disabled: a control inside a disabled one (the list
// of a disabled drop-down) shows disabled only through it, and restoring that as its own state
// would keep it disabled once its parent is enabled again.
class CControlsWaiting {
 public:
  // findChildren goes down the whole tree, so nested controls are noted too. The dialog itself is
  // not among them and stays enabled. The controls are kept as plain pointers and must outlive
  // this object.
  CControlsWaiting(QWidget& dialog, const QWidget* progress) {
    for (QWidget* control : dialog.findChildren<QWidget*>()) {
      if (control != progress)
        m_Controls.emplace_back(control, !control->testAttribute(Qt::WA_ForceDisabled));
    }
    for (auto& [control, enabled] : m_Controls) control->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  // The order of restoring does not matter: enabling a control inside one that is still disabled
  // only clears its own mark, and it shows enabled as soon as its parent is.
  ~CControlsWaiting() {
    QApplication::restoreOverrideCursor();
    for (auto& [control, enabled] : m_Controls) control->setEnabled(enabled);
  }
  // A copy would restore the states twice and take one override cursor too many off Qt's stack.
  CControlsWaiting(const CControlsWaiting&) = delete;
  CControlsWaiting& operator=(const CControlsWaiting&) = delete;

 private:
  // Each control with its own state from before: true if it was not itself disabled.
  std::vector<std::pair<QWidget*, bool>> m_Controls;
};

// "Some images cannot be imported:" with a line per reason that refused any.
void ReportRefusals(const CNewProjectDlg::RefusalCounts& refusals) {
  // With all counts at zero there is no message at all.
  if (std::none_of(refusals.begin(), refusals.end(), [](int count) { return count > 0; })) return;
  CString text = "Some images cannot be imported:";
  for (int reason = 0; reason < CNewProjectDlg::kRefusalCount; ++reason) {
    // Reasons with a zero count get no line. Counts of {0, 2, 0, 1, 0} give the heading, "- 2
    // images don't match with selected passport" and "- 1 images don't have external orientation".
    if (refusals[reason] > 0) text.AppendFormat(kRefusalLines[reason], refusals[reason]);
  }
  AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

}  // namespace

void CNewProjectDlg::EnableImageButtons(bool enable) {
  m_ui->m_AddImages->setEnabled(enable);
  m_ui->m_RemoveImages->setEnabled(enable);
  m_ui->m_RemoveAllImages->setEnabled(enable);
}

// Column 1 holds the full path as chosen; column 0 shows only the file name and could not be
// turned back into a path.
std::vector<CString> CNewProjectDlg::ListedPaths() const {
  std::vector<CString> paths;
  for (int row = 0; row < m_ui->m_Images->topLevelItemCount(); ++row) {
    paths.push_back(ToCString(m_ui->m_Images->topLevelItem(row)->text(1)));
  }
  return paths;
}

// Writes the list and m_ImagePaths from the same sorted paths, so both keep the same content and
// order. The order is that of the full path, so the folder counts before the file name. m_RpcInfos
// and m_ImageSizes are not touched: the callers add or remove those entries themselves. clear()
// deletes the old rows, so no item pointer or selection survives the call.
void CNewProjectDlg::FillImageList(std::vector<CString> paths) {
  std::sort(paths.begin(), paths.end(), LessNoCase);
  m_ui->m_Images->setUpdatesEnabled(false);
  m_ui->m_Images->clear();
  m_ImagePaths.RemoveAll();
  for (const CString& path : paths) {
    const QString name = QString::fromStdString(fs::path(path.ToStdString()).filename().string());
    m_ui->m_Images->addTopLevelItem(new QTreeWidgetItem(QStringList{name, ToQString(path)}));
    m_ImagePaths.Add(path);
  }
  m_ui->m_Images->setUpdatesEnabled(true);
}

// The import dialog works on m_Orientations directly. When either dialog is cancelled, the images
// and buttons stay as they are.
void CNewProjectDlg::OnOrientationFile() {
  const CString path = AskOpenFile(this, "External Orientations", "EO File (*)");
  if (path.IsEmpty()) return;
  CPointsImportDlg import(0, path, &m_Orientations, this);
  if (import.DoModal() != IDOK) return;
  m_ui->m_OrientationFile->setText(ToQString(path));
  // The listed images were accepted against the former orientations, so they have to be added and
  // tested again.
  OnRemoveAllImages();
  m_ui->m_AddImages->setEnabled(true);
  m_ui->m_ReferenceSurface->setEnabled(false);
  m_ui->m_OK->setEnabled(false);
}

// Runs in steps: get the passport, ask for files, test them against those listed, report the
// refused ones, then list old and new together. If no file is accepted, list and buttons stay
// unchanged.
void CNewProjectDlg::OnAddImages() {
  std::unique_ptr<CCameraPassport> passport;
  if (!ChooseImagesPassport(passport)) return;
  // Only the types a project takes are offered (a typed name of another type is refused below).
  const QStringList files = AskOpenFiles(this, "Add images", CVorlImage::kImageFileFilters);
  if (files.isEmpty()) return;

  const std::vector<CString> held = ListedPaths();
  RefusalCounts refusals{};
  std::vector<CString> accepted;
  {
    // The block ends before the report and before the buttons are set below. If the object lived
    // longer, the message would appear under a wait cursor with the dialog disabled, and the
    // destructor would put the old button states back over the new ones. While it lives, the user
    // cannot change the passport or the list between two files.
    const CControlsWaiting waiting(*this, m_ui->m_Progress);
    accepted = AcceptImageFiles(files, passport.get(), held, refusals);
  }
  ReportRefusals(refusals);
  if (accepted.empty()) return;
  // No path can occur twice here, since RefusalOf has tested the new files against held. The order
  // does not matter, as FillImageList sorts.
  accepted.insert(accepted.end(), held.begin(), held.end());
  FillImageList(accepted);
  m_ui->m_RemoveImages->setEnabled(true);
  m_ui->m_RemoveAllImages->setEnabled(true);
  m_ui->m_ReferenceSurface->setEnabled(ImageCount() > 0);
  m_ui->m_OK->setEnabled(true);
}

// TRUE with a null passport means satellite images, and AcceptImageFiles and RefusalOf take null
// in that sense. A passport that fails to load must therefore end in FALSE and never be passed on
// as null.
BOOL CNewProjectDlg::ChooseImagesPassport(std::unique_ptr<CCameraPassport>& passport) {
  const CString entry = ChosenPassportEntry();
  if (entry.IsEmpty()) {
    AfxMessageBox("Select a camera passport before", MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }
  if (entry == CPassportStore::kSatelliteEntry) return TRUE;
  // The passport is read afresh each time. For a multi-spectral one this can be the first attempt
  // to load it, because OnPassportChosen takes it untested.
  passport.reset(LoadPassport(entry));
  if (!passport) AfxMessageBox("Invalid camera passport", MB_OK | MB_ICONWARNING);
  return passport ? TRUE : FALSE;
}

std::vector<CString> CNewProjectDlg::AcceptImageFiles(const QStringList& files,
                                                      const CCameraPassport* passport,
                                                      const std::vector<CString>& held,
                                                      RefusalCounts& refusals) {
  m_ui->m_Progress->RestartClock();
  m_ui->m_Progress->SetRange32(0, files.size());
  m_ui->m_Progress->SetPos(0);
  // Starts with the keys of the listed images and grows with each accepted file, so two files of
  // one name chosen together are caught as well: after a/IMG1.tif, b/img1.tif counts as already
  // imported.
  std::vector<CString> heldKeys;
  for (const CString& path : held) heldKeys.push_back(ImageNameKey(path));
  std::vector<CString> accepted;
  for (int i = 0; i < files.size(); ++i) {
    const CString path = ToCString(files[i]);
    const CString key = ImageNameKey(path);
    m_ui->m_Progress->SetPos(i);
    // Closed at the end of each pass, so one image is open at a time. It is null when the file
    // cannot be opened, which RefusalOf tests.
    GDALDatasetUniquePtr dataset(OpenLocalRaster(path));
    GDALRPCInfo rpc{};
    const int refusal = RefusalOf(path, key, dataset.get(), passport, held, heldKeys, rpc);
    if (refusal != kRefusalCount) {
      ++refusals[refusal];
      continue;
    }
    // Without a passport the image is a satellite image, and RefusalOf has filled rpc. Frame
    // images get no entry here.
    if (!passport) m_RpcInfos.SetAt(key, rpc);
    // The dataset cannot be null at this point, since RefusalOf refuses a null one.
    m_ImageSizes.SetAt(key, CImageSize{dataset->GetRasterXSize(), dataset->GetRasterYSize()});
    heldKeys.push_back(key);
    accepted.push_back(path);
    GRV_PumpMessages();
  }
  m_ui->m_Progress->SetPos(0);
  return accepted;
}

// The first reason that applies is returned, so a file is counted once: one of a foreign type that
// GDAL cannot open either counts only as kNotImageType. The null test has to come before the size
// and RPC tests, which use the dataset. The RPC test, which builds a transformer, comes last.
int CNewProjectDlg::RefusalOf(const CString& path, const CString& key, GDALDataset* dataset,
                              const CCameraPassport* passport, const std::vector<CString>& held,
                              const std::vector<CString>& heldKeys, GDALRPCInfo& rpc) const {
  if (!CVorlImage::IsImageFileType(path)) return kNotImageType;
  if (!dataset) return kNotReadable;
  // Frame images must have exactly the passport's raster size; satellite images may have any.
  if (passport && (dataset->GetRasterXSize() != passport->GetRasterWidth() ||
                   dataset->GetRasterYSize() != passport->GetRasterHeight())) {
    return kWrongSize;
  }
  // The project keys its images by name: two files of one name cannot both belong to it.
  if (std::any_of(held.begin(), held.end(), [&](const CString& p) { return p.CompareNoCase(path) == 0; }) ||
      std::find(heldKeys.begin(), heldKeys.end(), key) != heldKeys.end()) {
    return kAlreadyImported;
  }
  // A frame image needs an entry in the imported orientations under its key; a satellite image
  // must carry a usable RPC record, which is read into rpc on the way.
  if (passport ? !m_Orientations.PLookup(key) : !ReadRpcInfo(*dataset, rpc)) return kNoOrientation;
  return kRefusalCount;
}

// Collects the paths of the unselected rows and drops the size and RPC entries of the selected
// ones. The list is rebuilt only after the loop, because that deletes the items the loop reads.
void CNewProjectDlg::OnRemoveImages() {
  std::vector<CString> kept;
  for (int row = 0; row < m_ui->m_Images->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = m_ui->m_Images->topLevelItem(row);
    const CString path = ToCString(item->text(1));
    if (!item->isSelected()) {
      kept.push_back(path);
      continue;
    }
    const CString key = ImageNameKey(path);
    m_RpcInfos.RemoveKey(key);
    m_ImageSizes.RemoveKey(key);
  }
  FillImageList(kept);
  // While images remain, the buttons keep their state; an empty list leaves nothing to remove or
  // to accept.
  if (ImageCount() == 0) {
    m_ui->m_RemoveImages->setEnabled(false);
    m_ui->m_RemoveAllImages->setEnabled(false);
    m_ui->m_ReferenceSurface->setEnabled(false);
    m_ui->m_OK->setEnabled(false);
  }
}

// Also serves as the reset when the passport or the orientations change. It disables OK and the
// reference surface, so a caller that wants them enabled must do so after this call. m_AddImages
// and the orientations are left alone.
void CNewProjectDlg::OnRemoveAllImages() {
  FillImageList({});
  m_RpcInfos.RemoveAll();
  m_ImageSizes.RemoveAll();
  m_ui->m_RemoveImages->setEnabled(false);
  m_ui->m_RemoveAllImages->setEnabled(false);
  m_ui->m_ReferenceSurface->setEnabled(false);
  m_ui->m_OK->setEnabled(false);
}

void CNewProjectDlg::OnReferenceChosen(int index) {
  m_ui->m_OK->setEnabled(true);
  QComboBox* list = m_ui->m_ReferenceSurface;
  // A DEM entry added below carries the data 1 too, but its text is the path. Comparing the text
  // as well keeps the file dialog from opening when that entry is chosen.
  if (index < 0 || list->itemData(index).toInt() != 1 || list->itemText(index) != "Use Reference Surface")
    return;
  const CString path =
      AskOpenFile(this, "Reference Surface",
                  "Digital Elevation Model File (*.gtif *.tif);;GTIFF DEM (*.gtif);;TIFF DEM (*.tif)");
  // Without a usable file the choice goes back to the first entry, here and after the failed tests
  // below.
  if (path.IsEmpty()) {
    list->setCurrentIndex(0);
    return;
  }
  GDALDatasetUniquePtr dem(OpenLocalRaster(path));
  if (!dem) {
    AfxMessageBox("Unable to read selected file!", MB_OK | MB_ICONWARNING);
    list->setCurrentIndex(0);
    return;
  }
  // GetRasterBand counts from 1. A file with several bands becomes GDT_Unknown and fails the next
  // test, so a three-band image is refused whatever its data type.
  const GDALDataType type =
      dem->GetRasterCount() == 1 ? dem->GetRasterBand(1)->GetRasterDataType() : GDT_Unknown;
  if (type != GDT_UInt16 && type != GDT_Int16 && type != GDT_Float32) {
    AfxMessageBox("Invalid file!", MB_OK | MB_ICONWARNING);
    list->setCurrentIndex(0);
    return;
  }
  // One file entry at most: a new file replaces the one chosen before.
  while (list->count() > 2) list->removeItem(2);
  // The first two entries are fixed, so the file lands at index 2. Its path is kept as the entry's
  // text.
  list->addItem(ToQString(path), 1);
  list->setCurrentIndex(2);
}
