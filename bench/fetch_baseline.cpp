// fetch_baseline: fetches a list of URLs with plain libcurl, the yardstick read_site is held to,
// or with the engine's own reader, to show what the reader costs over plain libcurl.
//
//     fetch_baseline [--connections N] [--reader] [FILE]
//
// Reads one URL a line from FILE (standard input when FILE is missing or "-") and fetches them
// all over N parallel keep-alive HTTP/1.1 connections, following no redirects; bodies are
// counted and thrown away. With --reader the same is done by N threads, each opening pages with
// the engine's reader (CVFile) as a parsing agent does and reading them to the end. Standard
// error gets the URLs, bytes, failures, connections opened (plain libcurl only), seconds, pages
// per second and peak memory. The exit status is 1 when any transfer failed (a status code
// other than 2xx is not a failure: a missing page is a page the reader fetches too).
#include "engine/io/internet_session.h"
#include "engine/io/vfile.h"

#include <curl/curl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr std::size_t kMaxURLLength = 65536;
constexpr long kMaxConnections = 1000;
constexpr int kFailuresShown = 5;

int usage()
{
    std::fprintf(stderr, "usage: fetch_baseline [--connections N] [--reader] [FILE]\n");
    return 2;
}

std::size_t count_body(char*, std::size_t size, std::size_t count, void* user)
{
    *static_cast<std::uint64_t*>(user) += size * count;
    return size * count;
}

// One URL a line; blank lines are skipped and a trailing CR is dropped. A line longer than any
// URL worth fetching is an error rather than an ever-growing buffer.
bool read_urls(std::FILE* in, const char* name, std::vector<std::string>& urls)
{
    std::string line;
    std::size_t line_number = 1;
    for (int c = std::getc(in); c != EOF; c = std::getc(in))
    {
        if (c != '\n')
        {
            if (line.size() == kMaxURLLength)
            {
                std::fprintf(stderr, "fetch_baseline: %s:%zu: line too long\n", name, line_number);
                return false;
            }
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            urls.push_back(line);
        line.clear();
        ++line_number;
    }
    if (std::ferror(in))
    {
        std::fprintf(stderr, "fetch_baseline: %s: %s\n", name, std::strerror(errno));
        return false;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (!line.empty())
        urls.push_back(line);
    return true;
}

bool set_up_easy(CURL* easy, std::uint64_t& bytes)
{
    // The environment's proxy settings would measure the proxy instead of the server.
    return curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 10000L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 60000L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, count_body) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bytes) == CURLE_OK;
}

struct CFigures
{
    std::uint64_t bytes = 0;
    std::size_t failed = 0;
    std::size_t not_2xx = 0;
    long connects = 0; // new connections: more than N means keep-alive failed somewhere
};

