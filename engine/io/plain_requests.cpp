// plain_requests.cpp: the server probe and the SMTP hand-over, each one blocking easy handle.
#include "engine/io/plain_requests.h"

#include "engine/io/internet_session.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
// Handed to on_probe_header as its user pointer. It refers to the caller's answer, which must
// therefore outlive the transfer.
struct CProbeState
{
    CServerProbeAnswer* answer;
};

// libcurl calls this once per header line. Each status line clears has_server_header, so after an
// interim "100 Continue" or a proxy's CONNECT reply only the last block decides. Status digits
// follow the first blank: "HTTP/1.1 200 OK" gives 200; a line without a blank leaves the status as
// it was.
std::size_t on_probe_header(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* state = static_cast<CProbeState*>(self);
    const std::size_t n = size * count;
    // libcurl's data carries no terminating zero; the copy supplies the one that atoi and
    // curl_strnequal rely on.
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0)
    {
        // A new status line: the headers that count are the ones after it.
        state->answer->answered = true;
        state->answer->has_server_header = false;
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos)
            state->answer->status = std::atoi(line.c_str() + blank + 1);
    }
    else if (n > 7 && curl_strnequal(line.c_str(), "server:", 7))
        state->answer->has_server_header = true;
    // Any other count than the one delivered would make libcurl fail the transfer.
    return n;
}

// The body is not wanted: ending the transfer at its first byte keeps the check short.
std::size_t on_probe_body(char*, std::size_t, std::size_t, void*)
{
    // libcurl then reports a write error, which probe_server disregards because the status line
    // has already set answered.
    return 0;
}

// Lets unique_ptr release the handle on every return path, early ones included.
struct CEasyDeleter
{
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// Read position within a message that is borrowed, not copied; the text must stay unchanged until
// the transfer ends.
struct CUpload
{
    const std::string* text;
    std::size_t at = 0;
};

// Hands out the message in pieces no larger than libcurl's buffer. With room for 16384, a message
// of 40000 bytes goes as 16384, 16384 and 7232; the next call returns 0, which tells libcurl that
// the upload is complete.
std::size_t on_mail_read(char* buffer, std::size_t size, std::size_t count, void* self)
{
    auto* upload = static_cast<CUpload*>(self);
    const std::size_t room = size * count;
    const std::size_t left = upload->text->size() - upload->at;
    const std::size_t n = left < room ? left : room;
    std::memcpy(buffer, upload->text->data() + upload->at, n);
    upload->at += n;
    return n;
}
struct CTextState
{
    CTextAnswer* answer;
    std::size_t limit;
    // Tells a stop made by on_text_body from other write failures, since libcurl's result code is
    // the same for both.
    bool too_large = false;
};

// A later status line overwrites an earlier one, so the status of the final answer remains.
std::size_t on_text_header(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* state = static_cast<CTextState*>(self);
    const std::size_t n = size * count;
    const std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0)
    {
        state->answer->answered = true;
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos)
            state->answer->status = std::atoi(line.c_str() + blank + 1);
    }
    return n;
}

std::size_t on_text_body(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* state = static_cast<CTextState*>(self);
    const std::size_t n = size * count;
    // Tested before appending, so the body never exceeds the limit, and a piece that does not fit
    // is dropped whole. With a limit of 262144 and 262000 bytes held, a piece of 144 is kept and
    // one of 145 ends the transfer.
    if (state->answer->body.size() + n > state->limit)
    {
        state->too_large = true;
        return 0; // ends the transfer
    }
    state->answer->body.append(data, n);
    return n;
}
// The program's proxy and the certificate authorities it trusts. The strings are copied by
// libcurl, so the temporaries may go.
void use_program_proxy_and_authorities(CURL* e)
{
    const CInternetProxy proxy = get_proxy();
    // Set even when the address is empty: libcurl then uses no proxy at all, rather than one named
    // by the environment.
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.address.c_str());
    if (!proxy.address.empty() && !proxy.exceptions.empty())
        curl_easy_setopt(e, CURLOPT_NOPROXY, proxy.exceptions.c_str());
    const std::string ca_file = get_ca_file();
    // Without a file of its own the handle keeps libcurl's default authorities.
    if (!ca_file.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str());
}
} // namespace

