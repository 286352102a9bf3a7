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
# The input method engines: the Fcitx5 addon and its two files where Fcitx5
# looks for them, the IBus engine's program and the component file that
# tells ibus-daemon how to start it.
if(TARGET tavrimo_fcitx5)
  install(TARGETS tavrimo_fcitx5 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/fcitx5)
  install(FILES ${TAVRIMO_FCITX5_DATA}/addon/tavrimo.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/fcitx5/addon)
  install(FILES ${TAVRIMO_FCITX5_DATA}/inputmethod/tavrimo.conf
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fcitx5/inputmethod)
endif()
if(TARGET tavrimo-ibus-engine)
  install(TARGETS tavrimo-ibus-engine RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR})
  if(TAVRIMO_IBUS_ENGINE_MAN)
    install(FILES ${TAVRIMO_IBUS_ENGINE_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  install(FILES ${TAVRIMO_IBUS_COMPONENT} DESTINATION ${CMAKE_INSTALL_DATADIR}/ibus/component)
endif()
