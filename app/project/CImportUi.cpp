#include "app/project/CImportUi.h"

#include "app/project/CLadrimoDoc.h"
#include "app/project/DrawingConverter.h"

CString CImportUi::ConverterProgram() const { return DefaultDrawingConverterPath(); }

void CImportUi::ProjectChanged(CLadrimoDoc& document) {
  if (!document.GetPathName().IsEmpty()) document.OnSaveDocument(document.GetPathName());
}
