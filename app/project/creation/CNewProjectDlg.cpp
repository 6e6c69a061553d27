/*
 * Collects and checks what a new project needs: location, name, camera passport, orientations,
 * images and reference surface. The handlers keep the members in step with the controls, and OnOK
 * checks them one after another and creates the project folder only when nothing is left to
 * refuse. After IDOK the caller fetches the results once with TakeChoice, which hands over the
 * passport. While m_ScrollToLocation is set, the folder tree keeps scrolling to the chosen
 * location as the file system model loads and sorts; a click or scroll by the user, or the choice
 * of another folder, clears it.
 */
#include "app/project/creation/CNewProjectDlg.h"

#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <filesystem>
#include <system_error>

#include "app/project/ProfileText.h"
#include "app/project/ProjectNames.h"
#include "app/project/creation/DialogSupport.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/tools/GRV_Profile.h"
#include "ui_CNewProjectDlg.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoReferenceSurface = "No Reference Surface Available";
// Also serves as a marker: as long as the entry carries this text, no file has been picked, and
// OnOK refuses it.
constexpr const char* kUseReferenceSurface = "Use Reference Surface";

// Empties to and gives it every entry of from (maps cannot be copied whole).
template <class Map>
void CopyEntries(const Map& from, Map& to) {
  // The two maps must be different objects, since clearing the target first would otherwise empty
  // the source.
  to.RemoveAll();
  for (auto* pair = from.PGetFirstAssoc(); pair; pair = from.PGetNextAssoc(pair))
    to.SetAt(pair->key, pair->value);
}

}  // namespace

CNewProjectDlg::CNewProjectDlg(QWidget* parent)
    : CDialog(parent), m_ui(std::make_unique<Ui::CNewProjectDlg>()) {
  m_ui->setupUi(this);
  SetOkCancelIcons(m_ui->m_OK, m_ui->m_Cancel);
  m_pFolders = new QFileSystemModel(this);
  // Only folders and drives are listed, because the tree serves to pick a location; the columns
  // after the name are hidden below for the same reason.
  m_pFolders->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
  m_pFolders->setRootPath(QDir::rootPath());
  m_ui->m_FolderTree->setModel(m_pFolders);
  for (int column = 1; column < m_pFolders->columnCount(); ++column) m_ui->m_FolderTree->hideColumn(column);
  m_ui->m_FolderTree->header()->hide();

  // The model reads folders in the background: the chosen location is scrolled into view once its
  // folder has been read.
  connect(m_pFolders, &QFileSystemModel::directoryLoaded, this, [this](const QString& folder) {
    // Each folder read on the way to the location moves it down the tree.
    if (m_ScrollToLocation.isEmpty() || !m_ScrollToLocation.startsWith(folder)) return;
    // For the location /data/projects this is reached after /data has been read, but not after
    // /var. The test compares plain text, so a folder that merely shares the beginning of the name
    // causes one harmless extra scroll.
    m_ui->m_FolderTree->scrollTo(m_ui->m_FolderTree->currentIndex(), QAbstractItemView::PositionAtCenter);
  });
  // The model sorts a folder's entries some time after reading them, which moves the location again.
  connect(m_pFolders, &QAbstractItemModel::layoutChanged, this, [this] {
    if (m_ScrollToLocation.isEmpty()) return;
    m_ui->m_FolderTree->scrollTo(m_ui->m_FolderTree->currentIndex(), QAbstractItemView::PositionAtCenter);
  });
  // A scroll area receives its mouse and wheel events on the viewport, so a filter on the tree
  // itself would miss them.
  m_ui->m_FolderTree->viewport()->installEventFilter(this);
  // actionTriggered comes from the user's handling of the scroll bar and not from scrollTo, so the
  // dialog's own scrolling does not clear the location it is following.
  connect(m_ui->m_FolderTree->verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this] { m_ScrollToLocation.clear(); });
  connect(m_ui->m_OK, &QPushButton::clicked, this, &CNewProjectDlg::accept);
  connect(m_ui->m_Cancel, &QPushButton::clicked, this, &CNewProjectDlg::reject);
  connect(m_ui->m_Name, &QLineEdit::textChanged, this, &CNewProjectDlg::OnNameChanged);
  // This signal also fires when SetLocation selects a folder in code, so OnFolderChosen has to
  // tell the two cases apart.
  connect(m_ui->m_FolderTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &CNewProjectDlg::OnFolderChosen);
  connect(m_ui->m_Passport, QOverload<int>::of(&QComboBox::activated), this,
          &CNewProjectDlg::OnPassportChosen);
  connect(m_ui->m_ImportPassport, &QPushButton::clicked, this, &CNewProjectDlg::OnImportPassport);
  connect(m_ui->m_FillNewPassport, &QPushButton::clicked, this, &CNewProjectDlg::OnFillNewPassport);
  connect(m_ui->m_DeletePassport, &QPushButton::clicked, this, &CNewProjectDlg::OnDeletePassport);
  connect(m_ui->m_PassportInfo, &QPushButton::clicked, this, &CNewProjectDlg::OnPassportInfo);
  connect(m_ui->m_ChooseOrientations, &QPushButton::clicked, this, &CNewProjectDlg::OnOrientationFile);
  connect(m_ui->m_AddImages, &QPushButton::clicked, this, &CNewProjectDlg::OnAddImages);
  connect(m_ui->m_RemoveImages, &QPushButton::clicked, this, &CNewProjectDlg::OnRemoveImages);
  connect(m_ui->m_RemoveAllImages, &QPushButton::clicked, this, &CNewProjectDlg::OnRemoveAllImages);
  connect(m_ui->m_ReferenceSurface, QOverload<int>::of(&QComboBox::activated), this,
          &CNewProjectDlg::OnReferenceChosen);
}

