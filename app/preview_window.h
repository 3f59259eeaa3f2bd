// "Просмотр": the prepared pages as the PDF will have them, replayed from the
// PDF itself; and printing through the same replay.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <memory>
#include <string>

#include "pdf/page_replay.h"

class QComboBox;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;

namespace fr {

class TfrxReport;

// Shows the prepared pages of `report` in a modal window; a report that
// cannot be drawn gets a message instead.
void ShowReportPreview(QWidget* parent, TfrxReport& report);
// Prints the prepared pages of `report` through the print dialog. False on
// cancel (error left empty) or on failure (error says why).
bool PrintReport(QWidget* parent, TfrxReport& report, QString* error);

// Prints pages first..last (1-based; 0 for the last page) of a read document
// on a printer the caller has set up: each page at its own size, no margins,
// at the printer's resolution. False with the reason on failure.
bool PrintPDFPages(QPrinter& printer, TfrxPDFReplay& document, QString* error, int first = 1, int last = 0);

// A page drawn by the Qt painter on a white image at `dpi`; a null image, with
// the reason, on failure.
QImage RenderPDFPageQt(TfrxPDFReplay& document, int index, double dpi, QString* error);

class TPreviewWindow : public QDialog {
 public:
  enum TZoomMode { zmFitPage, zmFitWidth, zmManual };

  // pdf: the document to show, as the export wrote it.
  TPreviewWindow(QWidget* parent, std::string pdf);
  ~TPreviewWindow() override;

  int PageCount() const { return FDocument.PageCount(); }
  int CurrentPage() const { return FPage; }  // 0-based
  double Zoom() const { return FZoom; }       // 1: the page at its printed size
  TZoomMode ZoomMode() const { return FMode; }
  // Empty, or why the document or the current page cannot be shown.
  const QString& Problem() const { return FProblem; }
  // The picture of the current page as shown.
  const QImage& PageImage() const { return FImage; }

  void GoToPage(int index);
  void SetZoom(double zoom);
  void SetZoomMode(TZoomMode mode);
  // The print dialog, then the pages chosen in it.
  void Print();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Render();
  void UpdateControls();
  void Step(int pages, bool toBottom);

  TfrxPDFReplay FDocument;
  QString FProblem;
  int FPage = 0;
  double FZoom = 1;
  TZoomMode FMode = zmFitWidth;
  QImage FImage;
  QScrollArea* FScroll = nullptr;
  QLabel* FView = nullptr;
  QSpinBox* FPageBox = nullptr;
  QLabel* FPageCount = nullptr;
  QComboBox* FZoomBox = nullptr;
  bool FUpdating = false;
  bool FRendering = false;
};

}  // namespace fr
