/*
 * Builds the texts and cut positions for the bidi differential test from one seeded splitmix64
 * stream. Each draw from random_ happens in a fixed order, so changing the order of calls changes
 * every later text. text() picks a shape, such as a weighted mix, prose, JSON, CSV, code or a deep
 * nesting, and fills a string through that shape's generator and the shared word, rtl_word and
 * number helpers. It then inserts a right-to-left word if the text has none. piece() picks one
 * kind from kWeights by a cumulative roll, and open_ is the stack that mix() and piece() share to
 * close brackets and isolates in reverse order. cuts() collects code point boundaries using ICU's
 * bidi classes, and long_texts() pairs long hand-built texts with chosen and random cuts.
 */
#include "bidi_texts.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <utility>

#include "bidi_compare.h"

namespace verrantel::test {
namespace {

// Writes one code point as UTF-16: a code point above 0xffff becomes a lead and a trail surrogate
// from ICU's macros, and the rest become one unit.
void append(std::u16string& out, char32_t code_point) {
    if (code_point > 0xffff) {
        out += static_cast<char16_t>(U16_LEAD(code_point));
        out += static_cast<char16_t>(U16_TRAIL(code_point));
    } else {
        out += static_cast<char16_t>(code_point);
    }
}

// Concatenates `times` copies of `part`; zero times gives an empty string, as in code() when the
// indent roll is 0.
std::u16string repeat(std::u16string_view part, std::size_t times) {
    std::u16string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += part;
    }
    return out;
}

// Returns a reference to one element chosen uniformly by random.below(N); N comes from the array
// type, so every element, and only those, can be drawn.
template <typename T, std::size_t N>
const T& pick(Random& random, const std::array<T, N>& items) {
    return items[random.below(N)];
}

// Opening brackets for mix() and deep_brackets(); closer_of gives a closer for each, and kClosers
// lists the same closers for closings that match nothing.
constexpr std::array<char16_t, 6> kOpeners = {u'(', u'[', u'{', 0x2329, 0x3008, 0xff08};
// Isolate initiators; they are pushed on open_ like brackets, so the default branch of closer_of
// closes them.
constexpr std::array<char16_t, 3> kIsolates = {0x2066, 0x2067, 0x2068};
constexpr std::array<char16_t, 4> kEmbeddings = {0x202a, 0x202b, 0x202d, 0x202e};
// Paragraph ends of one or two code units; u"\r\n" is one choice but two units, which is why these
// are string views.
constexpr std::array<std::u16string_view, 8> kParagraphEnds = {
    u"\n", u"\r", u"\r\n", u"\x1c", u"\x1d", u"\x1e", u"\x85", u"\u2029"};
constexpr std::array<char16_t, 10> kPunctuation = {u'!', u'?', u'.', u',',  u':',
                                                   u';', u'-', u'/', u'\'', u'"'};
constexpr std::array<char16_t, 10> kSeparators = {u'+', u'-', u',', u'.', u':',
                                                  u'/', u'$', u'%', u'#', 0x066a};
constexpr std::array<char16_t, 3> kMarks = {0x0301, 0x05b8, 0x064e};
constexpr std::array<char16_t, 3> kDirectionMarks = {0x200e, 0x200f, 0x061c};
constexpr std::array<char16_t, 3> kBoundaryNeutrals = {0x200b, 0x200d, 0x00ad};

// The closing bracket or U+2069 for what `opener` opened. U+2329 and U+3008
// are canonically equivalent, as are U+232A and U+3009, so either closes
// either.
char16_t closer_of(char16_t opener, Random& random) {
    switch (opener) {
        case u'(':
            return u')';
        case u'[':
            return u']';
        case u'{':
            return u'}';
        case 0x2329:
        case 0x3008:
            // Only these two openers cost an extra random draw, so the stream advances differently
            // depending on which opener was on top.
            return random.chance(50) ? 0x232a : 0x3009;
        case 0xff08:
            return 0xff09;
        default:
            // Reached for anything not listed above; of what is pushed on open_, that means the
            // isolate initiators.
            return 0x2069;
    }
}

constexpr std::array<char16_t, 6> kClosers = {u')', u']', u'}', 0x232a, 0x3009, 0xff09};

// The kinds of piece that a mix is made of, and how often each comes in an
// ordinary mix and in an unbalanced one.
enum Piece {
    kHebrew,
    kArabic,
    kLatin,
    kSpace,
    kPunct,
    kDigits,
    kArabicDigits,
    kExtendedDigits,
    kSeparator,
    kMark,
    kOpen,
    kClose,
    kIsolate,
    kPopIsolate,
    kEmbedding,
    kPopEmbedding,
    kDirectionMark,
    kBoundaryNeutral,
    kTab,
    kLineSeparator,
    kParagraphEnd,
    kEmoji,
    kFlag,
    kSymbol,
    // Counts the kinds and sizes each row of kWeights; it is never drawn, since the roll always
    // stops at a real kind.
    kPieces
};
// Row 0 is the ordinary mix and row 1 the unbalanced one, which raises brackets, isolates,
// embeddings and their pops. Row 0 sums to 95 and row 1 to 96, the totals that piece() rolls
// below.
constexpr std::array<std::array<unsigned, kPieces>, 2> kWeights = {{
    {10, 6, 10, 14, 6, 6, 3, 2, 5, 3, 6, 5, 3, 2, 1, 1, 2, 2, 1, 1, 2, 1, 1, 2},
    {6, 4, 6, 8, 4, 4, 2, 2, 4, 2, 12, 10, 6, 5, 5, 4, 2, 2, 1, 1, 2, 1, 1, 2},
}};

}  // namespace

