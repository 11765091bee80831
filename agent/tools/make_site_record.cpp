// make_site_record: writes the site record of a folder or an address, as the monitor writes one
// for each site of a job, so that the agent can be run by hand or from the ./run script.
//
//     make_site_record FOLDER|URL RECORD_FILE
//
// The site gets the settings a new site gets (or the ones saved for it in the settings store).
// Exit status 0 when the record was written, 1 when it could not be, 2 for a wrong command line.
#include "engine/read/site_info.h"
#include "engine/read/site_record_file.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_site_record FOLDER|URL RECORD_FILE\n");
        return 2;
    }
    app_profile().set_registry_key("Vorda");
    app_profile().set_profile_name("Vorda Plexarium");
    std::string address = argv[1];
    if (!starts_with_no_case(address, "http://") && !starts_with_no_case(address, "https://"))
    {
        char* real = ::realpath(argv[1], nullptr);
        if (real == nullptr)
        {
            std::fprintf(stderr, "make_site_record: %s: %s\n", argv[1], std::strerror(errno));
            return 1;
        }
        address = to_model_path(std::string(real) + "/");
        std::free(real);
    }
    CSiteInfo site;
    site.load_from_profile(address, 0, 1);
    CSiteMapError error;
    if (!CSiteRecordDoc(site).save(argv[2], error))
    {
        std::fprintf(stderr, "make_site_record: %s\n", error.message.c_str());
        return 1;
    }
    return 0;
}
