# SPDX-License-Identifier: GPL-3.0-or-later
# Installed documents and the Debian package.
#
# `cmake --install` puts the licence, the README and the changes in share/doc/tessimar.
# `cpack -G DEB` in a build tree makes tessimar_VERSION_ARCH.deb from the same install rules,
# under /usr, with what a Debian package carries beside them: the copyright file (which points at
# the system's copy of the licence, so the licence text itself stays out of the package), a
# Debian changelog and the manual page, both compressed. The package's dependencies come from
# dpkg-shlibdeps, run over the program and its modules.
include(GNUInstallDirs)

set(TESSIMAR_PACKAGE_NAME tessimar)
set(TESSIMAR_MAINTAINER "Quillmoor <tessimar@${TESSIMAR_WEB_SITE}>")
# The date of this version's release (the metainfo's release and CHANGELOG.md name it too).
set(TESSIMAR_RELEASE_DATE_RFC2822 "Sun, 03 Jan 2027 12:00:00 +0000")

install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's links lead into docs/, so its pages and pictures go beside it.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
# The licence text in its own component: a Debian package refers to the system's copy instead.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)

set(CPACK_PACKAGE_NAME ${TESSIMAR_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR Quillmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TESSIMAR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio test-signal generator")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

set(CPACK_DEBIAN_PACKAGE_NAME ${TESSIMAR_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSIMAR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${TESSIMAR_WEB_SITE}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's dialogs and the plot's labels ask for DejaVu Sans.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tessimar plays a stereo test signal through the sound card in real time, or
writes exactly the same samples to a WAV file, for testing amplifiers,
speakers and audio paths with an oscilloscope or an analyser: sweeps, tones,
noise, impulses and the standard measurement signals (SMPTE, DIN and CCIF
intermodulation, multitones, tone bursts, synchronized sweeps, jitter and DIM
tests), at 44.1 to 192 kHz in 16-bit, 24-bit or 32-bit float.
.
It has a window with a signal view (scope, spectrum, phase) and a command
line to export, play, describe and plot files and to list sound devices.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# The package is the default component (program, modules, desktop files, completion, documents)
# and the Debian-only files below, installed only when that component is asked for.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")

set(deb_dir ${PROJECT_BINARY_DIR}/debian-files)
configure_file(cmake/packaging/copyright.in ${deb_dir}/copyright @ONLY)
configure_file(cmake/packaging/changelog.Debian.in ${deb_dir}/changelog @ONLY)
# gzip -9n: the most compression, and no name or time stamp in the header, so the same input
# gives the same bytes.
set(man_page ${PROJECT_BINARY_DIR}/src/app/tessimar.1)
add_custom_command(OUTPUT ${deb_dir}/changelog.gz ${deb_dir}/tessimar.1.gz
  COMMAND gzip -9nkf ${deb_dir}/changelog
  COMMAND ${CMAKE_COMMAND} -E copy ${man_page} ${deb_dir}/tessimar.1
  COMMAND gzip -9nf ${deb_dir}/tessimar.1
  DEPENDS ${deb_dir}/changelog ${man_page} VERBATIM)
add_custom_target(tessimar_debian_files ALL DEPENDS ${deb_dir}/changelog.gz ${deb_dir}/tessimar.1.gz)
add_dependencies(tessimar_debian_files tessimar_cli_docs)
install(FILES ${deb_dir}/copyright ${deb_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${TESSIMAR_PACKAGE_NAME} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${deb_dir}/tessimar.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian EXCLUDE_FROM_ALL)

include(CPack)
