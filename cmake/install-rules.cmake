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

# tavrimo-fix-selection, run by a keyboard shortcut. No desktop entry: it
# acts on the focused window, and a launcher clicked in a menu would be
# that window's focus thief.
if(TARGET tavrimo-fix-selection)
  install(TARGETS tavrimo-fix-selection RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TAVRIMO_FIX_SELECTION_MAN)
    install(FILES ${TAVRIMO_FIX_SELECTION_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()

# tavrimo-settings: its desktop entry is installed beside it (settings/).
if(TAVRIMO_SETTINGS_MAN)
  install(FILES ${TAVRIMO_SETTINGS_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
