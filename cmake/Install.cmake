# What `cmake --install` puts where, and the Debian package CPack makes of it (see scripts/package).

# A manual page gets the project's version in its title line (@PROJECT_VERSION@) and is installed compressed,
# as Debian keeps them; gzip -n stores no time stamp, so builds repeat.
function(add_manual_page name)
  set(page ${CMAKE_BINARY_DIR}/man/${name}.1)
  set(compressed ${page}.gz)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${name}.1 ${page} @ONLY)
  add_custom_command(OUTPUT ${compressed}
    COMMAND sh -c "gzip -9 -n -c '${page}' > '${compressed}'"
    DEPENDS ${page} VERBATIM)
  add_custom_target(${name}_manual ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

if(TARGET mapeditor)
  install(TARGETS mapeditor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  add_manual_page(mapeditor)
  # The bundled demo, to be copied to a folder of one's own: the editor writes where it runs.
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/Data DESTINATION ${CMAKE_INSTALL_DATADIR}/mapeditor/demo)
endif()
if(TARGET maptool)
  install(TARGETS maptool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  add_manual_page(maptool)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/maptool/maptool.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME maptool)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mapeditor)
set(CPACK_PACKAGE_VENDOR "The mapeditor developers")
set(CPACK_PACKAGE_CONTACT "The mapeditor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "map editor for a four-layer 2-D tile game, and a command-line map tool")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "mapeditor paints the four tile layers and the collision geometry of a tile game's map in an 800x600 "
    "Allegro 4 window. maptool checks such a map, renders it to PNG or BMP without a display, and converts "
    "it to and from Tiled's TMX format. A demo map is in /usr/share/mapeditor/demo.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps; xmessage only shows the editor's messages in a box.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS x11-utils)
include(CPack)
