// private_run.h: the run's own settings database, XDG folders and socket folder, so that no
// test touches the user's, and the program's texts and settings key once the tests start.
#pragma once

/// The program whose texts the tests load: "plexarium" unless the test program defines its
/// own (sentix's window tests say "sentix").
const char* test_program_name();

/// Makes the run's folders below a fresh /tmp folder, points VORDA_SETTINGS, XDG_DATA_HOME,
/// XDG_CONFIG_HOME, XDG_RUNTIME_DIR and VORDA_TEST_ROOT at them, and registers the start-up
/// the program does before any window exists. Call before RUN_ALL_TESTS.
void start_private_run();
