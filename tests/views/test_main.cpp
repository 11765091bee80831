// The main of the views' tests: the same private environment and wx test main as the main
// window's tests.
#include "tests/frame/test_main.cpp"
