// managed_site_config_test.cpp: the managed site's settings file read, written and applied,
// and damaged or hostile files refused without a setting changed.
#include "engine/read/managed_site_config.h"

#include "engine/read/managed_site_server.h"
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "platform/string_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{

using ::testing::ElementsAre;

const std::string kFixture = std::string(SITE_SOURCE_DIR) + "/tests/fixtures/managed/docs_site.cfg";
// The addresses must match the fixture's text exactly. They name the profile sections the settings
// are read back from, and the refusal cases search the fixture for the same addresses in order to
// replace them.
const std::string kLocalAddress = "C:/shares/docs/index.html";
const std::string kHttpAddress = "http://docs.example.com/start.html";

// Binary mode keeps each CR LF pair as it is in the file, which the format's tests depend on. A
// file that cannot be opened gives an empty string, so a caller has to check for that before
// editing the text.
std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every key and value of the store, as text, to show that nothing changed.
void dump_key(const CSettingsKey& key, std::ostringstream& out)
{
    // Each value is read as a string, a number and a binary, so a change shows up whichever way it
    // is stored. The fallback -7 keeps a number that could not be read from looking like a stored
    // 0 or 1.
    for (const CSettingsValueInfo& v : key.values())
        out << key.path() << "|" << v.name << "|" << static_cast<int>(v.type) << "|"
            << key.get_string(v.name) << "|" << key.get_int(v.name, -7) << "|"
            << key.get_binary(v.name) << "\n";
    // The recursion ends at keys without subkeys. A key prints only its values, so a new key
    // holding no value of its own or below it adds no line and would not show in a comparison of
    // two dumps.
    for (const std::string& sub : key.subkeys())
        dump_key(key.subkey(settings_key_segment(settings_key_segment_text(sub))), out);
}

// Gives each test a fresh settings store in memory and a folder for its files, so what one test
// stores is not there for the next. Several tests count on this when they expect a key to be
// absent at first.
class ManagedSiteConfig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto file = std::filesystem::temp_directory_path() / "managed_config_settings.db";
        ::setenv("VORDA_SETTINGS", file.c_str(), 1);
        // The store is replaced before a test touches the profile, because profile writes land in
        // it and dump() reads it back. A store left over from an earlier test would already hold
        // ManagedSite flags that tests here expect to read as 0.
        set_settings_store_for_testing(make_memory_settings_store());
        app_profile().set_registry_key("Vorda");
        app_profile().set_profile_name("Vorda Plexarium");
        // The process id in the name keeps test programs running at the same time out of each
        // other's folder, which matters because TearDown deletes the whole folder.
        m_folder = std::filesystem::temp_directory_path() /
                   ("managed_config_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        set_settings_store_for_testing(nullptr);
        std::filesystem::remove_all(m_folder);
    }

    // Each call writes the same site.cfg, so a path returned earlier then leads to the newer text.
    // Use the file before calling again.
    std::string write_file(const std::string& text)
    {
        std::string path = (m_folder / "site.cfg").string();
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // flushed and closed before its path is returned. Binary mode and a std::string keep line
        // ends and NUL bytes as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static std::string dump()
    {
        std::ostringstream out;
        dump_key(settings_store().key("Software"), out);
        return out.str();
    }

    std::filesystem::path m_folder;
};

