/*
 * Runs the life of the program and holds its settings, document templates and recent files. The
 * constructor publishes the object through g_application and binds the standard commands. Start
 * then creates the QApplication and connects documents and message boxes to Qt, and Finish takes
 * all this down again. Opening through the dialog, the command line or the recent files ends in
 * OpenDocumentFile, which uses the first template.
 */
#include "platform/mfc-ui/CWinAppEx.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "platform/mfc-ui/CMDIChildWndEx.h"
#include "platform/mfc-ui/CMDIFrameWndEx.h"
#include "platform/mfc-ui/CQtMessageBox.h"
#include "platform/mfc-ui/CQtMessagePump.h"
#include "platform/mfc-ui/MfcUiResources.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc-ui/core/CDocTemplate.h"
#include "platform/mfc-ui/core/CDocument.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/tools/GRV_Profile.h"

namespace {

CWinApp* g_application = nullptr;

// The file filter of the templates: "Ladrimo Files (*.qzr)".
QString FileFilter(const CWinApp& application) {
  QStringList filters;
  for (int i = 0; i < application.GetDocTemplateCount(); ++i) {
    CString filter;
    if (application.GetDocTemplate(i)->GetDocString(filter, CDocTemplate::filterName) && !filter.IsEmpty()) {
      filters << QString::fromUtf8(filter.GetString());
    }
  }
  // Qt separates filters with ";;", so one template gives "Ladrimo Files (*.qzr);;All Files (*)".
  filters << QObject::tr("All Files (*)");
  return filters.join(";;");
}

}  // namespace

CWinApp* AfxGetApp() { return g_application; }

QWidget* AfxGetMainWnd() { return g_application ? g_application->m_pMainWnd : nullptr; }

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) {
  g_application = this;
  OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](UINT id) { OnOpenRecentFile(id); });
  OnCommand(ID_APP_EXIT, [this] {
    // Closing the window instead of quitting lets its close event still refuse.
    if (m_pMainWnd) m_pMainWnd->close();
  });
}

CWinApp::~CWinApp() {
  // Clears the pointer only if no later application object has replaced it.
  if (g_application == this) g_application = nullptr;
}

int CWinApp::Run(int argc, char** argv) {
  if (!Start(argc, argv)) {
    // Finish also follows a failed start, to remove the hooks and the QApplication. Its 0 becomes
    // 1 so that failure is never reported as success; a code of 3 stays 3.
    const int code = Finish();
    return code == 0 ? 1 : code;
  }
  QApplication::exec();
  return Finish();
}

BOOL CWinApp::Start(int argc, char** argv) {
  m_argc = argc;
  m_argv = argv;
  // "bin/tool.exe" gives "tool".
  m_pszExeName = std::filesystem::path(argc > 0 ? argv[0] : "program").stem().string();
  if (m_pszAppName.IsEmpty()) m_pszAppName = m_pszExeName;
  // QApplication keeps a reference to m_argc and may strip Qt's own options from both members, so
  // they must outlive it. When one exists already, m_application stays empty and Finish leaves the
  // outside one alone.
  if (!QApplication::instance()) m_application = std::make_unique<QApplication>(m_argc, m_argv);
  QApplication::setApplicationName(QString::fromUtf8(m_pszExeName.GetString()));
  QApplication::setApplicationDisplayName(QString::fromUtf8(m_pszAppName.GetString()));
  InitMfcUiResources();
  CQtMessagePump::Install();
  CQtMessageBox::Install();
  CDocument::SetAddToRecentFilesHook([this](const char* path) { AddToRecentFileList(path); });
  CDocument::SetPromptFileNameHook([this](CDocument& document, CString& path) {
    const QString chosen =
        QFileDialog::getSaveFileName(m_pMainWnd, QObject::tr("Save As"),
                                     QString::fromUtf8(document.GetTitle().GetString()), FileFilter(*this));
    // A cancelled dialog returns an empty string: the path is emptied and the result is FALSE.
    path = chosen.toUtf8().constData();
    return chosen.isEmpty() ? FALSE : TRUE;
  });
  return InitInstance();
}

int CWinApp::Finish() {
  // ExitInstance comes first because it deletes the main window, and widgets must be gone before
  // the QApplication. The hooks are cleared because they capture this object.
  const int code = ExitInstance();
  CDocument::SetAddToRecentFilesHook(nullptr);
  CDocument::SetPromptFileNameHook(nullptr);
  SetMessageBoxPresenter(nullptr);
  CQtMessagePump::Uninstall();
  m_application.reset();
  return code;
}

// An override has to call this one, or the main window outlives the QApplication. The window goes
// before the templates because the destructor of a CView still calls its document.
int CWinApp::ExitInstance() {
  if (m_pRecentFileList) m_pRecentFileList->WriteList();
  delete m_pMainWnd;
  m_pMainWnd = nullptr;
  m_templates.clear();
  return 0;
}

