# What `cmake --install` puts where, in three components that become the three Debian
# packages (cmake/ParlomoPackaging.cmake):
#
#   sdk_runtime  the SDK libraries with their SONAMEs, and beside them in the library folder
#                everything the SDK loads by file name from its own folder: the engine
#                plug-ins, the codec libraries and the language-understanding library
#   sdk_dev      the public headers (include/kwo/), the link names, .pc files for kwo_sys,
#                kwo_asr and kwo_asr_recorder, and the CMake package KwoAsr (Kwo:: targets)
#   program      the program folder <libdir>/parlomo: the program, its layouts and images,
#                runj.sh with the speech service and the web services it starts, the msc
#                library, the installed custom.ini, and links to the SDK files its loaders
#                open from the program folder; a command on PATH, a desktop entry and an icon
#
# The program and the SDK find what they load beside themselves, so every installed program
# and library carries the run path $ORIGIN: a staging prefix works as /usr does.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PARLOMO_SDK_VERSION 1.0.0)
set(PARLOMO_PROGRAM_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/parlomo)

# The SDK libraries users link, and the libraries the SDK opens by "lib<name>.so" beside
# libkwo_asr.so (plug-ins, codecs, language understanding).
set(PARLOMO_SDK_LINKED kwo_sys kwo_asr kwo_asr_recorder)
set(PARLOMO_SDK_LOADED kwo_asr_cloud_recog kwo_asr_local_ft_recog kwo_asr_local_recog kwo_nlu vuspeex vuopus)
set(PARLOMO_PROGRAMS parlomo speech_service web_services)

# The public headers name each other as "sdk/include/<file>" inside this tree; installed,
# they sit together in include/kwo and name each other by file name. The copies are made
# at configure time, and a changed header configures again.
set(PARLOMO_SDK_HEADERS kwo_asr.h kwo_asr_plugin.h kwo_asr_recorder.h kwo_errors.h kwo_export.h kwo_sys.h)
set(PARLOMO_SDK_HEADER_DIR ${CMAKE_BINARY_DIR}/sdk_headers)
foreach(header ${PARLOMO_SDK_HEADERS})
  set(source ${PROJECT_SOURCE_DIR}/sdk/include/${header})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REPLACE "#include \"sdk/include/" "#include \"" text "${text}")
  set(copy ${PARLOMO_SDK_HEADER_DIR}/kwo/${header})
  set(old "")
  if(EXISTS ${copy})
    file(READ ${copy} old)
  endif()
  if(NOT old STREQUAL text)  # an unchanged copy keeps its time: nothing rebuilds for it
    file(WRITE ${copy} "${text}")
  endif()
  install(FILES ${copy}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kwo COMPONENT sdk_dev)
endforeach()

