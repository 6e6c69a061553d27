/*
 * Saves pictures of a window as JPEG files, lists them in a tree and plays the captures of one
 * folder in a loop. FillSessionTree reads the tree from disk, so a capture taken later shows up at
 * the next refill. A folder item holds its sub-folders first and its captures last, and the frame
 * numbers shared by selection, slider and player count from the first of those captures. While the
 * player runs, m_PlayerFolder points at a tree item, so the player has to stop before the tree is
 * cleared.
 */
#include "app/shell/screenshots/CScreenShotDlg.h"

#include <QBuffer>
#include <QByteArray>
#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>

#include "app/common/dialogs/CInputValueDlg.h"
#include "app/shell/OpenWithDesktop.h"
#include "app/shell/screenshots/ScreenShotFolder.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/tools/GRV_Strings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPathRole = Qt::UserRole;         // a capture item's file, a folder item's folder
constexpr int kCaptureRole = Qt::UserRole + 1;  // true for capture items
constexpr const char* kRootText = "Screenshots";
constexpr int kCanvasSide = 1000;
// The capture periods a timer runs at, in seconds: the shortest and longest of the Windows timers.
constexpr double kShortestInterval = 0.01;
// At this limit the period is 2147483 * 1000 = 2147483000 ms, still below 2147483647, the largest
// signed 32-bit value.
constexpr double kLongestInterval = 2147483.0;

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

QImage BlackCanvas() {
  QImage canvas(kCanvasSide, kCanvasSide, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  return canvas;
}

// Green text on a black box, its baseline at (x, y).
void DrawLabel(QPainter& painter, const QString& text, int x, int y) {
  // The text is measured with the painter's current font, so the caller sets the font first. The
  // box starts one ascent above y because drawText takes y as the baseline.
  const QFontMetrics metrics(painter.font());
  const QRect box(x, y - metrics.ascent(), metrics.horizontalAdvance(text), metrics.height());
  painter.fillRect(box, Qt::black);
  painter.setPen(QColor(0, 255, 0));
  painter.drawText(x, y, text);
}

// parent must not be null: its style supplies the icon.
QToolButton* IconButton(QStyle::StandardPixmap icon, const char* text, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setIconSize(QSize(24, 24));
  button->setText(text);
  button->setToolTip(text);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setMinimumWidth(64);
  return button;
}

}  // namespace

CScreenShotDlg::CScreenShotDlg(QWidget* captureWindow, const CString& folder, QWidget* parent)
    : CDialog(parent), m_CaptureWindow(captureWindow), m_Folder(folder) {
  setWindowTitle("Screenshot Manager");
  // The widgets must exist before ShowImage and EnablePlayer below use them. The tree stays empty,
  // and m_Root null, until FillSessionTree runs.
  BuildLayout();
  connect(&m_PlayerTimer, &QTimer::timeout, this, &CScreenShotDlg::OnPlayerTick);
  ShowImage(QImage());
  EnablePlayer(false);
}

CScreenShotDlg::~CScreenShotDlg() { m_PlayerTimer.stop(); }

