// managed_site_server.cpp: the managed site's login and server-side settings at the start of a
// read.
#include "engine/read/managed_site_server.h"

#include "core/url.h"
#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"
#include "engine/io/plain_requests.h"
#include "engine/read/managed_site_config.h"
#include "platform/ascii_case.h"

#include <string>

namespace
{
// A root as compared: forward slashes, lower case, no trailing "/".
std::string comparable_root(std::string root)
{
    // Slashes are converted before the trim below, so a trailing backslash goes too: "C:\Docs\"
    // becomes "c:/docs", which equals "C:/docs/" after the same steps.
    to_forward_slashes(root);
    lower_ascii(root);
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return root;
}

CTextRequest server_request(const CSiteInfo& site, const char* page)
{
    CTextRequest request;
    join_path(site.ManagedServerAddress, page, request.url);
    // Without a stored realm the request goes out with no credentials, and a server that wants
    // them answers 401 or 403, which the caller reports as a refused login.
    if (const CRealm* realm = site.find_realm(kManagedLoginRealm))
    {
        request.user_name = realm->username;
        request.password = realm->password;
    }
    request.max_bytes = kManagedConfigMaxBytes;
    return request;
}
} // namespace

bool overlay_server_settings(std::string_view text, CSiteInfo& site, std::string& message)
{
    // Parsed into a local config, and site is first written after the last check, so each early
    // return leaves it untouched.
    CManagedSiteConfig config;
    if (!parse_managed_site_config(text, config, message))
        return false;
    const CManagedSiteBlock& block =
        config.block(site.IsLocalSite != 0 ? ManagedSiteStep::FileAccess : ManagedSiteStep::Http);
    if (!block.configured())
    {
        message = "The server holds no settings for this kind of site.";
        return false;
    }
    // The block's paths were checked against its own root; that root must be the site's, or
    // an alias could lead the read into another folder or server.
    if (comparable_root(block.site_root) != comparable_root(site.SiteRoot))
    {
        message = "The server's settings are for another site root (" + block.site_root + ").";
        return false;
    }
    // An empty default page keeps the site's own, whereas the values below replace the site's even
    // when empty: a block without exclusions clears the site's list.
    site.DefaultPageFileName =
        block.default_page.empty() ? site.DefaultPageFileName : block.default_page;
    site.CaseSensitive = block.case_sensitive;
    site.exclude_paths = block.exclude_paths;
    site.aliases = block.aliases;
    site.servers = block.servers;
    return true;
}

ManagedServerResult use_server_side_settings(CSiteInfo& site)
{
    if (site.ManagedSite == 0 || !starts_with_no_case(site.ManagedServerAddress, "http"))
        return ManagedServerResult::NotAsked;
    // The login comes first because its status tells refused credentials (401, 403) from a server
    // that cannot be used; settings are requested only after a 200.
    const CTextAnswer login = fetch_text(server_request(site, "Login.asp"));
    if (!login.answered)
        return ManagedServerResult::Unreachable;
    if (login.status == 401 || login.status == 403)
    {
        CSubscriber::instance().publish(kEventLoginFailed, 0, 0);
        return ManagedServerResult::LoginRefused;
    }
    if (login.status != 200)
        return ManagedServerResult::Unreachable;
    const CTextAnswer settings = fetch_text(server_request(site, "Settings.asp"));
    if (!settings.answered || settings.status != 200 || !settings.error.empty())
        return ManagedServerResult::NoSettings;
    // The overlay goes onto a copy, so a refused text or a No leaves the caller's site as it was.
    CSiteInfo overlaid = site;
    std::string message;
    if (!overlay_server_settings(settings.body, overlaid, message))
        return ManagedServerResult::Refused;
    CServerSettingsQuestion question;
    // The answer starts at 1 by default; set to 0 here, a wait that ends with nothing stored
    // counts as declined.
    question.answer->store(0);
    const auto answered =
        CSubscriber::instance().publish_question(kEventManagedSiteSettings, question);
    if (!answered)
        return ManagedServerResult::Declined;
    // The answer is read only after this wait, since the window stores it before ending the
    // question.
    CSubscriber::instance().wait_for_answer(*answered);
    if (question.answer->load() != 1)
        return ManagedServerResult::Declined;
    site = overlaid;
    return ManagedServerResult::Applied;
}
