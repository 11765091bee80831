// The main of the views' tests: the main window's private environment and wx test main.
#include "tests/frame/test_main.cpp"