CNewProjectDlg::~CNewProjectDlg() = default;

BOOL CNewProjectDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_ui->m_OK->setEnabled(false);
  CString location = GetProfileText("Project", "LastLocation", "");
  std::error_code error;
  // A remembered folder may have been removed since; the current folder then takes its place. The
  // error_code overload keeps an unreadable path from throwing.
  if (location.IsEmpty() || !fs::exists(location.ToStdString(), error)) {
    location = CString(fs::current_path(error).string());
  }
  SetLocation(location);
  FillPassportList();
  m_ui->m_Images->setColumnCount(2);
  m_ui->m_Images->setHeaderLabels({"ImgName", "Path"});
  m_ui->m_Images->header()->hide();
  // The second column carries the path of each image and is kept out of sight, leaving only the
  // name visible.
  m_ui->m_Images->hideColumn(1);
  m_ui->m_Images->setTextElideMode(Qt::ElideMiddle);  // image names differ near their end
  m_ui->m_ReferenceSurface->clear();
  m_ui->m_ReferenceSurface->addItem(kNoReferenceSurface, 0);
  m_ui->m_ReferenceSurface->addItem(kUseReferenceSurface, 1);
  // Nothing is preselected, so the user has to decide about the reference surface; OnOK refuses an
  // index below 0. The data values 0 and 1 given above tell the two entries apart even when the
  // text of the second one becomes a file path.
  m_ui->m_ReferenceSurface->setCurrentIndex(-1);
  m_ui->m_PassportInfo->setEnabled(false);
  ReturnToNoPassport();
  OnNameChanged();
  return TRUE;
}

void CNewProjectDlg::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  // The tree can scroll only once it is laid out.
  QTimer::singleShot(0, this, [this] {
    // The zero timer runs this from the event loop once the show event has been handled; with the
    // dialog as its context, the call is dropped if the dialog is destroyed first.
    m_ui->m_FolderTree->scrollTo(m_ui->m_FolderTree->currentIndex(), QAbstractItemView::PositionAtCenter);
  });
}

bool CNewProjectDlg::eventFilter(QObject* watched, QEvent* event) {
  // Once the user clicks or scrolls in the tree, the view is theirs.
  if (watched == m_ui->m_FolderTree->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel)) {
    // Only the mark is cleared; the event still goes on to the tree, which handles the click or
    // scroll as usual.
    m_ScrollToLocation.clear();
  }
  return CDialog::eventFilter(watched, event);
}

void CNewProjectDlg::SetLocation(const CString& folder) {
  const QModelIndex index = m_pFolders->index(ToQString(folder));
  if (index.isValid()) {
    m_ui->m_FolderTree->setCurrentIndex(index);
    m_ui->m_FolderTree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // Set after setCurrentIndex, whose signal runs OnFolderChosen and may clear the mark there.
    m_ScrollToLocation = m_pFolders->filePath(index);
  }
  // The folder is taken as given, even when the model has no index for it, and replaces the path
  // OnFolderChosen may just have stored.
  m_Location = folder;
  m_ui->m_Location->setText(ToQString(folder));
  OnNameChanged();
}

void CNewProjectDlg::OnFolderChosen() {
  const QModelIndex index = m_ui->m_FolderTree->currentIndex();
  if (!index.isValid()) return;
  // When the current folder is the one being followed, the change came from the dialog and the
  // tree goes on following it.
  if (m_pFolders->filePath(index) != m_ScrollToLocation) m_ScrollToLocation.clear();  // the user's choice
  m_Location = ToCString(m_pFolders->filePath(index));
  m_ui->m_Location->setText(ToQString(m_Location));
  OnNameChanged();
}

void CNewProjectDlg::OnNameChanged() {
  // A name of blanks alone does not count, so the passport controls stay locked until there is
  // both a location and a visible name.
  const bool named = !m_Location.IsEmpty() && !m_ui->m_Name->text().trimmed().isEmpty();
  for (QWidget* control : std::initializer_list<QWidget*>{m_ui->m_Passport, m_ui->m_ImportPassport,
                                                          m_ui->m_DeletePassport, m_ui->m_FillNewPassport}) {
    control->setEnabled(named);
  }
  // The information button is only switched off here; having a name is not enough to switch it on.
  if (!named) m_ui->m_PassportInfo->setEnabled(false);
}

