// The link cleaner: the tracker-free variant of a captured web link.
//
// An http or https link with a query loses every query pair whose name marks
// tracking; what stays is written back in application/x-www-form-urlencoded
// form. The result exists only when it differs from the captured text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace verrantel {

// Lower-case name prefixes that mark a tracking pair.
inline constexpr std::array<std::string_view, 11> TRACKING_PREFIXES = {
    "utm_", "pk_", "piwik_", "matomo_", "mtm_", "ga_", "mc_", "oly_", "hsa_", "__hs", "vero_",
};

// Lower-case names that mark a tracking pair when they are the whole name.
// A constant table: nothing to build at run time, so nothing to race on.
inline constexpr std::array<std::string_view, 35> TRACKING_PARAMS = {
    "fbclid",
    "gclid",
    "dclid",
    "gbraid",
    "wbraid",
    "msclkid",
    "twclid",
    "igshid",
    "yclid",
    "_hsenc",
    "_hsmi",
    "_ga",
    "_gl",
    "mkt_tok",
    "wickedid",
    "scid",
    "s_cid",
    "elqtrack",
    "elqtrackid",
    "hsctatracking",
    "mibextid",
    "fb_action_ids",
    "fb_action_types",
    "fb_source",
    "action_object_map",
    "action_type_map",
    "action_ref_map",
    "oft_id",
    "oft_k",
    "oft_lk",
    "vgo_ee",
    "trk_contact",
    "trk_msg",
    "trk_module",
    "trk_sid",
};

// True when the decoded query name, mapped to lower case with the full
// Unicode mapping, begins with one of TRACKING_PREFIXES or equals one of
// TRACKING_PARAMS.
bool is_tracking_param(std::string_view name);

// Whether the URL parser can read an http or https scheme from the text: as
// it reads, leading C0 controls and spaces are skipped, tabs and newlines are
// dropped anywhere, and the letters before the first ":" are the scheme in
// any case. False only for texts that fail to parse or name another scheme;
// clean_url turns those away before it copies them (a captured text can be
// hundreds of megabytes).
bool may_name_web_scheme(std::string_view text);

// The link without its tracking pairs and with its query re-encoded, or
// nothing: for a text (trimmed of Unicode white space first) that is not an
// absolute http or https link with at least one query pair, and for a link
// whose cleaned form is exactly the trimmed text.
std::optional<std::string> clean_url(std::string_view text);

}  // namespace verrantel
