# Build-time generated code: manifest, capabilities and the embedded asset table.
#
#   qa_gen (host tool, tools/qa_gen)   turns manifest/ + icons/ + web/dist into C++ under ${QA_GEN_DIR}
#   qa::generated_headers              include path of the generated code; it also links qa_generated,
#                                      so qa_context (which uses the data) always gets the objects
#   qa::generated / qa_generated       static library of the generated sources: plain data only
#                                      (no calls into qa_context), so there is no link cycle
#   qa_embed_assets(...)               the same asset-table step for any folder (test fixtures)
#   assets_bench                       benchmark (bench/native), a target that prints figures
set(QA_GEN_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${QA_GEN_DIR}")

set(QUILLASTRO_ASSET_BROTLI_QUALITY 11 CACHE STRING "Brotli quality of the embedded web assets (0-11)")
set(QUILLASTRO_ASSET_BROTLI_LGWIN 22 CACHE STRING "Brotli window bits of the embedded web assets (10-24)")

find_package(ZLIB REQUIRED)

# ---- the generator (a host tool built in the same tree) ----
file(GLOB QA_GEN_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/qa_gen/*.cpp")
add_executable(qa_gen ${QA_GEN_SOURCES}
  "${CMAKE_SOURCE_DIR}/src/assets/siphash.cpp"
  "${CMAKE_SOURCE_DIR}/src/assets/phf.cpp")
target_include_directories(qa_gen PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tools/qa_gen")
target_link_libraries(qa_gen PRIVATE PkgConfig::BROTLIENC PkgConfig::BROTLIDEC PkgConfig::SODIUM
  nlohmann_json::nlohmann_json ZLIB::ZLIB Threads::Threads)
target_compile_options(qa_gen PRIVATE -Wall -Wextra)
set_target_properties(qa_gen PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")

# Key-pair generator for the updater's minisign key; built only on request.
add_executable(minisign_keygen EXCLUDE_FROM_ALL "${CMAKE_SOURCE_DIR}/tools/minisign_keygen.cpp")
target_link_libraries(minisign_keygen PRIVATE PkgConfig::SODIUM)
set_target_properties(minisign_keygen PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")

# qa_embed_assets(OUT_VAR <var> NAME <name> DIR <folder> NAMESPACE <ns> FUNCTION <fn>)
# Compresses every file under DIR into ${QA_GEN_DIR}/assets_<name>.bin and writes
# assets_<name>.cpp defining `const qa::EmbeddedAssets& <ns>::<fn>()`. The table is
# regenerated whenever a file under DIR changes, appears or disappears.
function(qa_embed_assets)
  cmake_parse_arguments(A "" "OUT_VAR;NAME;DIR;NAMESPACE;FUNCTION" "" ${ARGN})
  set(cpp "${QA_GEN_DIR}/assets_${A_NAME}.cpp")
  set(bin "${QA_GEN_DIR}/assets_${A_NAME}.bin")
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false "${A_DIR}/*")
  # The list of inputs, rewritten only when it changes: a file that disappears
  # (which no longer shows up in DEPENDS) still regenerates the table.
  set(listing_file "${QA_GEN_DIR}/assets_${A_NAME}.inputs")
  list(SORT inputs)
  string(REPLACE ";" "\n" listing "${inputs}")
  set(listing "# inputs of the asset table ${A_NAME}\n${listing}\n")
  set(previous "")
  if(EXISTS "${listing_file}")
    file(READ "${listing_file}" previous)
  endif()
  if(NOT EXISTS "${listing_file}" OR NOT previous STREQUAL listing)
    file(WRITE "${listing_file}" "${listing}")
  endif()
  add_custom_command(
    OUTPUT "${cpp}" "${bin}"
    COMMAND qa_gen assets --dist "${A_DIR}" --out-cpp "${cpp}" --out-bin "${bin}"
            --symbol "qa_assets_${A_NAME}_blob" --namespace "${A_NAMESPACE}" --function "${A_FUNCTION}"
            --quality "${QUILLASTRO_ASSET_BROTLI_QUALITY}" --lgwin "${QUILLASTRO_ASSET_BROTLI_LGWIN}"
            --cache "${QA_GEN_DIR}/brotli-cache"
    DEPENDS qa_gen ${inputs} "${listing_file}"
    COMMENT "Compressing ${A_DIR} into the asset table ${A_NAME}"
    VERBATIM)
  # The object pulls the blob in with .incbin: rebuild it when the blob changes.
  set_source_files_properties("${cpp}" PROPERTIES OBJECT_DEPENDS "${bin}")
  set(${A_OUT_VAR} "${cpp}" PARENT_SCOPE)
endfunction()

# ---- manifest ----
set(QA_MANIFEST_INPUTS
  "${CMAKE_SOURCE_DIR}/manifest/quillastro.conf.json"
  "${CMAKE_SOURCE_DIR}/manifest/package-record.json"
  "${CMAKE_SOURCE_DIR}/icons/32x32.png")
if(QUILLASTRO_DEV)
  set(QA_DEV_FLAG 1)
else()
  set(QA_DEV_FLAG 0)
endif()
add_custom_command(
  OUTPUT "${QA_GEN_DIR}/manifest_data.cpp"
  COMMAND qa_gen manifest --conf "${CMAKE_SOURCE_DIR}/manifest/quillastro.conf.json"
          --package "${CMAKE_SOURCE_DIR}/manifest/package-record.json"
          --root "${CMAKE_SOURCE_DIR}" --dev ${QA_DEV_FLAG} --out "${QA_GEN_DIR}/manifest_data.cpp"
  DEPENDS qa_gen ${QA_MANIFEST_INPUTS}
  COMMENT "Generating the application manifest"
  VERBATIM)

# ---- capabilities ----
file(GLOB QA_CAPABILITY_INPUTS CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/manifest/capabilities/*.json" "${CMAKE_SOURCE_DIR}/manifest/permissions/*.json")
add_custom_command(
  OUTPUT "${QA_GEN_DIR}/capabilities_data.cpp"
  COMMAND qa_gen capabilities --capabilities "${CMAKE_SOURCE_DIR}/manifest/capabilities"
          --permissions "${CMAKE_SOURCE_DIR}/manifest/permissions" --out "${QA_GEN_DIR}/capabilities_data.cpp"
  DEPENDS qa_gen ${QA_CAPABILITY_INPUTS}
  COMMENT "Resolving the capabilities"
  VERBATIM)

# ---- embedded web assets ----
qa_embed_assets(OUT_VAR QA_ASSETS_CPP NAME web DIR "${QUILLASTRO_WEB_DIST}"
  NAMESPACE qa FUNCTION embedded_assets)

add_library(qa_generated STATIC
  "${QA_GEN_DIR}/manifest_data.cpp"
  "${QA_GEN_DIR}/capabilities_data.cpp"
  "${QA_ASSETS_CPP}")
target_include_directories(qa_generated PUBLIC "${QA_GEN_DIR}" PRIVATE "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(qa_generated PUBLIC nlohmann_json::nlohmann_json)
add_library(qa::generated ALIAS qa_generated)

add_library(qa_generated_headers INTERFACE)
target_include_directories(qa_generated_headers INTERFACE "${QA_GEN_DIR}")
target_link_libraries(qa_generated_headers INTERFACE qa_generated)
add_library(qa::generated_headers ALIAS qa_generated_headers)

# The benchmark links qa_context, which the top-level file defines after this
# one; target names are resolved when the build is generated, so that is fine.
add_subdirectory("${CMAKE_SOURCE_DIR}/bench/native" "${CMAKE_BINARY_DIR}/bench/native")
