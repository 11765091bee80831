// tessal_flags.h: the one text form of a Tessal's flag word, shown by every list, report page and
// log, and the flag word read back from that text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// "Presence Of " or "Absence Of ", the kind text of the first kind bit (in the order display
/// text, tag text, link, form, frame, applet, JavaScript, ActiveX, VB Script, custom), then
/// " (Case Sensitive)" and " (Check Frames)" for their bits.
std::string describe_flags(std::int32_t flags);

/// The flag word of a description; an empty text gives 0. For every well-formed word (one kind
/// bit, no unknown bits) flags_from_description(describe_flags(w)) == w.
std::int32_t flags_from_description(std::string_view text);