void CScreenShotDlg::BuildLayout() {
  setMinimumSize(800, 570);
  resize(900, 620);

  auto* treeGroup = new QGroupBox(this);
  m_Tree = new QTreeWidget(treeGroup);
  m_Tree->setHeaderHidden(true);
  m_Tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_Tree->setIconSize(QSize(16, 16));
  m_Tree->setMinimumWidth(240);
  auto* treeLayout = new QVBoxLayout(treeGroup);
  treeLayout->addWidget(m_Tree);

  auto* fileGroup = new QGroupBox(this);
  m_Delete = IconButton(QStyle::SP_TrashIcon, "Delete", this);
  m_Refresh = IconButton(QStyle::SP_BrowserReload, "Refresh", this);
  auto* fileLayout = new QHBoxLayout(fileGroup);
  fileLayout->addWidget(m_Delete);
  fileLayout->addWidget(m_Refresh);
  fileLayout->addStretch();

  m_Preview = new QLabel(this);
  m_Preview->setAlignment(Qt::AlignCenter);
  m_Preview->setMinimumSize(320, 240);
  // Ignored keeps the pixmap's size out of the layout. Otherwise a newly scaled picture could
  // resize the label, which would scale the picture again.
  m_Preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  m_Preview->setStyleSheet("background-color: black;");
  m_Preview->installEventFilter(this);

  auto* playerGroup = new QGroupBox("Sequence Player", this);
  m_Position = new QSlider(Qt::Horizontal, playerGroup);
  m_Position->setRange(0, 100);
  m_Position->setTickPosition(QSlider::TicksBelow);
  m_Play = IconButton(QStyle::SP_MediaPlay, "Play", this);
  m_Pause = IconButton(QStyle::SP_MediaPause, "Pause", this);
  m_Pause->setCheckable(true);
  m_Stop = IconButton(QStyle::SP_MediaStop, "Stop", this);
  m_Speed = new QSlider(Qt::Horizontal, playerGroup);
  m_Speed->setRange(0, 100);
  m_Speed->setMinimumWidth(140);
  auto* speedLabel = new QLabel("Player speed", playerGroup);
  auto* speedBox = new QVBoxLayout;
  speedBox->addWidget(speedLabel);
  speedBox->addWidget(m_Speed);
  auto* playerLayout = new QHBoxLayout(playerGroup);
  playerLayout->addWidget(m_Position, 1);
  playerLayout->addWidget(m_Play);
  playerLayout->addWidget(m_Pause);
  playerLayout->addWidget(m_Stop);
  playerLayout->addLayout(speedBox);

  auto* layout = new QGridLayout(this);
  layout->addWidget(treeGroup, 0, 0);
  layout->addWidget(m_Preview, 0, 1);
  layout->addWidget(fileGroup, 1, 0);
  layout->addWidget(playerGroup, 1, 1);
  layout->setColumnStretch(0, 2);
  layout->setColumnStretch(1, 5);
  layout->setRowStretch(0, 1);

  connect(m_Tree, &QTreeWidget::itemSelectionChanged, this, &CScreenShotDlg::OnSelectionChanged);
  // sliderMoved reports dragging, unlike valueChanged, so a handle moved by the running player is
  // not taken for a seek.
  connect(m_Position, &QSlider::sliderMoved, this, &CScreenShotDlg::OnPositionMoved);
  connect(m_Play, &QToolButton::clicked, this, &CScreenShotDlg::Play);
  // The button has already changed when toggled arrives, so SetPaused finds nothing to do;
  // OnPlayerTick reads the button itself.
  connect(m_Pause, &QToolButton::toggled, this, &CScreenShotDlg::SetPaused);
  connect(m_Stop, &QToolButton::clicked, this, &CScreenShotDlg::StopPlayer);
  connect(m_Delete, &QToolButton::clicked, this, &CScreenShotDlg::DeleteSelected);
  connect(m_Refresh, &QToolButton::clicked, this, &CScreenShotDlg::FillSessionTree);
  connect(m_Speed, &QSlider::valueChanged, this, [this] {
    // A stopped player needs no update here, since Play reads the speed slider when it starts the
    // timer.
    if (m_PlayerTimer.isActive()) m_PlayerTimer.setInterval(PlayerPeriodMs());
  });
}

void CScreenShotDlg::SetFolder(const CString& folder) {
  m_Folder = folder;
  std::error_code error;
  if (!m_Folder.IsEmpty()) fs::create_directories(m_Folder.GetString(), error);
  FillSessionTree();
}

// --- Captures ---

