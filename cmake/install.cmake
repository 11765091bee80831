# The installed layout, the same for a per-user install (cmake --install BUILD --prefix ~/.local)
# and for the Debian package (cpack -G DEB, prefix /usr):
#
#   lib/vorda/            the programs, the two installer libraries, vorda-uninstall, and
#   lib/vorda/resources/  the resources, read-only, found beside the programs as in the build tree
#   bin/                  links to the programs a user starts
#   share/applications/   desktop entries; share/icons/hicolor/scalable/apps/ their icons
#   share/mime/packages/  the .vpx file type
#   share/doc/vorda/      copyright, changelog and how to remove one's own files
#
# A per-user install also leaves lib/vorda/install-manifest.txt, the files and folders it made,
# from which vorda-uninstall removes them again; a package's files are the package manager's.
set(SITE_PROGRAM_DIR lib/vorda)
set(site_desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
set(site_staging ${PROJECT_BINARY_DIR}/install-files)

# Shared folders an install may have to make; the manifest names those it made.
set(site_shared_dirs bin lib share share/applications share/icons share/icons/hicolor
    share/icons/hicolor/scalable share/icons/hicolor/scalable/apps share/mime share/mime/packages
    share/doc)
install(CODE "set(site_shared_dirs \"${site_shared_dirs}\")")
install(CODE [[
    set(site_created_dirs "")
    set(site_manifest "${CMAKE_INSTALL_PREFIX}/lib/vorda/install-manifest.txt")
    if("$ENV{DESTDIR}" STREQUAL "" AND EXISTS "${site_manifest}")
        # An install over an earlier one: the folders that one made are still ours.
        file(STRINGS "${site_manifest}" site_old_dirs REGEX "^d ")
        foreach(line IN LISTS site_old_dirs)
            string(SUBSTRING "${line}" 2 -1 dir)
            list(APPEND site_created_dirs "${dir}")
        endforeach()
    endif()
    foreach(dir IN LISTS site_shared_dirs)
        if(NOT EXISTS "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}")
            list(APPEND site_created_dirs "${dir}")
        endif()
    endforeach()
]])

set(site_programs skiffrel)
set(site_started_programs)
foreach(program plexarium sentix)
    if(TARGET ${program})
        list(APPEND site_programs ${program})
        list(APPEND site_started_programs ${program})
    endif()
endforeach()
install(TARGETS ${site_programs} vorda-uninstall RUNTIME DESTINATION ${SITE_PROGRAM_DIR})
install(TARGETS uninstall setuphelp LIBRARY DESTINATION ${SITE_PROGRAM_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${SITE_PROGRAM_DIR}/resources
        PATTERN desktop EXCLUDE PATTERN "*.py" EXCLUDE)

# bin/: relative links, so the programs find their folder (and resources) through the link.
file(MAKE_DIRECTORY ${site_staging}/bin)
foreach(program IN LISTS site_started_programs ITEMS vorda-uninstall)
    file(CREATE_LINK ../${SITE_PROGRAM_DIR}/${program} ${site_staging}/bin/${program} SYMBOLIC)
    install(FILES ${site_staging}/bin/${program} DESTINATION bin)
endforeach()

# Desktop entries name the program by its installed path, known only when installing.
foreach(program IN LISTS site_started_programs)
    install(CODE "
        set(SITE_EXEC \"\${CMAKE_INSTALL_PREFIX}/bin/${program}\")
        if(SITE_EXEC MATCHES \"[ \\\"'\\\\\\\\]\")
            message(FATAL_ERROR \"the desktop entry cannot name a program in \${SITE_EXEC}\")
        endif()
        configure_file(\"${site_desktop}/vorda-${program}.desktop.in\"
                       \"${site_staging}/vorda-${program}.desktop\" @ONLY)
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE
             FILES \"${site_staging}/vorda-${program}.desktop\")
    ")
    install(FILES ${site_desktop}/vorda-${program}.svg
            DESTINATION share/icons/hicolor/scalable/apps)
endforeach()
install(FILES ${site_desktop}/vorda-plexarium.xml DESTINATION share/mime/packages)

# Debian wants the changelog compressed, without a time stamp.
install(CODE "
    execute_process(COMMAND gzip -9nc \"${PROJECT_SOURCE_DIR}/cmake/debian/changelog\"
                    OUTPUT_FILE \"${site_staging}/changelog.Debian.gz\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR \"gzip failed on the changelog\")
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/doc/vorda\" TYPE FILE
         FILES \"${site_staging}/changelog.Debian.gz\")
")
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
              ${PROJECT_SOURCE_DIR}/cmake/debian/README.Debian DESTINATION share/doc/vorda)

# Last: the manifest of a per-user install (none under DESTDIR, which is how packages stage).
install(CODE [[
    if("$ENV{DESTDIR}" STREQUAL "")
        set(site_lines "")
        set(site_dirs ${site_created_dirs} lib/vorda share/doc/vorda)
        foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
            file(RELATIVE_PATH rel "${CMAKE_INSTALL_PREFIX}" "${file}")
            string(APPEND site_lines "f ${rel}\n")
            get_filename_component(dir "${rel}" DIRECTORY)
            while(dir MATCHES "^lib/vorda/.")
                list(APPEND site_dirs "${dir}")
                get_filename_component(dir "${dir}" DIRECTORY)
            endwhile()
        endforeach()
        list(REMOVE_DUPLICATES site_dirs)
        foreach(dir IN LISTS site_dirs)
            string(APPEND site_lines "d ${dir}\n")
        endforeach()
        file(WRITE "${site_manifest}" "${site_lines}")
    endif()
]])
