# Run by cpack once the files are staged: writes the package's changelog, signed by the
# maintainer the package names (also one given to cpack with -D CPACK_PACKAGE_CONTACT=...),
# and compressed as Debian wants it.
set(TESSEL_CHANGELOG_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(changelog "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_TESSEL_DOCDIR}/changelog")
configure_file("${CPACK_TESSEL_CHANGELOG}" "${changelog}" @ONLY)
execute_process(COMMAND "${CPACK_TESSEL_GZIP}" -9nf "${changelog}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${changelog} failed (${status})")
endif()
