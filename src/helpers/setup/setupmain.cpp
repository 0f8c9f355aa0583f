// qvsetup: installs the distribution it is started from (see setupwin.h).
#include "helpers/setup/setupwin.h"

int main(int argc, char **argv) {
    return InstallerMain(argc, argv);
}
