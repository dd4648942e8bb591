# The kit for plug-in authors, installed beside tamrix (in sdk/ of the Windows ZIP): the contract
# headers (contract/CMakeLists.txt), the CMake package Tamrix with tamrix_add_plugin and the MinGW
# toolchain file, the pkg-config file tamrix.pc, and the template plug-in.
include(CMakePackageConfigHelpers)

set(TAMRIX_KIT_CMAKEDIR ${TAMRIX_INSTALL_SDKDIR}lib/cmake/Tamrix)
set(TAMRIX_KIT_INCLUDEDIR ${TAMRIX_INSTALL_SDKDIR}include)
# The kit's own tamrix, which checks plug-ins of the platform it was built for.
if(WIN32)
  set(TAMRIX_KIT_COMMAND ${TAMRIX_INSTALL_BINDIR}/tamrix.exe)
  set(TAMRIX_KIT_WINDOWS ON)
else()
  set(TAMRIX_KIT_COMMAND ${TAMRIX_INSTALL_BINDIR}/tamrix)
  set(TAMRIX_KIT_WINDOWS OFF)
endif()

configure_package_config_file(cmake/kit/TamrixConfig.cmake.in ${CMAKE_BINARY_DIR}/kit/TamrixConfig.cmake
  INSTALL_DESTINATION ${TAMRIX_KIT_CMAKEDIR}
  PATH_VARS TAMRIX_KIT_INCLUDEDIR TAMRIX_KIT_COMMAND)
# Plug-ins of any architecture: the package holds a header, CMake code and a program to run.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/TamrixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
# tamrix for hosts and plug-ins alike (the headers), tamrix-plugin for a plug-in's sources (the
# exports declared for export as well).
configure_file(cmake/kit/tamrix.pc.in ${CMAKE_BINARY_DIR}/kit/tamrix.pc @ONLY)
configure_file(cmake/kit/tamrix-plugin.pc.in ${CMAKE_BINARY_DIR}/kit/tamrix-plugin.pc @ONLY)

install(FILES ${CMAKE_BINARY_DIR}/kit/TamrixConfig.cmake ${CMAKE_BINARY_DIR}/kit/TamrixConfigVersion.cmake
              cmake/TamrixPlugin.cmake cmake/TamrixExports.cmake cmake/TamrixPluginRuntime.cmake
              contract/mingw_cxx_runtime.c
        DESTINATION ${TAMRIX_KIT_CMAKEDIR})
install(PROGRAMS cmake/plugin-compile.sh DESTINATION ${TAMRIX_KIT_CMAKEDIR})
install(FILES cmake/TamrixCheckAfterBuild.cmake DESTINATION ${TAMRIX_KIT_CMAKEDIR})
install(FILES cmake/mingw-i686.cmake DESTINATION ${TAMRIX_KIT_CMAKEDIR}/toolchains
        RENAME i686-w64-mingw32.cmake)
install(PROGRAMS cmake/wine-run.sh DESTINATION ${TAMRIX_KIT_CMAKEDIR}/toolchains)
install(FILES ${CMAKE_BINARY_DIR}/kit/tamrix.pc ${CMAKE_BINARY_DIR}/kit/tamrix-plugin.pc
        DESTINATION ${TAMRIX_INSTALL_SDKDIR}lib/pkgconfig)
if(WIN32)
  set(TAMRIX_KIT_TEMPLATEDIR ${TAMRIX_INSTALL_SDKDIR}plugin-template)
else()
  set(TAMRIX_KIT_TEMPLATEDIR share/doc/tamrix/plugin-template)
endif()
install(DIRECTORY examples/plugin-template/ DESTINATION ${TAMRIX_KIT_TEMPLATEDIR})
install(DIRECTORY examples/plugin-template-cpp/ DESTINATION ${TAMRIX_KIT_TEMPLATEDIR}-cpp)
