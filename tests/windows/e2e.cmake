# End-to-end tests: a Windows console program that runs the real Uninstall.exe
# (under Wine here), answers its dialogs and inspects the machine afterwards.
#
# e2e_tests.exe finds Uninstall.exe through the environment variable
# UNINSTALL_EXE (a Windows path) or next to itself; likewise e2e_helper.exe,
# the small program that tests install as "running programs" and as commands
# (E2E_HELPER_EXE), and e2e_hook.dll (E2E_HOOK_DLL).

if(TARGET GTest::gtest)
  set(E2E_GTEST GTest::gtest)
else()
  set(E2E_GTEST gtest)
endif()

set(E2E_DIR ${CMAKE_SOURCE_DIR}/tests/windows)

# A GUI-subsystem program, so that starting it never opens a console window.
add_executable(e2e_helper WIN32 ${E2E_DIR}/helper/e2e_helper.cpp)
target_compile_options(e2e_helper PRIVATE ${WARNINGS})
target_link_options(e2e_helper PRIVATE -municode -s)
target_link_libraries(e2e_helper PRIVATE shell32 advapi32)

# A stand-in for Windows' timeout.exe, which Wine 8 lacks (see
# timeout/timeout.cpp); scripts/wine-prefix.sh puts it into the system folder
# of the test and demo prefixes. A console program, as Windows' own.
add_executable(wine_timeout ${E2E_DIR}/timeout/timeout.cpp)
target_compile_options(wine_timeout PRIVATE ${WARNINGS})
target_link_options(wine_timeout PRIVATE -municode -s)
set_target_properties(wine_timeout PROPERTIES OUTPUT_NAME timeout)

# The window hook that reports the program's main window from inside the
# program (see hook/e2e_hook.cpp); e2e_hook.dll next to e2e_tests.exe.
add_library(e2e_hook SHARED ${E2E_DIR}/hook/e2e_hook.cpp)
target_compile_options(e2e_hook PRIVATE ${WARNINGS})
target_link_options(e2e_hook PRIVATE -s)
target_link_libraries(e2e_hook PRIVATE user32)
set_target_properties(e2e_hook PROPERTIES PREFIX "")

file(GLOB E2E_SOURCES CONFIGURE_DEPENDS ${E2E_DIR}/*.cpp)
add_executable(e2e_tests ${E2E_SOURCES})
target_include_directories(e2e_tests PRIVATE ${E2E_DIR})
target_compile_options(e2e_tests PRIVATE ${WARNINGS})
target_link_options(e2e_tests PRIVATE -municode)
target_link_libraries(e2e_tests PRIVATE ${E2E_GTEST} advapi32 user32 shell32)
add_dependencies(e2e_tests e2e_helper e2e_hook wine_timeout uninstcheck)

# The example configuration of docs/example, which the tests run, built in
# as text; and the JSON library for reading uninstcheck's output.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/example/Uninstall.ini)
file(READ ${CMAKE_SOURCE_DIR}/docs/example/Uninstall.ini EXAMPLE_CONFIGURATION)
configure_file(${E2E_DIR}/example_configuration.h.in ${CMAKE_BINARY_DIR}/e2e-generated/example_configuration.h @ONLY)
target_include_directories(e2e_tests PRIVATE ${CMAKE_BINARY_DIR}/e2e-generated ${CMAKE_BINARY_DIR}/json-include)

# The self-registering COM server that the ActiveX tests (and the demo)
# unregister through regsvr32 (see comserver/e2e_comserver.cpp);
# e2e_comserver.dll next to e2e_tests.exe. The type-library tests make and
# register their library with oleaut32.
add_library(e2e_comserver SHARED ${E2E_DIR}/comserver/e2e_comserver.cpp)
target_compile_options(e2e_comserver PRIVATE ${WARNINGS})
target_include_directories(e2e_comserver PRIVATE ${CMAKE_SOURCE_DIR})
target_link_options(e2e_comserver PRIVATE -s)
target_link_libraries(e2e_comserver PRIVATE advapi32)
set_target_properties(e2e_comserver PROPERTIES PREFIX "")
target_link_libraries(e2e_tests PRIVATE oleaut32 ole32 uuid)
add_dependencies(e2e_tests e2e_comserver)