// One splitmix64 step: the state advances by a fixed odd increment, then two xor-shift-multiply
// rounds and a final xor-shift mix the bits. The state is the only memory, so equal seeds give
// equal streams.
uint64_t Random::next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Appends a Latin word of 1 to 8 lower-case ASCII letters, each being 'a' plus below(26).
void BidiTexts::word(std::u16string& out) {
    for (std::size_t n = random_.between(1, 8); n > 0; --n) {
        out += static_cast<char16_t>(u'a' + random_.below(26));
    }
}

// Appends 2 to 6 right-to-left letters, all from one script per word. 40% of words are Arabic, and
// within those 70% of letters come from the first range.
void BidiTexts::rtl_word(std::u16string& out) {
    const bool arabic = random_.chance(40);
    for (std::size_t n = random_.between(2, 6); n > 0; --n) {
        // Hebrew letters (R), or Arabic ones (AL) but for the tatweel.
        out += arabic ? static_cast<char16_t>(random_.chance(70) ? 0x0627 + random_.below(20)
                                                                 : 0x0641 + random_.below(10))
                      : static_cast<char16_t>(0x05d0 + random_.below(27));
    }
}

// Appends 1 to 4 digits from one digit set picked by a roll of 0..9: 0-5 give ASCII, 6-7 the set
// from 0x0660, and 8-9 the set from 0x06f0.
void BidiTexts::number(std::u16string& out) {
    const unsigned kind = static_cast<unsigned>(random_.below(10));
    const char16_t zero = kind < 6 ? u'0' : kind < 8 ? char16_t{0x0660} : char16_t{0x06f0};
    for (std::size_t n = random_.between(1, 4); n > 0; --n) {
        out += static_cast<char16_t>(zero + random_.below(10));
    }
    // A fifth of numbers get a '.' or ',' and one more digit of the same set, e.g. ASCII "12,7".
    if (random_.chance(20)) {
        out += random_.chance(50) ? u'.' : u',';
        out += static_cast<char16_t>(zero + random_.below(10));
    }
}

