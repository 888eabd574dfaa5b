# SPDX-License-Identifier: MIT
# Warnings for our own targets: harkwell_warnings(target)
function(harkwell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()
