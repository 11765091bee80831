# site_unity_tests(<target>): a test program compiled in batches of four of its sources. A test
# source spends much of its compile parsing GoogleTest's headers, and wxWidgets' for the window
# tests; a batch parses them once for its four, which on a small machine halves the time the
# tests take to build. -DSITE_UNITY_TESTS=OFF compiles each source alone, which shows a source
# that leans on an include or a name of another one in its batch; two sources of one batch that
# give a file-local name the same meaning stop the batch's compile, so such a name goes in a
# header both include.
option(SITE_UNITY_TESTS "Compile the test programs' sources in batches" ON)

function(site_unity_tests target)
    if(NOT SITE_UNITY_TESTS)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)
    # GCC reads every source of a batch but the first as an included file, and then warns of each
    # test whose fixture lies in that source's anonymous namespace.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
