#include "bidi_data_js.h"

#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "icu_properties.h"

namespace verrantel::bidi_data {
namespace {

// Lines of data are at most this long.
constexpr std::size_t LINE_WIDTH = 100;

std::string version_text(const UVersionInfo version) {
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(version, text);
    return text;
}

std::string base36(UChar32 n) {
    constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text;
    do {
        text.insert(text.begin(), digits[n % 36]);
        n /= 36;
    } while (n > 0);
    return text;
}

std::string hex(UChar32 cp) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(cp));
    return text;
}

// Words joined by `separator` into lines of at most LINE_WIDTH characters,
// each ending with a line feed.
std::string wrap(const std::vector<std::string>& words, std::string_view separator) {
    std::string text;
    std::size_t line = 0;
    for (const std::string& word : words) {
        if (line > 0 && line + separator.size() + word.size() > LINE_WIDTH) {
            text += '\n';
            line = 0;
        }
        if (line > 0) {
            text += separator;
            line += separator.size();
        }
        text += word;
        line += word.size();
    }
    return text + '\n';
}

// The runs of equal values of `value_of` over every code point, each as a
// letter for the value (a = 0) and its length in base 36.
std::string runs(const std::function<int(UChar32)>& value_of) {
    std::vector<std::string> words;
    UChar32 start = 0;
    while (start < CODE_POINT_COUNT) {
        const int value = value_of(start);
        if (value < 0 || value >= 26) {
            throw std::runtime_error("value " + std::to_string(value) + " of U+" + hex(start) +
                                     " has no letter");
        }
        UChar32 end = start + 1;
        while (end < CODE_POINT_COUNT && value_of(end) == value) {
            ++end;
        }
        words.push_back(static_cast<char>('a' + value) + base36(end - start));
        start = end;
    }
    return wrap(words, "");
}

// "const BIDI_L = 0;" and so on: ICU's UCharDirection numbers under ICU's
// short names of the bidi classes.
std::string class_constants() {
    std::string text;
    const int last = u_getIntPropertyMaxValue(UCHAR_BIDI_CLASS);
    for (int value = 0; value <= last; ++value) {
        const char* name = u_getPropertyValueName(UCHAR_BIDI_CLASS, value, U_SHORT_PROPERTY_NAME);
        if (name == nullptr || *name == '\0') {
            throw std::runtime_error("bidi class " + std::to_string(value) + " has no name");
        }
        for (const char* c = name; *c != '\0'; ++c) {
            if (!std::isupper(static_cast<unsigned char>(*c))) {
                throw std::runtime_error(std::string("bidi class name ") + name +
                                         " is not a word of capitals");
            }
        }
        text += "const BIDI_" + std::string(name) + " = " + std::to_string(value) + ";\n";
    }
    return text;
}

// Every code point whose paired or canonical bracket is not itself, in
// hexadecimal: "code,paired" or "code,paired,canonical".
std::string brackets() {
    std::vector<std::string> words;
    for (UChar32 cp = 0; cp < CODE_POINT_COUNT; ++cp) {
        const UChar32 paired = paired_bracket(cp);
        const UChar32 canonical = canonical_bracket(cp);
        if (paired == cp && canonical == cp) {
            continue;
        }
        std::string word = hex(cp) + "," + hex(paired);
        if (canonical != cp) {
            word += "," + hex(canonical);
        }
        words.push_back(word);
    }
    return wrap(words, " ");
}

constexpr std::string_view INTERFACE = R"(//
// The Unicode character data of the bidi algorithm exactly as ICU gives it,
// since the engine orders text with ICU's bidi algorithm over ICU's data, for
// every code point cp from 0 to 0x10FFFF:
//   bidiClass(cp)         the bidi class, one of the BIDI_* numbers below
//                         (ICU's UCharDirection), unassigned code points
//                         included
//   bracketType(cp)       0 none, 1 opening bracket, 2 closing bracket
//   pairedBracket(cp)     the bracket that pairs with cp; cp itself if none
//   canonicalBracket(cp)  for a bracket, the code point it is canonically
//                         equivalent to (U+2329 to U+3008); otherwise cp
//   isMark(cp)            true for general category Mn, Mc or Me
// Loading the script only parses it: the tables are built on first use.

)";

