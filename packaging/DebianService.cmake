# Run by cpack once the files are staged: tesseld's systemd unit and system user under
# /usr/lib, and the example service settings as the conffile /etc/tessel/tesseld.conf.
# (file(INSTALL) would put them below cpack's DESTDIR a second time.)
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(lib "${root}${CPACK_PACKAGING_INSTALL_PREFIX}/lib")
foreach(pair
    "tesseld.service|${lib}/systemd/system/tesseld.service"
    "tessel.sysusers|${lib}/sysusers.d/tessel.conf"
    "tesseld.conf|${root}/etc/tessel/tesseld.conf")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  get_filename_component(folder "${target}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${CPACK_TESSEL_SERVICE_DIR}/${source}" "${target}")
  file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
