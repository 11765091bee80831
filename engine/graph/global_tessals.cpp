// global_tessals.cpp: the global Tessals by class, and their failure counts.
#include "engine/graph/global_tessals.h"

#include <memory>

namespace
{
// Flags and text are a rule's identity. The result and failure count are left out, so a rule is
// still found after its count has changed.
bool same_rule(const CAssertionNode& a, const CAssertionNode& b)
{
    return a.flags == b.flags && a.text == b.text;
}
} // namespace

// The text test comes first, so a rule answering to both tests is filed as text. assign sorts in
// the same order; if the two differed, find would search the wrong list.
std::vector<CAssertionNode>& CGlobalTessals::class_of(const CAssertionNode& rule)
{
    if (rule.is_text_rule())
        return m_text;
    return rule.is_plugin_rule() ? m_plugin : m_link;
}

const std::vector<CAssertionNode>& CGlobalTessals::class_of(const CAssertionNode& rule) const
{
    if (rule.is_text_rule())
        return m_text;
    return rule.is_plugin_rule() ? m_plugin : m_link;
}

// Takes no lock: the caller must hold m_lock, and the pointer is good only while it does, since
// assign and clear replace the lists.
CAssertionNode* CGlobalTessals::find(const CAssertionNode& rule)
{
    for (CAssertionNode& r : class_of(rule))
    {
        if (same_rule(r, rule))
            return &r;
    }
    return nullptr;
}

const CAssertionNode* CGlobalTessals::find(const CAssertionNode& rule) const
{
    for (const CAssertionNode& r : class_of(rule))
    {
        if (same_rule(r, rule))
            return &r;
    }
    return nullptr;
}

void CGlobalTessals::assign(const TessalList& rules, bool keep_counts)
{
    // The new lists are built aside because find still has to search the old ones for their
    // counts.
    std::vector<CAssertionNode> text;
    std::vector<CAssertionNode> plugin;
    std::vector<CAssertionNode> link;
    std::lock_guard guard(m_lock);
    for (const auto& rule : rules)
    {
        if (!rule)
            continue;
        CAssertionNode copy = *rule;
        copy.result = kTessalUndecided;
        if (keep_counts)
        {
            // A rule stored with 3 failures keeps 3 even if the incoming record says 0. A rule not
            // stored before, or any rule when keep_counts is false, keeps the count it came with.
            if (const CAssertionNode* old = find(copy))
                copy.failure_count = old->failure_count;
        }
        if (copy.is_text_rule())
            text.push_back(std::move(copy));
        else if (copy.is_plugin_rule())
            plugin.push_back(std::move(copy));
        else
            link.push_back(std::move(copy));
    }
    m_text = std::move(text);
    m_plugin = std::move(plugin);
    m_link = std::move(link);
}

void CGlobalTessals::clear()
{
    std::lock_guard guard(m_lock);
    m_text.clear();
    m_plugin.clear();
    m_link.clear();
}

// Hands out separate copies, links first, then text and plugin rules; later count changes here do
// not reach them.
void CGlobalTessals::copy_all(TessalList& out) const
{
    out.clear();
    std::lock_guard guard(m_lock);
    for (const std::vector<CAssertionNode>* rules : {&m_link, &m_text, &m_plugin})
    {
        for (const CAssertionNode& rule : *rules)
            out.push_back(std::make_unique<CAssertionNode>(rule));
    }
}

// The copy is made before the guard releases the lock, so the caller can walk it without locking.
std::vector<CAssertionNode> CGlobalTessals::text_rules() const
{
    std::lock_guard guard(m_lock);
    return m_text;
}

std::vector<CAssertionNode> CGlobalTessals::plugin_rules() const
{
    std::lock_guard guard(m_lock);
    return m_plugin;
}

std::vector<CAssertionNode> CGlobalTessals::link_rules() const
{
    std::lock_guard guard(m_lock);
    return m_link;
}

bool CGlobalTessals::has_plugin_rules() const
{
    std::lock_guard guard(m_lock);
    return !m_plugin.empty();
}

bool CGlobalTessals::empty() const
{
    std::lock_guard guard(m_lock);
    return m_text.empty() && m_plugin.empty() && m_link.empty();
}

bool CGlobalTessals::contains(const CAssertionNode& record) const
{
    std::lock_guard guard(m_lock);
    return find(record) != nullptr;
}

// Only the first of several equal rules is counted; false means the rule is no longer, or never
// was, in the lists.
bool CGlobalTessals::add_failure(const CAssertionNode& rule)
{
    std::lock_guard guard(m_lock);
    CAssertionNode* found = find(rule);
    if (!found)
        return false;
    ++found->failure_count;
    return true;
}

bool CGlobalTessals::remove_failure(const CAssertionNode& record)
{
    std::lock_guard guard(m_lock);
    for (CAssertionNode& r : class_of(record))
    {
        // A match already at 0 is passed over, so counts never go negative. With equal rules at 0
        // and 2, the second drops to 1; with both at 0 the result is false.
        if (same_rule(r, record) && r.failure_count > 0)
        {
            --r.failure_count;
            return true;
        }
    }
    return false;
}
