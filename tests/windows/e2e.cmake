# End-to-end tests: a Windows console program that runs the real Uninstall.exe
# (under Wine here), answers its dialogs and inspects the machine afterwards.
#
# e2e_tests.exe finds Uninstall.exe through the environment variable
# UNINSTALL_EXE (a Windows path) or next to itself; likewise e2e_helper.exe,
# the small program that tests install as "running programs" and as commands
# (E2E_HELPER_EXE), and e2e_hook.dll (E2E_HOOK_DLL).
#
# Both Windows presets build the test programs, each for its own bitness: the
# 32-bit build's carry the suffix 32 (e2e_tests32.exe, e2e_helper32.exe,
# e2e_hook32.dll, e2e_comserver32.dll), so that both kinds can lie in one
# folder; timeout.exe keeps the name Windows gives it. The 32-bit build adds
# e2e_hook_host32.exe, through which the 64-bit test program watches a 32-bit
# program under test (see hook/e2e_hook_host.cpp).

if(TARGET GTest::gtest)
  set(E2E_GTEST GTest::gtest)
else()
  set(E2E_GTEST gtest)
endif()

set(E2E_DIR ${CMAKE_SOURCE_DIR}/tests/windows)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(E2E_SUFFIX 32)
else()
  set(E2E_SUFFIX "")
endif()

# A GUI-subsystem program, so that starting it never opens a console window.
add_executable(e2e_helper WIN32 ${E2E_DIR}/helper/e2e_helper.cpp)
target_compile_options(e2e_helper PRIVATE ${WARNINGS})
target_link_options(e2e_helper PRIVATE -municode -s)
target_link_libraries(e2e_helper PRIVATE shell32 advapi32)
set_target_properties(e2e_helper PROPERTIES OUTPUT_NAME e2e_helper${E2E_SUFFIX})

# A stand-in for Windows' timeout.exe, which Wine 8 lacks (see
# timeout/timeout.cpp); scripts/wine-prefix.sh puts it into the system folder
# of the test and demo prefixes, the 32-bit one into syswow64, where a 32-bit
# program's cmd looks. A console program, as Windows' own.
add_executable(wine_timeout ${E2E_DIR}/timeout/timeout.cpp)
target_compile_options(wine_timeout PRIVATE ${WARNINGS})
target_link_options(wine_timeout PRIVATE -municode -s)
set_target_properties(wine_timeout PROPERTIES OUTPUT_NAME timeout)

# The window hook that reports the program's main window from inside the
# program (see hook/e2e_hook.cpp); e2e_hook.dll next to e2e_tests.exe. Windows
# loads a hook only into processes of its own bitness: the 32-bit one is set
# for the 64-bit test program by e2e_hook_host32.exe.
add_library(e2e_hook SHARED ${E2E_DIR}/hook/e2e_hook.cpp)
target_compile_options(e2e_hook PRIVATE ${WARNINGS})
# --kill-at: the 32-bit build exports its stdcall functions by their plain
# names, as Windows' own DLLs do and as GetProcAddress and regsvr32 ask for them.
target_link_options(e2e_hook PRIVATE -s -Wl,--kill-at)
target_link_libraries(e2e_hook PRIVATE user32)
set_target_properties(e2e_hook PROPERTIES PREFIX "" OUTPUT_NAME e2e_hook${E2E_SUFFIX})
if(E2E_SUFFIX STREQUAL "32")
  add_executable(e2e_hook_host WIN32 ${E2E_DIR}/hook/e2e_hook_host.cpp)
  target_compile_options(e2e_hook_host PRIVATE ${WARNINGS})
  target_link_options(e2e_hook_host PRIVATE -municode -s)
  target_link_libraries(e2e_hook_host PRIVATE user32)
  set_target_properties(e2e_hook_host PROPERTIES OUTPUT_NAME e2e_hook_host32)
  add_dependencies(e2e_hook_host e2e_hook)
endif()

file(GLOB E2E_SOURCES CONFIGURE_DEPENDS ${E2E_DIR}/*.cpp)
add_executable(e2e_tests ${E2E_SOURCES})
target_include_directories(e2e_tests PRIVATE ${E2E_DIR})
target_compile_options(e2e_tests PRIVATE ${WARNINGS})
target_link_options(e2e_tests PRIVATE -municode)
target_link_libraries(e2e_tests PRIVATE ${E2E_GTEST} advapi32 user32 shell32)
set_target_properties(e2e_tests PROPERTIES OUTPUT_NAME e2e_tests${E2E_SUFFIX})
add_dependencies(e2e_tests e2e_helper e2e_hook wine_timeout uninstcheck)
if(TARGET e2e_hook_host)
  add_dependencies(e2e_tests e2e_hook_host)
endif()

# The example configuration of docs/example, which the tests run, built in
# as text; and the JSON library for reading uninstcheck's output.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/example/Uninstall.ini)
file(READ ${CMAKE_SOURCE_DIR}/docs/example/Uninstall.ini EXAMPLE_CONFIGURATION)
configure_file(${E2E_DIR}/example_configuration.h.in ${CMAKE_BINARY_DIR}/e2e-generated/example_configuration.h @ONLY)
target_include_directories(e2e_tests PRIVATE ${CMAKE_BINARY_DIR}/e2e-generated ${CMAKE_BINARY_DIR}/json-include)

# The self-registering COM server that the ActiveX tests (and the demo)
# unregister through regsvr32 (see comserver/e2e_comserver.cpp);
# e2e_comserver.dll next to e2e_tests.exe (e2e_comserver32.dll, the 32-bit
# one, for the tests of the regsvr32 that runs). The type-library tests make
# and register their library with oleaut32.
add_library(e2e_comserver SHARED ${E2E_DIR}/comserver/e2e_comserver.cpp)
target_compile_options(e2e_comserver PRIVATE ${WARNINGS})
target_include_directories(e2e_comserver PRIVATE ${CMAKE_SOURCE_DIR})
target_link_options(e2e_comserver PRIVATE -s -Wl,--kill-at)
target_link_libraries(e2e_comserver PRIVATE advapi32)
set_target_properties(e2e_comserver PROPERTIES PREFIX "" OUTPUT_NAME e2e_comserver${E2E_SUFFIX})
target_link_libraries(e2e_tests PRIVATE oleaut32 ole32 uuid)
add_dependencies(e2e_tests e2e_comserver)
