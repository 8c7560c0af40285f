// The Unicode character data of the bidi algorithm as ICU gives it: the
// values that src/bidi_data.js must reproduce for every code point, since the
// engine lays text out with ICU's bidi algorithm over ICU's data.
#pragma once

#include <unicode/umachine.h>

namespace verrantel::bidi_data {

// Code points 0 to 0x10FFFF.
inline constexpr UChar32 CODE_POINT_COUNT = 0x110000;

// The bidi class: ICU's UCharDirection number (u_charDirection), which
// gives unassigned code points their default classes.
int bidi_class(UChar32 cp);

// The paired-bracket type: 0 none, 1 opening, 2 closing.
int bracket_type(UChar32 cp);

// The bracket that pairs with cp; cp itself when it has none.
UChar32 paired_bracket(UChar32 cp);

// For a bracket (a type other than none), the code point that it is
// canonically equivalent to when its canonical decomposition is a single
// code point (U+2329 to U+3008); otherwise cp itself. The bidi algorithm
// pairs brackets up to canonical equivalence.
UChar32 canonical_bracket(UChar32 cp);

// True for a mark: general category Mn, Mc or Me.
bool is_mark(UChar32 cp);

}  // namespace verrantel::bidi_data
