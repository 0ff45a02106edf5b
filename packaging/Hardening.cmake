# Debian's hardening flags, taken from dpkg-buildflags so that the programs are built as Debian
# builds its own and the package passes lintian: fortified string functions, stack protector,
# read-only relocations bound at start (position-independent executables are the compiler's
# default there). Only the hardening flags are taken: the build type keeps its optimisation and
# debug settings, and source paths stay as they are for the debugger. Off under the sanitizers
# (they do not mix with fortified functions) and without optimisation (fortify needs it).
option(TESSEL_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(TESSEL_DPKG_BUILDFLAGS dpkg-buildflags)

# A build a package is made from: optimised, without the sanitizers.
set(TESSEL_SHIPPABLE OFF)
if(NOT TESSEL_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(TESSEL_SHIPPABLE ON)
endif()
if(TESSEL_HARDENING AND TESSEL_DPKG_BUILDFLAGS AND TESSEL_SHIPPABLE)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all"
              "DEB_CXXFLAGS_MAINT_STRIP=-g -O2" ${TESSEL_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    if(kind STREQUAL LDFLAGS)
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()
