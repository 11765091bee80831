// tessal_page_check.h: the Tessal check of one page while it is scanned: private copies of the
// rules that look at the page's text, and the text collected for plug-in rules.
#pragma once

#include "core/assertion_node.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CGraphNode;

/// The most text collected from one page for plug-in and content rules, whatever length a
/// server or the deployment tree announces.
constexpr std::size_t kMaxTessalContentBytes = 4 * 1024 * 1024;

/// The text classes of a token (which text rules look at it).
enum class TessalTextClass
{
    None,    // comment lines: collected, tested by no rule
    Tag,     // tags, script lines, map lines: kTessalTagText rules
    Display, // text runs and the title's text: kTessalDisplayText rules
};

/// A page's text as the tokenizer delivers it, kept for plug-in rules up to a size fixed when
/// the page is opened. The memory grows with the text that arrives, never with the announced
/// size, and stops at kMaxTessalContentBytes.
class CTessalContent
{
public:
    /// Collects nothing.
    CTessalContent() = default;
    /// Collects up to size bytes (at most kMaxTessalContentBytes); a size of 0 collects nothing.
    explicit CTessalContent(std::uint64_t size);

    /// Appends what still fits.
    void append(std::string_view text);
    bool is_collecting() const { return m_limit > 0; }
    /// The text so far, zero-terminated; null when nothing is collected.
    const char* data() const { return is_collecting() ? m_text.c_str() : nullptr; }
    std::size_t size() const { return m_text.size(); }
    std::size_t limit() const { return m_limit; }
    std::size_t capacity() const { return m_text.capacity(); }

private:
    std::string m_text;
    std::size_t m_limit = 0;
};

/// One rule as a scan works on it: a copy of the rule (its result is the scan's), the text to
/// search for (lower case for a rule that ignores case), and for a page's own rule its index in
/// the page's entries.
struct CTessalWork
{
    CAssertionNode rule;
    std::string search;
    std::size_t index = 0;
};

/// The state of one page's Tessal check, private to the agent that scans the page: made by
/// CLinkGraph::prepare_page_tessals, fed every token, and finished by
/// CLinkGraph::finish_page_tessals, which writes the results into the page under the graph's
/// main lock.
struct CTessalPageCheck
{
    CGraphNode* page = nullptr;
    std::string url; // the page's path, as plug-ins receive it
    int page_type = 0;
    std::vector<CTessalWork> own;         // the page's own rules (failure records left out)
    std::vector<CTessalWork> global_text; // copies of the global text rules
    CTessalContent content;

    /// Copies the rule for the scan.
    static CTessalWork work_of(const CAssertionNode& rule, std::size_t index = 0);
    /// The text check of one token: each undecided text rule of the token's class, global
    /// copies first, is decided when its text occurs in the token (a presence rule passes, an
    /// absence rule fails). Every token is appended to the content.
    void check_text(std::string_view text, TessalTextClass text_class);

private:
    void check_rules(std::vector<CTessalWork>& rules, std::string_view text, std::int32_t bit);

    std::string m_lowered; // the current token in lower case, made once per token when needed
    bool m_lowered_valid = false;
};

/// True when search occurs in the text at a position inside a tag (display_only false) or
/// outside every tag (display_only true), "<" opening and ">" closing a tag; with case or
/// without (ASCII). The search may run on across a tag's edge.
bool text_contains(bool display_only, bool case_sensitive, std::string_view text,
                   std::string_view search);