// Keeps every handle busy: a handle that finishes takes the next URL at once, and its
// connection goes back to the multi handle's cache for the next transfer to reuse.
bool fetch_all(const std::vector<std::string>& urls, long connections, CFigures& figures)
{
    CURLM* multi = curl_multi_init();
    if (multi == nullptr)
        return false;
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, connections);
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, connections);
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, connections);
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, long{CURLPIPE_NOTHING});

    const std::size_t handle_count = std::min(urls.size(), static_cast<std::size_t>(connections));
    std::vector<CURL*> handles;
    std::vector<std::size_t> url_of(handle_count);
    bool ok = true;
    std::size_t next = 0;
    for (std::size_t i = 0; i < handle_count && ok; ++i)
    {
        CURL* easy = curl_easy_init();
        if (easy == nullptr)
        {
            ok = false;
            break;
        }
        handles.push_back(easy);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &url_of[i]);
        url_of[i] = next;
        ok = set_up_easy(easy, figures.bytes) &&
             curl_easy_setopt(easy, CURLOPT_URL, urls[next++].c_str()) == CURLE_OK &&
             curl_multi_add_handle(multi, easy) == CURLM_OK;
    }

    int running = 1;
    while (ok && running > 0)
    {
        CURLMcode code = curl_multi_perform(multi, &running);
        if (code == CURLM_OK && running > 0)
            code = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        if (code != CURLM_OK)
        {
            std::fprintf(stderr, "fetch_baseline: %s\n", curl_multi_strerror(code));
            ok = false;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
        {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            std::size_t* index = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &index);
            long connects = 0;
            if (curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
                figures.connects += connects;
            if (message->data.result != CURLE_OK)
            {
                if (figures.failed++ < kFailuresShown)
                    std::fprintf(stderr, "fetch_baseline: %s: %s\n", urls[*index].c_str(),
                                 curl_easy_strerror(message->data.result));
            }
            else
            {
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                if (status < 200 || status > 299)
                    ++figures.not_2xx;
            }
            curl_multi_remove_handle(multi, easy);
            if (next < urls.size())
            {
                *index = next;
                if (curl_easy_setopt(easy, CURLOPT_URL, urls[next++].c_str()) != CURLE_OK ||
                    curl_multi_add_handle(multi, easy) != CURLM_OK)
                {
                    ok = false;
                    break;
                }
                running = 1; // the handle just added has not been counted yet
            }
        }
    }
    for (CURL* easy : handles)
    {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    return ok;
}

// The engine's reader on each of N threads, taking the next URL as it finishes one; each keeps
// its connection in the reader's own cache between pages.
bool fetch_all_with_reader(const std::vector<std::string>& urls, long connections,
                           CFigures& figures)
{
    std::atomic<std::size_t> next{0};
    std::mutex figures_lock;
    const auto fetch = [&]
    {
        std::uint64_t bytes = 0;
        std::size_t failed = 0;
        std::size_t not_2xx = 0;
        CVFile file;
        std::vector<char> piece(std::size_t{64} * 1024);
        for (std::size_t i = next++; i < urls.size(); i = next++)
        {
            CError err;
            file.open_page(urls[i], err);
            const int status = file.request_data().get_status_code();
            if (status == 0)
            {
                if (failed++ < kFailuresShown)
                    std::fprintf(stderr, "fetch_baseline: %s: code %d\n", urls[i].c_str(),
                                 err.get_code());
                file.close(err);
                continue;
            }
            if (status < 200 || status > 299)
                ++not_2xx;
            for (bool more = err.ok(); more;)
            {
                std::size_t count = piece.size();
                const bool end = file.read(piece, count, err);
                bytes += count;
                more = count > 0 && !(end && file.at_end());
            }
            CError buffer_status;
            file.copy_status(buffer_status);
            if (buffer_status.failed() && failed++ < kFailuresShown)
                std::fprintf(stderr, "fetch_baseline: %s: code %d while reading\n", urls[i].c_str(),
                             buffer_status.get_code());
            file.close(err, true);
        }
        const std::lock_guard lock(figures_lock);
        figures.bytes += bytes;
        figures.failed += failed;
        figures.not_2xx += not_2xx;
    };
    std::vector<std::thread> threads;
    const std::size_t thread_count = std::min(urls.size(), static_cast<std::size_t>(connections));
    for (std::size_t t = 0; t < thread_count; ++t)
        threads.emplace_back(fetch);
    for (std::thread& thread : threads)
        thread.join();
    figures.connects = -1; // the reader does not say
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    long connections = 4;
    bool reader = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--connections") == 0 && i + 1 < argc)
        {
            char* end = nullptr;
            connections = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || connections < 1 || connections > kMaxConnections)
            {
                std::fprintf(stderr, "fetch_baseline: connections must be 1 to %ld\n",
                             kMaxConnections);
                return 2;
            }
        }
        else if (std::strcmp(argv[i], "--reader") == 0)
            reader = true;
        else if ((argv[i][0] == '-' && argv[i][1] != '\0') || file != nullptr)
            return usage(); // an unknown option, or a second file
        else
            file = argv[i];
    }

    std::vector<std::string> urls;
    const bool from_stdin = file == nullptr || std::strcmp(file, "-") == 0;
    std::FILE* in = from_stdin ? stdin : std::fopen(file, "rb");
    if (in == nullptr)
    {
        std::fprintf(stderr, "fetch_baseline: %s: %s\n", file, std::strerror(errno));
        return 1;
    }
    const bool read = read_urls(in, from_stdin ? "standard input" : file, urls);
    if (!from_stdin)
        std::fclose(in);
    if (!read)
        return 1;

    if (reader)
        internet_global_init();
    else if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    {
        std::fprintf(stderr, "fetch_baseline: libcurl failed to start\n");
        return 1;
    }
    CFigures figures;
    const auto started = std::chrono::steady_clock::now();
    const bool ok = reader ? fetch_all_with_reader(urls, connections, figures)
                           : fetch_all(urls, connections, figures);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (reader)
        close_internet_access();
    else
        curl_global_cleanup();
    if (!ok)
    {
        std::fprintf(stderr, "fetch_baseline: the transfers could not be run\n");
        return 1;
    }

    rusage usage_info{};
    ::getrusage(RUSAGE_SELF, &usage_info);
    const double per_second = seconds > 0 ? static_cast<double>(urls.size()) / seconds : 0.0;
    std::fprintf(stderr, "URLs %zu\nbytes %llu\nfailed %zu\nnot 2xx %zu\n", urls.size(),
                 static_cast<unsigned long long>(figures.bytes), figures.failed, figures.not_2xx);
    if (figures.connects >= 0)
        std::fprintf(stderr, "connections opened %ld\n", figures.connects);
    std::fprintf(stderr, "seconds %.3f\npages per second %.1f\npeak memory %ld KB\n", seconds,
                 per_second, usage_info.ru_maxrss);
    return figures.failed == 0 ? 0 : 1;
}
