#pragma once

// A workstation of the test's own: its settings store in a temporary folder and the program's
// device module (card readers, signature pad) in place of whatever served before; both are
// given back when it ends. Header only: the executables that use it link the devices.

#include "core/mainwindow/workplaceservices.h"
#include "devices/signature/signatureworkflow.h"
#include "platform/registry.h"

#include <QTemporaryDir>

#include <memory>

class TTestWorkstation
{
public:
    TTestWorkstation()
        : m_previousRegistry(SetRegistryFileName(m_dir.filePath(QStringLiteral("Quorvel.ini"))))
    {
        auto module = std::make_unique<TDeviceModule>();
        m_devices = module.get();
        m_previousServices = SetDeviceServices(std::move(module));
    }
    ~TTestWorkstation()
    {
        SetDeviceServices(std::move(m_previousServices));
        SetRegistryFileName(m_previousRegistry);
    }
    TTestWorkstation(const TTestWorkstation&) = delete;
    TTestWorkstation& operator=(const TTestWorkstation&) = delete;

    TDeviceModule& Devices() const { return *m_devices; }

private:
    QTemporaryDir m_dir;
    QString m_previousRegistry;
    std::unique_ptr<TDeviceServices> m_previousServices;
    TDeviceModule* m_devices = nullptr;
};
