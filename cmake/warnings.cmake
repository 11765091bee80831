# site::warnings: the warning set every target of ours compiles with.
add_library(site_warnings INTERFACE)
add_library(site::warnings ALIAS site_warnings)
target_compile_options(site_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wnon-virtual-dtor)
if(SITE_WERROR)
    target_compile_options(site_warnings INTERFACE -Werror)
endif()
