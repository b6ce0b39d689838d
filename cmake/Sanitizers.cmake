# Sanitizers for the Linux build: OVELT_SANITIZE is a -fsanitize list such as
# "address,undefined" or "thread" (the presets linux-asan and linux-tsan set it). Every target
# of the tree is built and linked with it, GoogleTest and the tools included, so the test
# programs and the children they start are all checked.
set(OVELT_SANITIZE "" CACHE STRING "Sanitizers of the Linux build (a -fsanitize list); empty for none")

if(OVELT_SANITIZE)
  if(WIN32)
    message(FATAL_ERROR "OVELT_SANITIZE is for the Linux build")
  endif()
  add_compile_options(-fsanitize=${OVELT_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${OVELT_SANITIZE})
  if(OVELT_SANITIZE MATCHES "undefined")
    # Undefined behaviour ends the program, so that a test sees it as a failure.
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# The fuzz preset: every target gets libFuzzer's coverage instrumentation, and the fuzz targets
# link libFuzzer itself (fuzz/CMakeLists.txt). Needs clang.
option(OVELT_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)
if(OVELT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "OVELT_FUZZ needs clang (the fuzz preset uses clang-19)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
