// The URL parser, its setters and the link cleaner on any text. Whatever
// parses must serialise to a text that parses back to the same URL, before
// and after each setter; the query's pairs must survive being written and
// read again; a cleaned link must need no further cleaning; the link cleaner's
// quick scheme check must let every http or https URL through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "linkclean.h"
#include "url/form_urlencoded.h"
#include "url/url.h"

namespace {

using verrantel::fuzz::check;
namespace url = verrantel::url;

void check_round_trip(const url::Url& parsed, const char* after) {
    const std::string href = parsed.href();
    const auto again = url::parse(href);
    check(again.has_value(), after, href);
    check(again->href() == href, after, href + "\n" + again->href());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (auto parsed = url::parse(input)) {
        check_round_trip(*parsed, "serialising the parsed URL");
        if (parsed->scheme() == "http" || parsed->scheme() == "https") {
            check(verrantel::may_name_web_scheme(input), "the link cleaner's scheme check",
                  parsed->href());
        }

        const std::vector<url::QueryPair> pairs =
            url::parse_form_urlencoded(parsed->query().value_or(""));
        const std::string written = url::serialize_form_urlencoded(pairs);
        check(url::parse_form_urlencoded(written) == pairs, "reading written pairs", written);

        parsed->set_query_pairs(pairs);
        check_round_trip(*parsed, "setting the query pairs");
        parsed->set_query_pairs({});
        check_round_trip(*parsed, "setting no query pairs");
        parsed->remove_query();
        check_round_trip(*parsed, "removing the query");
    }

    if (const auto cleaned = verrantel::clean_url(input)) {
        check(!verrantel::clean_url(*cleaned).has_value(), "cleaning a cleaned link", *cleaned);
    }
    return 0;
}
