// Horizontal and vertical text alignment, shared by the report's views, the
// text layout and the PDF writer.
#pragma once

namespace fr {

enum TfrxHAlign : int { haLeft, haRight, haCenter, haBlock };
enum TfrxVAlign : int { vaTop, vaBottom, vaCenter };

}  // namespace fr
