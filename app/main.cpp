/*
 * Hands the process arguments to RunOvix and returns its exit status.
 */
#include "app/app.h"

int main(int argc, char** argv) { return ovix::RunOvix(argc, argv); }