int CScreenShotDlg::Capture(CString path, QWidget* window, CString caption, int timestamp) {
  if (!window) window = m_CaptureWindow;
  if (!window || m_Folder.IsEmpty() || window->isMinimized()) return 0;
  // grab() renders the widget itself, so other windows lying over it do not appear in the picture.
  QImage picture = window->grab().toImage();
  if (picture.isNull()) return 0;
  // One reading of the clock serves both the stamp and the file name, so the two cannot differ by
  // a second.
  const std::tm now = LocalTimeNow();
  if (timestamp || !caption.IsEmpty()) {
    // The painter lives only in this block: it has to finish with the picture before the picture
    // is encoded below.
    QPainter painter(&picture);
    if (timestamp) {
      char text[64];
      std::snprintf(text, sizeof text, "%02d/%02d/%04d, %02d:%02d:%02d", now.tm_mday, now.tm_mon + 1,
                    now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec);
      QFont font("Arial");
      font.setPixelSize(14);
      painter.setFont(font);
      DrawLabel(painter, text, 10, picture.height() - 6);
    }
    if (!caption.IsEmpty()) {
      QFont font("Arial");
      font.setPixelSize(20);
      font.setBold(true);
      painter.setFont(font);
      const QString text = caption.GetString();
      // In a picture 800 pixels wide, a caption of 200 starts at 400 - 100 = 300. A caption wider
      // than the picture gets a negative start and loses both ends.
      DrawLabel(painter, text, picture.width() / 2 - QFontMetrics(font).horizontalAdvance(text) / 2, 25);
    }
  }
  if (path.IsEmpty())
    path = CString((fs::path(m_Folder.GetString()) / (ScreenShotTimeName(now) + ".jpg")).string());
  // Encoded in memory and written through a new file of ours renamed into place: a link under the
  // picture's name is replaced, never written through. Into a folder that is there: none is made.
  QByteArray encoded;
  QBuffer buffer(&encoded);
  // The parent is empty for a bare file name, which is accepted and refers to the current
  // directory. The conditions below run left to right, so nothing is encoded when the folder is
  // missing.
  const fs::path folder = fs::path(path.GetString()).parent_path();
  std::error_code error;
  const bool saved = (folder.empty() || fs::is_directory(folder, error)) &&
                     buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPG") &&
                     WriteFileAtomically(path.GetString(), std::string(encoded.constData(),
                                                                       static_cast<size_t>(encoded.size())));
  if (!saved) {
    AfxMessageBox(CString("Screenshot Error\n\nUnable to save ") + path, MB_OK | MB_ICONERROR);
    return 0;
  }
  // Reached only after a successful save; a failure leaves the path of the earlier capture in
  // place.
  m_LastCapture = path;
  return 1;
}

UINT_PTR CScreenShotDlg::StartScreenCapture() {
  if (m_Folder.IsEmpty()) return 0;
  const fs::path folder = m_Folder.GetString();
  // One above the highest session present: a gap in the numbering never blocks a new session.
  const fs::path session = UserSessionFolder(folder, HighestUserSession(folder) + 1);
  std::error_code error;
  // create_directory also returns false when the session folder already exists, so a session does
  // not mix its frames with older ones. The folder is made before the question is asked, so a path
  // that starts no timer has to reach remove_all at the end.
  if (!fs::is_directory(folder, error) || !fs::create_directory(session, error)) return 0;
  CString interval;
  interval.Format("%f", 1.0);
  const BOOL answered = AskCaptureInterval(interval);
  double seconds = 0.0;
  // Zero or a text that is no number would run the timer at every pass of the event loop.
  const bool runnable = answered && GRV_StringToDouble(interval, &seconds) && seconds >= kShortestInterval &&
                        seconds <= kLongestInterval;
  if (answered && !runnable) {
    CString text;
    text.Format("Please insert a time between %g and %.0f seconds", kShortestInterval, kLongestInterval);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  }
  if (runnable) {
    // The folder, counter and flag are set before the timer starts, so that the first tick finds
    // them ready; OnTimer ignores ticks while m_Capturing is off.
    m_SessionFolder = session;
    m_FrameCounter = 0;
    m_Capturing = TRUE;
    // The cast drops fractions of a millisecond: 0.0159 seconds gives 15 ms.
    if (SetTimer(kCaptureTimerId, static_cast<UINT>(seconds * 1000.0)) == kCaptureTimerId)
      return kCaptureTimerId;
    m_Capturing = FALSE;
  }
  fs::remove_all(session, error);
  return 0;
}

