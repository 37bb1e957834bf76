/*
 * Runs the application, then ends the process with status 0.
 */
#include "app/app.hpp"

int main() {
  qa::run();
  qa::shell::end_process(0);
}
