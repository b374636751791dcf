# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE).
#
# The Debian package's Depends line is made by dpkg-shlibdeps (dpkg-dev), which
# CPackDeb runs on the binaries that `file` (the file utility) tells it are
# ELF. Without dpkg-shlibdeps CPackDeb writes a package with no dependencies,
# which installs but whose romfiles-inspect does not start where libpng is
# missing; without `file` it fails with a message that does not say what to
# install. Both are looked for here as CPackDeb looks for them (find_program),
# and cpack stops before it writes anything when one is missing.
#
# UNPACK_DPKG_SHLIBDEPS and UNPACK_FILE, when given (cpack -D NAME=...), stand
# for the programs found: tools/package-check gives them as not found to see
# that cpack refuses.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(NOT DEFINED UNPACK_DPKG_SHLIBDEPS)
    find_program(UNPACK_DPKG_SHLIBDEPS dpkg-shlibdeps)
  endif()
  if(NOT DEFINED UNPACK_FILE)
    find_program(UNPACK_FILE file)
  endif()
  set(missing "")
  if(NOT UNPACK_DPKG_SHLIBDEPS)
    string(APPEND missing "  dpkg-shlibdeps (Debian package dpkg-dev): it reads the package's "
           "dependencies from the binaries\n")
  endif()
  if(NOT UNPACK_FILE)
    string(APPEND missing "  file (Debian package file): it tells dpkg-shlibdeps which files "
           "are binaries\n")
  endif()
  if(missing)
    message(FATAL_ERROR
      "unpack-files: no Debian package is made without its dependencies, and this machine "
      "lacks what finds them:\n${missing}"
      "Install them with tools/install-deps (or apt-get install dpkg-dev file) and run cpack "
      "again.")
  endif()
endif()
