# The layers of the program and the links each may make: one table, checked
# twice.
#
#   zb_check_layer_links()    at configure: every target of the table links
#                             only targets of its own layer or of the layers it
#                             may use;
#   zb_check_layer_includes() at build: every #include in a layer's files
#                             ("…", <…> or relative) that opens a file of ours
#                             opens one of its own layer or of a layer it may
#                             use (scripts/check-layers). Each layer's check is
#                             a step its modules wait for, run again when one
#                             of its files changes or is added; at configure
#                             only the folders are checked (each has a row).
#
# "May use" is read downwards: a layer may use the layers it names and every
# layer those may use. A target or folder of ours that the table does not name
# fails the check too: a new module gets its row here first.
#
# zb_layer(NAME DIRS <folders from the source root> TARGETS <targets> USES <layers>)
function(zb_layer name)
  cmake_parse_arguments(L "" "" "DIRS;TARGETS;USES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ZB_LAYERS ${name})
  set_property(GLOBAL PROPERTY ZB_LAYER_${name}_DIRS "${L_DIRS}")
  set_property(GLOBAL PROPERTY ZB_LAYER_${name}_TARGETS "${L_TARGETS}")
  set_property(GLOBAL PROPERTY ZB_LAYER_${name}_USES "${L_USES}")
  foreach(t ${L_TARGETS})
    set_property(GLOBAL PROPERTY ZB_LAYER_OF_${t} ${name})
  endforeach()
endfunction()

# ---- the table ---------------------------------------------------------------
#        layer               folders                      targets                          may use
zb_layer(platform_core      DIRS platform/core           TARGETS platform_core)
zb_layer(platform_crypto    DIRS platform/crypto         TARGETS platform_crypto          USES platform_core)
zb_layer(platform_xml       DIRS platform/xml            TARGETS platform_xml             USES platform_core)
zb_layer(platform_json      DIRS platform/json           TARGETS platform_json            USES platform_crypto)
zb_layer(platform_net       DIRS platform/net            TARGETS platform_net             USES platform_core)
zb_layer(platform_keychain  DIRS platform/keychain       TARGETS platform_keychain        USES platform_core)
zb_layer(platform_graphics  DIRS platform/graphics       TARGETS platform_graphics        USES platform_core)
zb_layer(platform_ui        DIRS platform/ui             TARGETS platform_ui              USES platform_graphics)
zb_layer(platform_backend   DIRS platform/backend        TARGETS platform_backend         USES platform_ui)
zb_layer(toolkit_loading    DIRS Classes/toolkit/loading TARGETS zb_toolkit_loading
         USES platform_net platform_crypto platform_ui)
zb_layer(toolkit_style      DIRS Classes/toolkit/style   TARGETS zb_toolkit_style
         USES toolkit_loading platform_xml)
zb_layer(toolkit_navigation DIRS Classes/toolkit/navigation TARGETS zb_toolkit_navigation USES toolkit_style)
zb_layer(services           DIRS Classes/services        TARGETS zb_xmlrpc zb_services
         USES platform_crypto platform_xml platform_json platform_net platform_keychain platform_graphics)
zb_layer(content            DIRS Classes/content         TARGETS zb_content_markup zb_content
         USES services toolkit_navigation)
zb_layer(shell              DIRS Classes/shell           TARGETS zb_shell
         USES content platform_backend)
zb_layer(cells              DIRS Classes/cells           TARGETS zb_cells                 USES shell)
zb_layer(lists              DIRS Classes/lists           TARGETS zb_lists                 USES shell)
zb_layer(moderation         DIRS Classes/moderation      TARGETS zb_moderation            USES shell)
zb_layer(forums             DIRS Classes/forums          TARGETS zb_forums                USES lists cells moderation)
zb_layer(latest             DIRS Classes/latest          TARGETS zb_latest                USES forums)
zb_layer(moderation_screens DIRS Classes/moderation/screens TARGETS zb_moderation_screens USES latest)
zb_layer(directory          DIRS Classes/directory       TARGETS zb_directory             USES lists cells)
zb_layer(thread             DIRS Classes/thread          TARGETS zb_thread                USES shell moderation)
zb_layer(compose            DIRS Classes/compose         TARGETS zb_compose               USES shell)
zb_layer(search             DIRS Classes/search          TARGETS zb_search                USES lists cells moderation)
zb_layer(members            DIRS Classes/members         TARGETS zb_members               USES lists cells moderation)
zb_layer(messages           DIRS Classes/messages        TARGETS zb_messages              USES lists cells thread)
zb_layer(settings           DIRS Classes/settings        TARGETS zb_settings              USES directory)
zb_layer(app                DIRS Classes/app             TARGETS zubrik
         USES directory moderation_screens latest thread compose search members messages settings)
# ------------------------------------------------------------------------------

# The layers `name` may use, itself left out, in ZB_LAYER_<name>_ALLOWED.
function(zb_layer_allowed name out)
  get_property(known GLOBAL PROPERTY ZB_LAYER_${name}_ALLOWED SET)
  if(known)
    get_property(allowed GLOBAL PROPERTY ZB_LAYER_${name}_ALLOWED)
    set(${out} "${allowed}" PARENT_SCOPE)
    return()
  endif()
  get_property(uses GLOBAL PROPERTY ZB_LAYER_${name}_USES)
  set(allowed)
  foreach(u ${uses})
    zb_layer_allowed(${u} below)
    list(APPEND allowed ${u} ${below})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  list(SORT allowed)
  set_property(GLOBAL PROPERTY ZB_LAYER_${name}_ALLOWED "${allowed}")
  set(${out} "${allowed}" PARENT_SCOPE)
endfunction()

# Fails the configure when a target of ours links a module its layer may not
# use, or is not in the table. Call after every target is defined.
function(zb_check_layer_links)
  get_property(layers GLOBAL PROPERTY ZB_LAYERS)
  set(faults)
  foreach(layer ${layers})
    zb_layer_allowed(${layer} allowed)
    get_property(targets GLOBAL PROPERTY ZB_LAYER_${layer}_TARGETS)
    foreach(t ${targets})
      if(NOT TARGET ${t})
        continue()
      endif()
      get_target_property(type ${t} TYPE)
      set(links)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${t} LINK_LIBRARIES)
        if(direct)
          list(APPEND links ${direct})
        endif()
      endif()
      get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
      if(iface)
        list(APPEND links ${iface})
      endif()
      foreach(d ${links})
        if(NOT d MATCHES "^(platform|zb)_" OR d MATCHES "^zb_(pch|lsan|testsupport)")
          continue()
        endif()
        get_property(dlayer GLOBAL PROPERTY ZB_LAYER_OF_${d})
        if(NOT dlayer)
          list(APPEND faults "${t} (${layer}) links ${d}, which the layer table does not name")
        elseif(NOT dlayer STREQUAL layer AND NOT dlayer IN_LIST allowed)
          list(APPEND faults "${t} (${layer}) links ${d} (${dlayer}), which it may not use")
        endif()
      endforeach()
    endforeach()
  endforeach()
  # Our libraries that no row names.
  zb_layer_unlisted_targets(${PROJECT_SOURCE_DIR} unlisted)
  foreach(t ${unlisted})
    list(APPEND faults "${t} is not in the layer table")
  endforeach()
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Wrong-way links (the table is cmake/Layers.cmake):\n  ${text}")
  endif()
