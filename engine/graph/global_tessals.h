// global_tessals.h: the Tessals that apply to every page of a site, in their three classes, with
// the number of pages each failed on.
#pragma once

#include "core/assertion_node.h"
#include "engine/storage/site_folders.h"

#include <cstdint>
#include <mutex>
#include <vector>

/// The global Tessals of one link graph: text rules, plug-in rules and link and feature rules,
/// each rule with its failure count. A rule is known by its flag word and text.
///
/// Every operation takes the object's own lock (the plug-in lock), which nests inside the
/// graph's main lock and under which nothing else is called; the scans work on copies.
class CGlobalTessals
{
public:
    /// Replaces the rules by copies of the given ones, sorted into their classes, each
    /// undecided: a global rule is decided page by page, never for the site. With keep_counts,
    /// a rule that was already there keeps its failure count; otherwise (and for a new rule)
    /// the given count is taken.
    void assign(const TessalList& rules, bool keep_counts);
    void clear();
    /// Empties out, then fills it with copies: the link and feature rules, the text rules, then
    /// the plug-in rules.
    void copy_all(TessalList& out) const;
    std::vector<CAssertionNode> text_rules() const;
    std::vector<CAssertionNode> plugin_rules() const;
    std::vector<CAssertionNode> link_rules() const;
    bool has_plugin_rules() const;
    bool empty() const;
    /// True when a rule with the record's flag word and text is among them.
    bool contains(const CAssertionNode& record) const;
    /// One more failure of that rule; false when there is no such rule (any more).
    bool add_failure(const CAssertionNode& rule);
    /// One failure less of the first such rule that has one; false when none has.
    bool remove_failure(const CAssertionNode& record);

private:
    const CAssertionNode* find(const CAssertionNode& rule) const;
    CAssertionNode* find(const CAssertionNode& rule);
    std::vector<CAssertionNode>& class_of(const CAssertionNode& rule);
    const std::vector<CAssertionNode>& class_of(const CAssertionNode& rule) const;

    std::vector<CAssertionNode> m_text;
    std::vector<CAssertionNode> m_plugin;
    std::vector<CAssertionNode> m_link;
    mutable std::mutex m_lock;
};
