// An array of strings with the interface of MFC's CStringArray (see CArray for the rules).
#pragma once

#include "platform/mfc/CArray.h"
#include "platform/mfc/CString.h"

class CStringArray : public CArray<CString, const CString&> {
 public:
  using CArray<CString, const CString&>::CArray;
};
