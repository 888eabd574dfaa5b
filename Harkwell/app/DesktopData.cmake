# SPDX-License-Identifier: MIT
# What a desktop needs besides the program: the desktop entry, the icon in every size the
# hicolor theme lists, the AppStream metadata and the manual page. Included from this
# directory's CMakeLists.txt, so the rendered icons can also be linked into the program.

# The PNG icons are rendered from the SVG at build time, so each size is drawn crisp at its own
# resolution. 16 and 24 pixels use a simplified drawing that stays readable that small.
find_program(HARKWELL_RSVG_CONVERT rsvg-convert REQUIRED)
set(HARKWELL_ICON_SIZES 16 24 32 48 64 128 256)
set(harkwell_icon_root ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(harkwell_icon_files)
foreach(size ${HARKWELL_ICON_SIZES})
  if(size LESS 32)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/data/${HARKWELL_APP_ID}-16.svg)
  else()
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/data/${HARKWELL_APP_ID}.svg)
  endif()
  set(directory ${harkwell_icon_root}/hicolor/${size}x${size}/apps)
  set(png ${directory}/${HARKWELL_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND ${HARKWELL_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${source}
    DEPENDS ${source}
    COMMENT "Rendering the ${size} px icon"
    VERBATIM)
  list(APPEND harkwell_icon_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES data/${HARKWELL_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The same PNGs become the window icon (AppSetup.cpp reads them from :/harkwell/icons).
qt_add_resources(harkwell_program harkwell_icons
  PREFIX /harkwell/icons
  BASE ${harkwell_icon_root}
  FILES ${harkwell_icon_files})

install(FILES data/${HARKWELL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(HARKWELL_METAINFO ${CMAKE_CURRENT_BINARY_DIR}/${HARKWELL_APP_ID}.metainfo.xml)
configure_file(data/${HARKWELL_APP_ID}.metainfo.xml.in ${HARKWELL_METAINFO} @ONLY)
install(FILES ${HARKWELL_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants manual pages compressed, without a time stamp (-n) so rebuilds are identical.
find_program(HARKWELL_GZIP gzip REQUIRED)
set(harkwell_man_page ${CMAKE_CURRENT_BINARY_DIR}/man/harkwell.1)
add_custom_command(OUTPUT ${harkwell_man_page}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/harkwell.1 ${harkwell_man_page}
  COMMAND ${HARKWELL_GZIP} -9nf ${harkwell_man_page}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/harkwell.1
  VERBATIM)
add_custom_target(harkwell_man_page DEPENDS ${harkwell_man_page}.gz)
# Building the installed program builds everything that is installed with it.
add_dependencies(harkwell_installed harkwell_man_page)
install(FILES ${harkwell_man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
