// local_site_document.h: the document over a site read from a local folder, for the tests of
// its commands on the site's files.
#pragma once

#include "document/plexarium_doc.h"
#include "engine/host/main_window_services.h"
#include "engine/read/site_manager.h"
#include "engine/storage/site_folders.h"
#include "platform/string_table.h"
#include "tests/engine/site_read_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

class CLocalSiteDocumentTest : public site_read::CSiteReadTest
{
protected:
    void SetUp() override
    {
        CSiteReadTest::SetUp();
        load_program_strings("plexarium");
    }

    /// Writes the files (path below the root: bytes) into a folder, reads it as a site to its
    /// end, chooses its info folder and gives the document its manager.
    void read_local_site(CPlexariumDoc& document, const std::map<std::string, std::string>& files)
    {
        for (const auto& [path, bytes] : files)
            m_temp.write("site" + path, bytes);
        root = m_temp.native("site");
        auto manager = std::make_unique<CSiteManager>(1);
        CError status;
        const CSiteReadSettings settings = site_read::local_settings(root);
        ASSERT_TRUE(manager->Initialize(settings, kAccessLocalFolder, status));
        ASSERT_TRUE(site_read::wait_for_read(*manager, m_window));
        ASSERT_TRUE(init_site_info_folder());
        ASSERT_TRUE(select_site_folder(settings.address, status));
        document.site().SiteAddress = settings.address;
        document.site().set_site_manager(std::move(manager));
    }

    /// The bytes of a site file at a path below the root.
    std::string read(const std::string& path) const
    {
        std::ifstream in(root + path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    CHeadlessMainWindow m_window;
    site_read::CTempSite m_temp;
    std::string root;
};