// Follows the file all the way: it is read, both steps are applied to the profile, and each site
// is loaded again by its address. The two blocks differ in nearly every value, for example case
// flag 0 against 1, so settings landing in the wrong site would be noticed.
TEST_F(ManagedSiteConfig, FixtureAppliesBothStepsToTheSiteSettings)
{
    std::string message;
    ASSERT_TRUE(configure_managed_site_from_file(kFixture, message)) << message;

    CSiteInfo local;
    local.load_from_profile(kLocalAddress, 0, 0);
    EXPECT_EQ(local.IsLocalSite, 1);
    EXPECT_EQ(local.SiteRoot, "C:/shares/docs");
    EXPECT_EQ(local.InternetSiteRoot, "http://docs.example.com/");
    EXPECT_EQ(local.DefaultPageFileName, "index.html");
    EXPECT_EQ(local.CaseSensitive, 0);
    EXPECT_EQ(local.StopAfter, kStopAfterWholeSite);
    EXPECT_THAT(local.exclude_paths, ElementsAre("/private", "/drafts"));
    // The size is asserted rather than expected, because a failed ASSERT leaves the test before
    // the element access below could read an empty vector.
    ASSERT_EQ(local.aliases.size(), 1u);
    EXPECT_EQ(local.aliases[0].alias, "/img");
    EXPECT_EQ(local.aliases[0].target, "/images");
    EXPECT_THAT(local.servers, ElementsAre("mirror.example.com"));

    CSiteInfo http;
    http.load_from_profile(kHttpAddress, 0, 0);
    EXPECT_EQ(http.IsLocalSite, 0);
    EXPECT_EQ(http.SiteRoot, "http://docs.example.com/");
    EXPECT_EQ(http.InternetSiteRoot, "");
    EXPECT_EQ(http.DefaultPageFileName, "start.html");
    EXPECT_EQ(http.CaseSensitive, 1);
    EXPECT_THAT(http.exclude_paths, ElementsAre("/cgi-bin"));
    EXPECT_TRUE(http.aliases.empty());
    EXPECT_THAT(http.servers, ElementsAre("*.cdn.example.com", "mirror.example.com"));

    const CProfile& profile = app_profile();
    // The friendly name stands once in the file, outside both blocks, so both site sections must
    // carry the same one.
    for (const std::string& address : {kLocalAddress, kHttpAddress})
    {
        EXPECT_EQ(profile.get_int(site_section(address), "ManagedSite", 0), 1) << address;
        EXPECT_EQ(profile.get_string(site_section(address), "ManagedSiteName"), "Intranet Docs");
    }
    EXPECT_EQ(profile.get_string(site_section(kLocalAddress), "ManagedSiteRoot"), "C:/shares/docs");
}

// Separates the two halves of the job: managed_site_settings() only fills the CSiteInfo, and
// apply_managed_site_settings() stores it. The same profile key reads 0 after the first call and 1
// after the second.
TEST_F(ManagedSiteConfig, StepSettingsComeFromTheStepsBlock)
{
    CManagedSiteConfig config;
    std::string message;
    ASSERT_TRUE(read_managed_site_config(kFixture, config, message)) << message;
    CSiteInfo site;
    ASSERT_TRUE(managed_site_settings(config, ManagedSiteStep::Http, site, message));
    EXPECT_EQ(site.SiteAddress, kHttpAddress);
    EXPECT_EQ(site.ManagedSite, 1);
    EXPECT_EQ(site.ManagedSiteName, "Intranet Docs");
    // Computing what to set stores nothing.
    EXPECT_EQ(app_profile().get_int(site_section(kHttpAddress), "ManagedSite", 0), 0);
    CError err;
    ASSERT_TRUE(apply_managed_site_settings(site, err));
    EXPECT_EQ(app_profile().get_int(site_section(kHttpAddress), "ManagedSite", 0), 1);
}