constexpr std::string_view RUNS_FORM = R"(
// Runs of equal values over the code points from 0 up, each a letter for the
// value (a = 0, b = 1, ...) and the run's length in base 36 (0-9, A-Z); line
// breaks are skipped.
)";

constexpr std::string_view BRACKETS_FORM = R"(
// Each code point whose paired bracket or canonical bracket is not itself, in
// hexadecimal: the code point, its paired bracket, and its canonical bracket
// when that is not the code point itself.
)";

constexpr std::string_view FUNCTIONS = R"(
let bidiDataClasses = null; // Uint8Array(0x110000) of bidiClass
let bidiDataFlags = null; // Uint8Array(0x110000) of bracketType + 4 * isMark
let bidiDataBrackets = null; // Map of code point to [paired, canonical]

// A Uint8Array(0x110000) filled from a string of runs.
function bidiDataExpand(runs) {
  const table = new Uint8Array(0x110000);
  let start = 0;
  let value = 0;
  let length = 0;
  for (let i = 0; i < runs.length; i++) {
    const c = runs.charCodeAt(i);
    if (c >= 97) {
      table.fill(value, start, start + length);
      start += length;
      value = c - 97;
      length = 0;
    } else if (c >= 65) {
      length = length * 36 + c - 55;
    } else if (c >= 48) {
      length = length * 36 + c - 48;
    }
  }
  table.fill(value, start, start + length);
  return table;
}

function bidiClass(cp) {
  if (bidiDataClasses === null) {
    bidiDataClasses = bidiDataExpand(BIDI_DATA_CLASS_RUNS);
  }
  return bidiDataClasses[cp];
}

function bidiDataFlag(cp) {
  if (bidiDataFlags === null) {
    bidiDataFlags = bidiDataExpand(BIDI_DATA_FLAG_RUNS);
  }
  return bidiDataFlags[cp];
}

function bracketType(cp) {
  return bidiDataFlag(cp) & 3;
}

function isMark(cp) {
  return (bidiDataFlag(cp) & 4) !== 0;
}

function bidiDataBracket(cp) {
  if (bidiDataBrackets === null) {
    bidiDataBrackets = new Map();
    for (const entry of BIDI_DATA_BRACKETS.trim().split(/\s+/)) {
      const [code, paired, canonical] = entry.split(",").map((digits) => parseInt(digits, 16));
      bidiDataBrackets.set(code, [paired, canonical === undefined ? code : canonical]);
    }
  }
  return bidiDataBrackets.get(cp);
}

function pairedBracket(cp) {
  const bracket = bidiDataBracket(cp);
  return bracket === undefined ? cp : bracket[0];
}

function canonicalBracket(cp) {
  const bracket = bidiDataBracket(cp);
  return bracket === undefined ? cp : bracket[1];
}
)";

}  // namespace

std::string bidi_data_js() {
    UVersionInfo icu;
    UVersionInfo unicode;
    u_getVersion(icu);
    u_getUnicodeVersion(unicode);

    std::string text =
        "// Generated by tools/bidi_data/make_bidi_data.cpp (scripts/make-bidi-data.sh)\n";
    text += "// from ICU " + version_text(icu) + ", Unicode " + version_text(unicode) +
            ": do not edit.\n";
    text += INTERFACE;
    text += class_constants();
    text += RUNS_FORM;
    text += "const BIDI_DATA_CLASS_RUNS = `\n" + runs(bidi_class) + "`;\n";
    text += "\n// The same for bracketType(cp) + 4 * isMark(cp).\n";
    text += "const BIDI_DATA_FLAG_RUNS = `\n" +
            runs([](UChar32 cp) { return bracket_type(cp) + (is_mark(cp) ? 4 : 0); }) + "`;\n";
    text += BRACKETS_FORM;
    text += "const BIDI_DATA_BRACKETS = `\n" + brackets() + "`;\n";
    text += FUNCTIONS;
    return text;
}

}  // namespace verrantel::bidi_data
