# Finds V8 10.2 as Debian's libnode ships it and defines the imported target V8::V8.
#
# V8_ROOT is a folder laid out like /usr (include/node, lib/<multiarch>). By default it is the copy
# that scripts/install-deps unpacks into the build tree, or /usr when libnode-dev is installed
# system-wide. The headers of an installed nodejs package (a different V8) are never used: the
# version in v8-version.h is checked.
set(_v8_unpacked "${CMAKE_BINARY_DIR}/deps/libnode/usr")
if(NOT V8_ROOT)
    if(EXISTS "${_v8_unpacked}/include/node/v8-version.h")
        set(_v8_default "${_v8_unpacked}")
    elseif(EXISTS "/usr/share/doc/libnode-dev")
        set(_v8_default "/usr")
    else()
        set(_v8_default "${_v8_unpacked}")
    endif()
endif()
set(V8_ROOT "${_v8_default}" CACHE PATH "Folder holding V8 10.2 from Debian's libnode (include/node, lib)")

set(_v8_include "${V8_ROOT}/include/node")
find_library(V8_LIBRARY NAMES libnode.so.108 node
    PATHS "${V8_ROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}" "${V8_ROOT}/lib"
    NO_DEFAULT_PATH)
if(NOT EXISTS "${_v8_include}/v8-version.h" OR NOT V8_LIBRARY)
    message(FATAL_ERROR "V8 not found under V8_ROOT=${V8_ROOT}; run scripts/install-deps first")
endif()
file(STRINGS "${_v8_include}/v8-version.h" _v8_major REGEX "#define V8_MAJOR_VERSION")
file(STRINGS "${_v8_include}/v8-version.h" _v8_minor REGEX "#define V8_MINOR_VERSION")
string(REGEX REPLACE ".* ([0-9]+)$" "\\1" _v8_major "${_v8_major}")
string(REGEX REPLACE ".* ([0-9]+)$" "\\1" _v8_minor "${_v8_minor}")
if(NOT "${_v8_major}.${_v8_minor}" STREQUAL "10.2")
    message(FATAL_ERROR "V8 under ${V8_ROOT} is ${_v8_major}.${_v8_minor}, logmon needs 10.2 (libnode108)")
endif()
message(STATUS "V8 ${_v8_major}.${_v8_minor}: ${V8_LIBRARY}")

add_library(V8::V8 SHARED IMPORTED)
set_target_properties(V8::V8 PROPERTIES
    IMPORTED_LOCATION "${V8_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${_v8_include}")
get_filename_component(V8_LIBRARY_DIR "${V8_LIBRARY}" DIRECTORY)
