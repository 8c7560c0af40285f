// src/bidi_data.js, the page's copy of ICU's bidi character data, run in
// JavaScriptCore and compared with ICU for every code point; and the
// committed file compared with what its generator prints.
#include <gtest/gtest.h>
#include <jsc/jsc.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bidi_data_js.h"
#include "icu_properties.h"

namespace verrantel::bidi_data {
namespace {

std::string read_bidi_data_js() {
    const auto path = std::filesystem::path(VERRANTEL_SOURCE_DIR) / "src" / "bidi_data.js";
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string hex(UChar32 cp) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
    return text;
}

// Loads src/bidi_data.js into a fresh JavaScriptCore context, as the page's
// classic script, and returns what `expression` gives there as a list of
// 32-bit integers (an Int32Array); adds a failure and returns nothing when
// either throws or the result is no Int32Array.
std::vector<std::int32_t> evaluate_int32_array(const std::string& expression) {
    g_autoptr(JSCContext) context = jsc_context_new();
    const std::string script = read_bidi_data_js();
    g_autoptr(JSCValue) loaded = jsc_context_evaluate(context, script.data(), script.size());
    if (JSCException* exception = jsc_context_get_exception(context)) {
        g_autofree char* report = jsc_exception_report(exception);
        ADD_FAILURE() << "src/bidi_data.js threw: " << report;
        return {};
    }
    g_autoptr(JSCValue) value = jsc_context_evaluate(context, expression.data(), expression.size());
    if (JSCException* exception = jsc_context_get_exception(context)) {
        g_autofree char* report = jsc_exception_report(exception);
        ADD_FAILURE() << expression << " threw: " << report;
        return {};
    }
    if (!jsc_value_is_typed_array(value) ||
        jsc_value_typed_array_get_type(value) != JSC_TYPED_ARRAY_INT32) {
        ADD_FAILURE() << expression << " gave no Int32Array";
        return {};
    }
    const gsize length = jsc_value_typed_array_get_length(value);
    const auto* data =
        static_cast<const std::int32_t*>(jsc_value_typed_array_get_data(value, nullptr));
    return {data, data + length};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(BidiData, IsWhatTheGeneratorPrints) {
    const std::string committed = read_bidi_data_js();
    const std::string generated = bidi_data_js();
    if (committed == generated) {
        return;
    }
    // Name the first line that differs rather than print both files.
    const std::vector<std::string> committed_lines = lines_of(committed);
    const std::vector<std::string> generated_lines = lines_of(generated);
    std::size_t i = 0;
    while (i < committed_lines.size() && i < generated_lines.size() &&
           committed_lines[i] == generated_lines[i]) {
        ++i;
    }
    const auto line = [i](const std::vector<std::string>& lines) {
        return i < lines.size() ? lines[i] : std::string("(end of file)");
    };
    ADD_FAILURE() << "src/bidi_data.js is not what its generator prints (run "
                     "scripts/make-bidi-data.sh); line "
                  << i + 1 << " differs:\n  committed: " << line(committed_lines)
                  << "\n  generated: " << line(generated_lines);
}

// The BIDI_* constants are ICU's UCharDirection numbers.
TEST(BidiData, ClassConstantsAreIcusNumbers) {
    const std::vector<std::pair<const char*, UCharDirection>> constants = {
        {"BIDI_L", U_LEFT_TO_RIGHT},
        {"BIDI_R", U_RIGHT_TO_LEFT},
        {"BIDI_EN", U_EUROPEAN_NUMBER},
        {"BIDI_ES", U_EUROPEAN_NUMBER_SEPARATOR},
        {"BIDI_ET", U_EUROPEAN_NUMBER_TERMINATOR},
        {"BIDI_AN", U_ARABIC_NUMBER},
        {"BIDI_CS", U_COMMON_NUMBER_SEPARATOR},
        {"BIDI_B", U_BLOCK_SEPARATOR},
        {"BIDI_S", U_SEGMENT_SEPARATOR},
        {"BIDI_WS", U_WHITE_SPACE_NEUTRAL},
        {"BIDI_ON", U_OTHER_NEUTRAL},
        {"BIDI_LRE", U_LEFT_TO_RIGHT_EMBEDDING},
        {"BIDI_LRO", U_LEFT_TO_RIGHT_OVERRIDE},
        {"BIDI_AL", U_RIGHT_TO_LEFT_ARABIC},
        {"BIDI_RLE", U_RIGHT_TO_LEFT_EMBEDDING},
        {"BIDI_RLO", U_RIGHT_TO_LEFT_OVERRIDE},
        {"BIDI_PDF", U_POP_DIRECTIONAL_FORMAT},
        {"BIDI_NSM", U_DIR_NON_SPACING_MARK},
        {"BIDI_BN", U_BOUNDARY_NEUTRAL},
        {"BIDI_FSI", U_FIRST_STRONG_ISOLATE},
        {"BIDI_LRI", U_LEFT_TO_RIGHT_ISOLATE},
        {"BIDI_RLI", U_RIGHT_TO_LEFT_ISOLATE},
        {"BIDI_PDI", U_POP_DIRECTIONAL_ISOLATE},
    };
    ASSERT_EQ(constants.size(), u_getIntPropertyMaxValue(UCHAR_BIDI_CLASS) + 1u);
    std::string names;
    for (const auto& [name, value] : constants) {
        names += std::string(names.empty() ? "" : ", ") + name;
    }
    const std::vector<std::int32_t> values = evaluate_int32_array("Int32Array.of(" + names + ")");
    ASSERT_EQ(values.size(), constants.size());
    for (std::size_t i = 0; i < constants.size(); ++i) {
        EXPECT_EQ(values[i], constants[i].second) << constants[i].first;
    }
}

// The reference that the generator and the comparison below share, on
// values that UAX #9 and the Unicode data name.
TEST(BidiData, IcuReferenceGivesTheKnownValues) {
    struct Case {
        UChar32 cp;
        int bidi_class;
        int bracket_type;
        UChar32 paired;
        UChar32 canonical;
        bool mark;
    };
    const Case cases[] = {
        {'A', U_LEFT_TO_RIGHT, U_BPT_NONE, 'A', 'A', false},
        {'1', U_EUROPEAN_NUMBER, U_BPT_NONE, '1', '1', false},
        {'(', U_OTHER_NEUTRAL, U_BPT_OPEN, ')', '(', false},
        {']', U_OTHER_NEUTRAL, U_BPT_CLOSE, '[', ']', false},
        {0x05D0, U_RIGHT_TO_LEFT, U_BPT_NONE, 0x05D0, 0x05D0, false},         // alef
        {0x0627, U_RIGHT_TO_LEFT_ARABIC, U_BPT_NONE, 0x0627, 0x0627, false},  // Arabic alef
        {0x0660, U_ARABIC_NUMBER, U_BPT_NONE, 0x0660, 0x0660, false},         // Arabic-Indic 0
        {0x0301, U_DIR_NON_SPACING_MARK, U_BPT_NONE, 0x0301, 0x0301, true},   // Mn
        {0x0903, U_LEFT_TO_RIGHT, U_BPT_NONE, 0x0903, 0x0903, true},          // Mc
        {0x20DD, U_DIR_NON_SPACING_MARK, U_BPT_NONE, 0x20DD, 0x20DD, true},   // Me
        {0x2329, U_OTHER_NEUTRAL, U_BPT_OPEN, 0x232A, 0x3008, false},
        {0x232A, U_OTHER_NEUTRAL, U_BPT_CLOSE, 0x2329, 0x3009, false},
        {0x3008, U_OTHER_NEUTRAL, U_BPT_OPEN, 0x3009, 0x3008, false},
        // Unassigned code points have the default classes of their blocks.
        {0x05C8, U_RIGHT_TO_LEFT, U_BPT_NONE, 0x05C8, 0x05C8, false},         // Hebrew
        {0x07B2, U_RIGHT_TO_LEFT_ARABIC, U_BPT_NONE, 0x07B2, 0x07B2, false},  // Thaana
        {0xFDD0, U_BOUNDARY_NEUTRAL, U_BPT_NONE, 0xFDD0, 0xFDD0, false},      // noncharacter
        {0x10FFFF, U_BOUNDARY_NEUTRAL, U_BPT_NONE, 0x10FFFF, 0x10FFFF, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bidi_class(c.cp), c.bidi_class) << hex(c.cp);
        EXPECT_EQ(bracket_type(c.cp), c.bracket_type) << hex(c.cp);
        EXPECT_EQ(paired_bracket(c.cp), c.paired) << hex(c.cp);
        EXPECT_EQ(canonical_bracket(c.cp), c.canonical) << hex(c.cp);
        EXPECT_EQ(is_mark(c.cp), c.mark) << hex(c.cp);
    }
}

// One function of the script and ICU's value of it.
struct Property {
    const char* function;
    // The page's value `v` as an integer; -1 for a value of the wrong kind.
    const char* as_int;
    std::function<int(UChar32)> icu;
    bool gives_code_point = false;  // shown as U+XXXX in a failure
};

void PrintTo(const Property& property, std::ostream* out) {
    *out << property.function;
}

class BidiDataMatchesIcu : public testing::TestWithParam<Property> {};

// A function's values over every code point, made integers by `asInt`.
constexpr const char* OVER_EVERY_CODE_POINT = R"((function (f, asInt) {
  const values = new Int32Array(0x110000);
  for (let cp = 0; cp < 0x110000; cp++) {
    values[cp] = asInt(f(cp));
  }
  return values;
}))";