// Appends one piece of the kind drawn from row `weights_kind` (0 or 1) of kWeights; the brackets
// and isolates it opens are pushed on open_.
void BidiTexts::piece(std::u16string& out, unsigned weights_kind) {
    const auto& weights = kWeights[weights_kind];
    unsigned total = 0;
    for (const unsigned weight : weights) {
        total += weight;
    }
    auto roll = static_cast<unsigned>(random_.below(total));
    int kind = 0;
    // `roll` is uniform below the row total and is walked through the weights, subtracting each
    // until it falls inside one. With row 0, a roll of 12 passes kHebrew's 10, leaves 2, and stops
    // inside kArabic's 6.
    while (roll >= weights[kind]) {
        roll -= weights[kind++];
    }
    switch (static_cast<Piece>(kind)) {
        case kHebrew:
        case kArabic:
            rtl_word(out);
            break;
        case kLatin:
            word(out);
            break;
        case kSpace:
            out += repeat(u" ", random_.between(1, 3));
            break;
        case kPunct:
            out += pick(random_, kPunctuation);
            break;
        case kDigits:
            for (std::size_t n = random_.between(1, 4); n > 0; --n) {
                out += static_cast<char16_t>(u'0' + random_.below(10));
            }
            break;
        case kArabicDigits:
        // The two kinds share a body, and `kind` tells which digit set's zero to count from.
        case kExtendedDigits: {
            const char16_t zero = kind == kArabicDigits ? 0x0660 : 0x06f0;
            for (std::size_t n = random_.between(1, 4); n > 0; --n) {
                out += static_cast<char16_t>(zero + random_.below(10));
            }
            break;
        }
        case kSeparator:
            out += pick(random_, kSeparators);
            break;
        case kMark:
            out += pick(random_, kMarks);
            break;
        case kOpen: {
            const char16_t opener = pick(random_, kOpeners);
            out += opener;
            // Pushed so that a later kClose, or the closing step in mix(), can give the matching
            // closer.
            open_.push_back(opener);
            break;
        }
        case kClose:
            // In an unbalanced mix half the closing brackets close nothing
            // in particular.
            if (!open_.empty() && (weights_kind == 0 || random_.chance(50))) {
                out += closer_of(open_.back(), random_);
                open_.pop_back();
            } else {
                // This branch runs with nothing open, or on the other half of the draws in the
                // unbalanced row; the closer is any of the six.
                out += pick(random_, kClosers);
            }
            break;
        case kIsolate: {
            const char16_t initiator = pick(random_, kIsolates);
            out += initiator;
            open_.push_back(initiator);
            break;
        }
        case kPopIsolate:
            out += char16_t{0x2069};
            break;
        case kEmbedding:
            out += pick(random_, kEmbeddings);
            break;
        case kPopEmbedding:
            out += char16_t{0x202c};
            break;
        case kDirectionMark:
            out += pick(random_, kDirectionMarks);
            break;
        case kBoundaryNeutral:
            out += pick(random_, kBoundaryNeutrals);
            break;
        case kTab:
            out += u'\t';
            break;
        case kLineSeparator:
            out += char16_t{0x2028};
            break;
        case kParagraphEnd:
            out += pick(random_, kParagraphEnds);
            break;
        case kEmoji:
            // One of 0x50 consecutive code points from 0x1f600, all above 0xffff, so each takes a
            // surrogate pair.
            append(out, 0x1f600 + random_.below(0x50));
            break;
        case kFlag:
            // Two code points, written as two surrogate pairs, four code units in all.
            append(out, 0x1f1ee);
            append(out, 0x1f1f1);
            break;
        case kSymbol:
            // Five symbol kinds drawn evenly; cases 1 to 3 add a random offset to the constant
            // shown.
            switch (random_.below(5)) {
                case 0:
                    out += char16_t{0x0964};
                    break;
                case 1:
                    out += static_cast<char16_t>(0x2460 + random_.below(20));
                    break;
                case 2:
                    out += static_cast<char16_t>(0x24b6 + random_.below(26));
                    break;
                case 3:
                    out += static_cast<char16_t>(0x2801 + random_.below(255));
                    break;
                default:
                    out += char16_t{0x3392};
                    break;
            }
            break;
        // Not reachable from the roll above; listed so the switch names every enumerator.
        case kPieces:
            break;
    }
}

// Fills `out` with pieces until it holds at least `length` code units, so the last piece may
// overshoot. open_ is cleared first so nothing opened by an earlier text is closed in this one.
void BidiTexts::mix(std::u16string& out, std::size_t length, unsigned weights_kind) {
    open_.clear();
    while (out.size() < length) {
        piece(out, weights_kind);
        // Most of what is open closes again, sooner or later.
        if (!open_.empty() && weights_kind == 0 && random_.chance(15)) {
            out += closer_of(open_.back(), random_);
            open_.pop_back();
        }
    }
}

