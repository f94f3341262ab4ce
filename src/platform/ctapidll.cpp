/*
 * Resolves three functions of a shared library at run time and forwards calls to them. Load sets
 * the handle and the pointers, UnLoad clears them together, and the wrappers test only the handle,
 * so it may stay set only while all three pointers are valid.
 */
#include "platform/ctapidll.h"

#include <QFile>

#include <dlfcn.h>

TCTAPIDLL::~TCTAPIDLL()
{
    UnLoad();
}

void TCTAPIDLL::Load(const QString& Dll)
{
    UnLoad();
    if (Dll.isEmpty())
        return;
    // RTLD_NOW makes a library with unresolvable symbols fail here instead of during a later call.
    FHandle = dlopen(QFile::encodeName(Dll).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle)
        return;
    FPCT_Init = reinterpret_cast<InitFn>(dlsym(FHandle, "CT_init"));
    FPCT_Data = reinterpret_cast<DataFn>(dlsym(FHandle, "CT_data"));
    FPCT_Close = reinterpret_cast<CloseFn>(dlsym(FHandle, "CT_close"));
    if (FPCT_Init && FPCT_Data && FPCT_Close)
        FDll = Dll;
    else
        UnLoad();
}

void TCTAPIDLL::UnLoad()
{
    FPCT_Init = nullptr;
    FPCT_Data = nullptr;
    FPCT_Close = nullptr;
    FDll.clear();
    if (FHandle)
        dlclose(FHandle);
    FHandle = nullptr;
}

std::int32_t TCTAPIDLL::CT_init(std::uint16_t ctn, std::uint16_t pn)
{
    if (!Loaded())
        return 255;
    // Widened before the sign changes, so that -128 can become 128.
    return -std::int32_t(FPCT_Init(ctn, pn));
}

std::int32_t TCTAPIDLL::CT_close(std::uint16_t ctn)
{
    if (!Loaded())
        return 255;
    return -std::int32_t(FPCT_Close(ctn));
}

std::int32_t TCTAPIDLL::CT_data(std::uint16_t ctn, std::uint8_t& dad, std::uint8_t& sad, std::uint16_t lenc,
                                TCTAPICommand cmd, std::uint16_t& lenr, std::uint8_t* rsp)
{
    if (!Loaded())
        return 255;
    // The command buffer is all the driver may read.
    if (lenc > cmd.size())
        return 1;
    return -std::int32_t(FPCT_Data(ctn, &dad, &sad, lenc, cmd.data(), &lenr, rsp));
}
