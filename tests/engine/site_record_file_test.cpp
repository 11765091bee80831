// The site record file: the monitor's record of a site's settings, and telling it from a site
// map by what the file holds.
#include "engine/read/site_record_file.h"

#include "tests/engine/site_read_support.h"

#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "engine/read/site_map_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
// Checks that a site's settings survive a save and a load as a record, and that a file's kind is
// found from its contents. Each test fills a CSiteInfo, writes it into a temporary folder through
// CSiteRecordDoc or save_site_map, then reads it into another CSiteInfo and compares. GoogleTest
// builds a new fixture object for each test, so no file carries over from one test to the other.
class SiteRecordFile : public site_read::CSiteReadTest
{
protected:
    std::string path(const std::string& name) const { return m_folder.root() + "/" + name; }
    site_read::CTempSite m_folder;
};
} // namespace

TEST_F(SiteRecordFile, RecordReadsBackIntoFreshSettings)
{
    CSiteInfo site;
    site.load_from_profile("http://www.example.test/shop/", 0, 0);
    site.CheckOrphans = 0;
    site.SlowThreshold = 7;
    site.exclude_paths = {"/private/", "/tmp/"};
    site.realms.push_back({"staff", "ann", "s3cret"});
    site.FtpInfo.server = "ftp://www.example.test/";
    site.FtpInfo.password = "ftp pass";
    site.set_site_manager(std::make_unique<CSiteManager>(1)); // never part of a record
    CSiteMapError error;
    ASSERT_TRUE(CSiteRecordDoc(site).save(path("a.rec"), error)) << error.message;
    // The comparison is exact, so any group, other or execute bit fails it: the mode must be 0600.
    EXPECT_EQ(std::filesystem::status(path("a.rec")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string bytes = CSiteRecordDoc(site).bytes(path("a.rec"));
    EXPECT_EQ(bytes.substr(0, 4), "VPXF");
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos); // passwords stay scrambled

    CSiteInfo back;
    // Starts at a value other than the saved 7, so the later check passes only if open overwrites
    // it.
    back.SlowThreshold = 99;
    ASSERT_TRUE(CSiteRecordDoc(back).open(path("a.rec"), error)) << error.message;
    EXPECT_EQ(back.site_manager(), nullptr);
    EXPECT_EQ(back.SiteAddress, site.SiteAddress);
    EXPECT_EQ(back.CheckOrphans, 0);
    EXPECT_EQ(back.SlowThreshold, 7);
    EXPECT_EQ(back.exclude_paths, site.exclude_paths);
    ASSERT_EQ(back.realms.size(), 1u);
    EXPECT_EQ(back.realms[0].password, "s3cret");
    EXPECT_EQ(back.FtpInfo.password, "ftp pass");
    // Writing the loaded settings again must give identical bytes, which also covers stored fields
    // not compared above and requires the password scrambling to be repeatable.
    EXPECT_EQ(CSiteRecordDoc(back).bytes(path("a.rec")), bytes);
}

TEST_F(SiteRecordFile, KindIsWhatTheFileHoldsNotItsSize)
{
    CSiteInfo record;
    record.load_from_profile("http://www.example.test/", 0, 0);
    // Each path has 22 characters plus one to three digits, 4890 in all for the 200, to carry the
    // record well past 1024 bytes.
    for (int i = 0; i < 200; ++i)
        record.exclude_paths.push_back("/excluded/path-number-" + std::to_string(i));
    CSiteMapError error;
    ASSERT_TRUE(CSiteRecordDoc(record).save(path("big.rec"), error));
    ASSERT_GT(std::filesystem::file_size(path("big.rec")), 1024u);

    CSiteInfo map_site;
    map_site.load_from_profile("http://www.example.test/", 0, 0);
    map_site.set_site_manager(std::make_unique<CSiteManager>(1));
    ASSERT_TRUE(save_site_map(map_site, path("small.vpx"), error)) << error.message;

    std::ofstream(path("text.rec")) << "not a site file at all";

    // One object takes all the reads in turn, so the order matters: the map leaves a site manager
    // in it, and the failed read of text.rec must end with none.
    CSiteInfo read;
    EXPECT_EQ(read_site_file(path("big.rec"), read, error), SiteFileKind::Record);
    EXPECT_EQ(read.exclude_paths.size(), 200u);
    EXPECT_EQ(read_site_file(path("small.vpx"), read, error), SiteFileKind::SiteMap);
    EXPECT_NE(read.site_manager(), nullptr);
    EXPECT_EQ(read_site_file(path("text.rec"), read, error), SiteFileKind::Failed);
    EXPECT_EQ(read.site_manager(), nullptr);
    EXPECT_EQ(read_site_file(path("missing.rec"), read, error), SiteFileKind::Failed);
    EXPECT_FALSE(error.message.empty());
    // A site map is no record: its reading is not taken.
    EXPECT_FALSE(CSiteRecordDoc(read).open(path("small.vpx"), error));
    EXPECT_EQ(read.site_manager(), nullptr);
}
