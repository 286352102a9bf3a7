# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# The Debian package, made with `cpack -G DEB` from the install rules: every
# program, manual page and desktop file of the project, under /usr, with the
# copyright file and changelog Debian asks for. dpkg-shlibdeps reads the
# programs' shared libraries and declares them as dependencies, so the Qt
# runtime is named without being listed here. Build it with the package
# preset, which adds Debian's hardening flags (see packaging/README.md).
# The project's address on the host of its home page (PROJECT_HOMEPAGE_URL);
# bugs are reported through the issue tracker there, as --help says.
set(TAVRIMO_MAINTAINER "The Tavrimo developers <tavrimo@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

# What the programs use at run time when it is there, without needing it:
# Qt's Wayland platform plugin (else the window runs through XWayland) and
# the clipboard tools of the README's keyboard shortcut, for X11 and Wayland.
set(TAVRIMO_DEB_RECOMMENDS qt6-wayland xclip wl-clipboard)
# The input method engines, one for each framework, in this one package:
# dpkg-shlibdeps makes it depend on the two frameworks' client libraries
# (about 2.7 MiB; they start nothing), and it recommends either framework, so
# that a desktop with neither gets one and the engines have something to run
# in: Fcitx5 first, which serves every desktop but GNOME, and GNOME has IBus
# already. The engine of the framework that is not there is inert files.
if(TARGET tavrimo_fcitx5 OR TARGET tavrimo-ibus-engine)
  list(APPEND TAVRIMO_DEB_RECOMMENDS "fcitx5 | ibus")
endif()

# /usr/share/doc/tavrimo: the machine-readable copyright file, made from the
# record of the language models' data sources (debian/copyright is the same
# file, for the source package; a test keeps them equal), and the Debian
# changelog, debian/changelog.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tavrimo)
set(copyright_file ${PROJECT_BINARY_DIR}/packaging/copyright)
set(model_sources ${PROJECT_SOURCE_DIR}/layout/model/SOURCES.txt)
file(GLOB license_texts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/licenses/*.txt)
add_custom_command(
  OUTPUT ${copyright_file}
  COMMAND ${CMAKE_COMMAND} -DSOURCES=${model_sources}
          -DLICENSES=${PROJECT_SOURCE_DIR}/packaging/licenses
          -DOUTPUT=${copyright_file} -DCONTACT=${TAVRIMO_MAINTAINER}
          -DHOMEPAGE=${PROJECT_HOMEPAGE_URL}
          -P ${PROJECT_SOURCE_DIR}/cmake/make-copyright.cmake
  DEPENDS ${model_sources} ${license_texts} ${PROJECT_SOURCE_DIR}/cmake/make-copyright.cmake
  COMMENT "Writing the package's copyright file"
  VERBATIM)
# The changelog's latest entry must be this version.
set(changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
file(STRINGS ${changelog} changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^tavrimo \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog starts with '${changelog_top}', not version ${PROJECT_VERSION}")
endif()
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${changelog_gz}
  COMMAND ${GZIP_EXECUTABLE} -9nc ${changelog} > ${changelog_gz}
  DEPENDS ${changelog}
  COMMENT "Compressing the changelog")
add_custom_target(package-docs ALL DEPENDS ${copyright_file} ${changelog_gz})
install(FILES ${copyright_file} ${changelog_gz} DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_VERBATIM_VARIABLES ON)  # the values below are written out exactly, quotes and all
set(CPACK_PACKAGE_NAME tavrimo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TAVRIMO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "repair text typed on the wrong keyboard layout")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAVRIMO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shared conversion library is the package's own, found where it is built.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/layout)
list(JOIN TAVRIMO_DEB_RECOMMENDS ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# CPack puts the summary above this and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Tavrimo re-types text as if it had been typed on the other keyboard
layout, US QWERTY or Russian ЙЦУКЕН: "ghbdtn" becomes "привет" and
"руддщ" becomes "hello".

The package holds a small window for pasting and copying text;
tavrimo-fix, a filter for files, pipes and the clipboard;
tavrimo-fix-selection, which repairs the selected text in place, for a
keyboard shortcut that it sets up on GNOME, Cinnamon, MATE, Xfce and KDE
Plasma; an input method for IBus and for Fcitx5 that corrects each word as
it is typed and switches the layout; and tavrimo-settings, a window for
that shortcut and for correction as you type.]=])

# The README's clipboard shortcut on Wayland (wl-paste | tavrimo-fix | wl-copy).
foreach(recommended wl-clipboard)
  if(NOT CPACK_DEBIAN_PACKAGE_RECOMMENDS MATCHES "(^|, )${recommended}(,|$)")
    if(CPACK_DEBIAN_PACKAGE_RECOMMENDS)
      string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", ")
    endif()
    string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ${recommended})
  endif()
endforeach()

# Removing the package leaves the users' own keyboard shortcuts, which it
# cannot reach: postrm says so, and how to remove them.
# debian/postrm serves debhelper too: its #DEBHELPER# line is for dh alone.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/debian/postrm)
file(READ ${PROJECT_SOURCE_DIR}/debian/postrm postrm_text)
string(REPLACE "\n#DEBHELPER#\n" "" postrm_text "${postrm_text}")
file(WRITE ${PROJECT_BINARY_DIR}/packaging/postrm "${postrm_text}")
file(CHMOD ${PROJECT_BINARY_DIR}/packaging/postrm PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
