// graph_owner.h: what the link graph asks of the site manager that owns it.
#pragma once

#include "core/error.h"

#include <cstdint>
#include <string>

class CGraphNode;

/// The link graph's view of its owner (the site manager). The graph holds a plain pointer set
/// after construction and never owns it; tests put a small fake behind it.
///
/// Locks: the graph may call every operation here while it holds its own main lock (always
/// after releasing its parse-queue lock), so an implementation may take its own locks (agent
/// array, pending count, deployment tree) but must never wait for a thread that takes the
/// graph's main lock, and must not call into the graph while it holds one of its own locks.
class CGraphOwner
{
public:
    /// Values of access_mode.
    static constexpr int kModeNone = 0;
    static constexpr int kModeLocalFolder = 1;
    static constexpr int kModeHTTP = 2;

    virtual ~CGraphOwner() = default;

    /// Called after every append to the parse queue, with the parse-queue lock released: counts
    /// one more pending node and starts an idle parsing agent when one is free. Any thread.
    virtual void wake_idle_agent() = 0;
    /// The two halves of wake_idle_agent, which the graph's own appends use:
    /// count_queued_node at the append, before another agent can take the node, so that the
    /// agent that takes it finds it counted; wake_counted_agent once the locks are released.
    virtual void count_queued_node() {}
    virtual void wake_counted_agent() { wake_idle_agent(); }
    /// 0 nothing read yet, 1 a local folder, 2 HTTP.
    virtual int access_mode() const = 0;
    /// The deepest level to read; 500000 reads the whole site.
    virtual std::int32_t level_limit() const = 0;
    /// The site-relative path of the starting page ("/index.html").
    virtual std::string starting_page() const = 0;
    /// True when the deployment tree holds a virus scanner verdict for the path; text gets it.
    virtual bool has_virus_text(const std::string& path, std::string& text) const = 0;
    /// The deployment mark of the path; 0 when the tree has no entry or it is not marked.
    virtual int deploy_flag_of(const std::string& path) const = 0;
    /// Sets the deployment mark of the path's own tree entry; failures go into status.
    virtual bool mark_for_deployment(const std::string& path, int mark, CError& status) = 0;
    /// The file size the deployment tree records for the path; 0 when unknown.
    virtual std::uint64_t file_size_of(const std::string& path) const = 0;
    /// Called under the graph's main lock when a node leaves the graph: every pointer the owner
    /// keeps to it (the external-link queue) goes, so no thread takes it afterwards.
    virtual void forget_node(const CGraphNode* /*node*/) {}
};
