// source_view_services.h: what the reading engine needs of the Source View editor, so that a
// transfer job can load a page into it without knowing the GUI.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

/// The Source View editor as a transfer job sees it. The GUI's editor implements it; the agent
/// and the tests use CMemorySourceView.
///
/// Both calls come on the job's thread with no lock of the job held. An implementation that owns
/// a window carries the call to its own thread (a send is served while the user-interface thread
/// waits in the job's stop, so this cannot deadlock) and must not stop or delete the job from
/// inside the call.
class CSourceViewServices
{
public:
    /// The editor's text limit during a load.
    static constexpr std::size_t kLoadLimit = 0x80000; // 524,288 bytes

    virtual ~CSourceViewServices() = default;

    /// Raises the editor's text limit to bytes before a load starts.
    virtual void set_text_limit(std::size_t bytes) = 0;
    /// The loaded page. truncated is true when the page held more than the limit and text is
    /// only its first part: the editor then tells the user that the text was cut and that saving
    /// it loses the rest. A page that fits arrives whole with truncated false.
    virtual void stream_in(std::string_view text, bool truncated) = 0;
};

/// An editor that keeps the loaded text in memory, for the agent and the tests. Like the real
/// control it holds at most its text limit and reports a text cut to fit as truncated. Safe
/// from any thread.
class CMemorySourceView final : public CSourceViewServices
{
public:
    void set_text_limit(std::size_t bytes) override
    {
        const std::lock_guard lock(m_lock);
        m_limit = bytes;
    }

    void stream_in(std::string_view text, bool truncated) override
    {
        const std::lock_guard lock(m_lock);
        if (text.size() > m_limit)
        {
            text = text.substr(0, m_limit);
            truncated = true;
        }
        m_text.assign(text);
        m_truncated = truncated;
        ++m_loads;
    }

    std::string text() const
    {
        const std::lock_guard lock(m_lock);
        return m_text;
    }
    /// Whether the last load was cut.
    bool truncated() const
    {
        const std::lock_guard lock(m_lock);
        return m_truncated;
    }
    std::size_t text_limit() const
    {
        const std::lock_guard lock(m_lock);
        return m_limit;
    }
    /// Number of texts streamed in so far.
    int loads() const
    {
        const std::lock_guard lock(m_lock);
        return m_loads;
    }

private:
    mutable std::mutex m_lock;
    std::string m_text;
    std::size_t m_limit = 0x7fff; // a fresh control's limit, until a load raises it
    bool m_truncated = false;
    int m_loads = 0;
};