int CNewProjectDlg::ImageCount() const { return m_ui->m_Images->topLevelItemCount(); }

void CNewProjectDlg::OnOK() {
  const auto refuse = [](const char* text, UINT icon) { AfxMessageBox(text, MB_OK | icon); };
  if (m_Location.IsEmpty()) return refuse("Select project location folder", MB_ICONWARNING);
  const CString name = ToCString(m_ui->m_Name->text());
  if (name.IsEmpty()) return refuse("Enter project name", MB_ICONWARNING);
  // The name becomes a folder and a file name: no separators, "..", reserved characters.
  if (!IsValidProjectName(name)) return refuse("Invalid project name", MB_ICONWARNING);
  const fs::path folder = fs::path(m_Location.ToStdString()) / name.ToStdString();
  std::error_code error;
  if (fs::is_directory(folder, error)) {
    return refuse(
        "Selected location already contains a folder with the same project name.\nChange project name.",
        MB_ICONWARNING);
  }
  const CString entry = ChosenPassportEntry();
  if (entry.IsEmpty()) return refuse("Select camera passport", MB_ICONWARNING);
  // Drops the passport of an earlier refused attempt. For the satellite entry it stays null, which
  // later tells GetExteriorOrientations to do nothing, and no orientation file is demanded.
  m_pPassport.reset();
  if (entry != CPassportStore::kSatelliteEntry) {
    m_pPassport.reset(LoadPassport(entry));
    if (!m_pPassport) return refuse("Invalid camera passport", MB_ICONWARNING);
    m_OrientationFile = ToCString(m_ui->m_OrientationFile->text());
    if (m_OrientationFile.IsEmpty()) return refuse("Select an external orientation file!", 0);
  }
  if (ImageCount() < 2) return refuse("Select at least two images to import!", 0);
  const int reference = m_ui->m_ReferenceSurface->currentIndex();
  if (reference < 0) return refuse("Select a Reference Surface Option!", 0);
  m_ReferenceSurfaceFile.Empty();
  // The data value 1 marks the entry for a surface; its text is either still the initial label,
  // meaning no file was chosen, or the file itself. With value 0 the file stays empty.
  if (m_ui->m_ReferenceSurface->itemData(reference).toInt() == 1) {
    if (m_ui->m_ReferenceSurface->itemText(reference) == kUseReferenceSurface) {
      return refuse("Select a Reference Surface!", 0);
    }
    m_ReferenceSurfaceFile = ToCString(m_ui->m_ReferenceSurface->itemText(reference));
  }
  // Comes after all the checks, so a refusal leaves no folder behind. Only the last level is
  // created, so the location must exist, and the call also fails when a file already bears the
  // name.
  if (!fs::create_directory(folder, error)) return refuse("Unable to create project folder", MB_ICONWARNING);
  m_ProjectFolder = CString(folder.string());
  m_ProjectName = name;
  m_PassportEntry = entry;
  // Stores the parent location, not the new project folder, for OnInitDialog to offer next time.
  GRV_WriteUserProfileString("Project", "LastLocation", m_Location);
  CDialog::OnOK();
}

void CNewProjectDlg::GetExteriorOrientations(COrientationMap& map) const {
  // Without a passport the caller's map is left as it was, not emptied.
  if (!m_pPassport) return;
  map.RemoveAll();
  CString key;
  fenx::COrientation orientation;
  for (POSITION position = m_Orientations.GetStartPosition(); position;) {
    // GetNextAssoc copies the entry and moves position on, to null after the last one. The
    // interior orientation is built into that copy, so m_Orientations stays unchanged.
    m_Orientations.GetNextAssoc(position, key, orientation);
    orientation.BuildINTWithoutDistortion(m_pPassport.get(), 0.0);
    map.SetAt(key, orientation);
  }
}

void CNewProjectDlg::GetRpcInfos(CRpcInfoMap& map) const { CopyEntries(m_RpcInfos, map); }

void CNewProjectDlg::GetImageSizes(CImageSizeMap& map) const { CopyEntries(m_ImageSizes, map); }

void CNewProjectDlg::TakeChoice(CNewProjectChoice& choice) {
  choice.projectFolder = m_ProjectFolder;
  choice.projectName = m_ProjectName;
  choice.referenceSurfaceFile = m_ReferenceSurfaceFile;
  // Needs m_pPassport, so it must run before the passport is moved out at the end.
  GetExteriorOrientations(choice.orientations);
  GetRpcInfos(choice.rpcInfos);
  GetImageSizes(choice.imageSizes);
  choice.imagePaths.Copy(m_ImagePaths);
  // Ownership passes to the choice and the dialog's pointer becomes null; a second call would
  // deliver neither passport nor orientations.
  choice.passport = std::move(m_pPassport);
}
