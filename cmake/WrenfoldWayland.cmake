# Wayland protocol clients: wayland-scanner writes the C code of a protocol's interfaces from
# the protocol files Debian installs (wayland-protocols, plasma-wayland-protocols).
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_package(PlasmaWaylandProtocols REQUIRED)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

# wrenfold_wayland_protocols(target protocol.xml...): a static library with the client code of
# each protocol; its users include "<name>-client-protocol.h".
function(wrenfold_wayland_protocols target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/generated/${target})
  set(sources)
  foreach(protocol ${ARGN})
    get_filename_component(name ${protocol} NAME_WE)
    add_custom_command(
      OUTPUT ${dir}/${name}-client-protocol.h ${dir}/${name}-protocol.c
      DEPENDS ${protocol}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${WAYLAND_SCANNER} client-header ${protocol} ${dir}/${name}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${protocol} ${dir}/${name}-protocol.c)
    list(APPEND sources ${dir}/${name}-client-protocol.h ${dir}/${name}-protocol.c)
  endforeach()
  add_library(${target} STATIC ${sources})
  # Generated C: its casts are not ours to lint.
  target_include_directories(${target} SYSTEM PUBLIC ${dir})
  target_link_libraries(${target} PUBLIC PkgConfig::WAYLAND_CLIENT)
endfunction()
