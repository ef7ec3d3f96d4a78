# `cpack` in the build folder makes tessaryn_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaryn)
set(CPACK_PACKAGE_VENDOR "The Tessaryn developers")
set(CPACK_PACKAGE_CONTACT "The Tessaryn developers <maintainers@tessaryn.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep lists of your files")
set(CPACK_PACKAGE_DESCRIPTION
    "Tessaryn keeps lists of your files. Each list, a database, is a small .dtb file; from it you
open any listed file with its usual program, check its size, add more files and save the list
again.")
# The executable decides from its own folder whether it is the installed program (and then keeps
# its files in ~/.local/share/Tessaryn), so the package must put it where the build expects it.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps turns the linked libraries into Debian's package names and versions
# (libqt6widgets6, libqt6gui6, libqt6core6, libc6, libstdc++6 ...).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Open File hands listed files to the desktop's opener.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
