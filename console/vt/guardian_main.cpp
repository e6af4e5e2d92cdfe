// vz-vt-guardian: started by vadeziro on a Linux console; see guardian.hpp.
#include "console/vt/guardian.hpp"

int main(int argc, char** argv) {
    return vz::vt::guardian_main(argc, argv, vz::vt::kConsoleOps);
}
