# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# tavrimo_man_page(PROGRAM NAME [INCLUDE FILE]): the manual page of a
# program, made from its --help by help2man (with the sections of FILE) and
# gzipped as Debian keeps them, when TAVRIMO_MAKE_MAN_PAGES is on. Sets
# <PROGRAM>_MAN_PAGE in the caller's parent scope to the page, for the
# install rules.
function(tavrimo_man_page program name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "INCLUDE" "")
  if(NOT TAVRIMO_MAKE_MAN_PAGES)
    return()
  endif()
  find_program(GZIP_EXECUTABLE gzip REQUIRED)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${program}.1)
  set(include_option "")
  if(arg_INCLUDE)
    set(include_option --include=${CMAKE_CURRENT_SOURCE_DIR}/${arg_INCLUDE})
  endif()
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${HELP2MAN_EXECUTABLE} --no-info --section=1 --locale=C.UTF-8
            "--name=${name}" ${include_option} --output=${page} $<TARGET_FILE:${program}>
    COMMAND ${GZIP_EXECUTABLE} -9nf ${page}
    DEPENDS ${program} ${arg_INCLUDE}
    COMMENT "Generating the manual page ${program}.1"
    VERBATIM)
  add_custom_target(${program}-man ALL DEPENDS ${page}.gz)
  set(${program}_MAN_PAGE ${page}.gz PARENT_SCOPE)
endfunction()
