/*
 * Exports a report to PDF with ExportReportPDF, opens it in a TfrxPDFReplay and shows, rasterises
 * or prints its pages through TQtPagePainter. RenderPDFPageQt draws one page into a white image at
 * a given DPI. PrintPDFPages sends an inclusive range of pages to a QPrinter, giving each sheet
 * its page's size. TPreviewWindow holds the opened document, the current page and a zoom that is
 * manual, fit-page or fit-width, and redraws the whole page image on each change. Its event filter
 * on the scroll area and viewport handles keys, the wheel and resizes. FUpdating and FRendering
 * stop control updates and resizes from re-entering navigation and rendering.
 */
#include "app/preview_window.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/page_painter_qt.h"
#include "pdf/page_images.h"

namespace fr {
namespace {

// fromStdString reads the bytes as UTF-8.
QString U(const std::string& s) { return QString::fromStdString(s); }

// These are only the fixed menu entries. The buttons, keys and wheel step by 1.25, and every zoom
// is clamped to kMinZoom..kMaxZoom.
constexpr double kZoomSteps[] = {0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4};
constexpr double kMinZoom = 0.1, kMaxZoom = 8;

// The page drawn on `device` through `painter` with its top left at `origin`.
bool DrawPage(TfrxPDFReplay& document, int index, QPainter& painter, double pixelsPerPoint, QPointF origin,
              QString* error) {
  // A painter is built for each call. Any exception during drawing becomes false plus its message,
  // and error is written only on failure.
  std::string why;
  bool ok = false;
  try {
    TQtPagePainter pages(painter, pixelsPerPoint, origin);
    ok = document.DrawPage(index, pages, why);
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (!ok && error) *error = U(why);
  return ok;
}

// The report's pages as the PDF export draws them; false with a message.
bool ReportDocument(TfrxReport& report, TfrxPDFReplay& document, QString* error) {
  std::string pdf, why;
  if (!ExportReportPDF(report, pdf, why) || !document.Open(std::move(pdf), why)) {
    if (error) *error = U(why);
    return false;
  }
  // An empty document counts as a failure, so callers may assume page 0 exists.
  if (document.PageCount() == 0) {
    if (error) *error = QStringLiteral("В отчёте нет страниц");
    return false;
  }
  return true;
}

QPageLayout PageLayoutFor(double width, double height) {
  // Portrait page sizes, with the orientation saying which way the page lies.
  const bool landscape = width > height;
  // Points, with width below height; the orientation turns the sheet. For example, 842×595 becomes
  // a 595×842 size with Landscape. Zero margins let the page fill the sheet.
  const QPageSize size(landscape ? QSizeF(height, width) : QSizeF(width, height), QPageSize::Point, QString(),
                       QPageSize::ExactMatch);
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                     QPageLayout::Millimeter);
}

bool PrintWithDialog(QWidget* parent, TfrxPDFReplay& document, QString* error) {
  QPrinter printer(QPrinter::HighResolution);
  double w = 0, h = 0;
  if (document.PageSize(0, w, h)) printer.setPageLayout(PageLayoutFor(w, h));
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("Печать"));
  dialog.setMinMax(1, document.PageCount());
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  // A cancel returns false with an empty error, which Print uses to tell a cancel from a failure.
  if (dialog.exec() != QDialog::Accepted) {
    if (error) error->clear();
    return false;
  }
  int first = 1, last = document.PageCount();
  if (printer.printRange() == QPrinter::PageRange) {
    // A toPage of 0 means no end was given, so printing runs to the last page.
    first = std::max(1, printer.fromPage());
    last = printer.toPage() > 0 ? std::min(last, printer.toPage()) : last;
  } else if (printer.printRange() == QPrinter::CurrentPage) {
    // The dialog's current page is page 1 here, since only the document is passed in.
    first = last = 1;
  }
  return PrintPDFPages(printer, document, error, first, last);
}

}  // namespace

