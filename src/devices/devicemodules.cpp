#include "devices/devicemodules.h"

#include "components/classregistry.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/workplaceservices.h"
#include "devices/signature/form_dlg_infodigitalesignatur.h"
#include "devices/signature/signatureworkflow.h"

void RegisterDeviceModules()
{
    const QString info = QStringLiteral("TForm_DLG_InfoDigitaleSignatur");
    RegisterClass<TForm_DLG_InfoDigitaleSignatur>(info);
    RegisterModuleDialog(info, [](TFORM_HF& Window, const QStringList&) {
        // The pad is tried with the window's signature component when the device module runs.
        auto* devices = dynamic_cast<TDeviceModule*>(&DeviceServices());
        return ShowFormInfoDigitaleSignatur(Window, devices ? &devices->Signature(Window) : nullptr);
    });
}
