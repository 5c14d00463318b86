if(WRENFOLD_SANITIZE)
  set(_wrenfold_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  # -O0 would halve the compile, but the slower tests then lose an end-to-end race under load.
  add_compile_options(${_wrenfold_san} -O1 -g)
  add_link_options(${_wrenfold_san})
endif()
