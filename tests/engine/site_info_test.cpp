// site_info_test.cpp: the site's settings in memory and in the settings store.
#include "engine/read/site_info.h"

#include "engine/host/dialog_services.h"
#include "engine/read/site_manager.h"
#include "engine/storage/scrambler.h"
#include "platform/profile.h"
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{

// The path is made of the registry key and the profile name that SetUp sets, so a change there has
// to be made here as well.
constexpr const char* kRoot = "Software\\Vorda\\Vorda Plexarium";

// Every test gets an empty store in memory; VORDA_SETTINGS points away from the real file in
// case anything opens the default store.
class SiteSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto file = std::filesystem::temp_directory_path() / "site_info_test_settings.db";
        ::setenv("VORDA_SETTINGS", file.c_str(), 1);
        set_settings_store_for_testing(make_memory_settings_store());
        app_profile().set_registry_key("Vorda");
        app_profile().set_profile_name("Vorda Plexarium");
    }
    void TearDown() override
    {
        // The dialogs are a local object of the test that sets them, so the process-wide pointer
        // must not outlast that test.
        set_dialog_services(nullptr);
        set_settings_store_for_testing(nullptr);
    }

    // Reads the store itself and goes round app_profile(), so the checks see the real key paths
    // and not merely that writing and reading agree.
    static CSettingsKey key(const std::string& section)
    {
        return settings_store().key(std::string(kRoot) + "\\" + section);
    }
};

CSiteInfo saved_site()
{
    CSiteInfo site;
    // Loading comes first because it sets the defaults for the address and would overwrite values
    // set before it.
    site.load_from_profile("http://h/dir/page.htm", 0, 0);
    // Several values differ from what a new site gets, such as CaseSensitive 0 for 1 and StopAfter
    // 3 for the whole site. A field that was not saved would then show up as its default.
    site.CaseSensitive = 0;
    site.SlashesImportant = 1;
    site.InternetSiteRoot = "http://pub/";
    site.StopAfter = 3;
    site.exclude_paths = {"/private", "/tmp"};
    site.servers = {"mirror.example.com", "*.cdn.example.com"};
    site.net_data_mappings = {"/cgi-bin/db2www"};
    site.net_data_macropaths = {"/macros"};
    site.aliases = {{"/docs", "/documents"}, {"/img", "/images"}};
    // The first realm has a backslash in its name, which the store uses to separate keys. The
    // second has an empty password, which must come back as empty.
    site.realms = {{"Staff\\Area", "ann", "s3cret"}, {"Public", "guest", ""}};
    site.FtpInfo = {"ftp://h/site/", "ftpuser", "ftp-pass"};
    site.HtmlReports.do_report = 1;
    site.HtmlReports.properties = 1;
    site.HtmlReports.path = "C:\\reports";
    return site;
}

// Stands in for the user: "yes" answers the question, "accept" the FTP dialog. The counters show
// which of the two was reached.
class FakeDialogs : public CDialogServices
{
public:
    bool run_ftp_info_dialog(CFtpInfo& info) override
    {
        ++dialogs;
        // A cancelled dialog returns before it touches the settings it was given.
        if (!accept)
            return false;
        info = {"ftp://h/", "anonymous", "pw"};
        return true;
    }
    bool ask_yes_no(const std::string&) override
    {
        ++questions;
        return yes;
    }
    bool accept = true;
    bool yes = true;
    int dialogs = 0;
    int questions = 0;
};

} // namespace