endfunction()

# The libraries named zb_* or platform_* under `dir` that no row of the table names.
function(zb_layer_unlisted_targets dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "LIBRARY$" AND t MATCHES "^(platform|zb)_" AND NOT t MATCHES "^zb_(pch|lsan|testsupport|locale)")
      get_property(layer GLOBAL PROPERTY ZB_LAYER_OF_${t})
      if(NOT layer)
        list(APPEND found ${t})
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s ${subdirs})
    zb_layer_unlisted_targets(${s} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Writes the table, with each layer's allowed layers worked out, for the
# include checker: one line per layer, "layer<TAB>folders<TAB>allowed layers",
# lists separated by ";". The file changes only when the table does.
function(zb_write_layer_table file)
  get_property(layers GLOBAL PROPERTY ZB_LAYERS)
  set(text "")
  foreach(layer ${layers})
    zb_layer_allowed(${layer} allowed)
    get_property(dirs GLOBAL PROPERTY ZB_LAYER_${layer}_DIRS)
    string(APPEND text "${layer}\t${dirs}\t${allowed}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
endfunction()

set(ZB_CHECK_LAYERS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../scripts/check-layers)

# The interpreter itself rather than a launcher in front of it (a version
# manager's shim costs seconds a start on a busy machine, once per step).
function(zb_layer_python out)
  if(NOT ZB_LAYER_PYTHON)
    execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print(sys.executable)"
                    OUTPUT_VARIABLE exe OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT EXISTS "${exe}")
      set(exe ${Python3_EXECUTABLE})
    endif()
    set(ZB_LAYER_PYTHON ${exe} CACHE INTERNAL "The Python interpreter of the layer check")
  endif()
  set(${out} ${ZB_LAYER_PYTHON} PARENT_SCOPE)
endfunction()

# Fails the configure on a folder of sources that no row names, and makes the
# include check of each layer a build step that the layer's modules depend on:
# an edit that breaks a rule fails `cmake --build`. Call after every target is
# defined.
function(zb_check_layer_includes)
  set(table ${PROJECT_BINARY_DIR}/layers.tsv)
  zb_write_layer_table(${table})
  zb_layer_python(python)
  execute_process(COMMAND ${python} ${ZB_CHECK_LAYERS_SCRIPT} --table ${table} --root ${PROJECT_SOURCE_DIR} --folders
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Source folders outside the layer table (cmake/Layers.cmake):\n${out}${err}")
  endif()
  get_property(layers GLOBAL PROPERTY ZB_LAYERS)
  foreach(layer ${layers})
    get_property(targets GLOBAL PROPERTY ZB_LAYER_${layer}_TARGETS)
    set(present)
    foreach(t ${targets})
      if(TARGET ${t})
        list(APPEND present ${t})
      endif()
    endforeach()
    if(NOT present)
      continue()
    endif()
    # The stamp's depfile names the files read and the folders walked.
    set(stamp ${PROJECT_BINARY_DIR}/layers/${layer}.stamp)
    # -I -S: the standard library alone, without the site's start-up.
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${python} -I -S ${ZB_CHECK_LAYERS_SCRIPT} --table ${table} --root ${PROJECT_SOURCE_DIR}
              --layer ${layer} --stamp ${stamp}
      DEPENDS ${table} ${ZB_CHECK_LAYERS_SCRIPT}
      DEPFILE ${stamp}.d
      COMMENT "Checking the includes of the layer ${layer}"
      VERBATIM)
    add_custom_target(layers_${layer} DEPENDS ${stamp})
    foreach(t ${present})
      add_dependencies(${t} layers_${layer})
    endforeach()
  endforeach()
endfunction()