void CScreenShotDlg::StopScreenCapture(UINT_PTR id) {
  // An id without a running timer changes nothing and opens no folder. After a real stop, the
  // session folder and frame count keep their values and can still be queried.
  if (!KillTimer(id)) return;
  m_Capturing = FALSE;
  OpenFolderInFileManager(m_SessionFolder);
}

void CScreenShotDlg::OnTimer(UINT_PTR id) {
  if (id != kCaptureTimerId || !m_Capturing) return;
  // A minimised main window is brought back behind the others, so that there is a picture.
  if (m_CaptureWindow && m_CaptureWindow->isMinimized()) {
    m_CaptureWindow->showNormal();
    m_CaptureWindow->lower();
  }
  // Counting comes before saving, so the first file is 1.jpg. A capture that fails still uses up
  // its number.
  ++m_FrameCounter;
  const fs::path frame = m_SessionFolder / (std::to_string(m_FrameCounter) + ".jpg");
  Capture(CString(frame.string()), m_CaptureWindow, CString(), 0);
}

// value changes only when the dialog ends with OK. Whether the text is a usable number is checked
// by StartScreenCapture.
BOOL CScreenShotDlg::AskCaptureInterval(CString& value) {
  CInputValueDlg dialog(value, this);
  dialog.m_Caption = "Starting screen capturing: please insert time (<sec>.<msec>) between each frame";
  dialog.m_Unit = "s";
  if (dialog.DoModal() != IDOK) return FALSE;
  value = dialog.GetValue();
  return TRUE;
}

void CScreenShotDlg::OpenFolderInFileManager(const fs::path& folder) {
  OpenWithDesktop(folder, "explore", 1);
}

// --- The tree ---

void CScreenShotDlg::FillSessionTree() {
  // Stopping shows the first frame of the played folder once more, which reads its item, so it
  // must happen before clear() deletes the items.
  StopPlayer();
  m_Tree->clear();
  m_Root = new QTreeWidgetItem(m_Tree, QStringList(kRootText));
  m_Root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
  if (!m_Folder.IsEmpty()) AddFolderToTree(m_Root, m_Folder.GetString());
  m_Root->setExpanded(true);
}

void CScreenShotDlg::AddFolderToTree(QTreeWidgetItem* parent, const fs::path& folder) {
  std::vector<fs::path> folders;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error)) folders.push_back(it->path());
  }
  // Folders are ordered as text, so user_session_10 comes before user_session_2, unlike the
  // captures below.
  std::sort(folders.begin(), folders.end());
  for (const fs::path& child : folders) {
    auto* item = new QTreeWidgetItem(parent, QStringList(QString::fromStdString(child.filename().string())));
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    item->setData(0, kPathRole, QString::fromStdString(child.string()));
    AddFolderToTree(item, child);
  }
  // Captures after the sub-folders, in the order of their numbers.
  for (const fs::path& capture : SortedCaptures(folder)) {
    auto* item =
        new QTreeWidgetItem(parent, QStringList(QString::fromStdString(capture.filename().string())));
    item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    item->setData(0, kPathRole, QString::fromStdString(capture.string()));
    item->setData(0, kCaptureRole, true);
  }
}

// Folder items are given no kCaptureRole; the missing value reads as false.
bool CScreenShotDlg::IsCaptureItem(const QTreeWidgetItem* item) {
  return item && item->data(0, kCaptureRole).toBool();
}

// A null folder counts as 0, so callers can pass the result of PlayableFolder without testing it.
int CScreenShotDlg::CaptureCount(const QTreeWidgetItem* folder) {
  int count = 0;
  for (int i = 0; folder && i < folder->childCount(); ++i) count += IsCaptureItem(folder->child(i)) ? 1 : 0;
  return count;
}

