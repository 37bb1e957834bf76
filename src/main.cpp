#include "lib/lib.hpp"

int main() {
  qa::run();
  qa::shell::end_process(0);
}
