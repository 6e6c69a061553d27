// The set-up of the project windows at start-up: the document template of projects (document
// CProjectDocument, frame CLadrimoFrame, view CLadrimoView, files "*.qzr", menu 130), the drawing
// kit's windows as Qt canvases, and the kit behind the library's drawing access.
// User-interface thread only; once per program.
#pragma once

class CWinApp;

void RegisterProjectDocuments(CWinApp& application);
