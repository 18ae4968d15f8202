# The Windows folder, installer and zip. `cmake --install` gives one folder that runs on a
# machine without Qt or a compiler: our two programs, the Qt libraries and plugins they load,
# and whatever those import from the compiler's runtime. CPack packs that folder as an NSIS
# installer (per user, no administrator rights) and as a zip.

install(TARGETS posquill-print RUNTIME DESTINATION .)

# Qt looks for its plugins in folders named after their kind beside the program.
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
        DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
# The icon file of the user's own that the window loads at run time is read through this.
install(FILES $<TARGET_FILE:Qt6::QICOPlugin> DESTINATION imageformats)

# The libraries the programs, Qt and the plugins import, looked up where the compiler and Qt
# keep theirs. What is found nowhere there is Windows' own (KERNEL32, USER32, ...).
get_filename_component(_posquill_cxx_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
set(_posquill_dll_dirs "$<TARGET_FILE_DIR:Qt6::Core>" "${_posquill_cxx_dir}")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${dll}
                  OUTPUT_VARIABLE _posquill_found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${_posquill_found}" AND EXISTS "${_posquill_found}")
    get_filename_component(_posquill_found "${_posquill_found}" DIRECTORY)
    get_filename_component(_posquill_found "${_posquill_found}" REALPATH)
    list(APPEND _posquill_dll_dirs "${_posquill_found}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _posquill_dll_dirs)

find_program(POSQUILL_OBJDUMP NAMES ${CMAKE_OBJDUMP} x86_64-w64-mingw32-objdump objdump)
if(NOT POSQUILL_OBJDUMP)
  message(FATAL_ERROR "The Windows install step needs objdump to find the libraries to copy.")
endif()

install(CODE "
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${POSQUILL_OBJDUMP}\")
  set(dest \"\${CMAKE_INSTALL_PREFIX}\")
  if(DEFINED ENV{DESTDIR})
    set(dest \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  endif()
  file(GLOB plugins \"\${dest}/*/*.dll\")
  file(GET_RUNTIME_DEPENDENCIES
       EXECUTABLES \"\${dest}/posquill.exe\" \"\${dest}/posquill-print.exe\"
       LIBRARIES \${plugins}
       DIRECTORIES \"$<JOIN:${_posquill_dll_dirs},\" \">\"
       PRE_EXCLUDE_REGEXES \"^api-ms-\" \"^ext-ms-\"
       POST_EXCLUDE_REGEXES \"^[A-Za-z]:/[Ww][Ii][Nn][Dd][Oo][Ww][Ss]/\"
       RESOLVED_DEPENDENCIES_VAR found
       UNRESOLVED_DEPENDENCIES_VAR windows_own)
  foreach(dll IN LISTS found)
    get_filename_component(name \"\${dll}\" NAME)
    if(NOT EXISTS \"\${dest}/\${name}\")
      file(INSTALL \"\${dll}\" DESTINATION \"\${dest}\")
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${dest}/\${name}\")
      endif()
    endif()
  endforeach()
")

# The picture on the installer's welcome and finish pages: the icon drawn at 128 px on the
# window's own background, in the size (164 x 314) and form (24-bit BMP, no alpha, no newer
# header) that NSIS's Modern UI shows. Only ImageMagick writes BMP; it and rsvg-convert are
# looked for in cmake/WindowsResources.cmake.
set(POSQUILL_WELCOME_BMP "${PROJECT_BINARY_DIR}/packaging/installer-welcome.bmp")
if(NOT POSQUILL_MAGICK)
  message(FATAL_ERROR "The installer's picture is made with ImageMagick (Debian: imagemagick; "
                      "scripts/install-deps test).")
endif()
set(_posquill_welcome_png "${PROJECT_BINARY_DIR}/packaging/installer-icon-128.png")
if(POSQUILL_RSVG_CONVERT)
  set(_posquill_draw "${POSQUILL_RSVG_CONVERT}" -w 128 -h 128 -o "${_posquill_welcome_png}"
                     "${POSQUILL_PACKAGING_DIR}/posquill.svg")
else()
  set(_posquill_draw "${POSQUILL_MAGICK}" -background none -density 192
                     "${POSQUILL_PACKAGING_DIR}/posquill.svg" -resize 128x128
                     "PNG32:${_posquill_welcome_png}")
endif()
add_custom_command(
  OUTPUT "${POSQUILL_WELCOME_BMP}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/packaging"
  COMMAND ${_posquill_draw}
  # The window's background is the preview's CANVAS_BG.
  COMMAND "${POSQUILL_MAGICK}" -size 164x314 "xc:#202020" "${_posquill_welcome_png}" -gravity north
          -geometry +0+64 -composite -alpha off -type TrueColor "BMP3:${POSQUILL_WELCOME_BMP}"
  DEPENDS "${POSQUILL_PACKAGING_DIR}/posquill.svg"
  COMMENT "Drawing the installer's welcome picture (164 x 314)"
  VERBATIM)
add_custom_target(posquill_installer_picture ALL DEPENDS "${POSQUILL_WELCOME_BMP}")

set(CPACK_PACKAGE_NAME "Posquill")
set(CPACK_PACKAGE_VENDOR "Brindlewick")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lays out and prints addresses on envelopes")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "Posquill-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Posquill")
set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_STRIP_FILES ON)
# Our own NSIS template: a 64-bit Unicode installer (Wine and 64-bit-only Windows run it),
# installing for the current user only.
list(APPEND CPACK_MODULE_PATH "${PROJECT_SOURCE_DIR}/packaging/nsis")
set(CPACK_NSIS_MUI_ICON "${POSQUILL_ICO}")
set(CPACK_NSIS_MUI_UNIICON "${POSQUILL_ICO}")
# The picture beside the installer's welcome and finish pages (cmake/WindowsResources.cmake).
set(CPACK_NSIS_MUI_WELCOMEFINISHPAGE_BITMAP "${POSQUILL_WELCOME_BMP}")
include(CPack)

if(BUILD_TESTING)
  add_subdirectory(tests/packaging)
endif()
