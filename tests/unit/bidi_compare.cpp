/*
 * Test helpers that use ICU's bidi algorithm to check that a prefix of a text, held with a
 * different tail, lays out as it does inside the whole text. `compare_held` runs the algorithm on
 * the whole text and on the prefix joined to `tail`. It compares resolved levels up to the last
 * shown character, then the visual order of each line of that prefix, and returns an empty string
 * on agreement or a readable difference otherwise. `shrink` reduces a failing case by removing
 * runs of code points while a caller-supplied check still fails. `js_literal` and `classes_of`
 * format a case for reports.
 */
#include "bidi_compare.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace verrantel::test {
namespace {

// Lets unique_ptr close an ICU bidi object with ubidi_close when it is destroyed.
struct BidiClose {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};
using Bidi = std::unique_ptr<UBiDi, BidiClose>;

// ICU's bidi algorithm on all of `text` at once, as the engine runs it on a
// block: paragraph level 0, ICU itself splitting paragraphs at their
// separators. `text` must outlive the result.
Bidi paragraphs(const std::u16string& text, std::string* error) {
    const auto length = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    // Preallocates for `length` units and no runs; if that fails, status is set and the setPara
    // step is skipped.
    Bidi bidi(ubidi_openSized(length, 0, &status));
    if (U_SUCCESS(status)) {
        ubidi_setPara(bidi.get(), text.data(), length, 0, nullptr, &status);
    }
    if (U_FAILURE(status)) {
        *error = std::string("ubidi_setPara: ") + u_errorName(status);
        return nullptr;
    }
    return bidi;
}

// The visual map of the line [start, limit) of `para`.
std::vector<int32_t> visual_map(UBiDi* para, int32_t start, int32_t limit, std::string* error) {
    UErrorCode status = U_ZERO_ERROR;
    // A line object is a view on its paragraph object, so `para` must stay alive and unchanged
    // while `line` is used; `line` is closed when this function returns.
    Bidi line(ubidi_openSized(limit - start, 0, &status));
    if (U_SUCCESS(status)) {
        ubidi_setLine(para, start, limit, line.get(), &status);
    }
    // One entry per code unit of the line; entry v is the logical index, relative to `start`, of
    // the unit shown at visual position v.
    std::vector<int32_t> map(static_cast<std::size_t>(limit - start));
    if (U_SUCCESS(status)) {
        ubidi_getVisualMap(line.get(), map.data(), &status);
    }
    if (U_FAILURE(status)) {
        *error = std::string("ubidi_setLine or ubidi_getVisualMap: ") + u_errorName(status);
        return {};
    }
    return map;
}

std::string hex(uint32_t value) {
    char buffer[16];
    // Pads to at least four hex digits: 0x5D gives "005D", while 0x1F600 stays "1F600".
    std::snprintf(buffer, sizeof buffer, "%04X", value);
    return buffer;
}

// The short bidi class name, such as "L", "R" or "AL", or "?" when ICU has none.
std::string class_name(UChar32 code_point) {
    const char* name = u_getPropertyValueName(UCHAR_BIDI_CLASS, u_charDirection(code_point),
                                              U_SHORT_PROPERTY_NAME);
    return name == nullptr ? "?" : name;
}

// The first `end` levels, joined by single spaces.
std::string levels_of(const UBiDiLevel* levels, std::size_t end) {
    std::string out;
    for (std::size_t i = 0; i < end; ++i) {
        out += (i == 0 ? "" : " ") + std::to_string(levels[i]);
    }
    return out;
}

std::string map_of(const std::vector<int32_t>& map) {
    std::string out;
    for (const int32_t index : map) {
        out += (out.empty() ? "" : " ") + std::to_string(index);
    }
    return out;
}

}  // namespace

// Walks back from `cut` over code points whose class is whitespace, boundary neutral, or an
// embedding, override or isolate control. It returns the index just after the last code point of
// any other class, or 0 when every code point is of these classes. For example, "ab " with cut 3
// skips the space and returns 2; the comparison then excludes that trailing stretch.
std::size_t shown_end(const std::u16string& text, std::size_t cut) {
    auto end = static_cast<int32_t>(cut);
    while (end > 0) {
        int32_t before = end;
        UChar32 code_point = 0;
        // U16_PREV steps `before` back over a whole surrogate pair when one ends at `end`, so
        // `end` always stays on a code point boundary.
        U16_PREV(text.data(), 0, before, code_point);
        switch (u_charDirection(code_point)) {
            case U_WHITE_SPACE_NEUTRAL:
            case U_FIRST_STRONG_ISOLATE:
            case U_LEFT_TO_RIGHT_ISOLATE:
            case U_RIGHT_TO_LEFT_ISOLATE:
            case U_POP_DIRECTIONAL_ISOLATE:
            case U_BOUNDARY_NEUTRAL:
            case U_LEFT_TO_RIGHT_EMBEDDING:
            case U_RIGHT_TO_LEFT_EMBEDDING:
            case U_LEFT_TO_RIGHT_OVERRIDE:
            case U_RIGHT_TO_LEFT_OVERRIDE:
            case U_POP_DIRECTIONAL_FORMAT:
                end = before;
                break;
            default:
                return static_cast<std::size_t>(end);
        }
    }
    return 0;
}