// Builds up one file in stages: first holds the file-access block, second adds the HTTP block to
// it, third rewrites the file-access block. Each stage passes in the text before it, and the block
// not passed must come through unharmed.
TEST_F(ManagedSiteConfig, WritingAStepKeepsTheOtherBlock)
{
    CManagedSiteBlock local;
    local.address = "C:/shares/docs/index.html";
    local.site_root = "C:/shares/docs";
    local.default_page = "index.html";
    local.case_sensitive = 1;
    local.exclude_paths = {"/private"};
    // No file yet: the new file-access block and a bare HTTP marker at the end; empty lists
    // write their header and an empty line.
    const std::string first = compose_managed_site_config("", "", local);
    // A section for a single value keeps a line for it even when empty, so [INTERNET SITE ROOT] is
    // followed by three line ends: its own, the empty value's and the separator's. An empty list
    // such as [ALIASES] has no value line and is followed by two.
    EXPECT_EQ(first, "[FRIENDLY NAME]\r\n\r\n\r\n[LOCAL]\r\n\r\n"
                     "[URL]\r\nC:/shares/docs/index.html\r\n\r\n"
                     "[SITE ROOT]\r\nC:/shares/docs\r\n\r\n[INTERNET SITE ROOT]\r\n\r\n\r\n"
                     "[DEFAULT PAGE]\r\nindex.html\r\n\r\n[CASE SENSITIVE]\r\n1\r\n\r\n"
                     "[EXCLUDES]\r\n/private\r\n\r\n[ALIASES]\r\n\r\n[SERVERS]\r\n\r\n"
                     "[HTTP]\r\n\r\n");
    CManagedSiteConfig config;
    std::string message;
    ASSERT_TRUE(parse_managed_site_config(first, config, message)) << message;
    EXPECT_TRUE(config.local.configured());
    // A bare [HTTP] marker satisfies the parser but does not count as a configured block; that is
    // how a file with one step only is told apart from a damaged one.
    EXPECT_FALSE(config.http.configured());

    // Only the file-access block configured: the job applies that step alone.
    std::string only_local = write_file(compose_managed_site_config("", "Docs", local));
    ASSERT_TRUE(configure_managed_site_from_file(only_local, message)) << message;
    EXPECT_EQ(app_profile().get_int(site_section(local.address), "ManagedSite", 0), 1);

    CManagedSiteBlock http;
    http.address = "http://docs.example.com/";
    http.site_root = "http://docs.example.com/";
    http.aliases = {{"/a", "/b"}};
    const std::string second = compose_managed_site_config(first, "Docs", http);
    // Compares the text from [LOCAL] up to [HTTP] byte for byte, not just the parsed values. The
    // friendly name lies before that range and is left out because it changes from empty to
    // "Docs".
    EXPECT_NE(second.find(first.substr(first.find("[LOCAL]"),
                                       first.find("[HTTP]") - first.find("[LOCAL]"))),
              std::string::npos);
    ASSERT_TRUE(parse_managed_site_config(second, config, message)) << message;
    EXPECT_EQ(config.friendly_name, "Docs");
    EXPECT_EQ(config.local.address, local.address);
    EXPECT_THAT(config.local.exclude_paths, ElementsAre("/private"));
    EXPECT_EQ(config.http.address, http.address);
    ASSERT_EQ(config.http.aliases.size(), 1u);
    EXPECT_EQ(config.http.aliases[0].target, "/b");

    // A file without its [LOCAL] marker gets it behind the friendly name, not in front of it;
    // a name that reads like a marker is no marker.
    for (const std::string name : {"Docs", "[LOCAL]", "[HTTP]"})
    {
        const std::string bare = "[FRIENDLY NAME]\r\n" + name + "\r\n\r\n[HTTP]\r\n\r\n";
        const std::string fixed = compose_managed_site_config(bare, name, http);
        // The search starts at position 1 to step over the header expected at position 0. Any hit
        // means that the header was written twice or that something was put in front of it.
        EXPECT_EQ(fixed.find("[FRIENDLY NAME]", 1), std::string::npos) << fixed;
        ASSERT_TRUE(parse_managed_site_config(fixed, config, message)) << name << ": " << message;
        EXPECT_EQ(config.friendly_name, name);
        EXPECT_EQ(config.http.address, http.address);
        EXPECT_FALSE(config.local.configured());
        // The repaired file must also take the other block. With the name "[LOCAL]" the text holds
        // that string twice, and only the second one marks where the block belongs.
        const std::string both = compose_managed_site_config(fixed, name, local);
        ASSERT_TRUE(parse_managed_site_config(both, config, message)) << name << ": " << message;
        EXPECT_EQ(config.local.address, local.address);
        EXPECT_EQ(config.http.address, http.address);
    }

    // Rewriting the file-access step keeps the HTTP block.
    local.site_root = "C:/shares";
    const std::string third = compose_managed_site_config(second, "Docs", local);
    ASSERT_TRUE(parse_managed_site_config(third, config, message)) << message;
    EXPECT_EQ(config.local.site_root, "C:/shares");
    EXPECT_EQ(config.http.address, http.address);
}

// Replaces the first occurrence only; since [LOCAL] precedes [HTTP] in the fixture, a section
// header found in both blocks is changed in the [LOCAL] one. A missing text is reported as a
// failure, as the case would otherwise run on the undamaged fixture and mislead.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        ADD_FAILURE() << "fixture lacks " << from;
    else
        text.replace(at, from.size(), to);
    return text;
}

