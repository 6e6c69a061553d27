// What the shell's window tests share: a private settings folder per test, the application
// object with its main frame (made as the start-up makes it), and screenshots on request.
#pragma once

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/CLadrimoApp.h"
#include "app/shell/CMainFrame.h"
#include "platform/mfc-ui/testing/WidgetScreenshot.h"
#include "testing/TemporaryFolder.h"

// Points the profile (and the common application data) at a fresh folder while it lives.
class CPrivateSettings {
 public:
  CPrivateSettings() : m_folder("shell") {
    Set("QUIVANE_CONFIG_DIR", (m_folder / "config").string());
    Set("QUIVANE_COMMON_APPDATA_DIR", (m_folder / "data").string());
  }
  ~CPrivateSettings() {
    for (const auto& [name, old] : m_saved) {
      if (old) {
        setenv(name.c_str(), old->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  const std::filesystem::path& Path() const { return m_folder.Path(); }

 private:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }

  quivane::testing::TemporaryFolder m_folder;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// The application object and its main frame, created as InitInstance creates them (without the
// rest of the start-up).
class CShellFixture {
 public:
  CShellFixture() {
    m_frame = new CMainFrame;
    m_application.m_pMainWnd = m_frame;
    created = m_frame->LoadFrame(128) != FALSE;
  }
  ~CShellFixture() {
    delete m_frame;
    m_application.m_pMainWnd = nullptr;
  }
  CMainFrame& Frame() { return *m_frame; }
  CLadrimoApp& Application() { return m_application; }
  bool created = false;

 private:
  CLadrimoApp m_application;
  CMainFrame* m_frame;
};
