# The Debian package of a Linux build: `cmake --build BUILD --target
# package` (or `make package` in the source tree) writes
# BUILD/quibtrak_<version>_<arch>.deb holding the three programs, the
# manual pages, the systemd units and the documentation. Its dependencies
# are computed by dpkg-shlibdeps from the programs themselves.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quibtrak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "QuibTrak maintainers <quibtrak@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "last-callers display file for the System/X BBS")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "QuibTrak reads the files of a multi-node System/X BBS (1.2 and later)\n"
    "and writes the display file of its last callers, with today's and\n"
    "yesterday's totals, for the BBS to show. It runs on the host beside a\n"
    "BBS under DOSBox. Includes quibtrak-view, which shows a display file as\n"
    "the BBS would, quibtrak-sample, which writes a sample installation, and\n"
    "systemd units that refresh the screen after every call.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quibtrak_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

# Installed under /usr through DESTDIR, so that the install step sees the
# real prefix (the service unit names /usr/bin/quibtrak).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)

# A cross build is packaged for its target. Its libraries are the cross
# toolchain's, under the sysroot (/usr/<triplet>/lib, from Debian's
# libc6-<arch>-cross and friends); their dependency information names the
# cross packages ("libgcc-s1-arm64-cross") or qualifies the target's
# ("libc6:arm64"), which cmake/cross-shlibdeps.sh maps to the target's own
# package names around dpkg-shlibdeps.
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(QUIBTRAK_DEB_ARCH arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(QUIBTRAK_DEB_ARCH armhf)
  else()
    message(FATAL_ERROR "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUIBTRAK_DEB_ARCH})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "")
  foreach(root IN LISTS CMAKE_FIND_ROOT_PATH)
    list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${root}/lib)
  endforeach()
  # Read by cpack before it packages.
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_target.cmake)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
       "set(SHLIBDEPS_EXECUTABLE ${PROJECT_SOURCE_DIR}/cmake/cross-shlibdeps.sh)\n"
       "set(ENV{QUIBTRAK_DEB_ARCH} ${QUIBTRAK_DEB_ARCH})\n")
endif()

include(CPack)
