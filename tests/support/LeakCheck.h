#pragma once

// Runs LeakSanitizer's check now, while every thread of the process is alive and idle.
// The check at exit runs while libraries tear their threads down, and its tracer can crash
// on a thread that is just going away; after this call it does not run again.
#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
inline void runLeakCheckNow() { __lsan_do_leak_check(); }
#else
inline void runLeakCheckNow() {}
#endif
