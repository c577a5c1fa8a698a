# The settings every target of ours builds with (never third-party code):
# strict warnings, and Qt's string-cast defines, so that text becomes a
# QString only through an explicit, encoding-aware conversion
# (QStringLiteral, QLatin1String, QString::fromUtf8...). Tests, benchmarks
# and fuzz targets (KV_TEST_CODE) may still write a plain literal where a
# QString is taken (QT_RESTRICTED_CAST_FROM_ASCII): a runtime char* still
# needs its conversion.
add_library(kv_project_settings INTERFACE)
target_compile_options(kv_project_settings INTERFACE -Wall -Wextra -Wpedantic -Werror
  -Wno-missing-field-initializers)
target_compile_definitions(kv_project_settings INTERFACE
  $<IF:$<BOOL:$<TARGET_PROPERTY:KV_TEST_CODE>>,QT_RESTRICTED_CAST_FROM_ASCII,QT_NO_CAST_FROM_ASCII>
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH)

# Gives a library, program or test of ours the project's settings; targets
# outside src/ are test code.
function(kv_strict_warnings target)
  target_link_libraries(${target} PRIVATE kv_project_settings)
  get_target_property(dir ${target} SOURCE_DIR)
  if(NOT dir MATCHES "^${PROJECT_SOURCE_DIR}/src(/|$)")
    set_target_properties(${target} PROPERTIES KV_TEST_CODE ON)
  endif()
endfunction()

# A subsystem's logic library: Qt Core and Gui only, never Widgets.
function(kv_logic_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  kv_strict_warnings(${name})
endfunction()

# A subsystem's window library, on top of its logic library.
function(kv_window_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  kv_strict_warnings(${name})
endfunction()