// Each case starts from the good fixture and damages one thing, apart from the empty file, so a
// refusal points to that damage. Every text goes through the full job from a file and through the
// parser alone.
TEST_F(ManagedSiteConfig, DamagedOrHostileFilesAreRefusedAndChangeNothing)
{
    const std::string good = read_text(kFixture);
    ASSERT_FALSE(good.empty());
    std::string lf_only;
    for (const char c : good)
        if (c != '\r')
            lf_only += c;
    // The text begins with the header it will replace, so the section still has exactly one. The
    // entries run from /x0 to /x1000, which makes 1001 on top of those the fixture already lists.
    std::string many_excludes = "[EXCLUDES]\r\n";
    for (int i = 0; i < 1001; ++i)
        many_excludes += "/x" + std::to_string(i) + "\r\n";

    const struct
    {
        const char* what;
        // A std::string keeps the NUL case whole: its explicit length 9 covers all of "/pri", the
        // NUL and "vate", where a plain C string would end after four characters.
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"LF line ends", lf_only},
        {"no friendly name section", replaced(good, "[FRIENDLY NAME]\r\n", "")},
        {"no [HTTP] block", good.substr(0, good.find("[HTTP]"))},
        {"no [LOCAL] block", replaced(good, "[LOCAL]\r\n\r\n", "")},
        {"missing section",
         replaced(good, "[SERVERS]\r\nmirror.example.com\r\n\r\n[HTTP]", "[HTTP]")},
        {"duplicate section", replaced(good, "[SERVERS]\r\nmirror", "[EXCLUDES]\r\nmirror")},
        {"unknown header", replaced(good, "[EXCLUDES]\r\n/private", "[RUN]\r\n/private")},
        {"block twice", good + "[LOCAL]\r\n\r\n"},
        {"overlong name", replaced(good, "Intranet Docs", std::string(3000, 'a'))},
        {"LF in name", replaced(good, "Intranet Docs", "Intranet\nDocs")},
        {"CR in name", replaced(good, "Intranet Docs", "Intranet\rDocs")},
        {"tab in value", replaced(good, "/private", "/pri\tvate")},
        {"NUL byte", replaced(good, "/private", std::string("/pri\0vate", 9))},
        {"too many entries", replaced(good, "[EXCLUDES]\r\n", many_excludes)},
        {"file too large", good + std::string(std::size_t{300} * 1024, ' ')},
        {"exclusion with ..", replaced(good, "/private", "/../../etc")},
        {"escaped ..", replaced(good, "/private", "/%2E%2e/etc")},
        {"backslash ..", replaced(good, "/private", "\\..\\windows")},
        {"exclusion outside the site", replaced(good, "/private", "C:/windows/system32")},
        {"alias location outside the site", replaced(good, "/img * /images", "/img * D:/other")},
        {"alias without separator", replaced(good, "/img * /images", "/img /images")},
        {"site root with ..", replaced(good, "[SITE ROOT]\r\nC:/shares/docs\r\n",
                                       "[SITE ROOT]\r\nC:/shares/docs/..\r\n")},
        {"local address outside its root",
         replaced(good, "C:/shares/docs/index.html", "C:/shares/other/index.html")},
        {"relative local address", replaced(good, "C:/shares/docs/index.html", "docs/index.html")},
        {"HTTP address in the [LOCAL] block",
         replaced(good, "C:/shares/docs/index.html", "http://docs.example.com/index.html")},
        {"HTTP address on another server",
         replaced(good, kHttpAddress, "http://elsewhere.example.net/start.html")},
        {"HTTP exclusion on another server",
         replaced(good, "/cgi-bin", "http://elsewhere.example.net/x")},
        {"default page with a path",
         replaced(good, "[DEFAULT PAGE]\r\nindex.html", "[DEFAULT PAGE]\r\n../index.html")},
        {"case flag neither 1 nor 0",
         replaced(good, "[CASE SENSITIVE]\r\n0\r\n", "[CASE SENSITIVE]\r\n2\r\n")},
        {"two values in one section",
         replaced(good, "[DEFAULT PAGE]\r\nindex.html\r\n", "[DEFAULT PAGE]\r\na\r\nb\r\n")},
        {"server with a space",
         replaced(good, "mirror.example.com\r\n\r\n[HTTP]", "mirror example\r\n\r\n[HTTP]")},
    };

    // A site already configured by hand, which a refused file must leave as it is.
    CSiteInfo before;
    before.load_from_profile(kLocalAddress, 0, 0);
    // These values differ from the fixture's "C:/shares/docs" and its exclusions, so a refused
    // file that was applied even in part to them would alter the dump.
    before.SiteRoot = "C:/shares";
    before.exclude_paths = {"/old"};
    CError err;
    ASSERT_TRUE(before.save_to_profile(0, err));
    const std::string snapshot = dump();
    // Makes sure the snapshot really holds the saved site; two empty dumps would be equal and
    // prove nothing. The bar that dump_key() prints after a string makes this match a value ending
    // in C:/shares, not C:/shares/docs.
    ASSERT_NE(snapshot.find("C:/shares|"), std::string::npos) << snapshot;

    for (const auto& c : cases)
    {
        // Declared inside the loop so that a non-empty message must come from this case and cannot
        // be left over from the one before.
        std::string message;
        EXPECT_FALSE(configure_managed_site_from_file(write_file(c.text), message)) << c.what;
        EXPECT_FALSE(message.empty()) << c.what;
        EXPECT_EQ(dump(), snapshot) << c.what;
        CManagedSiteConfig config;
        // A marker value: the parser must leave the caller's config alone when it refuses a text,
        // instead of handing back the sections it had read up to the damage.
        config.friendly_name = "unchanged";
        EXPECT_FALSE(parse_managed_site_config(c.text, config, message)) << c.what;
        EXPECT_EQ(config.friendly_name, "unchanged") << c.what;
    }

    std::string message;
    EXPECT_FALSE(configure_managed_site_from_file((m_folder / "missing.cfg").string(), message));
    EXPECT_NE(message.find("cannot be read"), std::string::npos) << message;
    EXPECT_EQ(dump(), snapshot);
}

