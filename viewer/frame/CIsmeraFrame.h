// The child frame of one cloud folder (a tab of the main frame). It has no data of its own.
#pragma once

#include "platform/mfc-ui/CMDIChildWndEx.h"

class CIsmeraView;

// Closing is refused while its view loads or rebuilds; a close that arrives while a view
// operation is still on the call stack is carried out once it has returned.
class CIsmeraFrame : public CMDIChildWndEx {
  Q_OBJECT

 public:
  CIsmeraFrame();

 protected:
  BOOL OnClose() override;

 private:
  CIsmeraView* GetIsmeraView() const;
};