void CScreenShotDlg::OnSelectionChanged() {
  // Several items can be selected, but the preview follows the current one. There is none while
  // the tree is being cleared.
  QTreeWidgetItem* item = m_Tree->currentItem();
  if (!item || IsPlaying()) return;
  if (IsCaptureItem(item)) {
    QTreeWidgetItem* folder = item->parent();
    // One tick per capture: 20 captures on a range of 100 give an interval of 5. With more than
    // 100 captures it stays at 1.
    m_Position->setTickInterval(std::max(1, m_Position->maximum() / std::max(1, CaptureCount(folder))));
    // The position among the children becomes a frame number by subtracting the sub-folders: with
    // 2 sub-folders and 5 captures, child 4 is frame 4 - (7 - 5) = 2.
    ShowFrame(folder, folder->indexOfChild(item) - (folder->childCount() - CaptureCount(folder)), true);
    EnablePlayer(IsSessionFolderName(folder->text(0).toStdString()));
  } else if (item == m_Root) {
    EnablePlayer(false);
  } else {
    ShowFrame(item, 0, true);
    EnablePlayer(CaptureCount(item) > 0);
  }
}

void CScreenShotDlg::ShowFrame(QTreeWidgetItem* folder, int index, bool updateSlider) {
  const int count = CaptureCount(folder);
  if (count == 0 || index < 0 || index >= count) return;
  // The captures follow the folder's sub-folders.
  const QTreeWidgetItem* item = folder->child(folder->childCount() - count + index);
  // The index is stored even if the image cannot be read. The preview then keeps the earlier
  // picture, and the player can move on to the next frame.
  m_FrameIndex = index;
  const QImage image(item->data(0, kPathRole).toString());
  if (!image.isNull()) ShowImage(image);
  if (updateSlider) {
    // A handle held down by the user would emit sliderMoved here, and OnPositionMoved would pause
    // the player.
    const QSignalBlocker blocker(m_Position);
    // Of 5 captures, frame 2 lands at 100 * 2 / 4 = 50 and frame 4 at 100. A single capture stays
    // at 0, which also avoids dividing by zero.
    m_Position->setValue(count > 1 ? m_Position->maximum() * index / (count - 1) : 0);
  }
}

void CScreenShotDlg::ShowImage(const QImage& image) {
  m_Shown = image;
  // The const reference keeps the temporary image alive until the function ends.
  const QImage& source = image.isNull() ? BlackCanvas() : image;
  m_Preview->setPixmap(QPixmap::fromImage(source).scaled(m_Preview->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation));
}

bool CScreenShotDlg::eventFilter(QObject* watched, QEvent* event) {
  // Scaling starts again from the full-size m_Shown, so repeated resizing does not wear the
  // picture down.
  if (watched == m_Preview && event->type() == QEvent::Resize) ShowImage(m_Shown);
  return CDialog::eventFilter(watched, event);
}

// A selected capture stands for its folder, so playing works from either. Captures directly under
// the root give null, because the root's text is no session name.
QTreeWidgetItem* CScreenShotDlg::PlayableFolder() const {
  QTreeWidgetItem* item = m_Tree->currentItem();
  if (!item || item == m_Root) return nullptr;
  if (IsCaptureItem(item)) item = item->parent();
  return item && IsSessionFolderName(item->text(0).toStdString()) ? item : nullptr;
}

void CScreenShotDlg::OnPositionMoved(int position) {
  // A paused player still counts as playing, so the next line takes the played folder.
  if (IsPlaying()) SetPaused(true);
  QTreeWidgetItem* folder = IsPlaying() ? m_PlayerFolder : PlayableFolder();
  const int count = CaptureCount(folder);
  if (count == 0) return;
  const int maximum = std::max(1, m_Position->maximum());
  // Splits the slider into equal parts, one per capture: with 5 captures, position 20 gives 100 /
  // 101 = 0, position 21 gives 1 and position 100 gives 4.
  const int index = std::min(count - 1, position * count / (maximum + 1));
  ShowFrame(folder, index, false);
}

void CScreenShotDlg::EnablePlayer(bool enable) {
  for (QWidget* control :
       {static_cast<QWidget*>(m_Position), static_cast<QWidget*>(m_Speed), static_cast<QWidget*>(m_Play),
        static_cast<QWidget*>(m_Pause), static_cast<QWidget*>(m_Stop)}) {
    control->setEnabled(enable);
  }
}

