/*
 * Takes no arguments; what run returns becomes the exit code.
 */
#include "program.h"

int main() { return tarsoplan::run(); }
