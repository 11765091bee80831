#include "platform/folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string resource_folder()
{
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("VORDA_RESOURCES"); env && *env)
        return env;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path())
    {
        if (fs::is_directory(dir / "resources", ec))
            return (dir / "resources").string();
        if (dir == dir.root_path())
            break;
    }
    return {};
}
