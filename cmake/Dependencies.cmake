# Libraries the program links, per build.
add_library(ovelt_platform_libs INTERFACE)

if(WIN32)
  # Everything static, so ovelt.exe runs from its folder with no extra DLLs.
  target_link_options(ovelt_platform_libs INTERFACE -static -static-libgcc -static-libstdc++)
  target_link_libraries(ovelt_platform_libs INTERFACE
    gcrypt gpg-error ws2_32 iphlpapi bcrypt user32 kernel32 advapi32 shell32 setupapi newdev dxgi dwmapi ole32 uuid)
else()
  find_package(Threads REQUIRED)
  find_library(GCRYPT_LIBRARY gcrypt REQUIRED)
  find_library(GPG_ERROR_LIBRARY gpg-error REQUIRED)
  target_link_libraries(ovelt_platform_libs INTERFACE ${GCRYPT_LIBRARY} ${GPG_ERROR_LIBRARY} Threads::Threads)
endif()