// A roll of 0..99 gives a Latin word below 12, a number below 22, a bracketed right-to-left word
// below 30, a quoted one below 33, a paragraph end below 35, and a right-to-left word otherwise.
void BidiTexts::prose(std::u16string& out, std::size_t length) {
    while (out.size() < length) {
        const std::size_t roll = random_.below(100);
        if (roll < 12) {
            word(out);
        } else if (roll < 22) {
            number(out);
        } else if (roll < 30) {
            // The same flag picks the closer, so the pair always matches.
            const bool square = random_.chance(30);
            out += square ? u'[' : u'(';
            rtl_word(out);
            if (random_.chance(50)) {
                out += u' ';
                random_.chance(50) ? word(out) : number(out);
            }
            out += square ? u']' : u')';
        } else if (roll < 33) {
            out += u'"';
            rtl_word(out);
            out += u'"';
        } else if (roll < 35) {
            out += pick(random_, kParagraphEnds);
            // Skips the punctuation and the space, so the next word follows the paragraph end
            // directly.
            continue;
        } else {
            rtl_word(out);
        }
        if (random_.chance(20)) {
            out += pick(random_, kPunctuation);
        }
        out += u' ';
    }
}

// Appends one JSON array or object (60% objects) with 0 to 4 members. `depth` starts at 0 and
// nesting stops at depth 4, so there are at most five levels. The length text() drew plays no part
// here.
void BidiTexts::json(std::u16string& out, int depth) {
    const bool object = random_.chance(60);
    out += object ? u'{' : u'[';
    for (std::size_t n = random_.between(0, 4), k = 0; k < n; ++k) {
        if (k > 0) {
            out += u',';
        }
        if (object) {
            out += u'"';
            random_.chance(60) ? rtl_word(out) : word(out);
            out += u"\":";
        }
        const std::size_t value = random_.below(10);
        // At depth 4 a roll below 3 falls through to the string case instead of nesting.
        if (value < 3 && depth < 4) {
            json(out, depth + 1);
        } else if (value < 6) {
            out += u'"';
            random_.chance(70) ? rtl_word(out) : word(out);
            if (random_.chance(30)) {
                out += u' ';
                number(out);
            }
            out += u'"';
        } else if (value < 9) {
            if (random_.chance(20)) {
                out += u'-';
            }
            number(out);
        } else {
            out += random_.chance(50) ? u"null" : u"true";
        }
    }
    out += object ? u'}' : u']';
}

// Writes CSV rows of 3 to 6 fields until `out` reaches `length`. The row end is drawn once per
// call, so every row of one text ends the same way.
void BidiTexts::csv(std::u16string& out, std::size_t length) {
    const std::u16string_view row_end = random_.chance(70) ? u"\n" : u"\r\n";
    while (out.size() < length) {
        for (std::size_t n = random_.between(3, 6), k = 0; k < n; ++k) {
            if (k > 0) {
                out += u',';
            }
            switch (random_.below(8)) {
                case 0:
                    number(out);
                    out += u'%';
                    break;
                case 1:
                    out += u'$';
                    number(out);
                    break;
                case 2:
                    out += u"2024-0";
                    out += static_cast<char16_t>(u'1' + random_.below(9));
                    out += u"-15";
                    break;
                case 3:
                    number(out);
                    break;
                case 4:
                    // A quoted field holding a comma, which a CSV reader keeps inside one field.
                    out += u'"';
                    rtl_word(out);
                    out += u", ";
                    rtl_word(out);
                    out += u'"';
                    break;
                case 5:
                    word(out);
                    break;
                default:
                    rtl_word(out);
                    break;
            }
        }
        out += row_end;
    }
}

void BidiTexts::code(std::u16string& out, std::size_t length) {
    while (out.size() < length) {
        // Indents by 0, 2 or 4 spaces (below(3) times 2).
        out += repeat(u" ", random_.below(3) * 2);
        switch (random_.below(6)) {
            case 0:
                out += u"if (x < ";
                number(out);
                out += u") { y = \"";
                rtl_word(out);
                out += u"\"; }";
                break;
            case 1:
                out += u"const ";
                random_.chance(50) ? rtl_word(out) : word(out);
                out += u" = [";
                number(out);
                out += u", ";
                number(out);
                out += u"];";
                break;
            case 2:
                out += u"// ";
                rtl_word(out);
                out += u": ";
                word(out);
                break;
            case 3:
                out += u"print(\"";
                rtl_word(out);
                out += u" \" + name + \"!\");";
                break;
            case 4:
                out += u"a[i] = b[j] * (c + ";
                number(out);
                out += u");";
                break;
            default:
                out += u"return {\"";
                word(out);
                out += u"\": \"";
                rtl_word(out);
                out += u"\"};";
                break;
        }
        // A space instead of a newline 15% of the time, so some statements share a line.
        out += random_.chance(85) ? u"\n" : u" ";
    }
}

