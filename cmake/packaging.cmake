# The Debian package, made with `cpack -G DEB` from the install rules: every
# program, manual page and desktop file of the project, under /usr.
# dpkg-shlibdeps reads the programs' shared libraries and declares them as
# dependencies, so the Qt runtime is named without being listed here.
set(TAVRIMO_MAINTAINER "Tavrimo maintainers <maintainers@users.noreply.c-seed-74172694.example>"
    CACHE STRING "Maintainer field of the Debian package")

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
# CPack puts the summary above this and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Tavrimo re-types text as if it had been typed on the other keyboard
layout, US QWERTY or Russian ЙЦУКЕН: "ghbdtn" becomes "привет" and
"руддщ" becomes "hello".

The package holds a small window for pasting and copying text, and
tavrimo-fix, a filter for files, pipes and the clipboard.]=])

# tavrimo-fix-selection reads and restores the clipboard with it on wlroots
# compositors (sway...).
foreach(recommended wl-clipboard)
  if(NOT CPACK_DEBIAN_PACKAGE_RECOMMENDS MATCHES "(^|, )${recommended}(,|$)")
    if(CPACK_DEBIAN_PACKAGE_RECOMMENDS)
      string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", ")
    endif()
    string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ${recommended})
  endif()
endforeach()

include(CPack)
