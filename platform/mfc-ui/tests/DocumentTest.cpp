/*
 * Tests the document side without any window: saving and loading through Serialize, the save
 * question, the template's string and document list, command-line parsing and the recent file
 * list. Files go to temporary folders, and message boxes are answered by a CMessageBoxAnswers
 * object that must be alive while the question is asked. Documents on the stack turn m_bAutoDelete
 * off, while those handed to a template are on the heap and are deleted when closed.
 */
#include <gtest/gtest.h>

#include "platform/mfc-ui/core/CCommandLineInfo.h"
#include "platform/mfc-ui/core/CDocTemplate.h"
#include "platform/mfc-ui/core/CDocument.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "platform/mfc-ui/core/CRecentFileList.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"

namespace {

// A document of one int and one text.
class CNoteDocument : public CDocument {
 public:
  int number = 0;
  CString note;
  // Counts the calls of DeleteContents, which lets the close test tell a closed document from a
  // kept one.
  int deleted = 0;

  // Both branches must name the fields in the same order, because the archive holds only the
  // values one after the other.
  void Serialize(CArchive& archive) override {
    if (archive.IsStoring()) {
      archive << number << note;
    } else {
      archive >> number >> note;
    }
  }
  void DeleteContents() override {
    ++deleted;
    number = 0;
    note.Empty();
  }
};

class CNoteTemplate : public CDocTemplate {
 public:
  using CDocTemplate::CDocTemplate;
  // The template tests add their documents by hand, so opening has nothing to create here.
  CDocument* OpenDocumentFile(const char*, BOOL) override { return nullptr; }
};

}  // namespace

TEST(CDocument, SavesThroughSerializeAndOpensItAgain) {
  quivane::testing::TemporaryFolder folder("doc");
  const std::string path = (folder / "project.qzr").string();
  CNoteDocument saved;
  // The document lives on the stack, so closing must not delete it.
  saved.m_bAutoDelete = FALSE;
  saved.number = 108;
  saved.note = "Area 001";
  saved.SetModifiedFlag();
  ASSERT_TRUE(saved.DoSave(path.c_str()));
  // A successful save clears the modified flag and takes over the path; the title is the file name
  // without its folder.
  EXPECT_FALSE(saved.IsModified());
  EXPECT_EQ(saved.GetTitle(), "project.qzr");
  EXPECT_EQ(saved.GetPathName(), CString(path));

  CNoteDocument opened;
  opened.m_bAutoDelete = FALSE;
  ASSERT_TRUE(opened.OnOpenDocument(path.c_str()));
  EXPECT_EQ(opened.number, 108);
  EXPECT_EQ(opened.note, "Area 001");
  EXPECT_FALSE(opened.IsModified());
}

TEST(CDocument, FailedOpensAreReportedAndLeaveNoHalfDocument) {
  quivane::testing::TemporaryFolder folder("doc");
  CNoteDocument document;
  document.m_bAutoDelete = FALSE;
  // With no answers queued, each question gets its default button and its text is recorded.
  CMessageBoxAnswers answers;
  EXPECT_FALSE(document.OnOpenDocument((folder / "missing.qzr").string().c_str()));
  {
    std::FILE* file = std::fopen((folder / "short.qzr").string().c_str(), "wb");
    std::fputc(7, file);  // not even the int
    std::fclose(file);
  }
  // A nonzero start value makes the 0 below show that the failed open cleared the old content.
  document.number = 5;
  EXPECT_FALSE(document.OnOpenDocument((folder / "short.qzr").string().c_str()));
  EXPECT_EQ(document.number, 0);
  // The missing file gives the first text, and the file of one byte, which ends inside the int,
  // gives the second.
  EXPECT_EQ(answers.Texts(), (std::vector<CString>{"Failed to open document.", "Unexpected file format."}));

  // A save that cannot be written says so and leaves no file.
  CNoteDocument saving;
  saving.m_bAutoDelete = FALSE;
  // A regular file stands where a folder would be needed, so this path cannot be created whatever
  // the user's rights are.
  const std::filesystem::path blocked = folder / "short.qzr" / "project.qzr";  // under a file
  EXPECT_FALSE(saving.OnSaveDocument(blocked.string().c_str()));
  EXPECT_FALSE(std::filesystem::exists(blocked));
  EXPECT_EQ(answers.Texts().back(), "Failed to save document.");
}

TEST(CDocument, SaveModifiedFollowsTheAnswer) {
  quivane::testing::TemporaryFolder folder("doc");
  const std::string path = (folder / "p.qzr").string();
  CNoteDocument document;
  document.m_bAutoDelete = FALSE;
  // With a path set, the later save has a target and needs no file dialog. FALSE keeps the path
  // out of the recent file list.
  document.SetPathName(path.c_str(), FALSE);
  EXPECT_TRUE(document.SaveModified());  // not modified: nothing asked

  document.SetModifiedFlag();
  // One answer is used per call: Cancel returns FALSE, No returns TRUE without writing, Yes writes
  // the file. No leaves the modified flag set, which is why the third call asks again.
  CMessageBoxAnswers answers{IDCANCEL, IDNO, IDYES};
  EXPECT_FALSE(document.SaveModified());
  EXPECT_TRUE(document.SaveModified());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(document.SaveModified());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(answers.Questions()[0].text, CString("Save changes to ") + path.c_str() + "?");
  EXPECT_EQ(answers.Questions()[0].type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONEXCLAMATION));
}

