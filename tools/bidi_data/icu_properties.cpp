#include "icu_properties.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <array>
#include <stdexcept>
#include <string>

namespace verrantel::bidi_data {

int bidi_class(UChar32 cp) {
    return u_charDirection(cp);
}

int bracket_type(UChar32 cp) {
    return u_getIntPropertyValue(cp, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
}

UChar32 paired_bracket(UChar32 cp) {
    return u_getBidiPairedBracket(cp);
}

UChar32 canonical_bracket(UChar32 cp) {
    if (bracket_type(cp) == U_BPT_NONE) {
        return cp;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU has no NFD normalizer: ") + u_errorName(status));
    }
    // The full canonical decomposition: a code point whose decomposition is
    // one code point is canonically equivalent to that one alone.
    std::array<UChar, 8> decomposition{};
    const int32_t length =
        unorm2_getDecomposition(nfd, cp, decomposition.data(), decomposition.size(), &status);
    if (U_FAILURE(status) || length <= 0) {
        return cp;  // no decomposition (or one longer than any single code point)
    }
    int32_t i = 0;
    UChar32 first = 0;
    U16_NEXT(decomposition.data(), i, length, first);
    return i == length ? first : cp;
}

bool is_mark(UChar32 cp) {
    return (U_GET_GC_MASK(cp) & U_GC_M_MASK) != 0;
}

}  // namespace verrantel::bidi_data