// Each function over every code point in one call, compared with ICU; the
// first few code points that differ are named.
TEST_P(BidiDataMatchesIcu, ForEveryCodePoint) {
    const Property& property = GetParam();
    const std::vector<std::int32_t> page =
        evaluate_int32_array(std::string(OVER_EVERY_CODE_POINT) + "(" + property.function +
                             ", (v) => " + property.as_int + ")");
    ASSERT_EQ(page.size(), static_cast<std::size_t>(CODE_POINT_COUNT));
    int differences = 0;
    for (UChar32 cp = 0; cp < CODE_POINT_COUNT; ++cp) {
        const int icu = property.icu(cp);
        if (page[cp] != icu && ++differences <= 5) {
            const auto show = [&](int value) {
                return property.gives_code_point && value >= 0 ? hex(value) : std::to_string(value);
            };
            ADD_FAILURE() << property.function << "(" << hex(cp) << ") is " << show(page[cp])
                          << ", ICU gives " << show(icu);
        }
    }
    EXPECT_EQ(differences, 0) << "code points where " << property.function << " differs";
}

constexpr const char* INTEGER = "Number.isInteger(v) ? v : -1";

INSTANTIATE_TEST_SUITE_P(
    Functions, BidiDataMatchesIcu,
    testing::Values(Property{"bidiClass", INTEGER, bidi_class},
                    Property{"bracketType", INTEGER, bracket_type},
                    Property{"pairedBracket", INTEGER, paired_bracket, true},
                    Property{"canonicalBracket", INTEGER, canonical_bracket, true},
                    Property{"isMark", "v === true ? 1 : v === false ? 0 : -1",
                             [](UChar32 cp) { return is_mark(cp) ? 1 : 0; }}),
    [](const testing::TestParamInfo<Property>& info) { return info.param.function; });

}  // namespace
}  // namespace verrantel::bidi_data
