#include "engine/read/transfer_job.h"

#include "core/url.h"
#include "core/utilities.h"
#include "engine/host/source_view_services.h"
#include "engine/io/vfile.h"
#include "engine/util/engine_utilities.h"
#include "platform/folders.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <span>
#include <string_view>

namespace
{
constexpr const char* kFailuresFile = "failures.txt";
} // namespace

CTransferJob::CTransferJob()
    : m_control([this](CWorkerControl& control) { transfer_thread(control); })
{
    // Both run under the controller's lock, so a stop never cancels a reader that is being
    // made or deleted.
    m_control.set_stop_hook(
        [this](StopKind)
        {
            CError ignored;
            if (m_source_reader)
                m_source_reader->set_cancel(1, ignored);
            if (m_destination_writer)
                m_destination_writer->set_cancel(1, ignored);
        });
    m_control.set_finish_hook(
        [this]
        {
            m_source_reader.reset();
            m_destination_writer.reset();
        });
}

CTransferJob::~CTransferJob()
{
    stop();
}

void CTransferJob::set_source(const std::string& source, int element_type)
{
    m_source = source;
    if (starts_with(m_source, "http"))
        apply_domino_url_options(element_type, m_source);
}

bool CTransferJob::start()
{
    const int state = get_state();
    if (state != kWorkerIdle && state != kWorkerFinished)
        return true; // a transfer runs (or is stopping): nothing to do
    return m_control.start(m_status);
}

void CTransferJob::stop()
{
    // The controller sets the stop request and cancels both readers under its lock, then waits
    // for the thread, checking every millisecond while it delivers this thread's messages.
    m_control.stop();
}

void CTransferJob::post(UINT msg, WPARAM wparam, LPARAM lparam) const
{
    if (m_owner != 0)
        post_message(m_owner, msg, wparam, lparam);
}

void CTransferJob::set_cancelled(std::string_view method)
{
    m_status.set(CError::kConnectionCancelled, "CTransferJob", method, m_source);
}

void CTransferJob::transfer_thread(CWorkerControl& control)
{
    bool succeeded = false;
    bool made = false;
    m_failures.clear();
    m_transfer_index = 0;
    m_connected = false;
    {
        auto lock = control.lock();
        try
        {
            m_source_reader = std::make_unique<CVFile>();
            m_source_reader->set_deadline(m_deadline_ms);
            if (!m_sources.empty() || !m_destination.empty())
                m_destination_writer = std::make_unique<CVFile>();
            made = true;
        }
        catch (const CError&)
        {
        }
        catch (const std::bad_alloc&)
        {
        }
        if (!made)
        {
            m_source_reader.reset();
            m_status.set(CError::kOutOfMemory, "CTransferJob", "transfer_thread", "UNKNOWN");
        }
    }
    if (made)
    {
        if (!m_sources.empty())
            succeeded = transfer_list(control);
        else
            succeeded = transfer_one();
    }

    // Decided under the lock, so the answer matches what a concurrent stop sees: either the
    // transfer ended before the stop request (and the owner is told), or the stop came first
    // and the outcome is a cancellation, whatever the readers returned after being cancelled.
    auto lock = control.lock();
    if (!is_running())
    {
        set_cancelled("transfer_thread");
        return;
    }
    if (succeeded)
        post(kMsgTransferDone, m_failures.size(), 0);
    else
        post(kMsgTransferFailed, reinterpret_cast<WPARAM>(this), 0);
}

bool CTransferJob::transfer_list(CWorkerControl& control)
{
    m_failures.clear();
    m_connected = false;
    m_transfer_index = 0;
    remove_failures();

    bool succeeded = false;
    bool connect_failed = false;
    const std::size_t pairs = std::min(m_sources.size(), m_destinations.size());
    for (std::size_t i = 0; i < pairs; ++i)
    {
        if (!control.should_continue())
            break;
        m_source = m_sources[i];
        m_destination = m_destinations[i];
        if (!m_connected && starts_with(m_source, "ftp"))
        {
            // One connection serves every FTP entry of the list.
            m_connected = true;
            m_status.reset();
            if (!m_source_reader->connect_ftp(m_source, m_status, m_ftp_user, m_ftp_password) ||
                m_status.failed())
            {
                connect_failed = true;
                break;
            }
            post(kMsgTransferConnected, 0, 0);
        }
        if (transfer_one())
            succeeded = true; // one success is enough
        else if (is_running())
            m_failures.push_back(m_source); // a cancelled entry did not fail
        ++m_transfer_index;
    }
    if (m_connected)
    {
        CError ignored;
        m_source_reader->close(ignored);
        m_source_reader->close_connection();
    }
    if (!m_failures.empty())
        write_failures();
    return succeeded && !connect_failed;
}

