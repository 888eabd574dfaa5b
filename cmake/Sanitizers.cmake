# -DHARKWELL_SANITIZE=thread|address instruments every target of the build.
if(HARKWELL_SANITIZE)
  add_compile_options(-fsanitize=${HARKWELL_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${HARKWELL_SANITIZE})
endif()