TEST_F(ManagedSiteConfig, ServerSettingsPromptIsRememberedPerSite)
{
    ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
    const std::string root = "//server/share/docs";
    const std::string section = site_section(root);
    CProfile& profile = app_profile();
    int asked = 0;
    std::string shown;
    // No, with "Don't display this message in the future." ticked.
    const auto no_and_skip = [&](const std::string& message, const std::string& in)
    {
        ++asked;
        shown = message;
        // The callback itself stores the tick, in the section it is handed, and only returns the
        // button: 7 for No, 6 for Yes. The prompt's caller therefore finds the flag already in the
        // profile on the next call.
        profile.write_int(in, "SkipServerConfigAlert", 1);
        return 7;
    };
    EXPECT_EQ(server_settings_answer(root, no_and_skip), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(shown.starts_with("Vorda Plexarium has detected a server side configuration file"))
        << shown;
    // The fallback -1 tells a stored 0 from a key that was never written; with 0 as the fallback
    // the check would pass even if the answer had not been saved.
    EXPECT_EQ(profile.get_int(section, "ReadServerSideSettings", -1), 0);
    EXPECT_EQ(profile.get_int(section, "IsSagarionSite", -1), 1);
    EXPECT_EQ(profile.get_int(section, "SkipServerConfigAlert", -1), 1);
    // The stored decision stands without asking again.
    EXPECT_EQ(server_settings_answer(root, no_and_skip), 0);
    EXPECT_EQ(asked, 1);

    // Suppressed by hand before any answer: the default, 1, is used and stored.
    const std::string other = "//server/share/other";
    ASSERT_TRUE(profile.write_int(site_section(other), "SkipServerConfigAlert", 1));
    EXPECT_EQ(server_settings_answer(other, no_and_skip), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(profile.get_int(site_section(other), "ReadServerSideSettings", -1), 1);

    // Yes; a prompt closed without an answer keeps the stored decision.
    const std::string third = "//server/share/third";
    // This callback does not set the skip flag, so the next call for the same site prompts again,
    // which the check of the unanswered prompt needs.
    EXPECT_EQ(
        server_settings_answer(third, [](const std::string&, const std::string&) { return 6; }), 1);
    // The stored decision is turned to 0 by hand because the default is 1: a result of 0 can then
    // only come from the stored value, not from the default or the earlier Yes.
    ASSERT_TRUE(profile.write_int(site_section(third), "ReadServerSideSettings", 0));
    EXPECT_EQ(
        server_settings_answer(third, [](const std::string&, const std::string&) { return 0; }), 0);
}

// The server-side settings of a managed site: only the reading rules of the block of the site's
// kind, and only when that block describes the site's own root; anything else leaves the site
// as it was.
TEST(ManagedServerSettings, OnlyTheReadingRulesOfTheSiteOwnBlockAreLaidOver)
{
    load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt");
    const std::string fixture = read_text(kFixture);
    const auto local_site = []
    {
        CSiteInfo site;
        site.SiteAddress = kLocalAddress;
        // Written differently from the fixture's "C:/shares/docs", with a small drive letter and a
        // slash at the end. The first case still expects the block to be accepted, so the
        // comparison of roots must ignore both differences.
        site.SiteRoot = "c:/shares/docs/";
        site.InternetSiteRoot = "http://docs.example.com/";
        site.IsLocalSite = 1;
        // Differs from the fixture's index.html, so the checks below can tell whether the block
        // was laid over.
        site.DefaultPageFileName = "default.htm";
        return site;
    };
    struct Case
    {
        const char* what;
        std::string text;
        bool laid_over;
    };
    // Hides the function of the same name and always starts from the untouched fixture. If the
    // text is not found, find() gives npos and replace() throws std::out_of_range, which fails the
    // test.
    const auto replaced = [&](const std::string& from, const std::string& to)
    {
        std::string text = fixture;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const Case cases[] = {
        {"the site's own block", fixture, true},
        {"another root", replaced("[SITE ROOT]\r\nC:/shares/docs", "[SITE ROOT]\r\nC:/shares"),
         false},
        {"a path leaving the site", replaced("/private", "/../private"), false},
        {"a damaged file", fixture.substr(0, fixture.size() / 2), false},
        {"no block for the site's kind",
         fixture.substr(0, fixture.find("[LOCAL]")) + "[LOCAL]\r\n\r\n" +
             fixture.substr(fixture.find("[HTTP]")),
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CSiteInfo site = local_site();
        std::string message;
        EXPECT_EQ(overlay_server_settings(c.text, site, message), c.laid_over) << message;
        // The message is the counterpart of the result: empty exactly when the settings were laid
        // over, filled on each refusal.
        EXPECT_EQ(message.empty(), c.laid_over);
        // The site's address and folders are its own whatever the server sends.
        EXPECT_EQ(site.SiteAddress, kLocalAddress);
        EXPECT_EQ(site.SiteRoot, "c:/shares/docs/");
        EXPECT_EQ(site.InternetSiteRoot, "http://docs.example.com/");
        // It is all or nothing. In the case with "/../private" the block's default page is
        // perfectly valid, yet it must not be taken over either, and the site keeps default.htm.
        if (c.laid_over)
        {
            EXPECT_EQ(site.DefaultPageFileName, "index.html");
            EXPECT_THAT(site.exclude_paths, ElementsAre("/private", "/drafts"));
            EXPECT_THAT(site.servers, ElementsAre("mirror.example.com"));
            ASSERT_EQ(site.aliases.size(), 1u);
            EXPECT_EQ(site.aliases[0].target, "/images");
        }
        else
        {
            EXPECT_EQ(site.DefaultPageFileName, "default.htm");
            EXPECT_TRUE(site.exclude_paths.empty());
            EXPECT_TRUE(site.aliases.empty());
        }
    }
    // The document server of a step's site: its web server's scheme, host and port.
    CManagedSiteBlock block;
    // The HTTP step takes its server from the site root: port 8443 stays and the path /site/ is
    // dropped. The file-access step takes it from the Internet site root, since its own root is
    // normally a folder without a web server.
    block.site_root = "https://docs.example.com:8443/site/";
    block.internet_site_root = "http://www.example.com/docs";
    EXPECT_EQ(managed_server_address(block, ManagedSiteStep::Http),
              "https://docs.example.com:8443/");
    EXPECT_EQ(managed_server_address(block, ManagedSiteStep::FileAccess),
              "http://www.example.com/");
    // Without an Internet site root the file-access step has no server, and the result is empty;
    // it does not fall back to the site root, although that still holds an https address here.
    block.internet_site_root.clear();
    EXPECT_EQ(managed_server_address(block, ManagedSiteStep::FileAccess), "");
}

} // namespace
