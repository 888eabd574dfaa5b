# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in any build directory writes harkwell_<version>_amd64.deb.
# It holds the installed program (harkwell_installed: no path of the build machine inside, built
# with the hardening flags of PackagingOptions.cmake), so the package test in packaging/ packs
# the build the other tests ran; the README shows the commands.
if(NOT HARKWELL_BUILD_APP)
  return()
endif()

# The copyright file and the changelog that Debian policy asks every package to carry.
set(harkwell_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/harkwell)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${harkwell_doc_dir})
# The changelog is written by hand for each release; only the version and maintainer are
# filled in. The package is native (its version has no Debian revision: upstream packages it
# itself), so Debian policy names the file changelog.gz rather than changelog.Debian.gz.
set(harkwell_changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${harkwell_changelog} @ONLY)
find_program(HARKWELL_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${harkwell_changelog}.gz
  COMMAND ${HARKWELL_GZIP} -9nkf ${harkwell_changelog}
  DEPENDS ${harkwell_changelog}
  VERBATIM)
add_custom_target(harkwell_changelog DEPENDS ${harkwell_changelog}.gz)
add_dependencies(harkwell_installed harkwell_changelog)
install(FILES ${harkwell_changelog}.gz DESTINATION ${harkwell_doc_dir})

set(CPACK_PACKAGE_NAME harkwell)
set(CPACK_PACKAGE_VENDOR "The Harkwell developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${HARKWELL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ear training for musicians and audio engineers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME "harkwell_${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HARKWELL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${HARKWELL_WEBSITE_URL}/")
# The long description; CPack puts CPACK_PACKAGE_DESCRIPTION_SUMMARY above it as the synopsis
# and indents it. An empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[Harkwell trains musical hearing (scale degrees, triads, seventh chords,
extended chords and inversions, chord progressions) and the hearing of
audio engineers (the frequency of a test tone, the band an equaliser
changed). Each round of up to ten questions plays a reference and then the
target sound; the answer is revealed and can be heard again. A timed mode
and an untimed practice mode are offered, in Simplified Chinese or English.

Every sound is synthesised by the program from sampled piano tones, sine
test tones and an instrument texture.]])
# The shared libraries are found by dpkg-shlibdeps; what it cannot see is listed by hand:
# the QML modules the views import, the SVG image plug-in for the icons, and the fonts the
# interface is set in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qml6-module-qtqml, qml6-module-qtqml-models, \
qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-controls, \
qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, \
qml6-module-qtquick-window, qml6-module-qtquick-dialogs, libqt6svg6, fonts-noto-cjk, fonts-noto-core, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${CMAKE_BINARY_DIR}/packaging)
