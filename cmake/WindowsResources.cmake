# Windows resources for our programs: the application icon, built from the SVGs in packaging/
# into one multi-size .ico, the version information and the application manifest.
#
#   posquill_windows_resources(TARGET FILE_NAME DESCRIPTION)

set(POSQUILL_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(POSQUILL_ICO "${PROJECT_BINARY_DIR}/packaging/posquill.ico")

if(NOT TARGET posquill_icon)
  # rsvg-convert and icotool (Debian: librsvg2-bin, icoutils); ImageMagick stands in for
  # either where it is missing (as on MSYS2).
  find_program(POSQUILL_RSVG_CONVERT rsvg-convert)
  find_program(POSQUILL_ICOTOOL icotool)
  find_program(POSQUILL_MAGICK NAMES magick convert)
  if((NOT POSQUILL_RSVG_CONVERT OR NOT POSQUILL_ICOTOOL) AND NOT POSQUILL_MAGICK)
    message(FATAL_ERROR "The Windows build draws its icon with rsvg-convert and icotool "
                        "(Debian: librsvg2-bin, icoutils; scripts/install-deps test) or ImageMagick.")
  endif()

  # The small sizes come from a drawing made for them; 256 is stored as PNG, as Windows expects.
  set(small_sizes 16 20 24 32)
  set(large_sizes 40 48 64 128 256)
  set(pngs)
  set(commands)
  foreach(size IN LISTS small_sizes large_sizes)
    if(size IN_LIST small_sizes)
      set(svg "${POSQUILL_PACKAGING_DIR}/posquill-small.svg")
    else()
      set(svg "${POSQUILL_PACKAGING_DIR}/posquill.svg")
    endif()
    set(png "${PROJECT_BINARY_DIR}/packaging/icon-${size}.png")
    if(POSQUILL_RSVG_CONVERT)
      list(APPEND commands COMMAND "${POSQUILL_RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${svg}")
    else()
      list(APPEND commands COMMAND "${POSQUILL_MAGICK}" -background none -density 384 "${svg}"
                                   -resize ${size}x${size} "PNG32:${png}")
    endif()
    if(size EQUAL 256 AND POSQUILL_ICOTOOL)
      list(APPEND pngs -r "${png}")
    else()
      list(APPEND pngs "${png}")
    endif()
  endforeach()
  if(POSQUILL_ICOTOOL)
    set(ico_command "${POSQUILL_ICOTOOL}" -c -o "${POSQUILL_ICO}" ${pngs})
  else()
    set(ico_command "${POSQUILL_MAGICK}" ${pngs} "${POSQUILL_ICO}")
  endif()
  add_custom_command(
    OUTPUT "${POSQUILL_ICO}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/packaging"
    ${commands}
    COMMAND ${ico_command}
    DEPENDS "${POSQUILL_PACKAGING_DIR}/posquill.svg" "${POSQUILL_PACKAGING_DIR}/posquill-small.svg"
    COMMENT "Drawing the application icon (16 to 256 px)"
    VERBATIM)
  add_custom_target(posquill_icon DEPENDS "${POSQUILL_ICO}")
endif()


function(posquill_windows_resources target file_name description)
  set(POSQUILL_RC_NAME "${target}")
  set(POSQUILL_RC_FILE "${file_name}")
  set(POSQUILL_RC_DESCRIPTION "${description}")
  set(POSQUILL_RC_ICON "${POSQUILL_ICO}")
  set(dir "${PROJECT_BINARY_DIR}/packaging/${target}")
  set(POSQUILL_RC_MANIFEST "${dir}/${target}.manifest")
  configure_file("${POSQUILL_PACKAGING_DIR}/posquill.manifest.in" "${POSQUILL_RC_MANIFEST}" @ONLY)
  configure_file("${POSQUILL_PACKAGING_DIR}/posquill.rc.in" "${dir}/${target}.rc" @ONLY)
  target_sources(${target} PRIVATE "${dir}/${target}.rc")
  set_source_files_properties("${dir}/${target}.rc" TARGET_DIRECTORY ${target} PROPERTIES
                              OBJECT_DEPENDS "${POSQUILL_ICO};${POSQUILL_RC_MANIFEST}")
  add_dependencies(${target} posquill_icon)
endfunction()
