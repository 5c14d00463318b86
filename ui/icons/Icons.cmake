# Line icons from the pinned lucide-static package (package-lock.json beside this file),
# installed with `npm ci` once into the build folder and embedded as resources. After that
# first install the build needs no network. The provider logos are our own drawings.

set(WRENFOLD_UI_ICONS
  building-2
  check
  chevron-down
  chevron-left
  chevron-right
  clock
  cloud-off
  cloud-upload
  download
  external-link
  file
  image-plus
  loader-circle
  lock
  paperclip
  log-out
  pin
  play
  plus
  receipt
  refresh-cw
  rotate-ccw
  search
  square
  trash-2
  x
)

function(wrenfold_add_icons target)
  set(npm_dir ${CMAKE_CURRENT_BINARY_DIR}/icons-npm)
  set(lucide ${npm_dir}/node_modules/lucide-static/icons)
  set(lock ${CMAKE_CURRENT_SOURCE_DIR}/icons/package-lock.json)
  file(SHA256 ${lock} lock_hash)
  if(NOT EXISTS ${npm_dir}/.installed OR NOT lock_hash STREQUAL "${WRENFOLD_UI_ICONS_LOCK}")
    find_program(NPM_PROGRAM npm REQUIRED)
    file(MAKE_DIRECTORY ${npm_dir})
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/icons/package.json ${npm_dir}/package.json COPYONLY)
    configure_file(${lock} ${npm_dir}/package-lock.json COPYONLY)
    message(STATUS "Installing the pinned icon package with npm ci")
    execute_process(COMMAND ${NPM_PROGRAM} ci --no-audit --no-fund --ignore-scripts
                    WORKING_DIRECTORY ${npm_dir} RESULT_VARIABLE npm_result)
    if(NOT npm_result EQUAL 0)
      message(FATAL_ERROR "npm ci failed for the icon package (${npm_result})")
    endif()
    file(TOUCH ${npm_dir}/.installed)
    set(WRENFOLD_UI_ICONS_LOCK ${lock_hash} CACHE INTERNAL "")
  endif()

  set(files)
  foreach(icon ${WRENFOLD_UI_ICONS})
    if(NOT EXISTS ${lucide}/${icon}.svg)
      message(FATAL_ERROR "Icon ${icon} is not in the pinned lucide-static package")
    endif()
    configure_file(${lucide}/${icon}.svg ${CMAKE_CURRENT_BINARY_DIR}/icons/${icon}.svg COPYONLY)
    list(APPEND files ${CMAKE_CURRENT_BINARY_DIR}/icons/${icon}.svg)
  endforeach()
  foreach(logo google apple)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/icons/${logo}.svg ${CMAKE_CURRENT_BINARY_DIR}/icons/${logo}.svg COPYONLY)
    list(APPEND files ${CMAKE_CURRENT_BINARY_DIR}/icons/${logo}.svg)
  endforeach()
  qt_add_resources(${target} wrenfold_ui_icons PREFIX /wrenfold/icons BASE ${CMAKE_CURRENT_BINARY_DIR}/icons
                   FILES ${files})
endfunction()
