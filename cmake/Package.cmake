# Installation and the Debian package (`make package`: CPack's DEB generator).
#
# The layout is Debian's: the program in bin/, its desktop entry and icons, the default script in
# share/logmon/ (where the program looks for it, core/paths.cpp), the example scripts, the manual
# page, the copyright and the changelog under share/. V8 comes from Debian's libnode108, which
# cannot be installed beside a nodejs that is not Debian's own (its node-* dependencies want
# Debian's nodejs), so the library is shipped privately in lib/<multiarch>/logmon/, found through
# the program's run path ($ORIGIN, so that an unpacked package runs where it lies too). Not
# lib/logmon/: a library directly under lib/ makes CPack run ldconfig on install and removal,
# which a private folder does not need.

set(LOGMON_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/logmon)
set(_generated "${CMAKE_BINARY_DIR}/package-files")

install(TARGETS logmon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES res/logmon.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# res/icons/: res/logmon.png at the sizes of the icon theme (ImageMagick's
# `convert logmon.png -resize NxN -strip PNG24:...`; made again whenever the picture changes).
foreach(_size 16 22 24 32 48 64 128)
    install(FILES res/icons/${_size}x${_size}/logmon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
install(FILES res/default.js DESTINATION ${CMAKE_INSTALL_DATADIR}/logmon)
install(FILES examples/demo.js examples/access_log.js examples/nginx.js
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

string(FIND "${V8_LIBRARY}" "${CMAKE_BINARY_DIR}" _v8_in_build_tree)
if(_v8_in_build_tree EQUAL 0)
    get_filename_component(_v8_real "${V8_LIBRARY}" REALPATH)
    install(FILES "${_v8_real}" DESTINATION ${LOGMON_PRIVATE_LIBDIR} RENAME libnode.so.108)
    set_target_properties(logmon PROPERTIES INSTALL_RPATH "$ORIGIN/../${LOGMON_PRIVATE_LIBDIR}")
    get_filename_component(_v8_dir "${V8_LIBRARY}" DIRECTORY)
    set(_v8_copyright "${_v8_dir}/../../share/doc/libnode108/copyright")
else()
    set(_v8_copyright "/usr/share/doc/libnode108/copyright")
endif()

# The manual page, the changelog and the copyright, made in the build tree as Debian wants them
# (compressed with gzip -9n, so that the same sources give the same bytes).
configure_file(docs/logmon.1 "${_generated}/logmon.1" @ONLY)
configure_file(packaging/changelog "${_generated}/changelog" COPYONLY)
file(READ packaging/copyright.in _copyright)
if(EXISTS "${_v8_copyright}")
    file(READ "${_v8_copyright}" _v8_copyright_text)
    string(APPEND _copyright "${_v8_copyright_text}")
endif()
file(WRITE "${_generated}/copyright.new" "${_copyright}")
configure_file("${_generated}/copyright.new" "${_generated}/copyright" COPYONLY)
foreach(_name logmon.1 changelog)
    add_custom_command(OUTPUT "${_generated}/${_name}.gz"
        COMMAND gzip -9n -c "${_generated}/${_name}" > "${_generated}/${_name}.gz"
        DEPENDS "${_generated}/${_name}" VERBATIM)
endforeach()
add_custom_target(package_files ALL DEPENDS "${_generated}/logmon.1.gz" "${_generated}/changelog.gz")
install(FILES "${_generated}/logmon.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${_generated}/changelog.gz" "${_generated}/copyright"
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Lintian's word on the private V8 library, which Debian's libnode108 itself gets too.
configure_file(packaging/lintian-overrides "${_generated}/lintian-overrides" @ONLY)
install(FILES "${_generated}/lintian-overrides" DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME logmon)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME logmon)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "The logmon developers <logmon@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop monitor of growing log files, coloured by JavaScript")
set(CPACK_PACKAGE_DESCRIPTION "logmon follows growing log files in a window and hands every line to a
JavaScript function of your own, which adds coloured rows and side notes.
Without a script it colours the errors and warnings of the usual formats
(syslog, web servers' access and error logs, JSON lines, logfmt, log4j).
Several files and glob patterns are followed together, their history merged
by time, rotated and compressed files included. It searches, filters and
moves from error to error, and keeps working when a script misbehaves.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Depends comes from the libraries the program and the private V8 library link, never by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${_v8_dir}")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