// Page sizes are in points, so dpi / 72 gives pixels per point.
QImage RenderPDFPageQt(TfrxPDFReplay& document, int index, double dpi, QString* error) {
  double w = 0, h = 0;
  if (!document.PageSize(index, w, h) || !(dpi > 0)) {
    if (error) *error = QStringLiteral("Нет страницы %1").arg(index + 1);
    return {};
  }
  const double scale = dpi / 72;
  // For example, 595.3 pt at 144 dpi gives ceil(1190.6) = 1191 pixels. The 1e-6 keeps a product
  // that overshoots an integer by rounding noise from adding a pixel.
  QImage image(static_cast<int>(std::ceil(w * scale - 1e-6)), static_cast<int>(std::ceil(h * scale - 1e-6)),
               QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) {
    if (error) *error = QStringLiteral("Страница %1 слишком велика для изображения").arg(index + 1);
    return {};
  }
  // A new QImage's memory is not initialised, and the page is drawn over this white background.
  image.fill(Qt::white);
  QPainter painter(&image);
  if (!DrawPage(document, index, painter, scale, {}, error)) return {};
  painter.end();
  return image;
}

bool PrintPDFPages(QPrinter& printer, TfrxPDFReplay& document, QString* error, int first, int last) {
  // first and last are 1-based and inclusive. With five pages, first 3 and last 0 print pages 3 to
  // 5, and first 0 is raised to 1.
  if (last <= 0 || last > document.PageCount()) last = document.PageCount();
  first = std::max(first, 1);
  if (first > last) {
    if (error) *error = QStringLiteral("Нет страниц для печати");
    return false;
  }
  double w = 0, h = 0;
  document.PageSize(first - 1, w, h);
  printer.setFullPage(true);
  // The layout is set before begin because the first sheet takes its size then. Later sheets set
  // theirs before newPage.
  printer.setPageLayout(PageLayoutFor(w, h));
  QPainter painter;
  if (!painter.begin(&printer)) {
    if (error) *error = QStringLiteral("Принтер не готов к печати");
    return false;
  }
  for (int page = first; page <= last; ++page) {
    document.PageSize(page - 1, w, h);
    if (page > first) {
      printer.setPageLayout(PageLayoutFor(w, h));
      if (!printer.newPage()) {
        if (error) *error = QStringLiteral("Принтер не принял страницу %1").arg(page);
        painter.end();
        return false;
      }
    }
    // DrawPage leaves the painter transformed, and each page starts from the sheet's corner.
    painter.resetTransform();
    // Printers draw at their own resolution; the page fills the sheet from its corner.
    const double scale = printer.resolution() / 72.0;
    QString why;
    if (!DrawPage(document, page - 1, painter, scale, {}, &why)) {
      if (error) *error = why;
      // abort cancels the job so that a half-printed range is not sent.
      printer.abort();
      painter.end();
      return false;
    }
  }
  if (!painter.end()) {
    if (error) *error = QStringLiteral("Печать не завершена");
    return false;
  }
  return true;
}

// A failed export shows a warning. A document that fails to open still opens the window, which
// shows the problem as text.
void ShowReportPreview(QWidget* parent, TfrxReport& report) {
  std::string pdf, why;
  if (!ExportReportPDF(report, pdf, why)) {
    QMessageBox::warning(parent, QStringLiteral("Просмотр"), U(why));
    return;
  }
  TPreviewWindow window(parent, std::move(pdf));
  window.exec();
}

bool PrintReport(QWidget* parent, TfrxReport& report, QString* error) {
  TfrxPDFReplay document;
  if (!ReportDocument(report, document, error)) return false;
  return PrintWithDialog(parent, document, error);
}

