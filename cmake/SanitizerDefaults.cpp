// SPDX-License-Identifier: MIT
// Built into every program of an AddressSanitizer build, so that tests, test discovery during
// the build and tools the build runs all use these defaults without any environment
// (ASAN_OPTIONS and LSAN_OPTIONS in the environment still take precedence).

// Debian's Qt is built without frame pointers, so the fast unwinder stops at the first Qt frame
// of an allocation's stack; the full stack (slower) lets lsan.supp name the Qt code that made
// an allocation instead of a function as common as QImageData::create.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "suppressions=\"" HARKWELL_LSAN_SUPPRESSIONS "\":print_suppressions=0";
}
