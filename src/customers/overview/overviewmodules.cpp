/*
 * Registers the frames and dialogs of the customer overview under string names, the frames as
 * classes and the dialogs as functions that take their arguments as a string list.
 */
#include "customers/overview/overviewmodules.h"

#include "components/classregistry.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "customers/overview/form_dlg_kunde_loeschen.h"
#include "customers/overview/form_kunde_bemerkungen.h"
#include "customers/overview/frame_kundenuebersicht.h"
#include "customers/overview/frame_leistungsuebersicht.h"
#include "customers/overview/frame_ma_aufgaben.h"
#include "platform/dialogs.h"

#include <QLineEdit>

void RegisterCustomerOverviewModules()
{
    RegisterClass<TFRAME_Kundenuebersicht>(QStringLiteral("TFRAME_Kundenuebersicht"));
    // The overview opened again comes to the front with the focus in its search edit.
    TFrameClassHooks hooks;
    // The hook receives a plain QWidget, so the cast decides; a null pointer or another kind of
    // frame is left alone.
    hooks.AfterShow = [](QWidget* frame, bool) {
        if (auto* list = dynamic_cast<TFRAME_Kundenuebersicht*>(frame))
            list->Edit_Suchen->setFocus();
    };
    RegisterFrameClassHooks(QStringLiteral("TFRAME_Kundenuebersicht"), hooks);
    RegisterClass<TFRAME_MA_Aufgaben>(QStringLiteral("TFRAME_MA_Aufgaben"));
    RegisterClass<TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl>(
        QStringLiteral("TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl"));

    // Arguments: customer id, location (0: the active one).
    RegisterModuleDialog(QString::fromLatin1(KundenBemerkungenDialog),
                         [](TFORM_HF& window, const QStringList& args) {
                             // QStringList::value gives an empty string for a missing argument and
                             // toInt turns that into 0, so a call with the customer id alone means
                             // the active location. The form lives on the stack and is gone once
                             // exec has returned its result.
                             TForm_Kunde_Bemerkungen form(&window);
                             form.LoadKundeBemerkungen(args.value(0), args.value(1).toInt());
                             return form.exec();
                         });
    // Arguments: location, customer id.
    RegisterModuleDialog(QStringLiteral("TForm_DLG_Kunde_Loeschen"),
                         [](TFORM_HF& window, const QStringList& args) {
                             // The arguments come in the opposite order to the remarks dialog: the
                             // location first, then the customer.
                             TForm_DLG_Kunde_Loeschen form(&window, args.value(0).toInt(), args.value(1));
                             return form.exec();
                         });
}
