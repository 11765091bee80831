// managed_site_server.h: what a managed site's document server adds when the site's read
// begins: the login with the site's "VELM LOGIN" realm, and the server-side settings that the
// server may hold for the site, used for this read when the user says so.
//
// Only the server the site was configured with is asked (its ManagedServerAddress, from the
// user's own settings; no redirect is followed), and what it sends is outside input: it is
// checked as a settings file is, must describe the site's own root, and supplies only the
// reading rules (default page, case, exclusions, aliases, other servers) - never the site's
// address or folders, a program or a plug-in.
#pragma once

#include "engine/read/site_info.h"

#include <string>
#include <string_view>

/// The realm whose credentials log in to the document server.
constexpr std::string_view kManagedLoginRealm = "VELM LOGIN";

/// How the server answered.
enum class ManagedServerResult
{
    NotAsked,     // not a managed site, or no server configured
    LoginRefused, // kEventLoginFailed was published
    Unreachable,  // no answer; the site's own settings stand
    NoSettings,   // logged in; the server holds no settings for the site
    Refused,      // the server's settings were damaged or not the site's; not used
    Declined,     // the user chose the site's own settings
    Applied,      // the server's settings are used for this read
};

/// The reading rules of the server's settings text laid over site (the block of the site's
/// kind, whose site root must be the site's own). False with message when the text is refused;
/// site is then unchanged.
bool overlay_server_settings(std::string_view text, CSiteInfo& site, std::string& message);

/// Logs in to site's document server and, when it holds settings for the site, asks the main
/// window (kEventManagedSiteSettings) whether they are to be used; with Yes they are laid over
/// site for this read (nothing is stored). A refused login is told through kEventLoginFailed.
/// UI thread: the question is waited for while the thread's messages are delivered.
ManagedServerResult use_server_side_settings(CSiteInfo& site);
