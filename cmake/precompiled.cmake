# site_precompile(<target> [WX] [TEST]): the system headers most sources include, parsed once per
# target instead of once per source. wxWidgets' and GoogleTest's headers take seconds to parse
# in every source that includes them, under the sanitizers more than the source's own code, and
# on a small machine that is most of the build. Only headers of the system and of packages go in:
# the project's own headers change too often for a precompiled copy to pay.
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them, which shows a source that forgot an
# include the precompiled header gave it.
set(SITE_PCH_STD
    <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstdio> <cstring> <deque>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream>
    <string> <string_view> <thread> <unordered_map> <unordered_set> <utility> <vector>)
set(SITE_PCH_WX <wx/wx.h> <wx/evtloop.h> <wx/listctrl.h> <wx/notebook.h> <wx/treectrl.h>)
set(SITE_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

function(site_precompile target)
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
