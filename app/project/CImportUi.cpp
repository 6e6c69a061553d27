/*
 * Supplies the default converter program and the default save for imports whose user interface
 * overrides neither.
 */
#include "app/project/CImportUi.h"

#include "app/project/CLadrimoDoc.h"
#include "app/project/DrawingConverter.h"

CString CImportUi::ConverterProgram() const { return DefaultDrawingConverterPath(); }

BOOL CImportUi::ProjectChanged(CLadrimoDoc& document) {
  // A project without a path has nowhere to be written, which counts as success.
  return document.GetPathName().IsEmpty() || document.OnSaveDocument(document.GetPathName());
}
