# site::warnings: the warning set every target of ours compiles with.
add_library(site_warnings INTERFACE)
add_library(site::warnings ALIAS site_warnings)
target_compile_options(site_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wnon-virtual-dtor)
# GCC 12 warns -Wrestrict, falsely, inside libstdc++ when an optimised build assigns a
# one-character literal to a std::string (its bug 105329); later releases are fixed.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(site_warnings INTERFACE -Wno-restrict)
endif()
if(SITE_WERROR)
    target_compile_options(site_warnings INTERFACE -Werror)
endif()
