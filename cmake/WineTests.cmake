# The tests of a Windows build made on Linux run under Wine: every test program is started
# through build-win/wine-run, which knows where Qt's DLLs are and keeps one Wine prefix for the
# test run in a temporary folder. ctest sets the prefix up first and ends its wineserver and
# removes it last (fixture posquill_wine).
find_program(POSQUILL_WINE wine REQUIRED)
find_program(POSQUILL_WINESERVER wineserver REQUIRED)

# Where Qt's DLLs are (it finds its plugins beside them), and the compiler's runtime DLLs that
# Qt's DLLs link.
get_target_property(_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT _qt_core_dll)
  get_target_property(_qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(_qt_bin "${_qt_core_dll}" DIRECTORY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE _libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                OUTPUT_VARIABLE _winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
set(_dll_dirs "${_qt_bin}")
foreach(_dll IN ITEMS "${_libstdcxx}" "${_winpthread}")
  if(IS_ABSOLUTE "${_dll}" AND EXISTS "${_dll}")
    get_filename_component(_dir "${_dll}" DIRECTORY)
    get_filename_component(_dir "${_dir}" REALPATH)
    list(APPEND _dll_dirs "${_dir}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _dll_dirs)
set(POSQUILL_DLL_DIRS ${_dll_dirs})
set(_win_dirs "")
foreach(_dir IN LISTS _dll_dirs)
  string(REPLACE "/" "\\" _dir "${_dir}")
  list(APPEND _win_dirs "Z:${_dir}")
endforeach()
string(JOIN ";" POSQUILL_WINEPATH ${_win_dirs})

# Qt's offscreen platform on Windows reads fonts from one folder, not through fontconfig.
set(POSQUILL_TEST_FONTS /usr/share/fonts/truetype/liberation CACHE PATH
    "Fonts for the offscreen Qt tests under Wine")

# One prefix per build folder, outside it: Wine prefixes are large and belong to a test run.
string(SHA1 _build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_build_hash}" 0 10 _build_hash)
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(_tmp "$ENV{TMPDIR}")
else()
  set(_tmp /tmp)
endif()
set(POSQUILL_WINEPREFIX "${_tmp}/posquill-wine-${_build_hash}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
# Test programs are asked for their tests when ctest runs, so building needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

add_test(NAME wine_prefix_start COMMAND ${CMAKE_BINARY_DIR}/wine-run --start)
add_test(NAME wine_prefix_end COMMAND ${CMAKE_BINARY_DIR}/wine-run --end)
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP posquill_wine TIMEOUT 300)
set_tests_properties(wine_prefix_end PROPERTIES FIXTURES_CLEANUP posquill_wine TIMEOUT 60)
set(POSQUILL_TEST_FIXTURES posquill_wine)
