// contributor_page.h: the managed site's contributor page on its document server: its
// address, and the server actions its pages ask for, noted from the request and applied to the
// open site once the server's answer has loaded.
#pragma once

#include <string>
#include <vector>

/// The action the contributor page last asked the server for.
struct CServerAction
{
    std::string server_action; // "PUBLISH", "NEWFOLDER", "DELETE", "FILEPROP", "FOLDERPROP"
    std::string action_path;
    std::string action_new_path; // FOLDERPROP: the folder's path after the change

    bool empty() const { return server_action.empty(); }
    void clear() { *this = CServerAction{}; }
};

/// The contributor page below the server address, with the first selected tree path as its
/// bookmark (a "(no files)" label of an empty folder dropped; the site root alone gives none).
std::string contributor_page_address(const std::string& server_address,
                                     const std::vector<std::string>& selected_paths);

/// The value of name ("Path=") in a query, up to the next "&", decoded (percent escapes, "+"
/// as a blank); empty when absent.
std::string query_value(const std::string& query, const std::string& name);

/// True when url is served by the managed site's server: the same scheme, host and port as
/// server_address. Only the server's own pages may change the open site.
bool is_managed_server_url(const std::string& server_address, const std::string& url);

/// What a request for an "Update.asp" or "Upload.asp" page asks of the server: the action noted
/// from the address (false when it names none).
bool parse_server_request(const std::string& address, CServerAction& action);