void CWinApp::LoadStdProfileSettings(UINT maxRecentFiles) {
  if (maxRecentFiles == 0) {
    // Without a list, AddToRecentFileList and OnOpenRecentFile do nothing.
    m_pRecentFileList.reset();
    return;
  }
  m_pRecentFileList = std::make_unique<CRecentFileList>(static_cast<int>(maxRecentFiles));
  m_pRecentFileList->ReadList();
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue) const {
  const CString text = GetProfileString(section, entry, "");
  if (text.IsEmpty()) return static_cast<UINT>(defaultValue);
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The whole text must be a decimal number: "12" gives 12, while "12px" and "0x10" give the
  // default.
  return (end && *end == '\0') ? static_cast<UINT>(value) : static_cast<UINT>(defaultValue);
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value) {
  CString text;
  text.Format("%d", value);
  return WriteProfileString(section, entry, text);
}

CString CWinApp::GetProfileString(const char* section, const char* entry, const char* defaultValue) const {
  std::vector<char> buffer(4096);
  GRV_GetUserProfileString(section, entry, defaultValue, buffer.data(), static_cast<int>(buffer.size()));
  return CString(buffer.data());
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
  return GRV_WriteUserProfileString(section, entry, value);
}

// Order matters: the first template added serves every new document and every file opened.
void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) {
  if (docTemplate) m_templates.emplace_back(docTemplate);
}

CDocTemplate* CWinApp::GetDocTemplate(int index) const {
  if (index < 0 || index >= GetDocTemplateCount()) return nullptr;
  return m_templates[static_cast<std::size_t>(index)].get();
}

CDocument* CWinApp::OpenDocumentFile(const char* path) {
  if (m_templates.empty() || !path || !*path) return nullptr;
  std::error_code error;
  // Normalising lets "a/../b.qzr" match an open "b.qzr", and it also accepts a file that does not
  // exist.
  const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, error);
  for (const auto& docTemplate : m_templates) {
    for (int i = 0; i < docTemplate->GetDocumentCount(); ++i) {
      CDocument* document = docTemplate->GetDocument(i);
      // A document without a path was never saved or loaded, so it cannot be the wanted file.
      if (document->GetPathName().IsEmpty()) continue;
      if (std::filesystem::weakly_canonical(document->GetPathName().GetString(), error) != wanted) continue;
      // Already open: its frame comes to the front.
      if (auto* frame = dynamic_cast<CMDIFrameWndEx*>(m_pMainWnd)) {
        for (CMDIChildWndEx* child : frame->GetChildFrames()) {
          if (child->GetActiveDocument() == document) frame->MDIActivate(child);
        }
      }
      return document;
    }
  }
  return m_templates.front()->OpenDocumentFile(path);
}

void CWinApp::AddToRecentFileList(const char* path) {
  if (!m_pRecentFileList) return;
  m_pRecentFileList->Add(path);
  m_pRecentFileList->WriteList();
}

BOOL CWinApp::SaveAllModified() {
  for (const auto& docTemplate : m_templates) {
    // The first refusal ends the round; later templates are not asked.
    if (!docTemplate->SaveAllModified()) return FALSE;
  }
  return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL endSession) {
  for (const auto& docTemplate : m_templates) docTemplate->CloseAllDocuments(endSession);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const { info.ParseArguments(m_argc, m_argv); }

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      OnFileNew();
      return TRUE;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(info.m_strFileName) ? TRUE : FALSE;
    default:
      return TRUE;
  }
}

BOOL CWinApp::OpenCommandLineFile() {
  CCommandLineInfo commandLine;
  ParseCommandLine(commandLine);
  if (commandLine.m_nShellCommand == CCommandLineInfo::FileNew) return TRUE;
  return ProcessShellCommand(commandLine);
}

void CWinApp::OnFileNew() {
  // Calls the template directly, since the application's own OpenDocumentFile rejects a null path.
  if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
  const QString path =
      QFileDialog::getOpenFileName(m_pMainWnd, QObject::tr("Open"), QString(), FileFilter(*this));
  if (!path.isEmpty()) OpenDocumentFile(path.toUtf8().constData());
}

BOOL CWinApp::OnOpenRecentFile(UINT id) {
  if (!m_pRecentFileList) return FALSE;
  // ID_FILE_MRU_FILE1 + 2 is index 2, the third entry. An id below the range turns negative here
  // and is refused.
  const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
  if (index < 0 || index >= m_pRecentFileList->GetCount()) return FALSE;
  // Kept as a copy because opening a file can change the list through AddToRecentFileList.
  const CString path = (*m_pRecentFileList)[index];
  if (OpenDocumentFile(path)) return TRUE;
  m_pRecentFileList->Remove(index);  // a file that cannot be opened leaves the list, as in MFC
  m_pRecentFileList->WriteList();
  return FALSE;
}

int CWinAppEx::GetInt(const char* entry, int defaultValue) const {
  // The cast undoes the one to UINT, so a stored -1 comes back as -1.
  return static_cast<int>(GetProfileInt("Workspace", entry, defaultValue));
}

BOOL CWinAppEx::WriteInt(const char* entry, int value) { return WriteProfileInt("Workspace", entry, value); }
