// The generated routine behind build_app_manifest: tools/qa_gen
// writes its body into build/generated/manifest_data.cpp from manifest/*.json
// and icons/32x32.png. It only assigns constants.
#pragma once

#include "manifest/manifest.hpp"

namespace qa::gen {

void fill_app_manifest(AppManifest& m);

}  // namespace qa::gen
