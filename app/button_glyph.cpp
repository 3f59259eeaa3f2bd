/*
 * Paints two 16-px document glyphs, red and gray, side by side into one image on a key colour. It
 * then cuts each half into a pixmap whose key-coloured pixels are masked out, and puts them in a
 * QIcon as its Normal and Disabled pixmaps.
 */
#include "app/button_glyph.h"

#include <QBitmap>
#include <QPainter>
#include <QPixmap>

namespace fr {
namespace {

// This key colour must appear in neither drawing, or those pixels would turn transparent.
constexpr QRgb kTransparent = qRgb(163, 73, 164);

void DrawDocument(QPainter& p, int x, const QColor& body, const QColor& edge, const QColor& fold) {
  // Page outline with the upper-right corner cut off, then the fold.
  const QPoint page[] = {{x + 2, 0}, {x + 10, 0}, {x + 14, 4}, {x + 14, 15}, {x + 2, 15}};
  p.setPen(edge);
  p.setBrush(body);
  p.drawPolygon(page, 5);
  const QPoint corner[] = {{x + 10, 0}, {x + 10, 4}, {x + 14, 4}};
  p.setBrush(fold);
  p.drawPolygon(corner, 3);
  // Three text lines on the page.
  p.setPen(fold);
  for (int y : {7, 10, 13}) p.drawLine(x + 5, y, x + 11, y);
}

}  // namespace

QImage SaveButtonBitmap() {
  QImage bitmap(32, 16, QImage::Format_RGB32);
  bitmap.fill(kTransparent);
  QPainter p(&bitmap);
  // Without anti-aliasing every edge pixel is an exact colour, so no blend of the key colour
  // survives the mask.
  p.setRenderHint(QPainter::Antialiasing, false);
  DrawDocument(p, 0, QColor(220, 30, 30), QColor(128, 0, 0), QColor(255, 200, 200));
  DrawDocument(p, 16, QColor(192, 192, 192), QColor(128, 128, 128), QColor(240, 240, 240));
  return bitmap;
}

QIcon SaveButtonGlyph() {
  const QImage bitmap = SaveButtonBitmap();
  auto cell = [&](int x) {
    QPixmap pm = QPixmap::fromImage(bitmap.copy(x, 0, 16, 16));
    // MaskInColor makes exactly the pixels of the key colour transparent.
    pm.setMask(QBitmap::fromImage(bitmap.copy(x, 0, 16, 16).createMaskFromColor(kTransparent, Qt::MaskInColor)));
    return pm;
  };
  QIcon icon;
  icon.addPixmap(cell(0), QIcon::Normal);
  icon.addPixmap(cell(16), QIcon::Disabled);
  return icon;
}

}  // namespace fr
