# site_resources: copies resources/ into the build tree whenever a file in it changed, so an
# edited string table reaches the tests and programs started from the build tree without a new
# configure. Every executable of the project depends on it (checked at the end of configuration,
# when all targets exist), so building a program or a test program brings its resources along.
file(GLOB_RECURSE site_resource_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*)
set(site_resources_stamp ${PROJECT_BINARY_DIR}/resources.stamp)
add_custom_command(
    OUTPUT ${site_resources_stamp}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources
            ${PROJECT_BINARY_DIR}/resources
    COMMAND ${CMAKE_COMMAND} -E touch ${site_resources_stamp}
    DEPENDS ${site_resource_files}
    COMMENT "Copying resources into the build tree"
    VERBATIM)
add_custom_target(site_resources ALL DEPENDS ${site_resources_stamp})

function(site_programs_use_resources directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(type STREQUAL "EXECUTABLE")
            add_dependencies(${t} site_resources)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirectories)
        site_programs_use_resources(${sub})
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL site_programs_use_resources
               ${CMAKE_SOURCE_DIR})
