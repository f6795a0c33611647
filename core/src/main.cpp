/*
 * Hands the program to ombrix::run and exits with status 0 when that returns normally.
 */
#include "lib/run.hpp"

int main() { ombrix::run(); }
