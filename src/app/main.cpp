#include "BurnboardMain.h"

int main(int argc, char** argv) { return burnboard::BurnboardMain::main(argc, argv); }
