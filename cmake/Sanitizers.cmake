# SPDX-License-Identifier: MIT
# -DHARKWELL_SANITIZE=thread|address instruments every target of the build.
if(HARKWELL_SANITIZE)
  add_compile_options(-fsanitize=${HARKWELL_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${HARKWELL_SANITIZE})
endif()

# AddressSanitizer: every executable links SanitizerDefaults.cpp, which points LeakSanitizer
# at lsan.supp (allocations that Debian's uninstrumented Qt and its libraries keep until exit).
if(HARKWELL_SANITIZE STREQUAL "address")
  add_library(harkwell_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/SanitizerDefaults.cpp)
  target_compile_definitions(harkwell_sanitizer_defaults PRIVATE
    HARKWELL_LSAN_SUPPRESSIONS="${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
  link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<TARGET_OBJECTS:harkwell_sanitizer_defaults>>")
endif()
