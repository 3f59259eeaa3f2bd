// The PDF export filter: turns prepared pages into one PDF 1.5 file with
// composite TrueType fonts, shared JPEG pictures, links, bookmarks and
// optional protection.
//
// Driven by the export walk: Start, then per page StartPage, ExportObject for
// every object and FinishPage, and last Finish. The file is written beside
// its target under a temporary name and renamed into place by Finish, so a
// failed export never leaves a file that looks complete.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/export_filter.h"
#include "pdf/file_output.h"
#include "pdf/md5.h"
#include "pdf/object_writer.h"
#include "pdf/page_content.h"
#include "pdf/pdf_font.h"
#include "pdf/security.h"

namespace fr {

class TfrxComponent;
class TfrxPreviewPages;
class TfrxReportPage;
class TfrxView;

class EExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One bookmark of the report outline; Page is the page index given to StartPage.
struct TfrxPDFOutlineItem {
  std::string Text;
  int Page = 0;
  double Top = 0;  // pixels
  std::vector<TfrxPDFOutlineItem> Children;
};

// A file carried inside the document, listed by readers as an attachment.
struct TfrxPDFAttachment {
  std::string Name;  // the file name, UTF-8
  std::string Data;
  std::string MimeType;  // "application/json"; empty: not said
  std::string Description;
  // How the file relates to the document: "Source", "Data", "Alternative",
  // "Supplement" or "Unspecified".
  std::string Relationship = "Data";
  double ModDate = 0;  // local date-time; 0: the time of the export
};

class TfrxPDFExport : public TfrxCustomExportFilter {
 public:
  TfrxPDFExport();
  ~TfrxPDFExport() override;
  TfrxPDFExport(const TfrxPDFExport&) = delete;
  TfrxPDFExport& operator=(const TfrxPDFExport&) = delete;

  // Published settings.
  bool Compressed = true;
  bool EmbeddedFonts = false;
  bool EmbedFontsIfProtected = true;
  bool OpenAfterExport = false;  // the desktop action is the caller's
  bool PrintOptimized = false;
  bool Outline = false;
  bool Background = false;
  bool HTMLTags = true;
  bool OverwritePrompt = false;
  int Quality = 95;
  std::string Title, Author = "Tabulorix", Subject = "Tabulorix PDF export", Keywords, Creator, Producer;
  std::string UserPassword, OwnerPassword;
  TfrxPDFEncBits ProtectionFlags = AllPDFEncBits;
  bool HideToolbar = false, HideMenubar = false, HideWindowUI = false, FitWindow = false, CenterWindow = false,
       PrintScaling = false;

  // Settings every file export has; the others are the filter's.
  std::string FileName;
  std::string DefaultPath;

  // Not published: output to the caller's stream instead of FileName.
  std::ostream* Stream = nullptr;
  // The store whose outline and anchors the file uses; when not set, the
  // prepared pages of the report the walk exports (the walk sets Report).
  TfrxPreviewPages* Pages = nullptr;
  // Bookmarks written when Outline is on; when left empty, the store's outline.
  std::vector<TfrxPDFOutlineItem> OutlineItems;
  // Resolves an anchor link to a page index and a top in pixels; when not
  // set, the store's anchors answer.
  std::function<bool(const std::string& anchor, int& page, double& top)> OnFindAnchor;
  // Problems that do not stop the export (damaged font tables).
  std::function<void(const std::string& text)> OnWarning;
  // Files to carry inside the document, in the catalogue's embedded files
  // and associated files, encrypted like every stream of a protected one.
  std::vector<TfrxPDFAttachment> Attachments;
  void Attach(TfrxPDFAttachment file) { Attachments.push_back(std::move(file)); }

  // Reproducible output: a fixed file identifier (32 hex digits) instead of a new one.
  std::string FixedFileID;
  // Streams are compressed and written on a second thread while the next
  // pages are drawn; the file is the same either way.
  bool Threaded = true;

