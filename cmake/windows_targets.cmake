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

# A Windows client for the check under Wine (packaging/windows/test_windows.sh).
add_executable(status_probe tests/windows/status_probe.cpp)
target_link_libraries(status_probe PRIVATE vorn_windows_libraries)
target_link_options(status_probe PRIVATE ${VORN_STATIC_LINK})
set_target_properties(status_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Chooses the notification-area icon's menu entries from outside (packaging/windows/test_installer.sh).
add_executable(notification_probe tests/windows/notification_probe.cpp)
target_include_directories(notification_probe PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(notification_probe PRIVATE user32)
target_link_options(notification_probe PRIVATE ${VORN_STATIC_LINK})
set_target_properties(notification_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# A Windows client that runs one shred job through the routes and fetches its signed
# certificate, for the same check.
add_executable(shred_probe tests/windows/shred_probe.cpp)
target_link_libraries(shred_probe PRIVATE vorn_windows_libraries)
target_link_options(shred_probe PRIVATE ${VORN_STATIC_LINK})
set_target_properties(shred_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# A Windows client that runs one free-space wipe through the routes, for the same check.
add_executable(free_space_probe tests/windows/free_space_probe.cpp)
target_link_libraries(free_space_probe PRIVATE vorn_windows_libraries)
target_link_options(free_space_probe PRIVATE ${VORN_STATIC_LINK})
set_target_properties(free_space_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
