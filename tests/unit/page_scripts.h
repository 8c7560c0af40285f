// The page scripts that make the tail of a cut right-to-left text
// (src/bidi_data.js, then src/held_part.js) loaded into a JavaScriptCore
// context of their own, as the page loads them, and asked for tails many at
// a time.
#pragma once

#include <jsc/jsc.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace verrantel::test {

// A text and where it is cut (in UTF-16 code units).
struct CutText {
    std::u16string text;
    std::size_t cut = 0;
};

// What bidiTail answered for one cut text: the tail and the most code units
// the page's bound allows it (tailMost), or the error it threw (or a note
// that it returned no string).
struct TailAnswer {
    std::u16string tail;
    double most = -1;
    std::string error;
};

class PageScripts {
public:
    // Loads the scripts from `page_dir`. A script that is missing or throws
    // leaves error() non-empty, and the object must not be asked for tails.
    explicit PageScripts(const std::string& page_dir);

    const std::string& error() const { return error_; }

    // bidiTail(text, cut) for each cut text, in one call into the context;
    // `through_hold`: the tail that a clip's Hold adds after the cut (on
    // the text up to the bound with the bound's tail, beyond which a cut
    // never lies, and with the character that keeps the bidi algorithm on).
    std::vector<TailAnswer> tails(const std::vector<CutText>& cases, bool through_hold = false);

private:
    struct ContextUnref {
        void operator()(JSCContext* context) const { g_object_unref(context); }
    };

    // Evaluates `code` named `uri`; on an exception, records it and returns
    // false.
    bool evaluate(const std::string& code, const std::string& uri, std::string* result);

    std::unique_ptr<JSCContext, ContextUnref> context_;
    std::string error_;
};

}  // namespace verrantel::test