# The .pc files and the package config find the prefix from where they lie, so that an
# installation can be moved (a staging folder, DESTDIR) and still be found whole.
set(PARLOMO_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH PARLOMO_PC_TO_PREFIX /${PARLOMO_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" PARLOMO_PC_TO_PREFIX "${PARLOMO_PC_TO_PREFIX}")
set(PARLOMO_PC_REQUIRES_kwo_sys "")
set(PARLOMO_PC_REQUIRES_kwo_asr "kwo_sys")
set(PARLOMO_PC_REQUIRES_kwo_asr_recorder "kwo_asr")
set(PARLOMO_PC_DESCRIPTION_kwo_sys "Start-up, log, error texts and keys of the speech SDK")
set(PARLOMO_PC_DESCRIPTION_kwo_asr "Speech recognition through local and cloud engines")
set(PARLOMO_PC_DESCRIPTION_kwo_asr_recorder "Recording from the sound card with recognition as it records")
foreach(library ${PARLOMO_SDK_LINKED})
  set(PC_NAME ${library})
  set(PC_DESCRIPTION "${PARLOMO_PC_DESCRIPTION_${library}}")
  set(PC_REQUIRES "${PARLOMO_PC_REQUIRES_${library}}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kwo_library.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${library}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${library}.pc DESTINATION ${PARLOMO_PKGCONFIG_DIR} COMPONENT sdk_dev)
endforeach()

set(PARLOMO_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KwoAsr)
file(RELATIVE_PATH PARLOMO_CONFIG_TO_PREFIX /${PARLOMO_CMAKE_PACKAGE_DIR} /)
configure_file(${PROJECT_SOURCE_DIR}/cmake/KwoAsrConfig.cmake.in ${CMAKE_BINARY_DIR}/cmake_package/KwoAsrConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake_package/KwoAsrConfigVersion.cmake
  VERSION ${PARLOMO_SDK_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake_package/KwoAsrConfig.cmake ${CMAKE_BINARY_DIR}/cmake_package/KwoAsrConfigVersion.cmake
  DESTINATION ${PARLOMO_CMAKE_PACKAGE_DIR} COMPONENT sdk_dev)

# The rules below name targets of every folder, so they are made once the whole tree is read.
function(parlomo_install_rules)
  # Everything the rules below install, built by one target (scripts/package, the install test).
  add_custom_target(parlomo_installed_parts)
  add_dependencies(parlomo_installed_parts ${PARLOMO_SDK_LINKED} ${PARLOMO_SDK_LOADED} ${PARLOMO_PROGRAMS} msc)

  set_target_properties(${PARLOMO_SDK_LINKED} ${PARLOMO_SDK_LOADED} ${PARLOMO_PROGRAMS} msc
    PROPERTIES INSTALL_RPATH "$ORIGIN")

  install(TARGETS ${PARLOMO_SDK_LINKED}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk_runtime NAMELINK_COMPONENT sdk_dev)
  # Opened by their unversioned names, so those names are part of the run-time files.
  install(TARGETS ${PARLOMO_SDK_LOADED}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk_runtime NAMELINK_COMPONENT sdk_runtime)

  # The program folder.
  install(TARGETS ${PARLOMO_PROGRAMS} RUNTIME DESTINATION ${PARLOMO_PROGRAM_INSTALL_DIR} COMPONENT program)
  install(TARGETS msc LIBRARY DESTINATION ${PARLOMO_PROGRAM_INSTALL_DIR} COMPONENT program)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/outside/speech_service/runj.sh
    DESTINATION ${PARLOMO_PROGRAM_INSTALL_DIR} COMPONENT program)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/app/res DESTINATION ${PARLOMO_PROGRAM_INSTALL_DIR} COMPONENT program)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/custom.ini.in ${CMAKE_BINARY_DIR}/packaging/custom.ini @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/custom.ini DESTINATION ${PARLOMO_PROGRAM_INSTALL_DIR} COMPONENT program)

  # The program opens kwo_sys and the recorder from its own folder; the SDK then opens its
  # plug-ins and codecs from the folder the recorder was opened in. Links keep one copy of
  # each library, in the SDK's package.
  file(RELATIVE_PATH PARLOMO_PROGRAM_TO_LIBDIR /${PARLOMO_PROGRAM_INSTALL_DIR} /${CMAKE_INSTALL_LIBDIR})
  string(REGEX REPLACE "/$" "" PARLOMO_PROGRAM_TO_LIBDIR "${PARLOMO_PROGRAM_TO_LIBDIR}")
  set(PARLOMO_PROGRAM_LINKS "")
  foreach(library ${PARLOMO_SDK_LINKED})
    list(APPEND PARLOMO_PROGRAM_LINKS "$<TARGET_SONAME_FILE_NAME:${library}>=$<TARGET_FILE_NAME:${library}>")
  endforeach()
  foreach(library ${PARLOMO_SDK_LOADED})
    list(APPEND PARLOMO_PROGRAM_LINKS "$<TARGET_LINKER_FILE_NAME:${library}>=$<TARGET_FILE_NAME:${library}>")
  endforeach()
  install(CODE "
    set(links \"${PARLOMO_PROGRAM_LINKS}\")
    set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${PARLOMO_PROGRAM_INSTALL_DIR}\")
    foreach(link \${links})
      string(REPLACE \"=\" \";\" parts \"\${link}\")
      list(GET parts 0 name)
      list(GET parts 1 target)
      message(STATUS \"Installing: \${folder}/\${name} -> ${PARLOMO_PROGRAM_TO_LIBDIR}/\${target}\")
      file(CREATE_LINK ${PARLOMO_PROGRAM_TO_LIBDIR}/\${target} \${folder}/\${name} SYMBOLIC)
    endforeach()
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(RELATIVE_PATH to_program \"/${CMAKE_INSTALL_BINDIR}\" \"/${PARLOMO_PROGRAM_INSTALL_DIR}/parlomo\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/parlomo -> \${to_program}\")
    file(CREATE_LINK \${to_program} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/parlomo\" SYMBOLIC)
  " COMPONENT program)

  install(FILES ${PROJECT_SOURCE_DIR}/packaging/parlomo.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
  install(FILES ${PROJECT_SOURCE_DIR}/app/res/logo.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME parlomo.png COMPONENT program)
  include(${PROJECT_SOURCE_DIR}/cmake/ParlomoPackaging.cmake)
endfunction()
cmake_language(DEFER CALL parlomo_install_rules)
