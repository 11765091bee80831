// maintenance_support.h: a small site in a temporary folder, with the undo and backup folders
// beside it, and reading back what an operation left on disk.
#pragma once

#include "engine/io/file_errors.h"
#include "maintenance/site_operations.h"
#include "tests/engine/site_read_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace maintenance_test
{
using Files = std::map<std::string, std::string>; // site path -> bytes

/// Each test's settings store and data folder are its own (CSiteReadTest).
class CSiteFixture : public site_read::CSiteReadTest
{
protected:
    void SetUp() override
    {
        CSiteReadTest::SetUp();
        std::filesystem::create_directories(m_temp.native("site"));
        site.root = m_temp.native("site");
        site.undo_folder = m_temp.native("data/Undo");
        site.backup_folder = m_temp.native("data/Backup");
    }
    void TearDown() override { CSiteReadTest::TearDown(); }

    void write(const Files& files) const
    {
        for (const auto& [path, bytes] : files)
            m_temp.write("site" + path, bytes);
    }
    /// Every file below a folder of the temporary tree ("site", "data/Undo").
    Files files_in(const std::string& folder = "site") const
    {
        Files files;
        const std::string root = m_temp.native(folder);
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file())
            {
                std::ifstream in(it->path(), std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                files["/" + std::filesystem::relative(it->path(), root).generic_string()] =
                    bytes.str();
            }
        return files;
    }
    std::string temp_path(const std::string& name) const { return m_temp.native(name); }

    CSiteContext site;

private:
    site_read::CTempSite m_temp;
};

inline CLinkOptions fix_links()
{
    return {};
}
} // namespace maintenance_test
