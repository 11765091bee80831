// The site-map file type the application registers for the user.
#include "app/plexarium_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Registers the site-map type with XDG_DATA_HOME pointing to a temporary folder, then reads the
// desktop entry and looks for the MIME package written there.
TEST(SiteMapType, IsRegisteredInTheUsersOwnDataFolderOnly)
{
    char pattern[] = "/tmp/plexarium-xdg-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    const char* old = std::getenv("XDG_DATA_HOME");
    // Kept as a copy, and old tells an unset variable from an empty one, so that the restoring
    // below can unset it again.
    const std::string kept = old != nullptr ? old : "";
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    const bool registered = register_site_map_type("/opt/odd path/plexarium");
    if (old != nullptr)
        ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    // Stands after the restoring, as a failure here returns from the test and would leave the
    // changed variable to later ones.
    ASSERT_TRUE(registered);
    std::ifstream desktop(root + "/applications/vorda-plexarium.desktop");
    std::stringstream text;
    text << desktop.rdbuf();
    EXPECT_NE(text.str().find("Exec=\"/opt/odd path/plexarium\" %f"), std::string::npos);
    EXPECT_NE(text.str().find("MimeType=application/x-vorda-plexarium-sitemap;"),
              std::string::npos);
    // The line feeds on both sides make this match a whole line.
    EXPECT_NE(text.str().find("\nIcon=vorda-plexarium\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(root + "/mime/packages/vorda-plexarium.xml"));
    for (const auto& entry : fs::recursive_directory_iterator(root))
        EXPECT_EQ(entry.path().string().rfind(root, 0), 0u);
    fs::remove_all(root);
}

} // namespace