TEST_F(SiteSettings, NewSiteGetsDefaultsFromItsAddress)
{
    struct Case
    {
        const char* address;
        int local;
        const char* site_address;
        const char* root;
        const char* default_page;
    };
    const Case cases[] = {
        {"http://h/dir/page.htm", 0, "http://h/dir/page.htm", "http://h/", "page.htm"},
        {"http://h/", 0, "http://h/", "http://h/", "index.html"},
        {"http://h", 0, "http://h/", "http://h/", "index.html"},
        {"HTTP://H/x.htm", 0, "http://h/x.htm", "http://h/", "x.htm"},
        {"c:\\site", 1, "c:/site", "c:/", "index.html"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        CSiteInfo site;
        site.realms = {{"old", "someone", "theirs"}}; // nothing of another site carries over
        site.load_from_profile(c.address, 0, 1);
        // The address alone decides this: the same arguments are passed for the web addresses and
        // the local path.
        EXPECT_EQ(site.IsLocalSite, c.local);
        EXPECT_EQ(site.SiteAddress, c.site_address);
        EXPECT_EQ(site.SiteRoot, c.root);
        EXPECT_EQ(site.DefaultPageFileName, c.default_page);
        EXPECT_EQ(site.CaseSensitive, 1);
        EXPECT_EQ(site.StopAfter, kStopAfterWholeSite);
        EXPECT_EQ(site.ReadEntireSite, 1);
        EXPECT_TRUE(site.realms.empty());
        EXPECT_EQ(site.CheckExternal, 1);
        EXPECT_EQ(site.SlowThreshold, 20);
        EXPECT_EQ(site.ServerSoftware, "Unknown");
    }
}

TEST_F(SiteSettings, SaveWritesExactNamesAndLoadRestoresEverything)
{
    CSiteInfo site = saved_site();
    CError err;
    // Saving with 1 is followed below by checks of sections outside the site's own key.
    ASSERT_TRUE(site.save_to_profile(1, err)) << err.get_subject();

    const CSettingsKey s = key("Sites\\http://h/dir/page.htm");
    // Only the backslash separates keys, so the slashes of the address stay inside one key name.
    EXPECT_EQ(s.get_string("SiteRoot"), "http://h/");
    EXPECT_EQ(s.get_string("DefaultPageFileName"), "page.htm");
    EXPECT_EQ(s.get_int("CaseSensitive", -1), 0);
    EXPECT_EQ(s.get_int("SlashesImportant", -1), 1);
    // The flag follows from StopAfter. The site still had ReadEntireSite 1 from its defaults, but
    // a limit of 3 levels is stored as 0.
    EXPECT_EQ(s.get_int("ReadEntireSite", -1), 0);
    EXPECT_EQ(s.get_int("StopAfter", -1), 3);
    EXPECT_EQ(s.get_string("FtpServer"), "ftp://h/site/");
    // The password is stored as binary because its scrambled form may hold zero bytes, which would
    // cut a string short.
    EXPECT_EQ(s.value_type("FtpPassword"), SettingsType::Binary);
    EXPECT_EQ(s.get_binary("FtpPassword"),
              scramble_password(builtin_current_scrambler_key(), "ftp-pass"));
    // A list is a key with its count as text under "number" and its entries under "0", "1" and so
    // on.
    EXPECT_EQ(s.subkey("exclude_paths").get_string("number"), "2");
    EXPECT_EQ(s.subkey("exclude_paths").get_string("1"), "/tmp");
    EXPECT_EQ(s.subkey("aliases").get_string("/docs"), "/documents");
    EXPECT_EQ(s.subkey("HtmlReports").get_int("DoReport", -1), 1);
    EXPECT_EQ(s.subkey("HtmlReports").get_string("Path"), "C:\\reports");
    // The realm name holding "\" is one key, not a key below "Staff".
    EXPECT_EQ(s.subkey("realms").subkeys().size(), 2u);
    EXPECT_FALSE(s.subkey("realms\\Staff").exists());
    // "Defects", "Http" and "Lotus" stand beside "Sites", not below this site, so other sites read
    // the same values.
    EXPECT_EQ(key("Defects").get_int("CheckAssertions", -1), 1);
    // The types are part of the stored format: the threshold is text, while UserAgent is a number
    // despite its name.
    EXPECT_EQ(key("Http").get_string("SlowThreshold"), "20");
    EXPECT_EQ(key("Http").value_type("UserAgent"), SettingsType::Int);
    EXPECT_EQ(key("Lotus").value_type("TreatLotusObjectsSame"), SettingsType::Int);

    // A fresh object makes sure that the values below come from the store and not from the site
    // that was saved.
    CSiteInfo loaded;
    loaded.load_from_profile("http://h/dir/page.htm", 0, 1);
    EXPECT_EQ(loaded.SiteRoot, "http://h/");
    EXPECT_EQ(loaded.CaseSensitive, 0);
    EXPECT_EQ(loaded.SlashesImportant, 1);
    EXPECT_EQ(loaded.ReadEntireSite, 0);
    EXPECT_EQ(loaded.StopAfter, 3);
    EXPECT_EQ(loaded.InternetSiteRoot, "http://pub/");
    EXPECT_EQ(loaded.exclude_paths, site.exclude_paths);
    EXPECT_EQ(loaded.servers, site.servers);
    EXPECT_EQ(loaded.net_data_mappings, site.net_data_mappings);
    EXPECT_EQ(loaded.net_data_macropaths, site.net_data_macropaths);
    ASSERT_EQ(loaded.aliases.size(), 2u);
    EXPECT_EQ(loaded.aliases[1].alias, "/img");
    EXPECT_EQ(loaded.aliases[1].target, "/images");
    // Realms are looked up by name, since the test does not rely on the order in which the store
    // lists them. The null check must end the test, as the pointer is used next.
    ASSERT_NE(loaded.find_realm("Staff\\Area"), nullptr);
    EXPECT_EQ(loaded.find_realm("Staff\\Area")->username, "ann");
    EXPECT_EQ(loaded.find_realm("Staff\\Area")->password, "s3cret");
    ASSERT_NE(loaded.find_realm("Public"), nullptr);
    EXPECT_EQ(loaded.find_realm("Public")->password, "");
    EXPECT_EQ(loaded.FtpInfo.username, "ftpuser");
    EXPECT_EQ(loaded.FtpInfo.password, "ftp-pass");
    EXPECT_EQ(loaded.HtmlReports.do_report, 1);
    EXPECT_EQ(loaded.HtmlReports.properties, 1);

    // Saving again replaces the lists and realms rather than adding to them.
    loaded.realms.pop_back();
    // One entry in place of two: if the old values stayed, "/tmp" could come back.
    loaded.exclude_paths = {"/only"};
    ASSERT_TRUE(loaded.save_to_profile(0, err));
    CSiteInfo again;
    again.load_from_profile("http://h/dir/page.htm", 0, 0);
    EXPECT_EQ(again.realms.size(), 1u);
    EXPECT_EQ(again.exclude_paths, std::vector<std::string>{"/only"});
}

TEST_F(SiteSettings, WholeSiteFlagDecidesTheLevelLimit)
{
    CSiteInfo site;
    site.load_from_profile("http://h/", 0, 0);
    site.StopAfter = kStopAfterWholeSite;
    CError err;
    ASSERT_TRUE(site.save_to_profile(0, err));
    // The limit for the whole site is kept as this flag, which loading trusts before the number.
    EXPECT_EQ(key("Sites\\http://h/").get_int("ReadEntireSite", -1), 1);

    // Whatever "StopAfter" holds, a whole-site reading loads as such.
    ASSERT_TRUE(app_profile().write_int("Sites\\http://h/", "StopAfter", 7));
    CSiteInfo loaded;
    loaded.load_from_profile("http://h/", 0, 0);
    EXPECT_EQ(loaded.StopAfter, kStopAfterWholeSite);

    ASSERT_TRUE(app_profile().write_int("Sites\\http://h/", "ReadEntireSite", 0));
    ASSERT_TRUE(app_profile().section_key("Sites\\http://h/").delete_value("StopAfter"));
    // The object still holds the whole-site limit from the load above. The 5 below is therefore
    // the default for a missing value and nothing left over.
    loaded.load_from_profile("http://h/", 0, 0);
    EXPECT_EQ(loaded.StopAfter, 5);
}

TEST_F(SiteSettings, ListsSkipEmptyEntriesAndTrustNoCount)
{
    const std::string s = "Sites\\http://h/\\exclude_paths";
    ASSERT_TRUE(app_profile().write_string(s, "number", "3"));
    ASSERT_TRUE(app_profile().write_string(s, "0", "/a"));
    ASSERT_TRUE(app_profile().write_string(s, "1", ""));
    ASSERT_TRUE(app_profile().write_string(s, "2", "/c"));
    // The entry in the list beforehand shows that loading replaces the contents and does not add
    // to them.
    std::vector<std::string> list{"stale"};
    load_site_list("Sites\\http://h/", SiteListKind::ExcludePaths, list);
    // The empty entry at "1" is dropped without leaving a hole and does not end the reading: "/c"
    // at "2" is still found.
    EXPECT_EQ(list, (std::vector<std::string>{"/a", "/c"}));

    // A damaged count reads only what is there, at once.
    ASSERT_TRUE(app_profile().write_string(s, "number", "2147483647"));
    // The count is the largest 32-bit number. A loader that reserved space for it or tried each
    // index would run out of memory or time.
    load_site_list("Sites\\http://h/", SiteListKind::ExcludePaths, list);
    EXPECT_EQ(list, (std::vector<std::string>{"/a", "/c"}));
    ASSERT_TRUE(app_profile().write_string(s, "number", "junk"));
    load_site_list("Sites\\http://h/", SiteListKind::ExcludePaths, list);
    // A count that is no number gives an empty list, although the entries themselves are still in
    // the store.
    EXPECT_TRUE(list.empty());
}

TEST_F(SiteSettings, OverlongStoredPasswordReadsEmpty)
{
    // One character over the limit of 255 that loading accepts.
    CFtpInfo ftp{"ftp://h/", "u", std::string(256, 'p')};
    CError err;
    // Saving does not check the length, so the limit shows only when the password is read back.
    ASSERT_TRUE(ftp.save("Sites\\x", err));
    CFtpInfo loaded;
    loaded.load("Sites\\x");
    // Only the password is dropped; the other fields still load.
    EXPECT_EQ(loaded.username, "u");
    EXPECT_EQ(loaded.password, "");

    // 255 characters is the longest password that comes back whole.
    ftp.password = std::string(255, 'p');
    ASSERT_TRUE(ftp.save("Sites\\x", err));
    loaded.load("Sites\\x");
    EXPECT_EQ(loaded.password, ftp.password);
}

TEST_F(SiteSettings, ProxySettingsRoundTripScrambled)
{
    CProxySettings proxy{"proxy:8080", "localhost", "pu", "proxy-secret"};
    CError err;
    ASSERT_TRUE(proxy.save(err));
    EXPECT_EQ(key("Http").get_string("ProxyAddress"), "proxy:8080");
    EXPECT_EQ(key("Http").get_string("Exceptions"), "localhost");
    EXPECT_EQ(key("Http").get_string("ProxyUsername"), "pu");
    // The stored bytes must not be the clear text; that they can be turned back is shown by the
    // load below.
    EXPECT_NE(key("Http").get_binary("ProxyPassword"), "proxy-secret");
    CProxySettings loaded;
    loaded.load();
    EXPECT_EQ(loaded.address, proxy.address);
    EXPECT_EQ(loaded.password, "proxy-secret");
}

TEST_F(SiteSettings, WriteFailuresAreReported)
{
    // A key name over the store's limit cannot be written.
    CSiteInfo site;
    // Loading works even with this address, because a missing key simply leaves the defaults. Only
    // the save has to create the key and fails.
    site.load_from_profile("http://h/" + std::string(300, 'x'), 0, 0);
    CError err;
    EXPECT_FALSE(site.save_to_profile(0, err));
    EXPECT_TRUE(err.failed());
    EXPECT_EQ(err.get_code(), 8);

    CSiteInfo unnamed;
    err.reset();
    // This site was never loaded for an address, so it has no key of its own to be saved under.
    EXPECT_FALSE(unnamed.save_to_profile(0, err));
    EXPECT_TRUE(err.failed());

    // Without the program's key nothing can be stored, and every save says so.
    app_profile().set_profile_name("");
    CSiteInfo plain = saved_site();
    // Each reset lets the next failure stand for itself, so an error left by the call before
    // cannot hide a silent one.
    err.reset();
    EXPECT_FALSE(plain.save_to_profile(1, err));
    EXPECT_TRUE(err.failed());
    err.reset();
    EXPECT_FALSE(plain.save_checks(err));
    err.reset();
    EXPECT_FALSE(CProxySettings{}.save(err));
    err.reset();
    EXPECT_FALSE(plain.FtpInfo.save(plain.section(), err));
}

TEST_F(SiteSettings, FailedSaveStoresNothingOfIt)
{
    CSiteInfo site = saved_site();
    // The site's own key is valid here, so the trouble comes only with a key below it, when parts
    // of the site may already have been written.
    site.realms = {{std::string(300, 'r'), "u", "p"}}; // a realm key no store can hold
    CError err;
    EXPECT_FALSE(site.save_to_profile(0, err));
    // A save is all or nothing: not even the site's key is left, so a later load cannot meet half
    // of the settings.
    EXPECT_FALSE(key("Sites\\http://h/dir/page.htm").exists());
}

TEST_F(SiteSettings, ResetKeepsSiteButClearsTheReading)
{
    CSiteInfo site = saved_site();
    // These fields are results of a reading and must go with it, while the two check settings
    // further down are the user's and must stay.
    site.statistics[3] = 12;
    site.ReadStart = 100;
    site.ReadEnd = 200;
    site.ServerSoftware = "nginx";
    site.ConnectTime = 40;
    site.ReadStopped = 1;
    site.ReportsGenerated = 1;
    site.CheckSlow = 0;
    site.SlowThreshold = 5;
    site.set_site_manager(std::make_unique<CSiteManager>(1));

    // With both arguments 0 the address, the realms and the checks stay. The results are cleared
    // and the site manager is dropped.
    site.reset(0, 0);
    EXPECT_EQ(site.site_manager(), nullptr);
    EXPECT_EQ(site.SiteAddress, "http://h/dir/page.htm");
    EXPECT_EQ(site.realms.size(), 2u);
    EXPECT_EQ(site.CheckSlow, 0);
    EXPECT_EQ(site.SlowThreshold, 5);
    EXPECT_EQ(site.statistics[3], 0);
    EXPECT_EQ(site.ReadStart, 0);
    EXPECT_EQ(site.ReadEnd, 0);
    EXPECT_EQ(site.ServerSoftware, "Unknown");
    EXPECT_EQ(site.ConnectTime, 0);
    EXPECT_EQ(site.ReadStopped, 0);
    EXPECT_EQ(site.ReportsGenerated, 0);

    // With both arguments 1 the site itself goes as well, passwords included, and the checks
    // return to their defaults.
    site.reset(1, 1);
    EXPECT_TRUE(site.SiteAddress.empty());
    EXPECT_TRUE(site.realms.empty());
    EXPECT_TRUE(site.FtpInfo.password.empty());
    EXPECT_EQ(site.CheckSlow, 1);
    EXPECT_EQ(site.SlowThreshold, 20);
    EXPECT_EQ(site.CaseSensitive, 1);
}

TEST_F(SiteSettings, CopyingNeverSharesTheSiteManager)
{
    CSiteInfo open = saved_site();
    open.set_site_manager(std::make_unique<CSiteManager>(1));
    // The plain pointer serves only to recognise the same object later; the site stays the owner.
    CSiteManager* const manager = open.site_manager();

    // The document moves the open site to the previous one: settings by copy, the manager by
    // an explicit hand-over.
    CSiteInfo previous;
    // Declared first and assigned here on purpose, so that assignment is tested; the copy
    // constructor is tested at the end.
    previous = open;
    EXPECT_EQ(previous.site_manager(), nullptr);
    // Taking the manager leaves the old site with null, so exactly one site owns it at any time.
    previous.set_site_manager(open.take_site_manager());
    EXPECT_EQ(previous.site_manager(), manager);
    EXPECT_EQ(open.site_manager(), nullptr);
    EXPECT_EQ(previous.SiteAddress, open.SiteAddress);
    EXPECT_EQ(previous.realms.size(), 2u);

    const CSiteInfo copy(previous);
    EXPECT_EQ(copy.site_manager(), nullptr);
    EXPECT_EQ(copy.FtpInfo.server, "ftp://h/site/");
}

TEST_F(SiteSettings, RealmCredentialsOnlyForOwnServers)
{
    CSiteInfo site = saved_site(); // site root http://h/, servers and a pattern
    struct Case
    {
        const char* url;
        bool own;
    };
    const Case cases[] = {
        {"http://h/a/b.html", true},
        {"HTTP://H:80/x", true},
        {"http://h./x", true},
        {"http://mirror.example.com/p", true},
        {"http://img.cdn.example.com/p.gif", true},
        {"http://pub/page", true}, // the InternetSiteRoot
        {"https://h/x", false},    // another scheme is another server
        {"http://h:8080/x", false},
        {"http://h@evil.test/x", false},
        {"http://evil.test/h/", false},
        {"http://cdn.example.com.evil.test/", false},
        {"ftp://h/", false},
        {"not a url", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(site.is_own_server(c.url), c.own);
    }
}

TEST_F(SiteSettings, FtpSettingsAskedThroughTheDialogs)
{
    CSiteInfo site;
    site.load_from_profile("http://h/", 0, 0);
    CError err;
    // With a first argument of 0 the call only reports whether there are settings and asks
    // nothing.
    EXPECT_EQ(site.has_ftp_settings(0, 0, err), 0);
    // Without dialogs every question is answered as cancelled.
    EXPECT_EQ(site.has_ftp_settings(1, 0, err), 0);
    EXPECT_EQ(site.edit_ftp_settings(err), 0);

    FakeDialogs dialogs;
    set_dialog_services(&dialogs);
    dialogs.yes = false;
    EXPECT_EQ(site.has_ftp_settings(1, 0, err), 0);
    // A "no" to the question ends the matter, so the dialog is not opened.
    EXPECT_EQ(dialogs.dialogs, 0);

    dialogs.yes = true;
    dialogs.accept = false;
    EXPECT_EQ(site.has_ftp_settings(1, 0, err), 0);
    // After "yes" and a cancelled dialog the site must look as it did before, with no half-filled
    // settings.
    EXPECT_TRUE(site.FtpInfo.server.empty());

    dialogs.accept = true;
    EXPECT_EQ(site.has_ftp_settings(1, 0, err), 1);
    EXPECT_TRUE(err.ok());
    // The accepted settings now count without any further question.
    EXPECT_EQ(site.has_ftp_settings(0, 0, err), 1);
    // The accepted settings are already in the store, though the test never called a save. They
    // are read back under the site's own section.
    CFtpInfo stored;
    stored.load("Sites\\http://h/");
    EXPECT_EQ(stored.username, "anonymous");
    EXPECT_EQ(stored.password, "pw");
}
