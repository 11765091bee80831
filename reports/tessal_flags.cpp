// tessal_flags.cpp: the description text of a Tessal flag word and its reading back.
#include "reports/tessal_flags.h"

#include "core/assertion_node.h"

#include <algorithm>
#include <array>
#include <utility>

namespace
{
constexpr std::string_view kPresence = "Presence Of ";
constexpr std::string_view kAbsence = "Absence Of ";
constexpr std::string_view kCaseSensitive = " (Case Sensitive)";
constexpr std::string_view kCheckFrames = " (Check Frames)";

using KindText = std::pair<std::int32_t, std::string_view>;

// The order in which a word's kind bit is looked for when it is described.
constexpr std::array<KindText, 10> kDescribeOrder{{
    {kTessalDisplayText, "Display Text"},
    {kTessalTagText, "Tag Text"},
    {kTessalLink, "Link"},
    {kTessalForm, "Form"},
    {kTessalFrame, "Frame"},
    {kTessalJavaApplet, "Java Applet"},
    {kTessalJavaScript, "JavaScript"},
    {kTessalActiveX, "ActiveX Control"},
    {kTessalVBScript, "VB Script"},
    {kTessalCustom, "Custom Tessal"},
}};

// The order in which a description's kind text is matched: no text here is a prefix of a later
// one ("Form" before "Frame", "Link" last), so the first match is the right one.
constexpr std::array<KindText, 10> kReadOrder{{
    {kTessalDisplayText, "Display Text"},
    {kTessalTagText, "Tag Text"},
    {kTessalForm, "Form"},
    {kTessalFrame, "Frame"},
    {kTessalJavaApplet, "Java Applet"},
    {kTessalJavaScript, "JavaScript"},
    {kTessalActiveX, "ActiveX Control"},
    {kTessalVBScript, "VB Script"},
    {kTessalCustom, "Custom Tessal"},
    {kTessalLink, "Link"},
}};

bool cut_prefix(std::string_view& text, std::string_view prefix)
{
    if (!text.starts_with(prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}
} // namespace

std::string describe_flags(std::int32_t flags)
{
    std::string text((flags & kTessalPresence) ? kPresence : kAbsence);
    for (const auto& [bit, kind] : kDescribeOrder)
        if (flags & bit)
        {
            text += kind;
            break;
        }
    if (flags & kTessalCaseSensitive)
        text += kCaseSensitive;
    if (flags & kTessalCheckFrames)
        text += kCheckFrames;
    return text;
}

std::int32_t flags_from_description(std::string_view text)
{
    if (text.empty())
        return 0;
    std::int32_t flags = 0;
    if (cut_prefix(text, kPresence))
        flags |= kTessalPresence;
    else
        text.remove_prefix(std::min(text.size(), kAbsence.size()));
    for (const auto& [bit, kind] : kReadOrder)
        if (cut_prefix(text, kind))
        {
            flags |= bit;
            break;
        }
    if (cut_prefix(text, kCaseSensitive))
        flags |= kTessalCaseSensitive;
    if (text.starts_with(kCheckFrames))
        flags |= kTessalCheckFrames;
    return flags;
}