CTextAnswer fetch_text(const CTextRequest& request)
{
    CTextAnswer answer;
    internet_global_init();
    std::unique_ptr<CURL, CEasyDeleter> easy(curl_easy_init());
    if (!easy)
    {
        answer.error = "no libcurl handle";
        return answer;
    }
    CTextState state{&answer, request.max_bytes};
    CURL* e = easy.get();
    // libcurl writes here during the transfer. It starts empty so that an empty text afterwards
    // means libcurl gave no detail.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_ms));
    // Covers the whole transfer, connecting included, so it is not added to connect_ms.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_ms));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_text_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_text_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(e, CURLOPT_USERAGENT, product_agent_name().c_str());
    if (!request.user_name.empty())
    {
        // With Basic as the only method, libcurl sends the credentials with the first request
        // instead of waiting for a 401.
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(e, CURLOPT_USERNAME, request.user_name.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, request.password.c_str());
    }
    use_program_proxy_and_authorities(e);
    const CURLcode code = curl_easy_perform(e);
    // Tested first, because stopping an oversized body also yields a failing code with a less
    // useful text. An HTTP status such as 404 is no error here: the caller finds it in status,
    // with error empty.
    if (state.too_large)
        answer.error = "the answer is larger than " + std::to_string(request.max_bytes) + " bytes";
    else if (code != CURLE_OK)
        answer.error = error[0] != '\0' ? error : curl_easy_strerror(code);
    return answer;
}

CServerProbeAnswer probe_server(const CServerProbe& probe)
{
    CServerProbeAnswer answer;
    internet_global_init();
    std::unique_ptr<CURL, CEasyDeleter> easy(curl_easy_init());
    if (!easy)
    {
        answer.error = "no libcurl handle";
        return answer;
    }
    CProbeState state{&answer};
    CURL* e = easy.get();
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(e, CURLOPT_URL, probe.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Each attempt makes its own connection, and the next option closes it afterwards, so an
    // answer shows that the server accepts connections now.
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(probe.connect_ms));
    // Applies to each attempt separately: 10000 + 20000 gives 30000 ms by default, and the pauses
    // between attempts come on top.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(probe.connect_ms + probe.receive_ms));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_probe_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_probe_body);
    if (!probe.user_agent.empty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, probe.user_agent.c_str());
    // libcurl keeps only a pointer to this list, so it is freed after the last attempt.
    curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    use_program_proxy_and_authorities(e);

    for (int attempt = 0;; ++attempt)
    {
        error[0] = '\0';
        const CURLcode code = curl_easy_perform(e);
        // Looked at before the code: a status line counts as an answer even if the transfer then
        // failed, as it does when on_probe_body stops it.
        if (answer.answered)
            break;
        // Only a failed connect is tried again; a time-out or an unknown host ends the probe at
        // once. With connect_retries 5, attempts 0 to 5 make six tries with five pauses; with 0
        // there is one try.
        if (code != CURLE_COULDNT_CONNECT || attempt >= probe.connect_retries)
        {
            answer.error = error[0] != '\0' ? error : curl_easy_strerror(code);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(probe.retry_backoff_ms));
    }
    curl_slist_free_all(headers);
    return answer;
}

bool send_smtp(const CSmtpDelivery& delivery, std::string& error)
{
    internet_global_init();
    std::unique_ptr<CURL, CEasyDeleter> easy(curl_easy_init());
    if (!easy)
    {
        error = "no libcurl handle";
        return false;
    }
    CURL* e = easy.get();
    char reason[CURL_ERROR_SIZE] = {};
    std::string url = "smtp://";
    const bool ipv6 = delivery.host.find(':') != std::string::npos;
    url += ipv6 ? "[" + delivery.host + "]" : delivery.host;
    url += ":" + std::to_string(delivery.port > 0 ? delivery.port : 25);
    // libcurl takes the path of an SMTP URL as the name to give in EHLO.
    if (!delivery.helo_domain.empty())
        url += "/" + delivery.helo_domain;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(delivery.connect_ms));
    // This option counts whole seconds, so the milliseconds are divided and cut: 30000 gives 30,
    // 1999 gives 1.
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>(delivery.reply_ms / 1000));
    // A server that trickles its replies cannot hold the monitor either.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(delivery.connect_ms + 4 * delivery.reply_ms));
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    const std::string ca_file = get_ca_file();
    if (!ca_file.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str());
    // An empty sender becomes "<>", the null return path of SMTP.
    const std::string from = "<" + delivery.envelope_from + ">";
    curl_easy_setopt(e, CURLOPT_MAIL_FROM, from.c_str());
    curl_slist* recipients = nullptr;
    // curl_slist_append copies the string, so the bracketed temporary may go after each step.
    for (const std::string& r : delivery.recipients)
        recipients = curl_slist_append(recipients, ("<" + r + ">").c_str());
    curl_easy_setopt(e, CURLOPT_MAIL_RCPT, recipients);
    CUpload upload{&delivery.message};
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &on_mail_read);
    curl_easy_setopt(e, CURLOPT_READDATA, &upload);
    // Makes libcurl send a mail from the read callback; without it the recipients would be used
    // for a command other than a delivery.
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    const CURLcode code = curl_easy_perform(e);
    // libcurl does not copy the recipient list, so it must last through the transfer; freeing it
    // before the code is tested covers both outcomes.
    curl_slist_free_all(recipients);
    if (code != CURLE_OK)
    {
        error = reason[0] != '\0' ? reason : curl_easy_strerror(code);
        return false;
    }
    return true;
}
