# What an installation holds besides the programs: the README and the licence. From the win32
# preset, CPack (make dist) packs the installation into a ZIP of one flat folder: the plug-ins,
# tamrix.exe and the texts, named .txt so that Windows opens them. README.txt is written for the
# Windows user who unpacks the ZIP, with CR LF line ends; README.md beside it is the whole story.
if(WIN32)
  configure_file(cmake/README-Windows.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME Tamrix)
  set(CPACK_PACKAGE_VENDOR "the Tamrix developers")
  set(CPACK_PACKAGE_FILE_NAME tamrix-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/dist)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
else()
  install(FILES README.md LICENSE DESTINATION share/doc/tamrix)
endif()
