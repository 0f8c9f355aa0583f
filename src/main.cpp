// The one function outside the libraries: hands control to the program block.
#include "mainwin/programstart.h"

int main(int argc, char **argv) {
    return ProgramStart(argc, argv);
}
