# Linux: the simulated Windows, the host tests, the benchmarks and the fuzz targets.
file(GLOB SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/system/sim/*.cpp)
add_library(uninstall_sim STATIC ${SIM_SOURCES})
target_link_libraries(uninstall_sim PUBLIC uninstall_core)
target_compile_options(uninstall_sim PRIVATE ${WARNINGS})

# uninstcheck, the checker for configuration files: its code as a library
# for the host tests, and the Linux program build/<preset>/uninstcheck.
file(GLOB UNINSTCHECK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/uninstcheck/*.cpp)
list(FILTER UNINSTCHECK_SOURCES EXCLUDE REGEX "/main_(host|windows)\\.cpp$")
add_library(uninstcheck_core STATIC ${UNINSTCHECK_SOURCES})
target_link_libraries(uninstcheck_core PUBLIC uninstall_core)
target_compile_options(uninstcheck_core PRIVATE ${WARNINGS})
add_executable(uninstcheck ${CMAKE_SOURCE_DIR}/tools/uninstcheck/main_host.cpp)
target_link_libraries(uninstcheck PRIVATE uninstcheck_core)
target_compile_options(uninstcheck PRIVATE ${WARNINGS})

if(UNINSTALL_BENCH)
  find_package(benchmark REQUIRED)
  file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  add_executable(uninstall_bench ${BENCH_SOURCES})
  target_link_libraries(uninstall_bench PRIVATE uninstall_sim benchmark::benchmark)
  target_compile_options(uninstall_bench PRIVATE ${WARNINGS})
elseif(UNINSTALL_FUZZ)
  enable_testing()
  include(${CMAKE_SOURCE_DIR}/fuzz/fuzz.cmake)
else()
  enable_testing()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  file(GLOB HOST_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp
       ${CMAKE_SOURCE_DIR}/tests/property/*.cpp)
  add_executable(host_tests ${HOST_TEST_SOURCES})
  target_link_libraries(host_tests PRIVATE uninstall_sim uninstcheck_core GTest::gmock GTest::gtest_main)
  target_compile_options(host_tests PRIVATE ${WARNINGS})
  # Tests that read the repository's documents (the configuration reference).
  target_compile_definitions(host_tests PRIVATE UNINSTALL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  include(GoogleTest)
  gtest_discover_tests(host_tests DISCOVERY_TIMEOUT 60)
  # The example configuration of the reference is clean, warnings included.
  add_test(NAME ExampleConfigurationIsClean
           COMMAND uninstcheck --strict ${CMAKE_SOURCE_DIR}/docs/example/Uninstall.ini)
endif()
