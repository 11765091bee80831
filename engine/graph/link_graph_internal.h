// link_graph_internal.h: helpers that the link graph's source files share; not for other users.
#pragma once

#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"

#include <cstdint>

namespace link_graph_detail
{
/// One statistics change (event 12) with the op and the content flags.
inline void publish_stat(int op, std::int32_t flags = 0)
{
    CSubscriber::instance().publish(kEventStatistics, static_cast<WPARAM>(op),
                                    static_cast<LPARAM>(flags));
}
} // namespace link_graph_detail
