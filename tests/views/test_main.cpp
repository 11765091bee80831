// The main of the views' tests: the main window's (a private settings database and folders,
// the program's texts and settings key, then wx under Xvfb), since the views are tested inside
// it.
#include "tests/frame/test_main.cpp"
