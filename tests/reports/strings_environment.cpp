// strings_environment.cpp: the report tests read their texts from the program's string table,
// as the programs do after start-up.
#include "platform/string_table.h"

#include <gtest/gtest.h>

namespace
{
class CStringTableEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
    }
};

[[maybe_unused]] ::testing::Environment* const g_strings =
    ::testing::AddGlobalTestEnvironment(new CStringTableEnvironment);
} // namespace