bool CTransferJob::transfer_one()
{
    m_status.reset();
    m_bytes_read = 0;
    m_truncated = false;
    CVFile& source = *m_source_reader;
    const bool ftp = starts_with(m_source, "ftp");
    const bool keep_connection = ftp && m_connected;

    if (starts_with(m_source, "http"))
    {
        m_final_address = source.open_page(m_source, m_status, m_posted);
    }
    else if (ftp)
    {
        if (keep_connection)
        {
            if (source.open_remote_file(m_source, false, m_status, true) && m_status.ok())
                post(kMsgTransferFileSize, static_cast<WPARAM>(m_transfer_index),
                     static_cast<LPARAM>(source.content_length()));
        }
        else
        {
            source.open_ftp_and_read(m_source, false, m_status, m_ftp_user, m_ftp_password);
        }
    }
    else
    {
        source.open(m_source, CVFile::kModeRead, m_status);
    }

    CVFile* destination = nullptr;
    if (m_status.ok() && !m_destination.empty() && m_destination_writer)
    {
        create_folder_path(m_destination, false);
        if (m_destination_writer->open(m_destination, CVFile::kModeCreate, m_status))
            destination = m_destination_writer.get();
    }

    bool ok = false;
    if (!is_running())
        set_cancelled("transfer_one");
    else if (m_status.ok())
        ok = destination != nullptr ? copy_to_file(source, *destination) : copy_to_buffer(source);

    CError ignored;
    if (keep_connection)
        source.close(ignored, true); // the connection stays for the next entry
    else
        source.close(ignored);
    if (destination != nullptr)
    {
        // A failed close of the written file loses data: it counts unless the transfer
        // already failed.
        CError close_status;
        if (!destination->close(close_status) && ok)
        {
            m_status = close_status;
            ok = false;
        }
    }
    if (!is_running())
    {
        set_cancelled("transfer_one");
        ok = false;
    }
    return ok;
}

bool CTransferJob::copy_to_file(CVFile& source, CVFile& destination)
{
    char block[kBlockSize + 1];
    std::int64_t total = 0;
    for (;;)
    {
        if (!is_running())
            return false; // the caller reports the cancellation
        std::size_t count = kBlockSize;
        source.read(std::span<char>(block, sizeof block), count, m_status);
        if (m_status.failed())
            return false;
        if (count > 0)
        {
            if (!destination.write(block, count, m_status))
                return false;
            total += static_cast<std::int64_t>(count);
            post(kMsgTransferProgress, static_cast<WPARAM>(m_transfer_index),
                 static_cast<LPARAM>(total));
        }
        if (count < kBlockSize)
            return m_status.ok();
    }
}

bool CTransferJob::copy_to_buffer(CVFile& source)
{
    std::unique_ptr<char[]> own;
    std::span<char> buffer;
    std::size_t wanted;
    if (m_buffer != nullptr)
    {
        buffer = std::span<char>(m_buffer, m_buffer_size);
        wanted = m_buffer_size;
    }
    else
    {
        wanted = CSourceViewServices::kLoadLimit;
        if (m_editor != nullptr)
            m_editor->set_text_limit(wanted);
        own.reset(new (std::nothrow) char[wanted + 1]);
        if (!own)
        {
            m_status.set(CError::kOutOfMemory, "CTransferJob", "transfer_one", m_source);
            return false;
        }
        buffer = std::span<char>(own.get(), wanted + 1);
    }

    std::size_t count = wanted;
    source.read(buffer, count, m_status);
    if (m_status.failed())
        return false;
    m_bytes_read = count;
    // A source that still has a byte after the buffer was filled was cut; the editor must be
    // told so, as saving the cut text would lose the rest of the page.
    unsigned char extra = 0;
    m_truncated = count == wanted && !source.at_end() && source.take_byte(extra);
    if (m_editor != nullptr && is_running())
        m_editor->stream_in(std::string_view(buffer.data(), count), m_truncated);
    return true;
}

void CTransferJob::remove_failures()
{
    if (m_failures_folder.empty())
        return;
    ::unlink((m_failures_folder + kFailuresFile).c_str());
    ::rmdir(m_failures_folder.c_str());
    m_failures_folder.clear();
    m_failures_path.clear();
}

void CTransferJob::write_failures()
{
    if (m_failures_folder.empty())
    {
        const std::string shared = user_temp_folder();
        if (shared.empty())
            return;
        std::string folder = shared + "transfer-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
            return;
        m_failures_folder = folder + "/";
    }
    std::string text;
    for (const std::string& failed : m_failures)
    {
        text += failed;
        text += "\r\n";
    }
    const std::string native = m_failures_folder + kFailuresFile;
    if (write_file_atomically(native, text, 0600))
        m_failures_path = to_model_path(native);
}