// An Open failure is kept in FProblem, and Render shows it in place of the page.
TPreviewWindow::TPreviewWindow(QWidget* parent, std::string pdf) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Просмотр"));
  setSizeGripEnabled(true);
  std::string why;
  if (!FDocument.Open(std::move(pdf), why)) FProblem = U(why);

  auto* tools = new QHBoxLayout;
  auto button = [&](const QString& text, const QString& tip, auto slot) {
    auto* b = new QToolButton(this);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    // No focus keeps keys with the scroll area, where the event filter handles them.
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, slot);
    tools->addWidget(b);
    return b;
  };
  button(QStringLiteral("⏮"), QStringLiteral("Первая страница (Home)"), [this] { GoToPage(0); });
  button(QStringLiteral("◀"), QStringLiteral("Предыдущая страница (PgUp)"), [this] { GoToPage(FPage - 1); });
  FPageBox = new QSpinBox(this);
  FPageBox->setAccessibleName(QStringLiteral("Страница"));
  connect(FPageBox, &QSpinBox::valueChanged, this, [this](int v) {
    // UpdateControls sets this value itself while FUpdating is true, and the guard stops that from
    // calling GoToPage again.
    if (!FUpdating) GoToPage(v - 1);
  });
  tools->addWidget(FPageBox);
  FPageCount = new QLabel(this);
  tools->addWidget(FPageCount);
  button(QStringLiteral("▶"), QStringLiteral("Следующая страница (PgDn)"), [this] { GoToPage(FPage + 1); });
  button(QStringLiteral("⏭"), QStringLiteral("Последняя страница (End)"), [this] { GoToPage(PageCount() - 1); });
  tools->addSpacing(16);
  button(QStringLiteral("−"), QStringLiteral("Уменьшить (−, Ctrl+колесо)"), [this] { SetZoom(FZoom / 1.25); });
  FZoomBox = new QComboBox(this);
  FZoomBox->setEditable(false);
  FZoomBox->setFocusPolicy(Qt::NoFocus);
  // Data -1 and -2 mark the fit modes, and every other item's data is its zoom factor.
  FZoomBox->addItem(QStringLiteral("Страница целиком"), -1.0);
  FZoomBox->addItem(QStringLiteral("По ширине"), -2.0);
  for (double z : kZoomSteps) FZoomBox->addItem(QStringLiteral("%1 %").arg(qRound(z * 100)), z);
  // activated fires only on user choice, so UpdateControls' setCurrentIndex does not feed back.
  connect(FZoomBox, &QComboBox::activated, this, [this](int i) {
    const double z = FZoomBox->itemData(i).toDouble();
    if (z == -1) SetZoomMode(zmFitPage);
    else if (z == -2) SetZoomMode(zmFitWidth);
    else SetZoom(z);
  });
  tools->addWidget(FZoomBox);
  button(QStringLiteral("+"), QStringLiteral("Увеличить (+, Ctrl+колесо)"), [this] { SetZoom(FZoom * 1.25); });
  tools->addStretch(1);
  auto* print = new QPushButton(QStringLiteral("Печать…"), this);
  print->setAutoDefault(false);
  // Printing needs an opened document with at least one page.
  print->setEnabled(FProblem.isEmpty() && PageCount() > 0);
  connect(print, &QPushButton::clicked, this, &TPreviewWindow::Print);
  tools->addWidget(print);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  tools->addWidget(close);

  FScroll = new QScrollArea(this);
  FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  FScroll->setBackgroundRole(QPalette::Dark);
  FView = new QLabel;
  FView->setAlignment(Qt::AlignCenter);
  FView->setWordWrap(true);
  FScroll->setWidget(FView);
  // The scroll area gets key presses; the viewport gets resizes and wheel turns.
  FScroll->installEventFilter(this);
  FScroll->viewport()->installEventFilter(this);
  FScroll->setFocusPolicy(Qt::StrongFocus);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(tools);
  layout->addWidget(FScroll, 1);

  // Most of the screen, as document viewers open.
  const QRect screen = parent && parent->screen() ? parent->screen()->availableGeometry()
                                                  : QApplication::primaryScreen()->availableGeometry();
  resize(std::min(screen.width(), 1000), screen.height() * 9 / 10);
  FScroll->setFocus();
  // The viewport is not laid out yet, so a fitted zoom is computed again when its first resize
  // arrives.
  Render();
}

