# The updater (src/updater/): https fetch with libcurl, minisign checks with
# libsodium. Both stay private to this library; the shell links it.
file(GLOB_RECURSE qa_updater_srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/updater/*.cpp")
add_library(qa_updater STATIC ${qa_updater_srcs})
target_include_directories(qa_updater PUBLIC "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(qa_updater PUBLIC nlohmann_json::nlohmann_json PRIVATE CURL::libcurl PkgConfig::SODIUM)
target_compile_options(qa_updater PRIVATE -Wall -Wextra)
target_link_libraries(qa_shell PRIVATE qa_updater)

# Release signing tool; the secret key is given at run time. Built on request.
add_executable(minisign_sign EXCLUDE_FROM_ALL "${CMAKE_SOURCE_DIR}/tools/minisign_sign.cpp")
target_link_libraries(minisign_sign PRIVATE PkgConfig::SODIUM)
set_target_properties(minisign_sign PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")
