// The visual styles of the programs (the "application looks" of the Windows design, command ids
// 210 to 218) and the colours that the ribbon, the panes and the status bar paint with.
//
//   210 Windows 2000   211 Office XP   212 Windows XP   213 Office 2003   214 Visual Studio 2005
//   215 Office 2007 blue   216 Office 2007 black   217 Office 2007 silver   218 Office 2007 aqua
//
// SetLook applies a look to the whole application (palette, style sheet, and the style that gives
// every drop-down list the choice rules of CComboBoxChoice) and announces it;
// an id outside 210-218 keeps the current Office 2007 style (blue at first), as the Windows
// design's frame does. User-interface thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// The colours of one look.
struct CVisualStyleColors {
  QColor frame;      // behind the ribbon's tab row and around the panes
  QColor frameText;  // texts on the frame colour (category tabs)
  QColor panelTop;   // the ribbon's panel area, top and bottom of its gradient
  QColor panelBottom;
  QColor panelBorder;
  QColor panelCaption;  // the caption strip under each ribbon panel
  QColor panelCaptionText;
  QColor buttonText;
  QColor hover;  // buttons under the mouse
  QColor hoverBorder;
  QColor pressed;  // pressed and checked buttons
  QColor pressedBorder;
  QColor accent;  // the application button, selections, the progress bar
  QColor accentText;
  QColor selection;    // selected items of lists and trees
  QColor paneCaption;  // docking pane captions
  QColor paneCaptionText;
  QColor mdiBackground;  // the empty client area of the MDI frame
  QColor statusBar;
  QColor statusBarText;
  QColor window;  // dialogs and panes
  QColor base;    // edit fields and lists
};

class CMFCVisualManager : public QObject {
  Q_OBJECT

 public:
  enum : int { kFirstLook = 210, kLastLook = 218, kOffice2007Blue = 215 };

  static CMFCVisualManager& Instance();

  // Applies the look of the command id. Returns the id of the look now shown (the Office 2007
  // style in use for ids outside 210-218).
  int SetLook(int id);
  int GetLook() const { return m_look; }
  const CVisualStyleColors& Colors() const { return m_colors; }

  // The colours of a look (ids outside 210-218: the current Office 2007 style).
  CVisualStyleColors ColorsOf(int id) const;
  // The look's name, as the menus name it.
  static QString NameOf(int id);

 signals:
  void LookChanged(int id);

 private:
  CVisualStyleColors BuildColors(int id) const;
  QString StyleSheet() const;

  int m_look = kOffice2007Blue;
  int m_office2007Style = kOffice2007Blue;
  CVisualStyleColors m_colors;
};
