# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# Writes the package's machine-readable copyright file (Debian's copyright
# format 1.0): the project's own files under GPL-3.0-or-later, and the
# compiled-in language models with every data source they were computed
# from, as layout/model/SOURCES.txt records them (package, version, SPDX
# licence, what is taken; tab-separated, # starts a comment). Each licence
# named gets a paragraph: a pointer to /usr/share/common-licenses for those
# Debian ships, else the text from packaging/licenses/ID.txt. A licence with
# neither stops the build, so no source goes out unrecorded.
#
#   cmake -DSOURCES=layout/model/SOURCES.txt -DLICENSES=packaging/licenses
#         -DOUTPUT=copyright -DCONTACT="Name <mail>" -DHOMEPAGE=URL
#         -P cmake/make-copyright.cmake
foreach(var SOURCES LICENSES OUTPUT CONTACT HOMEPAGE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make-copyright.cmake: -D${var}= is required")
  endif()
endforeach()
if(NOT EXISTS "${SOURCES}")
  message(FATAL_ERROR "make-copyright.cmake: no ${SOURCES}: the model's data sources are unrecorded")
endif()

# The licences Debian ships in /usr/share/common-licenses: SPDX identifier
# (without -only or -or-later) -> file name and title.
set(common_GPL-1.0 "GPL-1|GNU General Public License version 1")
set(common_GPL-2.0 "GPL-2|GNU General Public License version 2")
set(common_GPL-3.0 "GPL-3|GNU General Public License version 3")
set(common_LGPL-2.0 "LGPL-2|GNU Library General Public License version 2")
set(common_LGPL-2.1 "LGPL-2.1|GNU Lesser General Public License version 2.1")
set(common_LGPL-3.0 "LGPL-3|GNU Lesser General Public License version 3")
set(common_MPL-1.1 "MPL-1.1|Mozilla Public License version 1.1")
set(common_MPL-2.0 "MPL-2.0|Mozilla Public License version 2.0")
set(common_Apache-2.0 "Apache-2.0|Apache License version 2.0")
set(common_CC0-1.0 "CC0-1.0|Creative Commons CC0 1.0 Universal")

# Text as a field's continuation lines: each line indented, empty ones " .".
function(indent text out)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" "\n " text " ${text}")
  string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
  string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")  # runs of empty lines
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(license_paragraph id out)
  string(REGEX REPLACE "-(only|or-later)$" "" base "${id}")
  if(DEFINED common_${base})
    string(REPLACE "|" ";" common "${common_${base}}")
    list(GET common 0 file)
    list(GET common 1 title)
    if(id MATCHES "-or-later$")
      set(terms "the ${title}, or (at your option) any later version")
    else()
      set(terms "the ${title}")
    endif()
    set(text "Distributed under ${terms}.\n\nOn Debian systems, the complete text of the ${title} can be found in /usr/share/common-licenses/${file}.")
  elseif(EXISTS "${LICENSES}/${id}.txt")
    file(READ "${LICENSES}/${id}.txt" text)
  else()
    message(FATAL_ERROR "make-copyright.cmake: no text for the licence ${id}: add ${LICENSES}/${id}.txt")
  endif()
  indent("${text}" text)
  set(${out} "License: ${id}\n${text}\n" PARENT_SCOPE)
endfunction()

# The sources, and every licence identifier their expressions name.
set(own "GPL-3.0-or-later")
set(ids ${own})
set(model_licenses "")
set(listing "")
file(STRINGS "${SOURCES}" lines ENCODING UTF-8)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  string(REPLACE "\t" ";" fields "${line}")
  list(LENGTH fields n)
  if(NOT n EQUAL 4)
    message(FATAL_ERROR "make-copyright.cmake: ${SOURCES}: not 4 tab-separated fields: ${line}")
  endif()
  list(GET fields 0 package)
  list(GET fields 1 version)
  list(GET fields 2 expression)
  list(GET fields 3 taken)
  string(STRIP "${expression}" expression)
  if(expression STREQUAL "")
    message(FATAL_ERROR "make-copyright.cmake: ${SOURCES}: ${package} has no licence")
  endif()
  string(APPEND listing "${package} ${version} (${expression}): ${taken}\n")
  # The model's licence is all of them together: a choice stays one term,
  # a conjunction gives its parts.
  if(expression MATCHES " OR ")
    list(APPEND model_licenses "(${expression})")
  else()
    string(REPLACE " AND " ";" terms "${expression}")
    list(APPEND model_licenses ${terms})
  endif()
  string(REGEX MATCHALL "[A-Za-z0-9.+-]+" tokens "${expression}")
  foreach(token IN LISTS tokens)
    if(NOT token MATCHES "^(AND|OR|WITH)$")
      list(APPEND ids ${token})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES model_licenses)
list(REMOVE_ITEM model_licenses ${own})
list(REMOVE_DUPLICATES ids)
list(PREPEND model_licenses ${own})
list(JOIN model_licenses " AND " model_expression)
indent("${listing}" listing)

set(text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tavrimo
Upstream-Contact: ${CONTACT}
Source: ${HOMEPAGE}

Files: *
Copyright: 2026 The Tavrimo developers
License: ${own}

Files: layout/model/ModelData.cpp
Copyright: 2026 The Tavrimo developers
 The copyright holders of the Debian packages listed below, as named in each
 package's /usr/share/doc/PACKAGE/copyright
License: ${model_expression}
Comment: The language model of the automatic mode (the word forms of the
 English and Russian dictionaries, word frequencies, chat words and
 character 4-grams) is computed from the data of these packages of
 Debian 12 (package, version, licence of what is taken):
 .
${listing}
")
list(SORT ids)
foreach(id IN LISTS ids)
  license_paragraph(${id} paragraph)
  string(APPEND text "\n${paragraph}")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
