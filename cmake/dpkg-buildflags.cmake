# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# The compiler and linker flags a Debian package is built with, from
# dpkg-buildflags: optimisation, fortified libc calls, the stack protector,
# full RELRO with BIND_NOW, and position-independent executables. They come
# before the project's own flags, so the build type's optimisation level
# still holds. The package preset turns this on; the other presets keep
# their own flags.
option(TAVRIMO_DPKG_BUILDFLAGS "Build with the flags of dpkg-buildflags (all hardening on)" OFF)
if(NOT TAVRIMO_DPKG_BUILDFLAGS)
  return()
endif()

find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags REQUIRED)
# Everything of "hardening=+all" that applies to C++, C (the Wayland
# protocol code wayland-scanner writes) and the linker.
set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${kind}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE dpkg_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# CMake has no CPPFLAGS: the preprocessor flags (_FORTIFY_SOURCE) go with the
# compiler's.
string(PREPEND CMAKE_CXX_FLAGS "${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS} ")
string(PREPEND CMAKE_C_FLAGS "${dpkg_CPPFLAGS} ${dpkg_CFLAGS} ")
string(PREPEND CMAKE_EXE_LINKER_FLAGS "${dpkg_LDFLAGS} ")
string(PREPEND CMAKE_SHARED_LINKER_FLAGS "${dpkg_LDFLAGS} ")
string(PREPEND CMAKE_MODULE_LINKER_FLAGS "${dpkg_LDFLAGS} ")  # the Fcitx5 addon
message(STATUS "dpkg-buildflags: ${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS} | ${dpkg_LDFLAGS}")