// Opens 50 to 140 brackets on a local stack separate from open_, sometimes with a piece between
// them. It then closes a random number of them, from none to all, innermost first, so many can
// stay open at the end.
void BidiTexts::deep_brackets(std::u16string& out) {
    // Deeper than the 63 brackets that pairing keeps track of, sometimes
    // deeper than the 125 levels of embedding too.
    const std::size_t depth = random_.between(50, 140);
    std::vector<char16_t> open;
    for (std::size_t k = 0; k < depth; ++k) {
        const char16_t opener = pick(random_, kOpeners);
        out += opener;
        open.push_back(opener);
        if (random_.chance(30)) {
            piece(out, 0);
        }
    }
    for (std::size_t close = random_.between(0, depth); close > 0; --close) {
        if (random_.chance(30)) {
            piece(out, 0);
        }
        // open.back() always has an element here, because at most `depth` closings follow `depth`
        // openings.
        out += closer_of(open.back(), random_);
        open.pop_back();
    }
}

void BidiTexts::deep_isolates(std::u16string& out) {
    // More isolates than the 125 levels of embedding hold.
    const std::size_t depth = random_.between(100, 140);
    for (std::size_t k = 0; k < depth; ++k) {
        out += pick(random_, kIsolates);
        if (random_.chance(40)) {
            piece(out, 0);
        }
    }
    // Appends 0 to depth + 3 pops, so a text can end with isolates open, or with up to three pops
    // more than there are initiators.
    for (std::size_t close = random_.between(0, depth + 3); close > 0; --close) {
        if (random_.chance(40)) {
            piece(out, 0);
        }
        out += char16_t{0x2069};
    }
}

std::u16string BidiTexts::text() {
    std::u16string out;
    // Half the texts aim at 5 to 60 units and half at 5 to 200, which favours short texts.
    const std::size_t length =
        random_.chance(50) ? random_.between(5, 60) : random_.between(5, 200);
    // Shares: 35% ordinary mix, 10% unbalanced mix, 20% prose, 10% JSON, 8% CSV, 10% code, 4% deep
    // brackets, 3% deep isolates.
    const std::size_t shape = random_.below(100);
    if (shape < 35) {
        mix(out, length, 0);
    } else if (shape < 45) {
        mix(out, length, 1);
    } else if (shape < 65) {
        prose(out, length);
    } else if (shape < 75) {
        json(out, 0);
    } else if (shape < 83) {
        csv(out, length);
    } else if (shape < 93) {
        code(out, length);
    } else if (shape < 97) {
        deep_brackets(out);
    } else {
        deep_isolates(out);
    }
    // When has_right_to_left finds nothing, one right-to-left word is inserted at a random
    // position from 0 to size, the end included.
    if (!has_right_to_left(out)) {
        std::u16string letters;
        rtl_word(letters);
        std::size_t at = random_.below(out.size() + 1);
        // A position on a trail surrogate moves back one unit so the insertion does not split a
        // pair.
        if (at < out.size() && U16_IS_TRAIL(out[at])) {
            --at;
        }
        out.insert(at, letters);
    }
    return out;
}

