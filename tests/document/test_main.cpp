// The main of the document's tests: for now the main window's, as the tests came from there.
#include "tests/frame/test_main.cpp"
