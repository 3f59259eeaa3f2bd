// The glyph of the "save" button: a red document with a folded corner, and a
// gray copy of it for the disabled state.
#pragma once

#include <QIcon>
#include <QImage>

namespace fr {

// The two-state glyph bitmap (32 x 16: enabled, then disabled) on its
// transparent colour (163, 73, 164).
QImage SaveButtonBitmap();
QIcon SaveButtonGlyph();

}  // namespace fr
