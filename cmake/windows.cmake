# Windows: Uninstall.exe, and in the x64 build the end-to-end test program.
# Everything is linked statically so that only the system's DLLs are needed.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0600)
add_link_options(-static -static-libgcc -static-libstdc++)
target_compile_options(uninstall_core PRIVATE -ffunction-sections -fdata-sections)

file(GLOB WIN32_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/system/win32/*.cpp)
add_executable(Uninstall WIN32 ${WIN32_SOURCES} ${CMAKE_SOURCE_DIR}/system/win32/resources.rc)
# The resource script embeds the manifest; a changed manifest rebuilds it.
set_source_files_properties(${CMAKE_SOURCE_DIR}/system/win32/resources.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/system/win32/Uninstall.manifest)
target_compile_options(Uninstall PRIVATE ${WARNINGS} -ffunction-sections -fdata-sections)
target_link_options(Uninstall PRIVATE -municode -Wl,--gc-sections -s)
target_link_libraries(Uninstall PRIVATE uninstall_core comctl32 shell32 user32 gdi32 shlwapi ole32 oleaut32 uuid)
set_target_properties(Uninstall PROPERTIES OUTPUT_NAME Uninstall)

if(UNINSTALL_E2E)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(${CMAKE_SOURCE_DIR}/tests/windows/e2e.cmake)
endif()

if(UNINSTALL_WINE_BENCH)
  include(${CMAKE_SOURCE_DIR}/tests/windows/bench/wine_bench.cmake)
endif()
