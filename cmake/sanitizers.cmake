# The sanitizers a tree is built with (SHIFTER_SANITIZE), and how they run: every test gets these
# options, and scripts that run the tree's programs elsewhere (the kernel HID stack's guest)
# source ${PROJECT_BINARY_DIR}/sanitizer_environment.sh for the same. The sanitizer builds do not
# recover: the first report ends the program with a failure.
set(SHIFTER_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address;undefined or thread")

if(SHIFTER_SANITIZE)
  list(JOIN SHIFTER_SANITIZE "," sanitizers)
  add_compile_options(-fsanitize=${sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${sanitizers})
endif()

set(SHIFTER_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1")

list(TRANSFORM SHIFTER_SANITIZER_ENVIRONMENT PREPEND "export " OUTPUT_VARIABLE exports)
list(JOIN exports "\n" exports)
file(WRITE ${PROJECT_BINARY_DIR}/sanitizer_environment.sh "${exports}\n")
