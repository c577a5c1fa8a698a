# "cpack -G DEB" in the build directory makes a Debian package of the
# installed files; its dependencies are worked out from the libraries the
# programs link (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME kestrelview)
set(CPACK_PACKAGE_VENDOR "Marrowind")
set(CPACK_PACKAGE_CONTACT "Marrowind <kestrelview@marrowind.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Catalogue of pictures for a household, a club or a small office")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Kestrelview keeps one record per picture (a file, a slide, a print, a video clip) with places, "
  "categories, people, ratings, media, storage locations and albums. It loads directories with "
  "previews, searches, shows slide shows, makes web pages from templates and uploads them by FTP.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
