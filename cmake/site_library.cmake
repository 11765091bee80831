# site_library(<name> [WX] [SUBDIRS folders...] [DEPS targets...] [TEST_DEPS targets...]
#              [TEST_MAIN target] [LABELS label]): the library of the current folder, from every
# .cpp and .h in it (or in each of its SUBDIRS), with its GoogleTest program tests/<name>/*.cpp
# as <name>_tests. Sources are globbed so adding a file needs no edit here.
function(site_library name)
    cmake_parse_arguments(A "WX" "TEST_MAIN" "SUBDIRS;DEPS;TEST_DEPS;LABELS" ${ARGN})
    set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(sub IN LISTS A_SUBDIRS)
        list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h)
    endforeach()
    file(GLOB srcs CONFIGURE_DEPENDS ${globs})
    list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
    if(NOT srcs)
        return() # a folder whose first file has not come yet
    endif()
    add_library(${name} STATIC ${srcs})
    add_library(site::${name} ALIAS ${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE site::warnings)
    if(NOT A_WX)
        site_forbid_wx(${name})
    endif()
    # One label per test program (the discovery script cannot carry a list): the folder's name,
    # or the one the folder gives (GUI folders say "gui", which CI runs under Xvfb).
    set(label ${name})
    if(A_LABELS)
        set(label ${A_LABELS})
    endif()
    site_tests(${name} DEPS site::${name} ${A_TEST_DEPS} LABELS ${label} MAIN ${A_TEST_MAIN})
endfunction()

# site_tests(<name> DEPS ... LABELS ... [MAIN target]): tests/<name>/*.cpp as one program under
# CTest.
function(site_tests name)
    cmake_parse_arguments(A "" "MAIN" "DEPS;LABELS" ${ARGN})
    if(NOT SITE_BUILD_TESTS)
        return()
    endif()
    file(GLOB tsrcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
    if(NOT tsrcs)
        return()
    endif()
    # A folder whose tests need the program's private run or wx names a main of tests/support/
    # (site::test_support_main, site::test_support_window_main); the others get GoogleMock's.
    set(main_lib GTest::gmock_main)
    if(A_MAIN)
        set(main_lib ${A_MAIN} GTest::gmock)
    endif()
    add_executable(${name}_tests ${tsrcs})
    site_unity_tests(${name}_tests)
    target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_tests PRIVATE ${A_DEPS} ${main_lib} GTest::gtest
                                                site::warnings Threads::Threads)
    target_compile_definitions(${name}_tests PRIVATE
        SITE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" SITE_BINARY_DIR="${PROJECT_BINARY_DIR}"
        SITE_TEST_BINARY_DIR="$<TARGET_FILE_DIR:${name}_tests>")
    # The window tests share one display: one at a time, so that no window of another test
    # takes the pointer, the focus or the clipboard from the one that is running.
    set(display_lock)
    if("gui" IN_LIST A_LABELS)
        set(display_lock RESOURCE_LOCK display)
    endif()
    gtest_discover_tests(${name}_tests
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
        PROPERTIES LABELS "${A_LABELS}" TIMEOUT 300 ${display_lock})
endfunction()
