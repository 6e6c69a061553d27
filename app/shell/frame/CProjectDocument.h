// A project as a document of the multiple-document window: the project model (CLadrimoDoc) with the
// framework's document (CDocument: path and title, views, the save and close commands). The
// document template makes one, with its CLadrimoFrame and CLadrimoView, for File > New and
// File > Open.
//
// Opening (OnOpenDocument): the frame must exist; the project file is read and drawn
// (CLadrimoDoc::OnOpenDocument, which asks about areas of unknown templates); then the frame's
// templates pane gets the project and makes the template layers, the project pane gets it and is
// rebuilt, the session log says "Project open - Session started" and the screenshot manager gets
// the project's "ScreenShot" folder. A file that cannot be read shows the framework's message and
// fails. Closing writes every template to its file, empties the panes and closes the frame.
// New (OnNewDocument) is the project creation's (ProductHooks::createProject).
// Commands: "&Save" (ID_FILE_SAVE), "Save &As..." (ID_FILE_SAVE_AS), "&Close" (ID_FILE_CLOSE).
// User-interface thread only.
#pragma once

#include <vector>

#include "app/project/CLadrimoDoc.h"
#include "platform/mfc-ui/core/CDocument.h"

class CLadrimoFrame;

class CProjectDocument : public CDocument, public CLadrimoDoc {
 public:
  explicit CProjectDocument(CLadrimoAppModel* app = nullptr);
  ~CProjectDocument() override;

  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const char* path) override;
  BOOL OnSaveDocument(const char* path) override;
  void OnCloseDocument() override;
  void Serialize(CArchive& archive) override;

  // The path is the model's and the framework's alike.
  void SetPathName(const char* path, BOOL addToMru = TRUE) override;
  const CString& GetPathName() const { return CLadrimoDoc::GetPathName(); }
  // The framework's plain save: under the project's path, asking for one when it has none.
  BOOL DoFileSave() override { return CDocument::DoFileSave(); }

  // The frame of the document's first view, null when it has none.
  CLadrimoFrame* GetFrame() const;
  // The windows' document behind a project, null when the project is not one.
  static CProjectDocument* FromProject(CLadrimoDoc* project);
  // The project whose drawing it is, among the documents of the application's templates.
  static CProjectDocument* FindDocumentByDrawing(uint64_t drawing);
  // The open projects, in the order of the application's document templates.
  static std::vector<CProjectDocument*> OpenDocuments();

 private:
  void OnFileSaveAs();
};

// The frame of a project's document (GetFrame), null without one.
CLadrimoFrame* GetProjectFrame(CLadrimoDoc* project);
