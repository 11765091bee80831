// no_verify_plugin.cpp: a library that loads but exports no "Verify".
extern "C" __attribute__((visibility("default"))) int NotVerify()
{
    return 1;
}
