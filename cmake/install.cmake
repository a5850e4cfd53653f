# What `cmake --install` puts in place besides the program and the
# translations, and the Debian package made of it (`cpack -G DEB`).
include(GNUInstallDirs)

# The icon at the sizes desktops look for, drawn when the program is built.
set(ZENTAVO_ICON_SIZES 16 22 24 32 48 64 128 256)
set(icon_root ${CMAKE_BINARY_DIR}/share/icons/hicolor)
set(icon_files)
foreach(size ${ZENTAVO_ICON_SIZES})
    list(APPEND icon_files ${icon_root}/${size}x${size}/apps/zentavo.png)
endforeach()
add_executable(zentavo_app_icons share/desktop/make_app_icons.cpp)
target_link_libraries(zentavo_app_icons PRIVATE Qt5::Gui)
add_custom_command(OUTPUT ${icon_files}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:zentavo_app_icons> ${icon_root} ${ZENTAVO_ICON_SIZES}
    DEPENDS zentavo_app_icons
    COMMENT "Drawing the application icons"
    VERBATIM)
add_custom_target(zentavo_icons ALL DEPENDS ${icon_files})

set(desktop_id org.zentavo.Zentavo)
install(FILES share/desktop/${desktop_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES share/desktop/${desktop_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES share/desktop/zentavo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${ZENTAVO_ICON_SIZES})
    install(FILES ${icon_root}/${size}x${size}/apps/zentavo.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# The documentation folder is named after the package, whatever the
# project's own spelling.
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zentavo)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)

set(CPACK_PACKAGE_NAME zentavo)
set(CPACK_PACKAGE_VENDOR "The Zentavo developers")
set(CPACK_PACKAGE_CONTACT "The Zentavo developers <zentavo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Media and IPTV player")
set(CPACK_PACKAGE_DESCRIPTION
    "Plays local video and audio files, network streams and IPTV channel lists,\nwith OpenGL pictures kept in step with the sound.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages come from what the program links (dpkg-shlibdeps);
# the rest is loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5multimedia5-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
include(CPack)