// Cuts are drawn with replacement, so duplicates can occur. A text of one code point or none has
// no inner boundary and yields no cuts, whatever `count` is.
std::vector<std::size_t> BidiTexts::cuts(const std::u16string& text, std::size_t count) {
    // Every code point boundary inside the text, and those just after an
    // opening bracket, an isolate or embedding that begins, or a separator.
    std::vector<std::size_t> boundaries;
    std::vector<std::size_t> after_opening;
    for (std::size_t i = 0; i < text.size();) {
        UChar32 code_point = 0;
        U16_NEXT(text.data(), i, text.size(), code_point);
        // U16_NEXT moves i past one whole code point, so i is always a boundary. The end of the
        // text is left out, so every cut is strictly inside.
        if (i == text.size()) {
            break;
        }
        boundaries.push_back(i);
        // These bidi classes get a cut just after them: isolate and embedding initiators, number
        // separators and terminators, and paragraph and segment separators. Opening paired
        // brackets are found by their bracket type below.
        switch (u_charDirection(code_point)) {
            case U_LEFT_TO_RIGHT_ISOLATE:
            case U_RIGHT_TO_LEFT_ISOLATE:
            case U_FIRST_STRONG_ISOLATE:
            case U_LEFT_TO_RIGHT_EMBEDDING:
            case U_RIGHT_TO_LEFT_EMBEDDING:
            case U_LEFT_TO_RIGHT_OVERRIDE:
            case U_RIGHT_TO_LEFT_OVERRIDE:
            case U_EUROPEAN_NUMBER_SEPARATOR:
            case U_EUROPEAN_NUMBER_TERMINATOR:
            case U_COMMON_NUMBER_SEPARATOR:
            case U_BLOCK_SEPARATOR:
            case U_SEGMENT_SEPARATOR:
                after_opening.push_back(i);
                break;
            default:
                if (u_getIntPropertyValue(code_point, UCHAR_BIDI_PAIRED_BRACKET_TYPE) ==
                    U_BPT_OPEN) {
                    after_opening.push_back(i);
                }
                break;
        }
    }
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < count && !boundaries.empty(); ++k) {
        const std::vector<std::size_t>& from =
            !after_opening.empty() && random_.chance(50) ? after_opening : boundaries;
        out.push_back(from[random_.below(from.size())]);
    }
    return out;
}

std::vector<BidiTexts::LongText> BidiTexts::long_texts() {
    // Neutrals only: no letter, digit, bracket, isolate nor separator of
    // paragraphs.
    const auto neutrals = [this](std::size_t length) {
        constexpr std::array<char16_t, 10> kNeutral = {u' ',  u'!',   u'?',   u';',  u'"',
                                                       u'\'', 0x2460, 0x200b, u'\t', u'&'};
        std::u16string out;
        while (out.size() < length) {
            out += pick(random_, kNeutral);
        }
        return out;
    };
    std::vector<LongText> texts;
    // Appends six random cuts after the hand-picked ones, then stores the text.
    const auto add = [&](std::u16string text, std::vector<std::size_t> cuts) {
        for (const std::size_t cut : this->cuts(text, 6)) {
            cuts.push_back(cut);
        }
        texts.push_back({std::move(text), std::move(cuts)});
    };
    // A bracket that closes 5,000 code units later, its direction given by
    // a letter just before it closes.
    add(u"שלום (" + neutrals(5000) + u"abc) עולם", {6, 7, 100, 2500, 4990});
    add(u"abc (" + neutrals(5000) + u"שלום) def", {5, 6, 3000});
    add(u"שלום (" + neutrals(5000) + u"12) abc", {6, 1000});
    add(u"שלום [" + repeat(u" (!?) ", 900) + u"abc] עולם", {7, 9, 2000});
    // Blanks and punctuation that take their direction from a letter 3,000
    // code units later.
    add(u"שלום " + neutrals(3000) + u"abc", {5, 6, 1500});
    add(u"abc שלום" + neutrals(3000) + u"עולם def", {9, 2000});
    // Number terminators that a digit far later makes part of a number.
    add(u"שלום " + repeat(u"%", 3000) + u"5 עולם", {6, 2000});
    // Isolates that close far later; a first-strong one whose first letter
    // is far after the cut.
    add(u"שלום \u2068" + neutrals(4000) + u"abc\u2069 עולם", {6, 7, 3000});
    add(u"abc \u2067" + neutrals(4000) + u"\u2069 שלום 12", {5, 6, 3000});
    // U+2066 is unit 5, followed by a space, "12" and a space, so cut 10 is just inside the
    // isolate after those.
    add(u"שלום \u2066 12 " + neutrals(4000) + u"\u2069" + neutrals(100) + u"abc", {6, 10, 4000});
    // Long mixes.
    for (int k = 0; k < 4; ++k) {
        std::u16string text;
        // k % 2 alternates the ordinary and unbalanced rows, giving two texts of each.
        mix(text, random_.between(2000, 4000), k % 2);
        if (!has_right_to_left(text)) {
            // Here the Hebrew word is prepended, and the hand cuts stay empty, so only the six
            // random cuts apply.
            text.insert(0, u"שלום ");
        }
        add(std::move(text), {});
    }
    return texts;
}

}  // namespace verrantel::test
