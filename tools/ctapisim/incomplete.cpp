// A driver library that lacks CT_data: a program must not take it for a usable one.
extern "C" __attribute__((visibility("default"))) signed char CT_init(unsigned short, unsigned short)
{
    return 0;
}

extern "C" __attribute__((visibility("default"))) signed char CT_close(unsigned short)
{
    return 0;
}
