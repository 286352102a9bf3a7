# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# Where `cmake --install` puts tavrimo-fix and its manual page; the package
# is made from the same rules.
include(GNUInstallDirs)

if(TARGET tavrimo-fix)  # not in the fuzzing build
  install(TARGETS tavrimo-fix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TAVRIMO_FIX_MAN)
    install(FILES ${TAVRIMO_FIX_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()