TPreviewWindow::~TPreviewWindow() = default;

void TPreviewWindow::GoToPage(int index) {
  if (PageCount() == 0) return;
  index = std::clamp(index, 0, PageCount() - 1);
  // The same page is redrawn only while no image exists yet.
  if (index == FPage && !FImage.isNull()) return;
  FPage = index;
  Render();
  // A new page is shown from its top.
  FScroll->verticalScrollBar()->setValue(0);
}

void TPreviewWindow::SetZoom(double zoom) {
  // Any explicit zoom leaves the fit modes.
  FMode = zmManual;
  FZoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  Render();
}

void TPreviewWindow::SetZoomMode(TZoomMode mode) {
  FMode = mode;
  Render();
}

void TPreviewWindow::Print() {
  QString error;
  if (!PrintWithDialog(this, FDocument, &error) && !error.isEmpty())
    QMessageBox::warning(this, QStringLiteral("Печать"), error);
}

// Redraws the current page at the zoom its mode gives, or shows FProblem as text, then syncs the
// controls.
void TPreviewWindow::Render() {
  // A new picture may bring or take scroll bars, which resize the view again.
  FRendering = true;
  // The guard clears FRendering on every way out of this method.
  struct Done {
    bool& Flag;
    ~Done() { Flag = false; }
  } done{FRendering};
  double w = 0, h = 0;
  // Screen pixels per point at zoom 1, for example 96 / 72 = 1.333.
  const double pointPixels = logicalDpiX() / 72.0;
  if (FProblem.isEmpty() && FDocument.PageSize(FPage, w, h)) {
    // Room for the page inside the scroll area, its scroll bar left out.
    // Fitting the width leaves room for the scroll bar a tall page brings.
    const int bar = FScroll->verticalScrollBar()->isVisible() ? 0 : FScroll->verticalScrollBar()->sizeHint().width();
    // At least 50 pixels, even for a tiny viewport. The 16 leaves a margin around the page.
    const double roomW = std::max(50, FScroll->viewport()->width() - 16);
    const double roomH = std::max(50, FScroll->viewport()->height() - 16);
    // With a 784-pixel room, no scroll bar yet, a bar width of 17, 595 pt and 1.333 pixels per
    // point, the zoom is 767 / 793.7 ≈ 0.966.
    if (FMode == zmFitWidth) FZoom = std::max(50.0, roomW - bar) / (w * pointPixels);
    if (FMode == zmFitPage) FZoom = std::min(roomW / (w * pointPixels), roomH / (h * pointPixels));
    FZoom = std::clamp(FZoom, kMinZoom, kMaxZoom);
    const double ratio = devicePixelRatioF();
    QString error;
    // The DPI is logical DPI × zoom × device pixel ratio, so the image holds device pixels.
    // setDevicePixelRatio then shows it at logical size.
    QImage image = RenderPDFPageQt(FDocument, FPage, 72 * pointPixels * FZoom * ratio, &error);
    if (image.isNull()) {
      // FProblem is not cleared in this method, so after a failure later calls show only the
      // message.
      FProblem = error;
    } else {
      image.setDevicePixelRatio(ratio);
      FImage = image;
      FView->setPixmap(QPixmap::fromImage(FImage));
      FView->resize(FImage.size() / ratio);
    }
  }
  if (!FProblem.isEmpty()) {
    FImage = QImage();
    FView->setPixmap(QPixmap());
    FView->setText(QStringLiteral("Страницу нельзя показать: %1").arg(FProblem));
    FView->resize(FScroll->viewport()->size());
  }
  UpdateControls();
}

