# Runtime options of the sanitizer build, for scripts/test-sanitized.sh and for running a
# program of build-asan by hand:  source scripts/sanitizers/env.sh
# The build itself needs them too: the test programs are listed at build time.
_vx_san_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# detect_leaks: leak checking at exit (LeakSanitizer), on in every test program.
# detect_stack_use_after_return: also catches pointers to locals of a returned frame.
# strict_string_checks: string functions checked over the whole string, not the bytes read.
# check_initialization_order: globals read before their initializer ran.
# abort_on_error=0 / exitcode: a finding is exit status 23, never a core dump.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:strict_init_order=1:exitcode=23:abort_on_error=0"
# Leaks inside system libraries only; each entry says why.
export LSAN_OPTIONS="suppressions=${_vx_san_dir}/lsan.supp:print_suppressions=0"
# Undefined behaviour: a stack trace, and the first finding ends the program (the build also
# says -fno-sanitize-recover).
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=23"
unset _vx_san_dir
