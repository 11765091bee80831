#include "engine/read/external_link_checker.h"

#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"

#include <string>
#include <thread>

CExternalLinkChecker::CExternalLinkChecker(CSiteManager& owner, int slot_index)
    : m_owner(owner), m_graph(owner.graph()),
      m_control([this](CWorkerControl& control) { thread_body(control); }, slot_index)
{
    m_control.set_stop_hook([this](StopKind kind) { on_stop(kind); });
}

bool CExternalLinkChecker::start(bool counted)
{
    const int state = m_control.get_state();
    const bool new_thread = state == kWorkerIdle || state == kWorkerFinished;
    if (new_thread && !counted)
        m_owner.external_agent_started();
    if (!new_thread && counted)
        m_owner.external_agent_finished(); // a live thread is counted already
    CError status;
    const bool running = m_control.start(status);
    if (new_thread && !running && m_owner.external_agent_finished() == 0)
        publish_phase_end();
    return running;
}

void CExternalLinkChecker::publish_phase_end()
{
    CSubscriber::instance().publish(kEventExternalCheckDone,
                                    m_owner.external_phase_stopped() ? 1 : 0, 0);
}

void CExternalLinkChecker::on_stop(StopKind kind)
{
    // Under the controller's lock, which a checker holds only while it takes a node: the check
    // that runs is reached through its slot in the graph.
    if (kind == StopKind::Stop)
        m_graph.abort_link_checks();
    else
        m_graph.abort_link_check(slot_index());
}

void CExternalLinkChecker::thread_body(CWorkerControl& control)
{
    // The nodes this thread takes stay allocated while it runs, even when they leave the graph.
    const CLinkGraph::CNodeHold hold(m_graph);
    CError status;
    while (status.ok())
    {
        if (m_owner.external_queue_empty() || !m_graph.is_link_checking())
            break;
        if (!control.should_continue()) // a pause waits in here, holding no lock
            break;
        CGraphNode* node = nullptr;
        {
            const auto lock = control.lock();
            if (m_graph.is_link_checking())
                node = m_owner.remove_next_external_link(status);
        }
        if (node != nullptr && status.ok() && m_graph.is_link_checking())
        {
            std::string path;
            {
                const auto lock = m_graph.lock();
                path = node->path();
            }
            m_owner.set_current_external_url(path);
            CSubscriber::instance().publish(kEventCurrentURL, 0, 0);
            m_graph.check_link(node, slot_index(), status);
            m_owner.count_external_checked();
            CSubscriber::instance().publish(kEventCurrentURL, 0, 0);
        }
    }
    // An empty queue met at the take (another checker took the last link) ends the thread
    // normally; nothing else fails the status, since a check always leaves it good.
    const int remaining = m_owner.external_agent_finished();
    if (remaining == 0)
        publish_phase_end();
    else
        CSubscriber::instance().publish(kEventAgentEnded, static_cast<WPARAM>(remaining), 0);
}