std::string compare_held(const std::u16string& text, std::size_t cut, const std::u16string& tail,
                         std::size_t line_width) {
    // The first `cut` code units are the same in both texts, so an index below `cut` names the
    // same character in each.
    const std::u16string held = text.substr(0, cut) + tail;
    std::string error;
    const Bidi whole_bidi = paragraphs(text, &error);
    // The held text is analysed only if the whole text succeeded; either failure leaves its
    // message in `error`.
    const Bidi held_bidi = whole_bidi ? paragraphs(held, &error) : nullptr;
    if (!held_bidi) {
        return error;
    }
    UErrorCode status = U_ZERO_ERROR;
    // ICU error codes are sticky: if this call fails, the next one returns at once, so one check
    // covers both.
    const UBiDiLevel* whole = ubidi_getLevels(whole_bidi.get(), &status);
    const UBiDiLevel* levels = ubidi_getLevels(held_bidi.get(), &status);
    if (U_FAILURE(status)) {
        return std::string("ubidi_getLevels: ") + u_errorName(status);
    }
    // Where ICU finds nothing right to left in a text, it gives every
    // character the paragraph's level 0, even where an embedding or override
    // raises it. Even levels alone order and mirror as level 0 does, so a
    // level there must only be even.
    const bool only_parity = ubidi_getDirection(whole_bidi.get()) == UBIDI_LTR ||
                             ubidi_getDirection(held_bidi.get()) == UBIDI_LTR;
    // Levels and lines are compared only up to the last shown character before the cut.
    const std::size_t end = shown_end(text, cut);
    for (std::size_t i = 0; i < end; ++i) {
        // When either text has no right-to-left content, only the parity of each level must agree;
        // otherwise the levels must be equal. For example, 2 against 0 passes in that case, while
        // 1 against 0 fails.
        if (only_parity ? (whole[i] ^ levels[i]) & 1 : whole[i] != levels[i]) {
            UChar32 code_point = 0;
            // U16_GET reads the whole code point even when `i` is on a trail surrogate, so the
            // report names a whole character.
            U16_GET(text.data(), 0, i, text.size(), code_point);
            return "level of index " + std::to_string(i) + " (U+" + hex(code_point) + " " +
                   class_name(code_point) + "): whole text " + std::to_string(whole[i]) +
                   ", held part " + std::to_string(levels[i]) + "\n  levels before " +
                   std::to_string(end) + ", whole: " + levels_of(whole, end) +
                   "\n  levels before " + std::to_string(end) +
                   ", held:  " + levels_of(levels, end);
        }
    }
    // Lines of line_width code units (never inside a surrogate pair), a
    // paragraph separator ending one early.
    for (std::size_t start = 0; start < end;) {
        // For example, with line_width 10 and end 25 the lines are [0,10), [10,20) and [20,25),
        // unless a separator or a surrogate pair shortens one of them.
        std::size_t limit = std::min(start + line_width, end);
        for (std::size_t i = start; i < limit; ++i) {
            // Setting limit to i + 1 also ends this loop, so the first block separator in the
            // range ends the line just after itself.
            if (u_charDirection(text[i]) == U_BLOCK_SEPARATOR) {
                limit = i + 1;
            }
        }
        // A line that would end between a lead and a trail surrogate is shortened by one unit,
        // unless that would leave it empty.
        if (limit < end && U16_IS_TRAIL(text[limit]) && limit - 1 > start) {
            --limit;
        }
        const auto from = static_cast<int32_t>(start);
        const auto to = static_cast<int32_t>(limit);
        // Both texts are cut into the same lines because their first `end` units are equal. An
        // error from either call stays in `error` and is checked once, below.
        const std::vector<int32_t> whole_map = visual_map(whole_bidi.get(), from, to, &error);
        const std::vector<int32_t> held_map = visual_map(held_bidi.get(), from, to, &error);
        if (!error.empty()) {
            return "line [" + std::to_string(start) + ", " + std::to_string(limit) + "): " + error;
        }
        if (whole_map != held_map) {
            return "visual order of the line [" + std::to_string(start) + ", " +
                   std::to_string(limit) + "): whole text " + map_of(whole_map) + ", held part " +
                   map_of(held_map);
        }
        // The next line starts where this one ended, so every unit below `end` falls in exactly
        // one line.
        start = limit;
    }
    return "";
}

