// How a printed object differs from the template copy it came from, as
// attribute text that the serializer reads back over the copy's description.
#pragma once

#include <string>

namespace fr {

class TfrxComponent;

// Left, top, size, visibility, font, ParentFont and Tag; bands always carry
// their top.
std::string GeometryDifference(TfrxComponent& obj, TfrxComponent& copy);
// The geometry difference followed by what the object's kind lets change
// while printing: frame, fill, hyperlink and the like for views; the text
// ("u", always) and its formatting for text boxes; picture data for views
// that carry it.
std::string ObjectDifference(TfrxComponent& obj, TfrxComponent& copy);

}  // namespace fr
