# What a Linux desktop needs besides the programs, and the Debian package made of it all.
# `cmake --install` puts the menu entry, the icon in the hicolor theme (PNG at the usual sizes
# and SVG), the AppStream metadata, the manual pages and the package's doc folder under the
# prefix; CPack's DEB generator packs that tree (scripts/deb), its dependencies taken from the
# binaries by dpkg-shlibdeps.
#
# packaging/linux/changelog is the one place for the package's release: its top entry must
# carry the project's version, and its date and maintainer are the metadata's and the
# package's.

include(GNUInstallDirs)

set(_linux_src "${PROJECT_SOURCE_DIR}/packaging/linux")
set(_linux_out "${PROJECT_BINARY_DIR}/packaging/linux")
set(POSQUILL_APPSTREAM_ID "com.brindlewick.posquill")
file(MAKE_DIRECTORY "${_linux_out}")

# ---- the release, from the changelog's top entry ----
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_linux_src}/changelog")
file(STRINGS "${_linux_src}/changelog" _changelog)
list(GET _changelog 0 _top)
if(NOT _top MATCHES "^posquill \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/linux/changelog: the first line is not a Debian changelog entry of posquill: ${_top}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/linux/changelog: its top entry is ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION}; add an entry for ${PROJECT_VERSION} at its top.")
endif()
set(_trailer "")
foreach(_line IN LISTS _changelog)
  if(_line MATCHES "^ -- (.+ <[^>]+>)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(_trailer "${_line}")
    break()
  endif()
endforeach()
if(NOT _trailer)
  message(FATAL_ERROR "packaging/linux/changelog: the top entry has no ' -- NAME <EMAIL>  DATE' line")
endif()
set(POSQUILL_DEB_MAINTAINER "${CMAKE_MATCH_1}")
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months "${CMAKE_MATCH_3}" _month)
if(_month LESS 0)
  message(FATAL_ERROR "packaging/linux/changelog: no such month: ${CMAKE_MATCH_3}")
endif()
math(EXPR _month "${_month} + 1")
string(LENGTH "${CMAKE_MATCH_2}" _day_digits)
set(_day "${CMAKE_MATCH_2}")
if(_day_digits EQUAL 1)
  set(_day "0${_day}")
endif()
if(_month LESS 10)
  set(_month "0${_month}")
endif()
set(POSQUILL_RELEASE_DATE "${CMAKE_MATCH_4}-${_month}-${_day}")

# ---- the programs ----
# posquill installs from app/; posquill-print is there only where printing is built.
if(TARGET posquill-print)
  install(TARGETS posquill-print)
endif()

