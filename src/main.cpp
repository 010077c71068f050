// Pennyvale: a screen recorder and editor.
#include "lib/application.h"

int main(int argc, char** argv) { return pv::app::program_entry(argc, argv); }
