find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(GTest REQUIRED)

add_library(qa_deps INTERFACE)
target_link_libraries(qa_deps INTERFACE
  PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::LIBSECRET PkgConfig::BROTLIDEC
  PkgConfig::SODIUM CURL::libcurl nlohmann_json::nlohmann_json Threads::Threads)
add_library(qa::deps ALIAS qa_deps)
