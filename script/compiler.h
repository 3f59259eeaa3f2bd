// The program-tree compiler: turns the parser's intermediate program tree
// into the items, statements, designators and expressions of a script.
#pragma once

#include "script/interpreter.h"

namespace fr {

// Compiles the tree of a successful parse into script. The first error stops
// compilation; its message, position and unit are left in the script.
void fsCompileProgram(TfsScript& script, TfsILParser& parser);

// Binds a designator that was left for run time (its value kind was unknown
// when compiled). Raises EfsScriptError when the names still do not resolve.
void fsBindLateDesignator(TfsDesignator& designator);

}  // namespace fr