TEST(CDocTemplate, DocStringPartsAndDocumentList) {
  // The parts are separated by line breaks and counted from 0. The string starts with a break, so
  // part 0, the window title, is empty yet still found; part 3 is the filter name and part 6 the
  // registered type name.
  CNoteTemplate docTemplate(
      "\nLadrimo\nLadrimo\nLadrimo Files (*.qzr)\n.qzr\nLadrimo.Document\nLadrimo.Document");
  CString part;
  EXPECT_TRUE(docTemplate.GetDocString(part, CDocTemplate::windowTitle));
  EXPECT_EQ(part, "");
  EXPECT_TRUE(docTemplate.GetDocString(part, CDocTemplate::filterName));
  EXPECT_EQ(part, "Ladrimo Files (*.qzr)");
  EXPECT_TRUE(docTemplate.GetDocString(part, CDocTemplate::regFileTypeName));
  EXPECT_EQ(part, "Ladrimo.Document");

  // On the heap with m_bAutoDelete left on: closing deletes these documents, so the test has no
  // delete of its own.
  auto* first = new CNoteDocument;
  auto* second = new CNoteDocument;
  docTemplate.AddDocument(first);
  docTemplate.AddDocument(second);
  std::vector<CDocument*> walked;
  // GetNextDoc moves the position on and sets it to null after the last document, which ends the
  // loop.
  for (POSITION position = docTemplate.GetFirstDocPosition(); position;)
    walked.push_back(docTemplate.GetNextDoc(position));
  EXPECT_EQ(walked, (std::vector<CDocument*>{first, second}));
  first->OnCloseDocument();  // deletes itself and leaves the list
  EXPECT_EQ(docTemplate.GetDocumentCount(), 1);
  EXPECT_EQ(docTemplate.GetDocument(0), second);
  docTemplate.CloseAllDocuments(FALSE);
  EXPECT_EQ(docTemplate.GetDocumentCount(), 0);
}

TEST(CCommandLineInfo, FileSwitchesAndRestart) {
  // Each row is a whole argument list, program name first. A path such as /home/u/p/p.qzr begins
  // with the switch character and must still be read as a file. /restart changes neither command
  // nor file, /p turns opening into printing, and of two files the first is kept.
  const struct {
    std::vector<const char*> arguments;
    CCommandLineInfo::ShellCommand command;
    const char* file;
  } cases[] = {
      {{"ladrimo"}, CCommandLineInfo::FileNew, ""},
      {{"ladrimo", "/restart"}, CCommandLineInfo::FileNew, ""},
      {{"ladrimo", "/home/u/p/p.qzr"}, CCommandLineInfo::FileOpen, "/home/u/p/p.qzr"},
      {{"ladrimo", "/restart", "a.qzr"}, CCommandLineInfo::FileOpen, "a.qzr"},
      {{"ladrimo", "/p", "a.qzr"}, CCommandLineInfo::FilePrint, "a.qzr"},
      {{"ladrimo", "-dde"}, CCommandLineInfo::FileDDE, ""},
      {{"ladrimo", "/Unregister"}, CCommandLineInfo::AppUnregister, ""},
      {{"ladrimo", "a.qzr", "b.qzr"}, CCommandLineInfo::FileOpen, "a.qzr"},
  };
  for (const auto& item : cases) {
    CCommandLineInfo info;
    info.ParseArguments(static_cast<int>(item.arguments.size()), item.arguments.data());
    EXPECT_EQ(info.m_nShellCommand, item.command) << item.arguments.back();
    EXPECT_EQ(info.m_strFileName, item.file) << item.arguments.back();
  }
}

TEST(CRecentFileList, NewestFirstAtMostItsSizeKeptInTheProfile) {
  quivane::testing::TemporaryFolder folder("mru");
  // The profile goes to the temporary folder instead of the user's own settings. The variable
  // holds for the whole process, so it is removed at the end.
  setenv("QUIVANE_CONFIG_DIR", folder.Path().string().c_str(), 1);
  CRecentFileList list(4);
  // After five adds the list of four is e, d, c, b, as a has dropped out. Adding c again moves it
  // to the front instead of listing it twice: c, e, d, b.
  for (const char* path : {"a.qzr", "b.qzr", "c.qzr", "d.qzr", "e.qzr", "c.qzr"}) list.Add(path);
  EXPECT_EQ(list.GetFiles(), (std::vector<CString>{"c.qzr", "e.qzr", "d.qzr", "b.qzr"}));
  list.WriteList();
  CRecentFileList read(4);
  read.ReadList();
  EXPECT_EQ(read.GetFiles(), list.GetFiles());
  unsetenv("QUIVANE_CONFIG_DIR");
}

// The Close command closes the document as MFC's does: after asking about unsaved changes, not
// when that question is cancelled.
TEST(CDocument, TheCloseCommandClosesUnlessTheSaveQuestionIsCancelled) {
  CNoteDocument document;
  document.m_bAutoDelete = FALSE;
  document.SetModifiedFlag();
  CMessageBoxAnswers answers{IDCANCEL, IDNO};
  // TRUE says that the command was handled, not that the document closed; the deleted count tells
  // that.
  EXPECT_TRUE(document.ExecuteCommand(ID_FILE_CLOSE));
  EXPECT_EQ(document.deleted, 0);  // cancelled: kept
  EXPECT_TRUE(document.ExecuteCommand(ID_FILE_CLOSE));
  EXPECT_EQ(document.deleted, 1);  // changes dropped, closed
}
