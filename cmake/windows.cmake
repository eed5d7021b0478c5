# Windows: Uninstall.exe, and with UNINSTALL_E2E the end-to-end test programs of
# the build's bitness.
# Everything is linked statically so that only the system's DLLs are needed.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0600)
add_link_options(-static -static-libgcc -static-libstdc++)
# No link time in the PE header (nor so in its checksum): the same source and
# packages give the same bytes on any machine (scripts/check-release.sh).
add_link_options(-Wl,--no-insert-timestamp)
target_compile_options(uninstall_core PRIVATE -ffunction-sections -fdata-sections)

file(GLOB WIN32_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/system/win32/*.cpp)
add_executable(Uninstall WIN32 ${WIN32_SOURCES} ${CMAKE_SOURCE_DIR}/app/windows/main.cpp
  ${CMAKE_SOURCE_DIR}/system/win32/resources.rc)
# The resource script embeds the manifest; a changed manifest rebuilds it.
set_source_files_properties(${CMAKE_SOURCE_DIR}/system/win32/resources.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/system/win32/Uninstall.manifest)
target_compile_options(Uninstall PRIVATE ${WARNINGS} -ffunction-sections -fdata-sections)
target_link_options(Uninstall PRIVATE -municode -Wl,--gc-sections -s)
# The load configuration (system/win32/load_config.cpp) is read by the loader,
# not by code: it must outlive the garbage collection of unused sections, and
# since this linker leaves the header's entry for it empty, a step after the
# link points the entry at it, found through the map file (which names it as
# C does). Symbols carry a leading underscore on 32-bit Windows.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(LOAD_CONFIG_SYMBOL __load_config_used)
else()
  set(LOAD_CONFIG_SYMBOL _load_config_used)
endif()
set(UNINSTALL_MAP ${CMAKE_BINARY_DIR}/Uninstall.map)
target_link_options(Uninstall PRIVATE -Wl,--undefined=${LOAD_CONFIG_SYMBOL} -Wl,-Map=${UNINSTALL_MAP})
add_custom_command(TARGET Uninstall POST_BUILD
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/point-load-config.sh $<TARGET_FILE:Uninstall> ${UNINSTALL_MAP}
          _load_config_used
  VERBATIM)
target_link_libraries(Uninstall PRIVATE uninstall_core comctl32 shell32 user32 gdi32 shlwapi ole32 oleaut32 uuid)
set_target_properties(Uninstall PROPERTIES OUTPUT_NAME Uninstall)

# uninstcheck.exe, the checker for configuration files: a console program
# over the same core and platform. Of the JSON library only its own header
# folder is exposed to the cross compiler, never the host's /usr/include.
set(NLOHMANN_JSON_HEADERS /usr/include/nlohmann)
if(NOT EXISTS ${NLOHMANN_JSON_HEADERS}/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (scripts/install-deps.sh)")
endif()
file(COPY ${NLOHMANN_JSON_HEADERS} DESTINATION ${CMAKE_BINARY_DIR}/json-include)
set(WIN32_PLATFORM_SOURCES ${WIN32_SOURCES})
# The load configuration is Uninstall.exe's own.
list(FILTER WIN32_PLATFORM_SOURCES EXCLUDE REGEX "/load_config\\.cpp$")
file(GLOB UNINSTCHECK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/uninstcheck/*.cpp)
list(FILTER UNINSTCHECK_SOURCES EXCLUDE REGEX "_host\\.cpp$")
add_executable(uninstcheck ${UNINSTCHECK_SOURCES} ${WIN32_PLATFORM_SOURCES})
target_include_directories(uninstcheck PRIVATE ${CMAKE_BINARY_DIR}/json-include)
target_compile_options(uninstcheck PRIVATE ${WARNINGS} -ffunction-sections -fdata-sections)
target_link_options(uninstcheck PRIVATE -municode -Wl,--gc-sections -s)
target_link_libraries(uninstcheck PRIVATE uninstall_core comctl32 shell32 user32 gdi32 shlwapi ole32 oleaut32 uuid)

if(UNINSTALL_E2E)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(${CMAKE_SOURCE_DIR}/tests/windows/e2e.cmake)
endif()

if(UNINSTALL_WINE_BENCH)
  include(${CMAKE_SOURCE_DIR}/tests/windows/bench/wine_bench.cmake)
endif()