// True once any code point has class R or AL; explicit controls such as RLE or RLO do not count.
bool has_right_to_left(const std::u16string& text) {
    for (std::size_t i = 0; i < text.size();) {
        UChar32 code_point = 0;
        U16_NEXT(text.data(), i, text.size(), code_point);
        const UCharDirection direction = u_charDirection(code_point);
        if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) {
            return true;
        }
    }
    return false;
}

std::string js_literal(const std::u16string& text) {
    std::string out = "\"";
    for (const char16_t unit : text) {
        if (unit == u'"' || unit == u'\\') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit >= 0x20 && unit < 0x7f) {
            out += static_cast<char>(unit);
        } else {
            out += "\\u" + hex(unit);
        }
    }
    return out + "\"";
}

// Each code point is written as its hex value and bidi class, for example "0041:L 05D0:R".
std::string classes_of(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        UChar32 code_point = 0;
        U16_NEXT(text.data(), i, text.size(), code_point);
        out += (out.empty() ? "" : " ") + hex(static_cast<uint32_t>(code_point)) + ":" +
               class_name(code_point);
    }
    return out;
}

// Tries removing runs of code points, from runs of half the text down to single points, keeping
// every removal after which `fails` still returns true. Each call of `fails` counts against
// `most_tries`. Returns the smallest failing text found and its cut in code units.
Shrunk shrink(const std::u16string& text, std::size_t cut,
              const std::function<bool(const std::u16string&, std::size_t)>& fails,
              int most_tries) {
    // The text as code points, so that nothing splits a surrogate pair, and
    // the cut as a count of them.
    std::vector<std::u16string> points;
    std::size_t cut_point = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        U16_FWD_1(text.data(), i, text.size());
        points.push_back(text.substr(start, i - start));
        // A code point counts as before the cut when it ends at or before `cut`; for the units [a,
        // lead, trail, b] with cut 3, the pair ends at 3, so cut_point is 2.
        cut_point += i <= cut ? 1 : 0;
    }
    // Records in *units_before the unit offset at which part `cut_at` begins, when `cut_at` is
    // below the number of parts.
    const auto joined = [](const std::vector<std::u16string>& parts, std::size_t cut_at,
                           std::size_t* units_before) {
        std::u16string out;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (k == cut_at) {
                *units_before = out.size();
            }
            out += parts[k];
        }
        return out;
    };
    int tries = 0;
    // The run length halves each outer round; for 9 code points it goes 4, 2, 1, and the loop ends
    // after the round with run 1 or once the tries are spent.
    for (std::size_t run = std::max<std::size_t>(points.size() / 2, 1);; run /= 2) {
        // Passes repeat at the same run length for as long as some removal succeeds.
        for (bool shrunk = true; shrunk && tries < most_tries;) {
            shrunk = false;
            for (std::size_t i = 0; i < points.size() && tries < most_tries;) {
                // A run lies wholly before the cut or wholly after it.
                std::size_t end = std::min(i + run, points.size());
                // For example, run 4 at i 2 with cut_point 4 removes only points 2 and 3.
                if (i < cut_point && end > cut_point) {
                    end = cut_point;
                }
                std::vector<std::u16string> fewer(points.begin(), points.begin() + i);
                fewer.insert(fewer.end(), points.begin() + end, points.end());
                // Removing points before the cut moves it left by the number removed; removing
                // points after it leaves it where it is.
                const std::size_t fewer_cut = i < cut_point ? cut_point - (end - i) : cut_point;
                std::size_t units = 0;
                const std::u16string candidate = joined(fewer, fewer_cut, &units);
                // A candidate that leaves nothing before or after the cut, or no right-to-left
                // character, is skipped without spending a try.
                if (fewer_cut == 0 || fewer_cut >= fewer.size() || !has_right_to_left(candidate)) {
                    i = end;
                    continue;
                }
                ++tries;
                // On success the smaller text replaces the current one and `i` stays put, so the
                // run now starting at the same index is tried next.
                if (fails(candidate, units)) {
                    points = std::move(fewer);
                    cut_point = fewer_cut;
                    shrunk = true;
                } else {
                    i = end;
                }
            }
        }
        // Single-point runs are the finest step, so shrinking ends there or when no tries remain.
        if (run == 1 || tries >= most_tries) {
            break;
        }
    }
    std::size_t units = 0;
    std::u16string out = joined(points, cut_point, &units);
    return {std::move(out), units};
}

}  // namespace verrantel::test
