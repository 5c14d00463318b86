if(WRENFOLD_SANITIZE)
  set(_wrenfold_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  # -O0: the sanitizers find the same faults, and the test build compiles in half the time (its
  # template-heavy test units spend three quarters of their time optimizing at -O1).
  add_compile_options(${_wrenfold_san} -O0 -g)
  add_link_options(${_wrenfold_san})
endif()
