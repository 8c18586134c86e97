# cmake --install: the program folder under lib/pelkora, as the build's bin/ is: the programs
# find their ROM files beside themselves, through links in bin/ that lead there. Then the
# desktop's entry, the icon and the disk images' types, so that a double-click opens an image.
include(GNUInstallDirs)
set(PELKORA_INSTALL_FOLDER lib/pelkora)

foreach(program pelkora pelkora-run)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${PELKORA_INSTALL_FOLDER})
    install(CODE "
      set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(MAKE_DIRECTORY \"\${bin}\")
      file(CREATE_LINK ../${PELKORA_INSTALL_FOLDER}/${program} \"\${bin}/${program}\" SYMBOLIC)
      message(STATUS \"Installing: \${bin}/${program} -> ../${PELKORA_INSTALL_FOLDER}/${program}\")")
  endif()
endforeach()
foreach(rom ${PELKORA_OPENIPL} ${PELKORA_CGROM_TMP})
  install(FILES ${rom} DESTINATION ${PELKORA_INSTALL_FOLDER})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/pelkora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/pelkora.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
install(FILES ${PROJECT_SOURCE_DIR}/resources/pelkora-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME pelkora.xml)
