# Where `cmake --install` puts tavrimo-fix and its manual page; the package
# is made from the same rules.
include(GNUInstallDirs)

install(TARGETS tavrimo-fix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TAVRIMO_FIX_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
