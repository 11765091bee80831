// plain_requests.h: single requests made outside a site reading: asking a web server for its
// root page to see whether it answers (the monitor), fetching one small text (a managed site's
// document server), and handing one mail message to an SMTP server. libcurl stays inside the
// engine's I/O folder; the callers see only these records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// How a server probe is made.
struct CServerProbe
{
    std::string url; // "http(s)://host[:port]/": the request goes to the root, whatever path
    std::int64_t connect_ms = 10000;
    int connect_retries = 5; // further attempts when the connection is refused
    std::int64_t retry_backoff_ms = 1000;
    std::int64_t receive_ms = 20000; // the whole answer's headers
    std::string user_agent;
};

/// What the server said.
struct CServerProbeAnswer
{
    bool answered = false; // a status line came
    int status = 0;
    bool has_server_header = false;
    std::string error; // libcurl's reason when nothing came
};

/// One "GET /" in HTTP/1.0, no cache, no redirects followed, the program's proxy (get_proxy()).
/// HTTPS peers and host names are verified. Blocks the calling thread for at most the time-outs.
CServerProbeAnswer probe_server(const CServerProbe& probe);

/// One GET of a small text.
struct CTextRequest
{
    std::string url;
    std::string user_name; // Basic credentials, offered only when not empty
    std::string password;
    std::int64_t connect_ms = 5000;
    std::int64_t total_ms = 10000;
    std::size_t max_bytes = 256 * 1024;
};

struct CTextAnswer
{
    bool answered = false; // a status line came
    int status = 0;
    std::string body;  // complete only when error is empty
    std::string error; // libcurl's reason, or that the text was too large
};

/// The text at request.url: HTTP or HTTPS only, no redirects followed (the answer is the
/// server's own), the program's proxy, peers verified. Blocks for at most the time-outs.
CTextAnswer fetch_text(const CTextRequest& request);

/// One message for one SMTP server.
struct CSmtpDelivery
{
    std::string host;
    int port = 25;
    std::string helo_domain;             // the name given in EHLO/HELO; empty: libcurl's own
    std::string envelope_from;           // MAIL FROM address (may be empty)
    std::vector<std::string> recipients; // RCPT TO addresses
    std::string message;                 // header block and body, lines ending "\r\n"
    std::int64_t connect_ms = 20000;
    std::int64_t reply_ms = 30000; // a server that accepts and never answers is given up
};

/// Sends the message: STARTTLS when the server offers it, plain otherwise; a line of the message
/// that begins with "." is doubled on the way (libcurl does so). False with error set when the
/// server could not be reached or refused a step; nothing is retried.
bool send_smtp(const CSmtpDelivery& delivery, std::string& error);