void TPreviewWindow::UpdateControls() {
  FUpdating = true;
  // With no pages, the range is 0..0.
  FPageBox->setRange(PageCount() > 0 ? 1 : 0, PageCount());
  FPageBox->setValue(FPage + 1);
  FPageCount->setText(QStringLiteral("из %1").arg(PageCount()));
  int item = FMode == zmFitPage ? 0 : FMode == zmFitWidth ? 1 : -1;
  if (item < 0) {
    item = FZoomBox->findData(FZoom);
    if (item < 0) {
      // A zoom between the steps is shown as it is, in the box's own last line.
      const QString text = QStringLiteral("%1 %").arg(qRound(FZoom * 100));
      // Above 2 fit items plus the 9 steps, the last line is an earlier custom zoom, and it is
      // replaced. For example, 1.5625 shows as "156 %".
      if (FZoomBox->count() > 2 + int(std::size(kZoomSteps))) FZoomBox->removeItem(FZoomBox->count() - 1);
      FZoomBox->addItem(text, FZoom);
      item = FZoomBox->count() - 1;
    }
  }
  FZoomBox->setCurrentIndex(item);
  FUpdating = false;
}

// Moves by pages, clamped to the document. toBottom is used when going back, so reading continues
// upward from the previous page's end.
void TPreviewWindow::Step(int pages, bool toBottom) {
  const int target = std::clamp(FPage + pages, 0, std::max(0, PageCount() - 1));
  if (target == FPage) return;
  GoToPage(target);
  QScrollBar* bar = FScroll->verticalScrollBar();
  // GoToPage has just scrolled to the top, and this overrides it when the bottom is wanted.
  bar->setValue(toBottom ? bar->maximum() : 0);
}

// Handles resizes, keys and the wheel for the scroll area and its viewport. Events not consumed go
// to QDialog.
bool TPreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  QScrollBar* bar = FScroll->verticalScrollBar();
  if (event->type() == QEvent::Resize && watched == FScroll->viewport()) {
    // The view's own size decides the fitted zoom; laid out only after the window's resize.
    if (FMode != zmManual && !FRendering) Render();
    // false lets the viewport still handle its own resize.
    return false;
  }
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_PageDown:
        // The rest of the page first, then the next page from its top.
        if (bar->value() < bar->maximum()) bar->setValue(bar->value() + bar->pageStep());
        else Step(1, false);
        return true;
      case Qt::Key_PageUp:
        if (bar->value() > bar->minimum()) bar->setValue(bar->value() - bar->pageStep());
        else Step(-1, true);
        return true;
      case Qt::Key_Home:
        GoToPage(0);
        return true;
      case Qt::Key_End:
        GoToPage(PageCount() - 1);
        return true;
      case Qt::Key_Plus:
      case Qt::Key_Equal:
        SetZoom(FZoom * 1.25);
        return true;
      case Qt::Key_Minus:
        SetZoom(FZoom / 1.25);
        return true;
      default:
        break;
    }
  } else if (event->type() == QEvent::Wheel && watched == FScroll->viewport()) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const int dy = wheel->angleDelta().y();
    if (wheel->modifiers() & Qt::ControlModifier) {
      // One notch of 120 multiplies the zoom by 1.25, and two notches by 1.5625. Ctrl+wheel is
      // consumed even when dy is 0.
      if (dy != 0) SetZoom(FZoom * std::pow(1.25, dy / 120.0));
      return true;
    }
    // Past the end of a page the wheel turns it, as document viewers do.
    if (dy < 0 && bar->value() >= bar->maximum() && FPage + 1 < PageCount()) {
      Step(1, false);
      return true;
    }
    if (dy > 0 && bar->value() <= bar->minimum() && FPage > 0) {
      Step(-1, true);
      return true;
    }
  }
  // Any other wheel turn scrolls the page as usual.
  return QDialog::eventFilter(watched, event);
}


}  // namespace fr
