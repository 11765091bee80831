// tessal_page_check.cpp: the text check of a page's tokens and the page text for plug-ins.
#include "engine/graph/tessal_page_check.h"

#include "core/url.h"
#include "platform/ascii_case.h"

#include <algorithm>

// The minimum is taken in 64 bits before the cast, so a huge announced size cannot wrap to a small
// limit where size_t is narrower.
CTessalContent::CTessalContent(std::uint64_t size)
    : m_limit(static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxTessalContentBytes)))
{
}

void CTessalContent::append(std::string_view text)
{
    // Also keeps the subtraction below from wrapping. With a limit of 10 and 8 bytes held, a
    // 5-byte token adds its first 2 bytes.
    if (m_text.size() >= m_limit)
        return;
    m_text.append(text.substr(0, m_limit - m_text.size()));
}

CTessalWork CTessalPageCheck::work_of(const CAssertionNode& rule, std::size_t index)
{
    CTessalWork work{rule, rule.text, index};
    // Rules that ignore case are kept in lower case; a hand-made file may not be.
    if (rule.is_text_rule() && !rule.is_case_sensitive())
        lower_ascii(work.search);
    return work;
}

void CTessalPageCheck::check_rules(std::vector<CTessalWork>& rules, std::string_view text,
                                   std::int32_t bit)
{
    for (CTessalWork& work : rules)
    {
        CAssertionNode& rule = work.rule;
        // The first hit in the page settles a rule; later tokens skip it. A rule whose text does
        // not turn up leaves here undecided, absence rules included.
        if (rule.result != kTessalUndecided || (rule.flags & bit) == 0)
            continue;
        std::string_view haystack = text;
        if (!rule.is_case_sensitive())
        {
            if (!m_lowered_valid)
            {
                m_lowered.assign(text); // keeps its capacity from token to token
                lower_ascii(m_lowered);
                m_lowered_valid = true;
            }
            haystack = m_lowered;
        }
        // An empty search text is found in any token, so such a rule is decided by the first token
        // of its class.
        if (haystack.find(work.search) != std::string_view::npos)
            rule.result = rule.is_presence_rule() ? kTessalPassed : kTessalFailed;
    }
}

void CTessalPageCheck::check_text(std::string_view text, TessalTextClass text_class)
{
    content.append(text);
    if (text_class == TessalTextClass::None)
        return;
    const std::int32_t bit =
        text_class == TessalTextClass::Tag ? kTessalTagText : kTessalDisplayText;
    // Must be reset before the two passes, which share the lowered copy; otherwise they would
    // search the previous token's text.
    m_lowered_valid = false;
    check_rules(global_text, text, bit);
    check_rules(own, text, bit);
}

bool text_contains(bool display_only, bool case_sensitive, std::string_view text,
                   std::string_view search)
{
    bool in_tag = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '<')
        {
            in_tag = true;
            continue;
        }
        if (c == '>')
        {
            in_tag = false;
            continue;
        }
        // Skips positions on the wrong side. In "<b>b</b>", a search for "b" hits index 1 when
        // display_only is false and index 3 when it is true. The brackets themselves are passed
        // over above, so a search text starting with "<" or ">" finds nothing.
        if (in_tag == display_only)
            continue;
        const std::string_view rest = text.substr(i);
        if (case_sensitive ? starts_with(rest, search) : starts_with_no_case(rest, search))
            return true;
    }
    return false;
}
