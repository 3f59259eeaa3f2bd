// How a script variable of a kind holds a value: what it stores as it is and
// what it converts (assignments, in-place updates, the interpreter's shortcuts).
#pragma once

#include "script/interpreter.h"

namespace fr {

// Whether v is already in the form a variable of kind typ stores.
inline bool fsHasKind(TfsVarType typ, const Variant& v) {
  switch (typ) {
    case fvtInt: return v.type() == VarType::Int;
    case fvtBool: return v.type() == VarType::Bool;
    case fvtFloat: return v.type() == VarType::Double || v.type() == VarType::Date;
    case fvtString: case fvtChar: return v.type() == VarType::String;
    default: return true;
  }
}

// v in the form a variable of kind typ stores (a date stays a date in a float).
inline Variant fsConvertTo(TfsVarType typ, const Variant& v) {
  switch (typ) {
    case fvtInt: return Variant(v.toInt());
    case fvtBool: return Variant(v.toBool());
    case fvtFloat: return v.type() == VarType::Date ? v : Variant(v.toDouble());
    case fvtString: case fvtChar: return Variant(v.toString());
    default: return v;
  }
}

}  // namespace fr