// --- The player ---

int CScreenShotDlg::PlayerPeriodMs() const {
  // With the slider's range of 0 to 100, position 0 gives 1000 ms, 50 gives 15 frames per second
  // or 66 ms, and 100 gives 33 ms. The :: is needed because this method hides the free function.
  return ::PlayerPeriodMs(PlayerFramesPerSecond(m_Speed->value(), m_Speed->minimum(), m_Speed->maximum()));
}

void CScreenShotDlg::Play() {
  if (IsPlaying()) {
    SetPaused(false);
    return;
  }
  QTreeWidgetItem* folder = PlayableFolder();
  if (!folder || CaptureCount(folder) == 0) {
    EnablePlayer(false);
    return;
  }
  m_PlayerFolder = folder;
  // The selection must stay put during playback; StopPlayer enables the tree again.
  m_Tree->setEnabled(false);
  OnPlayerTick();  // the first frame at once
  m_PlayerTimer.start(PlayerPeriodMs());
}

void CScreenShotDlg::OnPlayerTick() {
  // Pausing leaves the timer running and its ticks empty, so resuming only has to release the
  // button.
  if (!m_PlayerFolder || m_Pause->isChecked()) return;
  const int count = CaptureCount(m_PlayerFolder);
  if (count == 0) return;
  ShowFrame(m_PlayerFolder, m_FrameIndex % count, true);
  // ShowFrame has just stored the shown index; this moves it to the next one. Of 5 captures, frame
  // 4 is followed by frame 0.
  m_FrameIndex = (m_FrameIndex + 1) % count;
}

void CScreenShotDlg::SetPaused(bool paused) {
  if (m_Pause->isChecked() != paused) {
    const QSignalBlocker blocker(m_Pause);
    m_Pause->setChecked(paused);
  }
}

void CScreenShotDlg::StopPlayer() {
  // This comes before the check, so a Pause button pressed while nothing plays is released too.
  SetPaused(false);
  if (!IsPlaying()) return;
  m_PlayerTimer.stop();
  // Needs m_PlayerFolder, so the pointer is cleared only afterwards.
  ShowFrame(m_PlayerFolder, 0, true);
  m_PlayerFolder = nullptr;
  m_Tree->setEnabled(true);
}

// --- Delete, close ---

void CScreenShotDlg::DeleteSelected() {
  const QList<QTreeWidgetItem*> selected = m_Tree->selectedItems();
  if (selected.isEmpty() || m_Folder.IsEmpty()) return;
  CString question;
  question.Format("Delete the %d selected item(s) and their files?", static_cast<int>(selected.size()));
  if (selected.contains(m_Root)) question = "Delete every screenshot of the project?";
  if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  StopPlayer();
  const fs::path root = m_Folder.GetString();
  // The item pointers stay valid because the tree is refilled only after the loop. A capture whose
  // folder went earlier in the loop raises no message, since removing a missing path counts as
  // success.
  for (const QTreeWidgetItem* item : selected) {
    // The root item carries no path of its own, so the screenshot folder stands in for it.
    const fs::path target =
        item == m_Root ? root : fs::path(item->data(0, kPathRole).toString().toStdString());
    if (!RemoveInsideFolder(root, target)) {
      AfxMessageBox(CString("Unable to delete ") + CString(target.string()), MB_OK | MB_ICONEXCLAMATION);
    }
  }
  // After the root went, the folder is made again, so that later captures have their place.
  std::error_code error;
  fs::create_directories(root, error);
  FillSessionTree();
  ShowImage(QImage());
}

void CScreenShotDlg::OnCancel() {
  if (IsPlaying()) {
    AfxMessageBox("Please stop the player before closing", MB_OK | MB_ICONINFORMATION);
    return;
  }
  hide();
}

void CScreenShotDlg::closeEvent(QCloseEvent* event) {
  // Ignoring the event stops Qt from closing the window itself; OnCancel then hides it or refuses.
  event->ignore();
  OnCancel();
}
