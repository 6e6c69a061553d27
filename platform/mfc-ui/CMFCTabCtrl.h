// A tab control of the feature pack, MFC's CMFCTabCtrl, on QTabWidget: flat tabs at the bottom
// (or top), pages added with AddTab.
#pragma once

#include <QTabWidget>

#include "platform/mfc/MfcTypes.h"

class CMFCTabCtrl : public QTabWidget {
  Q_OBJECT

 public:
  enum Style { STYLE_3D = 0, STYLE_FLAT = 1, STYLE_FLAT_SHARED_HORZ_SCROLL = 2, STYLE_3D_ONENOTE = 5 };
  enum Location { LOCATION_BOTTOM = 0, LOCATION_TOP = 1 };

  explicit CMFCTabCtrl(QWidget* parent = nullptr);

  BOOL Create(Style style, QWidget* parent, UINT id, Location location = LOCATION_BOTTOM,
              BOOL closeButton = FALSE);
  // Adds the page with its label (and an icon); detachable is accepted and not used.
  void AddTab(QWidget* page, const char* label, const QIcon& icon = QIcon(), BOOL detachable = TRUE);
  int GetTabsNum() const { return count(); }
};
