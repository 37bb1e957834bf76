# Build-time generated code: manifest, capabilities and the embedded asset table.
# qa::generated_headers gives the include path; qa::generated the objects.
set(QA_GEN_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${QA_GEN_DIR}")
add_library(qa_generated_headers INTERFACE)
target_include_directories(qa_generated_headers INTERFACE "${QA_GEN_DIR}")
add_library(qa::generated_headers ALIAS qa_generated_headers)
add_library(qa_generated INTERFACE)
add_library(qa::generated ALIAS qa_generated)
