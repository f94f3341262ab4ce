/*
 * Connects the check-in and course screens to the rest of the program at start-up. Screens are
 * registered under their class names so that they can be opened by name, and two service hooks are
 * filled so that customer code can assign and end courses without including these dialogs.
 */
#include "checkin/checkinmodules.h"

#include "checkin/attendance/frame_kursanwesenheit.h"
#include "checkin/attendance/frame_kursstatistik.h"
#include "checkin/checkinout/checkinout.h"
#include "checkin/courses/form_dlg_kurs_teilnehmer_zuweisungen.h"
#include "checkin/courses/form_dlg_kurstermin_edit.h"
#include "checkin/courses/form_dlg_kurszuweisung.h"
#include "checkin/courses/form_dlg_kuzu.h"
#include "checkin/courses/form_dlg_kuzu_leistung.h"
#include "checkin/courses/frame_kursuebersicht.h"
#include "checkin/courses/kurszuordnungen.h"
#include "checkin/tagesliste/frame_tagesliste.h"
#include "components/classregistry.h"
#include "core/data/dm.h"
#include "customers/record/kurszuordnunghook.h"

void RegisterCheckinModules()
{
    RegisterKursplanung();
    RegisterKursanwesenheit();
    RegisterKursstatistik();
    RegisterCheckInOut();
    RegisterTagesliste();
    RegisterClass<TFORM_DLG_KURSTERMIN_EDIT>(QStringLiteral("TFORM_DLG_KURSTERMIN_EDIT"));
    RegisterClass<TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN>(
        QStringLiteral("TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN"));
    RegisterClass<TFORM_DLG_KURSZUWEISUNG>(QStringLiteral("TFORM_DLG_KURSZUWEISUNG"));
    // The day list opens these with a course date; by name they come up empty.
    RegisterClass(QStringLiteral("TForm_DLG_Kuzu"), [](QWidget* parent) -> QWidget* {
        return new TForm_DLG_Kuzu(parent, QString(), 0, Date(), QString(), QString());
    });
    RegisterClass(QStringLiteral("TForm_DLG_KuZu_Leistung"), [](QWidget* parent) -> QWidget* {
        return new TForm_DLG_KuZu_Leistung(parent, 0, QString(), QString(), QString(), Date());
    });
    // The dialog lives only for the call. False means that its data could not be loaded and
    // nothing was shown; true only says that it was shown, not that an assignment was made.
    KurszuordnungServices().ShowKurszuweisung = [](QWidget* AOwner, const QString& ARV_ID,
                                                   const QString& AKunden_ID, const QString& ARezeptArt_ID,
                                                   const QString& AStandort_ID) {
        TFORM_DLG_KURSZUWEISUNG dialog(AOwner);
        if (!dialog.Load_Kurszuweisung(ARV_ID, AKunden_ID, ARezeptArt_ID, AStandort_ID))
            return false;
        dialog.ShowModal();
        return true;
    };
    // False means there is no connection and nothing was ended. A failing statement is not turned
    // into false but reaches the caller as an exception.
    KurszuordnungServices().BeendeKurszuordnungen = [](const QString& ARKV_ID, int AStandort_ID) {
        TConnection* connection = DMConnection();
        if (!connection)
            return false;
        BeendeKurszuordnungen(*connection, ARKV_ID, AStandort_ID);
        return true;
    };
}
