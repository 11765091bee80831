#include "engine/read/site_map_file.h"

#include "core/site_values.h"
#include "core/url.h"
#include "engine/graph/link_graph.h"
#include "engine/graph/site_map_progress.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "platform/folders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A site map bigger than this is not read into memory: 2 GB is also the largest any int of the
// format can count.
constexpr std::uint64_t kMaxSiteMapBytes = 2ull * 1024 * 1024 * 1024;

// A site-map file open for reading, closed when it goes.
class CSiteMapFile
{
public:
    explicit CSiteMapFile(const std::string& path)
        : m_fd(::open(to_native_path(path).c_str(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~CSiteMapFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CSiteMapFile(const CSiteMapFile&) = delete;
    CSiteMapFile& operator=(const CSiteMapFile&) = delete;

    /// Opens and checks the file: false, with why, when it cannot be read as a site map.
    bool check(std::uint64_t& size, std::string& why) const
    {
        if (m_fd < 0)
        {
            why = std::strerror(errno);
            return false;
        }
        struct stat st
        {
        };
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        {
            why = "not a regular file";
            return false;
        }
        if (static_cast<std::uint64_t>(st.st_size) > kMaxSiteMapBytes)
        {
            why = "larger than 2 GB";
            return false;
        }
        size = static_cast<std::uint64_t>(st.st_size);
        return true;
    }
    /// Reads up to size bytes; 0 at the end of the file. A read error throws CReadError.
    std::size_t read(char* out, std::size_t size) const
    {
        for (;;)
        {
            const ssize_t n = ::read(m_fd, out, size);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                throw CReadError{std::strerror(errno)};
        }
    }

    /// A failed read of the file, as opposed to a damaged record in it.
    struct CReadError
    {
        std::string why;
    };

private:
    int m_fd;
};

// Reads the header and the site-settings record from the archive into the site.
SiteMapLoad load_from_archive(CArchive& ar, CSiteInfo& site, CSiteMapError& error)
{
    try
    {
        const std::int32_t magic = ar.read_int();
        const std::int32_t version = ar.read_int();
        if (magic != kSiteMapMagic || !is_readable_site_map_version(version))
            return SiteMapLoad::Incompatible;
        set_file_version(version);
        site.Serialize(ar);
    }
    catch (const CArchiveException& e)
    {
        send_site_map_busy(false);
        error.cause = e.cause();
        error.message = e.what();
        return SiteMapLoad::Failed;
    }
    catch (const std::bad_alloc&)
    {
        send_site_map_busy(false);
        error.cause = CArchiveException::Cause::Generic;
        error.message = "memory ran short";
        return SiteMapLoad::Failed;
    }
    return SiteMapLoad::Loaded;
}

void write_site(CArchive& ar, CSiteInfo& site)
{
    ar.write_int(kSiteMapMagic);
    ar.write_int(kSiteMapVersion);
    // The normalised form of what the site was read with.
    std::vector<std::string> servers = get_other_servers();
    const std::vector<std::string>& patterns = get_server_patterns();
    servers.insert(servers.end(), patterns.begin(), patterns.end());
    site.servers = std::move(servers);
    site.Serialize(ar);
}
} // namespace

bool is_readable_site_map_version(std::int32_t version)
{
    return version == 1 || version == 4 || version == 5 || version == 6;
}

std::string site_map_bytes(CSiteInfo& site, const std::string& path)
{
    CArchive ar = CArchive::for_storing(path);
    if (CSiteManager* manager = site.site_manager())
    {
        // Generous: the pages of the buffer that the records do not fill are never touched.
        constexpr std::size_t kBytesPerNode = 512;
        constexpr std::size_t kBytesPerTreeNode = 128;
        ar.reserve(4096 + manager->graph().node_count() * kBytesPerNode +
                   manager->remote_directory().node_count() * kBytesPerTreeNode);
    }
    write_site(ar, site);
    return ar.take_bytes();
}

bool save_site_map(CSiteInfo& site, const std::string& path, CSiteMapError& error,
                   bool* marks_dropped)
{
    if (marks_dropped != nullptr)
        *marks_dropped = site.site_manager() != nullptr &&
                         site.site_manager()->remote_directory().has_marked_files();
    std::string bytes;
    try
    {
        bytes = site_map_bytes(site, path);
    }
    catch (const CArchiveException& e)
    {
        send_site_map_busy(false);
        error.cause = e.cause();
        error.message = e.what();
        return false;
    }
    if (!write_file_atomically(to_native_path(path), bytes, 0600))
    {
        error.cause = CArchiveException::Cause::WriteFailed;
        error.message = to_native_path(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

SiteMapLoad load_site_map(const std::string& path, CSiteInfo& site, CSiteMapError& error)
{
    site.reset(1, 1);
    // The file is read a window at a time as the records need it, so a big site map costs the
    // memory of its graph and not that of its bytes as well.
    const CSiteMapFile file(path);
    std::uint64_t size = 0;
    std::string why;
    if (file.check(size, why))
    {
        CArchive ar = CArchive::for_loading(
            [&file](char* out, std::size_t n) { return file.read(out, n); }, size, path);
        try
        {
            return load_from_archive(ar, site, error);
        }
        catch (const CSiteMapFile::CReadError& e)
        {
            send_site_map_busy(false);
            why = e.why;
        }
    }
    error.cause = CArchiveException::Cause::None;
    error.message = to_native_path(path) + ": " + why;
    return SiteMapLoad::Failed;
}

SiteMapLoad load_site_map_bytes(std::string bytes, const std::string& path, CSiteInfo& site,
                                CSiteMapError& error)
{
    site.reset(1, 1);
    CArchive ar = CArchive::for_loading(std::move(bytes), path);
    return load_from_archive(ar, site, error);
}
