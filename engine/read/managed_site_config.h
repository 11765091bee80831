// managed_site_config.h: the settings file of a managed site, which all users of the site share:
// a friendly name and two blocks, one for reading the site as a local folder (the file-access
// step) and one for reading it from its web server (the HTTP step). Reading, checking and
// writing the file, and applying its blocks to the site settings.
//
// The file comes from outside: a damaged or hostile file (a missing block or section, an
// overlong value, a line break or control character inside a value, a path with ".." or one
// outside the site's root) is refused whole with a message, and nothing of it is applied.
#pragma once

#include "core/error.h"
#include "core/site_values.h"
#include "engine/read/site_info.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// The two steps of a managed site's configuration.
enum class ManagedSiteStep
{
    Http = 0,       // the "[HTTP]" block: the site read from its web server
    FileAccess = 1, // the "[LOCAL]" block: the site read as a local folder
};

/// Limits on what a settings file may hold.
constexpr std::size_t kManagedConfigMaxBytes = 256 * 1024;
constexpr std::size_t kManagedConfigMaxValue = 2048; // bytes of one value or list item
constexpr std::size_t kManagedConfigMaxItems = 1000; // items of one list

/// One block of the file: the eight sections of a step.
struct CManagedSiteBlock
{
    std::string address; // "[URL]": the site's address or start-page path
    std::string site_root;
    std::string internet_site_root;
    std::string default_page;
    int case_sensitive = 0;
    std::vector<std::string> exclude_paths;
    std::vector<CAlias> aliases; // "alias * real location"
    std::vector<std::string> servers;

    /// A block whose address is empty (a bare block marker) has not been configured yet.
    bool configured() const { return !address.empty(); }
};

/// The whole settings file.
struct CManagedSiteConfig
{
    std::string friendly_name;
    CManagedSiteBlock local; // the file-access step
    CManagedSiteBlock http;  // the HTTP step

    const CManagedSiteBlock& block(ManagedSiteStep step) const
    {
        return step == ManagedSiteStep::FileAccess ? local : http;
    }
};

/// Parses and checks the file's text. False, with message saying what is wrong, for a damaged
/// or hostile file; config is then left as it was.
bool parse_managed_site_config(std::string_view text, CManagedSiteConfig& config,
                               std::string& message);
/// Reads (at most kManagedConfigMaxBytes) and parses the file at a native path.
bool read_managed_site_config(const std::string& path, CManagedSiteConfig& config,
                              std::string& message);

/// The file's new text after a step's values were accepted: the friendly name, the step's block
/// written from block, and the other step's block kept from existing (the old text, empty when
/// there was no file). A block address beginning with "http" makes it the HTTP block.
std::string compose_managed_site_config(std::string_view existing, std::string_view friendly_name,
                                        const CManagedSiteBlock& block);

/// What a step of the file sets: the site settings of the step's block, loaded from the store
/// for the block's address and then overlaid with the file's values (type by the step, read the
/// whole site, marked as managed under the friendly name). False, with message, when the step's
/// block has not been configured.
bool managed_site_settings(const CManagedSiteConfig& config, ManagedSiteStep step, CSiteInfo& site,
                           std::string& message);

/// The address under which the document server serves a managed site's own pages (the
/// contributor page, its actions, the login and the server-side settings): the scheme, host and
/// port of the site's web server (the HTTP block's site root, the file-access block's Internet
/// site root) followed by "/". Empty when the block names no HTTP server.
std::string managed_server_address(const CManagedSiteBlock& block, ManagedSiteStep step);

/// Marks the stored settings of a step's site (site_section(block.address)) as a managed site's:
/// "ManagedSite" 1, "ManagedSiteRoot" (the block's site root), "ManagedSiteName" and
/// "ManagedServerAddress". False when they could not be stored.
bool mark_managed_site(const CManagedSiteBlock& block, ManagedSiteStep step,
                       const std::string& friendly_name);

/// Stores the site settings of one step, with the managed-site marks of the site's section
/// ("ManagedSite" 1, "ManagedSiteRoot", "ManagedSiteName"), as one batch. False, with err,
/// when nothing was stored.
bool apply_managed_site_settings(const CSiteInfo& site, CError& err);

/// The "config" job without dialogs: reads the file and applies both steps (the file-access
/// step, then the HTTP step when its block is configured) as one batch. False, with message,
/// when the file is refused or the settings could not be stored; then no setting changed.
bool configure_managed_site_from_file(const std::string& path, std::string& message);

// ---- The server-side settings prompt -----------------------------------------------------

/// Shows the server-side settings question (message) with Yes and No and a "Don't display this
/// message in the future." box, which writes "SkipServerConfigAlert" 1 into section when ticked.
/// Returns 6 for Yes and 7 for No; anything else counts as unanswered.
using CServerSettingsPrompt =
    std::function<int(const std::string& message, const std::string& section)>;

/// Whether a managed site's server-side settings are to be used (1) or the site's own (0). The
/// section is "Sites\" + the configured root as one key segment. Unless the section's
/// "SkipServerConfigAlert" is set, prompt asks; otherwise, or when it gave no answer, the stored
/// "ReadServerSideSettings" (default 1) stands. The answer is stored as "ReadServerSideSettings"
/// with "IsSagarionSite" 1.
int server_settings_answer(std::string_view configured_root, const CServerSettingsPrompt& prompt);

/// The server-side settings question as the bus carries it to the main window
/// (kEventManagedSiteSettings, posted with CSubscriber::publish_question): the window stores
/// server_settings_answer's result in answer before it sets the question's answer, so the asker
/// reads it once its wait ends. Nothing the receiver does follows an address from the message.
struct CServerSettingsQuestion
{
    std::shared_ptr<std::atomic<int>> answer = std::make_shared<std::atomic<int>>(1);
};
