# A folder's QML as a module of its own, compiled ahead of time by qmlcachegen so that the
# program neither parses nor compiles QML at run time. The URI names the resource folder:
# `wrenfold.ui.day` lands under qrc:/wrenfold/ui/day/, where the screens import each other by
# relative folder. Our C++ types are registered at start-up (ui/UiModule.cpp), so the module
# needs neither a plugin nor generated type registrations.
function(wrenfold_add_qml target uri)
  string(REPLACE . / path ${uri})
  qt_add_qml_module(${target}
    URI ${uri}
    VERSION 1.0
    RESOURCE_PREFIX /
    OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/qml/${path}
    NO_PLUGIN
    NO_GENERATE_QMLTYPES
    QML_FILES ${ARGN})
  # The compiler's generated C++ is not ours to warn about.
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "/\\.rcc/qmlcache/")
  set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS -w)
endfunction()
