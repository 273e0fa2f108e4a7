# The third-party libraries of the Windows build: static ones that
# packaging/windows/build_deps.sh built for mingw into VORN_WINDOWS_DEPS, plus the
# system's own import libraries. Sets VORN_LIBRARIES as the Linux branch does.
if(NOT VORN_WINDOWS_DEPS OR NOT EXISTS ${VORN_WINDOWS_DEPS}/include/httplib.h)
  message(FATAL_ERROR "VORN_WINDOWS_DEPS (${VORN_WINDOWS_DEPS}) holds no libraries: "
                      "run packaging/windows/build_deps.sh first (make windows does)")
endif()
find_package(Threads REQUIRED)
foreach(library ssl crypto sodium qrencode)
  if(NOT EXISTS ${VORN_WINDOWS_DEPS}/lib/lib${library}.a)
    message(FATAL_ERROR "lib${library}.a is missing from ${VORN_WINDOWS_DEPS}/lib")
  endif()
endforeach()
add_library(vorn_windows_libraries INTERFACE)
target_include_directories(vorn_windows_libraries SYSTEM INTERFACE ${VORN_WINDOWS_DEPS}/include)
# Windows 10 interfaces (FileDispositionInfoEx needs 0x0A000002); wide-character API.
target_compile_definitions(vorn_windows_libraries INTERFACE
  _WIN32_WINNT=0x0A00 NTDDI_VERSION=0x0A000002 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
  WIN32_LEAN_AND_MEAN SODIUM_STATIC)
target_link_libraries(vorn_windows_libraries INTERFACE
  ${VORN_WINDOWS_DEPS}/lib/libsodium.a ${VORN_WINDOWS_DEPS}/lib/libqrencode.a
  ${VORN_WINDOWS_DEPS}/lib/libssl.a ${VORN_WINDOWS_DEPS}/lib/libcrypto.a
  ws2_32 iphlpapi bcrypt crypt32 advapi32 shell32 ole32 oleaut32 wbemuuid uuid userenv user32)
set(VORN_LIBRARIES vorn_windows_libraries Threads::Threads)
