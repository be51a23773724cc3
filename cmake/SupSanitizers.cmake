# -DSUP_SANITIZE=ON (scripts/test builds it in build/asan): every target is built with
# AddressSanitizer (which includes LeakSanitizer on Linux) and UndefinedBehaviorSanitizer. Any
# report ends the program with a failure, so a finding fails its test instead of scrolling by.
set(SUP_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${SUP_SANITIZER_FLAGS})
add_link_options(${SUP_SANITIZER_FLAGS})

# Options every test of this build runs with.
set(SUP_SANITIZER_ENV
    "ASAN_OPTIONS=detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1:detect_leaks=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
