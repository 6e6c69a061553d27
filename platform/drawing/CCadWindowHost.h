// What a drawing window's screen side (the Qt canvas) does for the kit's window state (CCadView).
//
// The kit itself links no user-interface toolkit: platform/drawing/qt installs a factory of hosts
// (CadSetWindowFactory) and CadWndCreate then makes a widget for each window. Without a factory a
// window has no host and keeps its view transform only.
#pragma once

#include <cstdint>

class CCadWindowHost {
 public:
  virtual ~CCadWindowHost() = default;
  // The drawing's geometry or properties changed: build the picture again and repaint.
  virtual void Regenerate() = 0;
  // Repaint the entities as they are now (visibility, colours, selection).
  virtual void Repaint() = 0;
  // Repaint only what the running command shows over the drawing (rubber band, prompt).
  virtual void RepaintFeedback() = 0;
  // Moves and sizes the window; the host then resizes the view (CCadView::Resize).
  virtual void Place(int x, int y, int width, int height) = 0;
  virtual void TakeFocus() = 0;
  virtual void ShowOptions() = 0;
  // The window goes away (CadWndDestroy, CadDelete of its drawing): the host forgets the window
  // and disposes of itself; the kit no longer calls it.
  virtual void Detach() = 0;
};

// Makes the host of a new window (handle `window`) as a child of `parent`; null on failure.
using CadWindowFactory = CCadWindowHost* (*)(uint64_t window, uint64_t parent, int x, int y, int width,
                                             int height);
void CadSetWindowFactory(CadWindowFactory factory);
