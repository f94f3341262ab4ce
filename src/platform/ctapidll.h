#pragma once

#include <QString>

#include <array>
#include <cstdint>

// One command buffer handed to the driver.
using TCTAPICommand = std::array<std::uint8_t, 1024>;

// Binds one CT-API driver library, loaded at run time by file name. Every call returns the
// driver's result negated (0 success, 1, 8, 10, 11, 127, 128 the CT-API errors) and 255 without
// a loaded library.
class TCTAPIDLL
{
public:
    TCTAPIDLL() = default;
    ~TCTAPIDLL();
    TCTAPIDLL(const TCTAPIDLL&) = delete;
    TCTAPIDLL& operator=(const TCTAPIDLL&) = delete;

    // Unloads first; the library counts as loaded only when it has all three functions.
    void Load(const QString& Dll);
    void UnLoad();
    bool Loaded() const { return FHandle != nullptr; }
    QString Dll() const { return FDll; }

    std::int32_t CT_init(std::uint16_t ctn, std::uint16_t pn);
    std::int32_t CT_close(std::uint16_t ctn);
    // lenr: on entry the room of rsp, on return the number of response bytes.
    std::int32_t CT_data(std::uint16_t ctn, std::uint8_t& dad, std::uint8_t& sad, std::uint16_t lenc,
                         TCTAPICommand cmd, std::uint16_t& lenr, std::uint8_t* rsp);

private:
    using InitFn = signed char (*)(unsigned short, unsigned short);
    using CloseFn = signed char (*)(unsigned short);
    using DataFn = signed char (*)(unsigned short, unsigned char*, unsigned char*, unsigned short,
                                   unsigned char*, unsigned short*, unsigned char*);

    void* FHandle = nullptr;
    InitFn FPCT_Init = nullptr;
    DataFn FPCT_Data = nullptr;
    CloseFn FPCT_Close = nullptr;
    QString FDll;
};