# ---- the menu entry and the AppStream metadata ----
install(FILES "${_linux_src}/posquill.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
set(POSQUILL_METAINFO_PROVIDES "    <binary>posquill</binary>")
if(TARGET posquill-print)
  string(APPEND POSQUILL_METAINFO_PROVIDES "\n    <binary>posquill-print</binary>")
endif()
configure_file("${_linux_src}/${POSQUILL_APPSTREAM_ID}.metainfo.xml.in"
               "${_linux_out}/${POSQUILL_APPSTREAM_ID}.metainfo.xml" @ONLY)
install(FILES "${_linux_out}/${POSQUILL_APPSTREAM_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# ---- the icon: drawn from the SVGs at build time, as the Windows .ico is ----
install(FILES "${PROJECT_SOURCE_DIR}/packaging/posquill.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
find_program(POSQUILL_RSVG_CONVERT rsvg-convert)
find_program(POSQUILL_MAGICK NAMES magick convert)
if(POSQUILL_RSVG_CONVERT OR POSQUILL_MAGICK)
  set(_pngs)
  set(_commands)
  foreach(size 16 22 24 32 48 64 128 256)
    # The small sizes come from a drawing made for them.
    if(size LESS_EQUAL 32)
      set(svg "${PROJECT_SOURCE_DIR}/packaging/posquill-small.svg")
    else()
      set(svg "${PROJECT_SOURCE_DIR}/packaging/posquill.svg")
    endif()
    set(png "${_linux_out}/icons/${size}x${size}/posquill.png")
    list(APPEND _commands COMMAND "${CMAKE_COMMAND}" -E make_directory "${_linux_out}/icons/${size}x${size}")
    if(POSQUILL_RSVG_CONVERT)
      list(APPEND _commands COMMAND "${POSQUILL_RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${svg}")
    else()
      list(APPEND _commands COMMAND "${POSQUILL_MAGICK}" -background none -density 384 "${svg}"
                                    -resize ${size}x${size} "PNG32:${png}")
    endif()
    list(APPEND _pngs "${png}")
    install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
  endforeach()
  add_custom_command(
    OUTPUT ${_pngs}
    ${_commands}
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/posquill.svg" "${PROJECT_SOURCE_DIR}/packaging/posquill-small.svg"
    COMMENT "Drawing the hicolor icons (16 to 256 px)"
    VERBATIM)
  add_custom_target(posquill_hicolor_icons ALL DEPENDS ${_pngs})
else()
  message(WARNING "Neither rsvg-convert (Debian: librsvg2-bin) nor ImageMagick was found: "
                  "the install leaves out the PNG icons and installs the SVG alone.")
endif()

# ---- the package's version ----
# The package is built against the libraries of the Debian release it is made on (Debian 13
# renamed many, libqt6core6 to libqt6core6t64 among them), so its version says which:
# 1.1.0-1~deb12u1 on Debian 12, 1.1.0-1~deb13u1 on Debian 13, as Debian's own backports and
# updates name theirs; plain 1.1.0-1 where os-release gives no Debian release number.
set(_deb_release "")
set(_deb_codename "")
if(EXISTS /etc/os-release)
  file(STRINGS /etc/os-release _os_release REGEX "^(ID|VERSION_ID|VERSION_CODENAME)=")
  if("ID=debian" IN_LIST _os_release)
    foreach(_line IN LISTS _os_release)
      if(_line MATCHES "^VERSION_ID=\"?([0-9]+)\"?$")
        set(_deb_release "~deb${CMAKE_MATCH_1}u1")
      elseif(_line MATCHES "^VERSION_CODENAME=\"?([a-z]+)\"?$")
        set(_deb_codename "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
endif()
# -DPOSQUILL_DEB_REVISION=... names another.
if(NOT POSQUILL_DEB_REVISION)
  set(POSQUILL_DEB_REVISION "1${_deb_release}")
endif()
set(POSQUILL_DEB_VERSION "${PROJECT_VERSION}-${POSQUILL_DEB_REVISION}")

# ---- the manual pages and the doc folder, compressed as Debian wants them ----
configure_file("${_linux_src}/posquill.1.in" "${_linux_out}/posquill.1" @ONLY)
# A package whose version has a Debian revision carries its changelog as changelog.Debian,
# its top entry naming the package's version and the release it is for.
file(READ "${_linux_src}/changelog" _changelog_text)
string(REGEX MATCH "^posquill \\(([^)]+)\\) ([a-z-]+);" _top_entry "${_changelog_text}")
set(_dist "${CMAKE_MATCH_2}")
if(_deb_codename)
  set(_dist "${_deb_codename}")
endif()
string(LENGTH "${_top_entry}" _top_length)
string(SUBSTRING "${_changelog_text}" ${_top_length} -1 _changelog_rest)
file(WRITE "${_linux_out}/changelog.Debian.new" "posquill (${POSQUILL_DEB_VERSION}) ${_dist};${_changelog_rest}")
configure_file("${_linux_out}/changelog.Debian.new" "${_linux_out}/changelog.Debian" COPYONLY)
set(_to_gzip posquill.1 changelog.Debian)
install(FILES "${_linux_out}/posquill.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
if(TARGET posquill-print)
  configure_file("${_linux_src}/posquill-print.1.in" "${_linux_out}/posquill-print.1" @ONLY)
  list(APPEND _to_gzip posquill-print.1)
  install(FILES "${_linux_out}/posquill-print.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()
list(TRANSFORM _to_gzip PREPEND "${_linux_out}/" OUTPUT_VARIABLE _plain)
list(TRANSFORM _plain APPEND .gz OUTPUT_VARIABLE _gz)
# -n: no name or time stamp in the archive, so the same text gives the same bytes.
add_custom_command(
  OUTPUT ${_gz}
  COMMAND gzip -9nfk ${_to_gzip}
  DEPENDS ${_plain}
  WORKING_DIRECTORY "${_linux_out}"
  COMMENT "Compressing the manual pages and the changelog"
  VERBATIM)
add_custom_target(posquill_linux_docs ALL DEPENDS ${_gz})
install(FILES "${_linux_out}/changelog.Debian.gz" "${_linux_src}/copyright"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/posquill")

# ---- the Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME posquill)
set(CPACK_PACKAGE_VENDOR "Brindlewick")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${POSQUILL_DEB_REVISION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # posquill_VERSION-REVISION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${POSQUILL_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lay out and print addresses on envelopes")
# CPack puts the summary above this and turns its empty line into Debian's " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Posquill lays out a return address and a recipient address on an envelope
and prints them, one envelope per job. It knows two envelope sizes, #10 and
6-3/4, and keeps a layout for each; a preview draws the envelope to scale
with both addresses and follows every edit, and an address is moved by
dragging it there.")
if(TARGET posquill-print)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION
         "\n\nposquill-print prints the envelope of a settings file from the command line.")
endif()
# The libraries come from the binaries. Fonts are looked up by name at run time, which
# dpkg-shlibdeps cannot see: the stand-ins of preview/font_faces.h, so that each font of the
# font box is drawn and printed in a face of its kind (Liberation for Arial, Times New Roman
# and Courier New, Carlito for Calibri: their metric twins; DejaVu for Georgia, Verdana and
# Lucida Console; Open Sans for Segoe UI). DejaVu is also the window's own font (with
# Liberation alone, fontconfig answers "sans-serif" with Liberation Mono).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-dejavu-core, fonts-liberation, fonts-crosextra-carlito, fonts-open-sans")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
include(CPack)

if(BUILD_TESTING)
  add_subdirectory(tests/packaging)
endif()
