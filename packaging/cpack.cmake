# The Debian package (`make package`): everything `cmake --install` puts under
# /usr, with dependencies read from the program's shared libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ZEVA")
set(CPACK_PACKAGE_CONTACT "${ZEVA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZEVA Notara — carnet de réunion, application desktop dédiée")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
# Directories the package creates are 0755 whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZEVA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZEVA_HOMEPAGE}")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "L’application de bureau de la plateforme de réunions ZEVA Notara : un
lanceur qui garde les adresses de vos serveurs et vérifie un serveur avant
usage, une fenêtre de plateforme par serveur, une barre de menus en
français, les téléchargements dans le dossier Téléchargements, des
notifications pour les éléments non lus et les appels, et les liens
zeva-notara:// qui ouvrent une page de la plateforme.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not found through the libraries: links to other sites go to xdg-open, and
# both the server check and the web view verify certificates against the
# system's authorities; the engine confines the pages' processes with
# bubblewrap and gives them the session bus through xdg-dbus-proxy.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, ca-certificates, bubblewrap, xdg-dbus-proxy")
# Listening in the pages captures through GStreamer from the desktop's audio
# server (PulseAudio, or PipeWire's); recording needs the transcoder and the
# encoders of the other three. Keeps the desktop database, where xdg-open
# finds the link handler, current; the French dictionary for the spelling of
# the platform's editors.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-pulseaudio | gstreamer1.0-pipewire, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, desktop-file-utils, hunspell-fr")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
