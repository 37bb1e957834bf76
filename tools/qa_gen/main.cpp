// qa_gen: the build-time generator of the native core's application context.
//   qa_gen manifest     --conf F --package F --root DIR --dev 0|1 --out F.cpp
//   qa_gen capabilities --capabilities DIR --permissions DIR --out F.cpp
//   qa_gen assets       --dist DIR --out-cpp F.cpp --out-bin F.bin --symbol NAME
//                       --namespace NS --function FN [--quality Q] [--lgwin W] [--cache DIR] [--jobs N]
#include <cstdio>
#include <exception>
#include <string>

#include "common.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qa_gen manifest|capabilities|assets --option value ...\n");
    return 2;
  }
  try {
    const std::string cmd = argv[1];
    const qagen::Args args = qagen::parse_args(argc, argv, 2);
    if (cmd == "manifest") return qagen::gen_manifest(args);
    if (cmd == "capabilities") return qagen::gen_capabilities(args);
    if (cmd == "assets") return qagen::gen_assets(args);
    std::fprintf(stderr, "qa_gen: unknown command %s\n", cmd.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qa_gen: %s\n", e.what());
    return 1;
  }
}