  // False (and nothing written) without a file name or stream. Throws
  // EExportError naming the file when it cannot be created.
  bool Start() override;
  void StartPage(TfrxReportPage& page, int index) override;
  // Views only; the walk's page background object only with Background on.
  void ExportObject(TfrxComponent& object) override;
  void FinishPage(TfrxReportPage& page, int index) override;
  // Completes the file and moves it into place; EExportError on failure,
  // with no file left at the target.
  void Finish() override;
  // Drops an unfinished export and its temporary file.
  void Abort();

  // The file identifier of the export in progress or last finished.
  const std::string& FileID() const { return FFileID; }

 private:
  class Sink;
  struct Image {
    int Object;
    TfrxMD5Digest Digest;
  };
  struct Annot {
    int Object;
    std::string Rect;
    std::string URI;  // empty: a destination in the document
    int Page = 0;
    double Top = 0;
  };
  struct OutlineNode {
    const TfrxPDFOutlineItem* Item;
    int Object = 0, Parent = 0, Prev = 0, Next = 0, First = 0, Last = 0, Count = 0;
  };
  class Host;

  // The one error funnel: any failure drops the unfinished file and is
  // reported as EExportError naming it.
  template <class F>
  void Guarded(F&& step);
  void DoStartPage(TfrxReportPage& page, int index);
  void DoExportObject(TfrxComponent& object);
  void DoFinishPage(TfrxReportPage& page, int index);
  void Write(std::string_view bytes);
  void WriteLine(std::string_view line) {
    Write(line);
    Write("\r\n");
  }
  int NewObject();
  void SetObjectOffset(int object);
  void CheckOutput();
  void WritePageBackground(const TfrxReportPage& page);
  void WritePageFrame(TfrxReportPage& page);
  void WriteContent(int object, std::string data);
  void WritePageObject(int content);
  void WriteImageObjects(const TfrxPDFImage& image, int& object);
  void WritePageTree();
  int WriteInfo();
  void WriteAnnots();
  std::vector<std::pair<std::string, int>> WriteAttachments();  // names and file specifications
  int WriteMetadata();
  int WriteCatalog(int outline, int metadata, const std::vector<std::pair<std::string, int>>& files);
  void WriteXrefAndTrailer(int catalog, int info);
  void Complete();
  std::string TextString(int object, const std::string& utf8) const;
  std::string DateString(int object) const;
  // A byte string of the object: literal, encrypted in a protected document.
  std::string ByteString(int object, std::string_view bytes) const;
  int PageObjectOf(int pageIndex) const;
  // The PDF y of a top in pixels below the top margin of an exported page.
  double DestinationY(int pageIndex, double top) const;
  void AddLink(TfrxView& view);
  int AddImage(const TfrxPDFImage& image);
  int WriteOutline();
  TfrxPreviewPages* Store() const;
  bool FindStoreAnchor(const std::string& anchor, int& page, double& top) const;
  void CloseOutput(bool keep);
  [[noreturn]] void WriteFailed(const std::string& reason);

  std::unique_ptr<Sink> FSink;
  std::unique_ptr<Host> FHost;
  std::unique_ptr<TfrxPDFObjectWriter> FObj;
  std::ostream* FOut = nullptr;
  std::unique_ptr<std::ofstream> FFile;
  std::unique_ptr<TfrxPDFOutput> FOutput;
  std::string FTarget, FTempName;
  int FObjectCount = 0;
  std::vector<int> FPageObjects;
  std::vector<int> FPageIndices;
  std::vector<double> FPageHeights;
  std::vector<double> FPageTops;  // points from the page's top to where its objects start
  TfrxPDFFontList FFonts;
  std::vector<Image> FImages;
  std::vector<int> FPageImages;
  std::vector<Annot> FAnnots;
  std::vector<int> FPageAnnots;
  std::vector<TfrxPDFOutlineItem> FOutline;
  TfrxPreviewPages* FStore = nullptr;
  std::unique_ptr<TfrxPDFPageContent> FContent;
  double FWidth = 0, FHeight = 0, FX0 = 0, FY0 = 0;
  double FExportTime = 0;  // local date-time, read once for the whole file
  int FUtcOffset = 0;      // minutes
  std::string FFileID;
  bool FProtected = false;
  bool FEmbedded = false;
  bool FStarted = false;
  TfrxPDFSecurity FSecurity;
};

}  // namespace fr
