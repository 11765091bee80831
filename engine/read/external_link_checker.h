// external_link_checker.h: one thread of a site manager's external-link phase and its controller.
#pragma once

#include "engine/bus/worker_control.h"

class CLinkGraph;
class CSiteManager;

/// One external-link checker: a thread that takes nodes from the site manager's external-link
/// queue and lets the link graph test each, until the queue is empty, link checking is switched
/// off or the checker is stopped. The last checker to end publishes event 5 (with 1 when the
/// phase was stopped, else 0); the others event 16 with the number still running.
///
/// The controller side (start, pause, stop, cancel) runs on the user-interface thread. stop
/// switches the graph's link checking off and aborts every check in progress; cancel aborts
/// this checker's own check only. The checker holds its lock only while it takes a node.
class CExternalLinkChecker
{
public:
    CExternalLinkChecker(CSiteManager& owner, int slot_index);
    /// Cancels a live thread and waits for it.
    ~CExternalLinkChecker() = default;
    CExternalLinkChecker(const CExternalLinkChecker&) = delete;
    CExternalLinkChecker& operator=(const CExternalLinkChecker&) = delete;

    /// Resumes a live thread or begins a new one, counted as running by the owner before it
    /// exists so that a checker ending at once never takes itself for the last. With counted the
    /// caller has counted it already (starting several at once). False when no thread runs
    /// afterwards.
    bool start(bool counted = false);
    void pause() { m_control.pause(); }
    /// Ends the whole phase (link checking off, every check aborted) and waits for this thread.
    void stop() { m_control.stop(); }
    /// Ends this thread only and waits for it.
    void cancel() { m_control.cancel(); }
    int get_state() const { return m_control.get_state(); }
    int slot_index() const { return m_control.slot_index(); }

private:
    void thread_body(CWorkerControl& control);
    void on_stop(StopKind kind);
    /// Event 5, with 1 when the phase was stopped.
    void publish_phase_end();

    CSiteManager& m_owner;
    CLinkGraph& m_graph;
    CWorkerControl m_control; // last: the thread is joined before the members above go
};
