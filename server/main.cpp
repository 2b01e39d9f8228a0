// The zentally program. Everything but the hand-over of the arguments lives in entry().
#include <string>
#include <vector>

#include "server/server.h"

int main(int argc, char** argv) { return ztl::entry(std::vector<std::string>(argv, argv + argc)); }
