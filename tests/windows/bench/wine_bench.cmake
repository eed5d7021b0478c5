# Programs that run next to Uninstall.exe under Wine, built with the same
# static linking:
#
#   wine_bench.exe   times Uninstall.exe removing a long [Files] list against
#                    a plain DeleteFileW loop (scripts/bench-wine.sh runs it)
#   demo_helper.exe  the demo's stand-in application, and its way of waiting
#                    for and answering the uninstaller's questions
#                    (scripts/demo.sh)

set(WINE_BENCH_DIR ${CMAKE_SOURCE_DIR}/tests/windows/bench)

add_executable(wine_bench ${WINE_BENCH_DIR}/wine_bench.cpp)
target_compile_options(wine_bench PRIVATE ${WARNINGS})
target_include_directories(wine_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_options(wine_bench PRIVATE -municode)
target_link_libraries(wine_bench PRIVATE user32)
# The benchmark runs the Uninstall.exe built next to it.
add_dependencies(wine_bench Uninstall)

add_executable(demo_helper ${WINE_BENCH_DIR}/demo_helper.cpp)
target_compile_options(demo_helper PRIVATE ${WARNINGS})
target_include_directories(demo_helper PRIVATE ${CMAKE_SOURCE_DIR})
target_link_options(demo_helper PRIVATE -municode)
target_link_libraries(demo_helper PRIVATE user32)
