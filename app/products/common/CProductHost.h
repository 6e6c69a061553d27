// What the product runs need of the application's windows beyond their own dialog: the main
// window's progress bar, the project tree to rebuild and the project to save. The application
// installs the shell's host at start (InstallProductFeatures); tests install their own.
// User-interface thread only.
#pragma once

class CLadrimoDoc;
class QWidget;
class TProgressTimeToComplete;

class CProductHost {
 public:
  virtual ~CProductHost() = default;

  // The progress bar of the main window's status bar; null when there is no main window.
  virtual TProgressTimeToComplete* GetMainProgressBar() = 0;
  // Rebuilds the project tree of the document's frame; nothing when it has none.
  virtual void RefreshProjectPane(CLadrimoDoc& document) = 0;
  // The document's plain save (under its path; asks for one when it has none).
  virtual void SaveProject(CLadrimoDoc& document) = 0;
};

// The installed host (a host that has nothing when none was installed).
CProductHost& GetProductHost();
// Installs the host (null: none); the caller keeps it alive while installed. Returns the previous.
CProductHost* SetProductHost(CProductHost* host);
