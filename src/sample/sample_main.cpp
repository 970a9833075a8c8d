// quibtrak-sample DIR: writes a sample installation to try QuibTrak on.
#include <iostream>
#include <string>
#include <vector>

#include "sample/sample_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return quibtrak::RunSampleCommand(args, std::cout, std::cerr);
}
