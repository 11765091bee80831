// site_map_progress.h: the progress messages of a site-map load or save, sent straight to the
// main window, with the message queue run after each.
#pragma once

#include <cstddef>

/// Passes whose percent the main window shows.
enum class SiteMapPass
{
    ReadNodes = 0,
    RelinkNodes = 1,
    WriteNodes = 2,
    ReadTree = 4,
    RelinkTree = 5,
    WriteTree = 6,
};

/// Shows (true) or hides the busy progress of the main window.
void send_site_map_busy(bool on);

/// One pass over total records: the k-th record (from 0) gives 100 * k / total + 1, and a message
/// goes out only when that value differs from the last one sent in the pass (starting from 0).
class CSiteMapPercent
{
public:
    CSiteMapPercent(SiteMapPass pass, std::size_t total) : m_pass(pass), m_total(total) {}
    void report(std::size_t k);

private:
    SiteMapPass m_pass;
    std::size_t m_total;
    std::size_t m_last = 0;
};
