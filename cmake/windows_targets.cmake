# The Windows build's targets: the program and the unit tests, linked statically so the
# two .exe files run without any DLL beside them. Tests that need Linux itself stay out:
# the Linux platform layer's own, and the window module's.
set(VORN_STATIC_LINK -static -static-libgcc -static-libstdc++)

add_executable(vorn-shredder src/main.cpp)
target_link_libraries(vorn-shredder PRIVATE vorn_core)
target_link_options(vorn-shredder PRIVATE ${VORN_STATIC_LINK})
set_target_properties(vorn-shredder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

find_package(GTest REQUIRED CONFIG PATHS ${VORN_WINDOWS_DEPS}/lib/cmake/GTest NO_DEFAULT_PATH)
file(GLOB_RECURSE UNIT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*_test.cpp)
list(FILTER UNIT_TEST_SOURCES EXCLUDE REGEX "/src/(platform/linux|gui)/")
# The free-space job's tests wipe a loop-mounted ext4 volume and read its blocks with
# stat(2): Linux only, and the free-space wipe is not built on Windows yet.
list(REMOVE_ITEM UNIT_TEST_SOURCES ${CMAKE_SOURCE_DIR}/src/jobs/free_space_job_test.cpp)
# Test support: the POSIX bodies give way to their twins in tests/support/windows.
file(GLOB TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp
     ${CMAKE_SOURCE_DIR}/tests/support/windows/*.cpp)
list(FILTER TEST_SUPPORT_SOURCES EXCLUDE REGEX "/tests/support/(scratch_volume|[a-z_]*_posix)\\.cpp$")
add_executable(vorn_unit_tests ${UNIT_TEST_SOURCES} ${TEST_SUPPORT_SOURCES} ${TEST_SUPPORT_BESIDE_CODE})
target_include_directories(vorn_unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(vorn_unit_tests PRIVATE vorn_core GTest::gtest_main)
target_link_options(vorn_unit_tests PRIVATE ${VORN_STATIC_LINK})
set_target_properties(vorn_unit_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The Windows clients of the checks under Wine (packaging/windows/test_windows.sh and
# test_installer.sh): status_probe asks for a route, shred_probe and free_space_probe run a
# job through the routes, privacy_probe scans for residue and shreds an item it found,
# notification_probe chooses the icon's menu entries.
function(vorn_windows_probe name)
  add_executable(${name} tests/windows/${name}.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE ${VORN_STATIC_LINK})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
vorn_windows_probe(status_probe vorn_windows_libraries)
vorn_windows_probe(shred_probe vorn_windows_libraries)
vorn_windows_probe(free_space_probe vorn_windows_libraries)
vorn_windows_probe(privacy_probe vorn_windows_libraries)
vorn_windows_probe(notification_probe user32)
