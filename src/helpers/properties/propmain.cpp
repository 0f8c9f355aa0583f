// qvprop32: the properties helper program (see prophelper.h).
#include "helpers/properties/prophelper.h"

int main(int argc, char **argv) {
    return PropHelperMain(argc, argv);
}
