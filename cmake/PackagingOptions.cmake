# SPDX-License-Identifier: MIT
# Facts and switches that the program, its desktop data and its Debian package share.
# Included before the subdirectories; cmake/Packaging.cmake (the package itself) comes last.

# A developer build finds the question bank and the recordings in the source tree, so it runs
# straight from the build directory. A build meant for a package turns this off: the binary then
# holds no path of the machine it was built on and looks only beside its installed location.
option(HARKWELL_BUILD_TREE_RESOURCES
  "Let the program find its resources in this source tree (off for a distributable package)" ON)

# The application id: the reverse of the website's domain name. The desktop entry, the icons
# and the AppStream metadata are named after it; the executable stays "harkwell".
set(HARKWELL_APP_ID "app.harkwell.Harkwell")
# The day this version was released; the AppStream release and the package changelog show it.
set(HARKWELL_RELEASE_DATE "2026-12-17")
set(HARKWELL_MAINTAINER "The Harkwell developers <developers@harkwell.app>")

# Debian's hardening, as dpkg-buildflags gives it with hardening=+all: fortified C library
# calls, stack protector and stack clash protection, control-flow protection, format checks and
# full RELRO with immediate binding (position-independent code is the compiler's default). Every
# build gets it, so the Debian package is made from the very objects the tests ran; a sanitizer
# build brings its own checks instead.
option(HARKWELL_HARDENING "Build with Debian's hardening flags" ON)
if(HARKWELL_HARDENING AND NOT HARKWELL_SANITIZE)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection)
  # Control-flow protection is an x86 instruction set feature (dpkg-buildflags adds it there).
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    add_compile_options(-fcf-protection)
  endif()
  add_compile_options(-Wformat -Werror=format-security)
  # Fortification needs an optimising build.
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
