# -DSUP_SANITIZE=ON (scripts/test builds it in build/asan): every target is built with
# AddressSanitizer (which includes LeakSanitizer on Linux) and UndefinedBehaviorSanitizer. Any
# report ends the program with a failure, so a finding fails its test instead of scrolling by.
set(SUP_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${SUP_SANITIZER_FLAGS})
add_link_options(${SUP_SANITIZER_FLAGS})
# g++ 12 reports std::function inside std::regex as maybe uninitialised once ASan instruments it
# (a known false positive of the sanitized build only); the normal build keeps the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
endif()

# scripts/test runs this build's tests with ASAN_OPTIONS and UBSAN_OPTIONS that look further
# (stack use after return, initialisation order) and print a stack for every UBSan report.
