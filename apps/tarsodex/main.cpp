/*
 * Hands the command line on; run's result becomes the exit code.
 */
#include "program.h"

int main(int argc, char** argv) { return tarsodex::run(argc, argv); }
