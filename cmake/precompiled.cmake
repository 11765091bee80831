# site_precompile(<target> [WX] [TEST]): the system headers most sources include, parsed once per
# target instead of once per source. wxWidgets' and GoogleTest's headers take seconds to parse
# in every source that includes them, and on a small machine that adds up. Only headers of the
# system and of packages go in: the project's own headers change too often for a precompiled
# copy to pay. -DSITE_PCH=OFF builds without them, which shows a source that forgot an include
# the precompiled header gave it.
set(SITE_PCH_STD
    <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstdio> <cstring> <deque>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream>
    <string> <string_view> <thread> <unordered_map> <unordered_set> <utility> <vector>)
set(SITE_PCH_WX <wx/wx.h> <wx/evtloop.h> <wx/listctrl.h> <wx/notebook.h> <wx/treectrl.h>)
set(SITE_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

# The sanitizer build turns them on (CMakePresets.json): it is the one that compiles every test.
# The others keep plain compiles: GCC 12 reports some of libstdc++'s inlined code through a
# precompiled header as ours (a false -Warray-bounds under TSan, with warnings as errors).
option(SITE_PCH "Precompile the system headers the sources share" OFF)

function(site_precompile target)
    if(NOT SITE_PCH)
        return()
    endif()
    cmake_parse_arguments(A "WX;TEST" "" "" ${ARGN})
    set(headers ${SITE_PCH_STD})
    if(A_WX)
        list(APPEND headers ${SITE_PCH_WX})
    endif()
    if(A_TEST)
        list(APPEND headers ${SITE_PCH_TEST})
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
