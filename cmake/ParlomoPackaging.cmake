# The three Debian packages, one per install component (cmake/ParlomoInstall.cmake), made by
# CPack's DEB generator (scripts/package runs it):
#   parlomo         the program folder, the command, the desktop entry and the icon
#   libkwo-asr1     the SDK libraries, engine plug-ins and codec libraries
#   libkwo-asr-dev  headers, link names, .pc files and the CMake package
# Dependencies on Debian's libraries come from dpkg-shlibdeps; what the programs start or
# read rather than link is named here. Each description's first line is its package's summary.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parlomo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Parlomo developers <parlomo@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program sdk_runtime sdk_dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SDK's own libraries are found in the staging tree, not on the system.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_FULL_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_PROGRAM_DEPENDS sdk_runtime)
set(CPACK_COMPONENT_SDK_DEV_DEPENDS sdk_runtime)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME parlomo)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "Dictation into any window
Hold the voice key, speak, and the words are pasted into the focused window; commands,
translation and a local speech service over PocketSphinx.")
# runj.sh is a bash script that starts the services with setsid; links and URLs open
# through xdg-open; the local engines read Debian's US English model.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "bash, util-linux, xdg-utils, pocketsphinx-en-us")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "apertium, apertium-eng-spa")

set(CPACK_DEBIAN_SDK_RUNTIME_PACKAGE_NAME libkwo-asr1)
set(CPACK_DEBIAN_SDK_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_SDK_RUNTIME_DESCRIPTION "Speech recognition SDK - libraries
kwo_sys, kwo_asr and kwo_asr_recorder with the local and cloud engine plug-ins and the
Speex and Opus codec libraries they load.")
set(CPACK_DEBIAN_SDK_RUNTIME_PACKAGE_RECOMMENDS "pocketsphinx-en-us")

set(CPACK_DEBIAN_SDK_DEV_PACKAGE_NAME libkwo-asr-dev)
set(CPACK_DEBIAN_SDK_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_SDK_DEV_DESCRIPTION "Speech recognition SDK - development files
C headers, pkg-config files (kwo_sys, kwo_asr, kwo_asr_recorder) and the CMake package
KwoAsr with the imported targets Kwo::kwo_sys, Kwo::kwo_asr and Kwo::kwo_asr_recorder.")
include(CPack)
