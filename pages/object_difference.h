// How a printed object differs from the template copy it came from, as
// attribute text that the serializer reads back over the copy's description.
#pragma once

#include <string>

namespace fr {

class TfrxComponent;
struct ClassInfo;

// Each appends to `out`. Left, top, size, visibility, font, ParentFont and
// Tag; bands always carry their top.
void AppendGeometryDifference(std::string& out, TfrxComponent& obj, TfrxComponent& copy);
// The geometry difference followed by what the object's kind lets change
// while printing: frame, fill, hyperlink and the like for views; the text
// ("u", always) and its formatting for text boxes; picture data for views
// that carry it.
void AppendObjectDifference(std::string& out, TfrxComponent& obj, TfrxComponent& copy);
// Objects whose difference operation would miss what a script changes
// (check boxes, shapes, lines, pictures) are stored with every attribute.
bool StoredInFull(const ClassInfo& ci);
// Every stored attribute but binary data, the geometry difference, then the
// binary data where it differs from the copy's.
void AppendFullDescription(std::string& out, TfrxComponent& obj, TfrxComponent& copy);

}  // namespace fr
