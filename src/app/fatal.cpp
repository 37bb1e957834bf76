/*
 * Prints a last line on stderr, then leaves through shell::end_process.
 */
#include <cstdio>

#include "app/app.hpp"

namespace qa {

void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  shell::end_process(101);
}

}  // namespace qa
