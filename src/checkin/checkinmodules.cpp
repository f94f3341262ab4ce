#include "checkin/checkinmodules.h"

#include "checkin/courses/form_dlg_kurs_teilnehmer_zuweisungen.h"
#include "checkin/courses/form_dlg_kurstermin_edit.h"
#include "checkin/courses/frame_kursuebersicht.h"
#include "checkin/courses/kurszuordnungen.h"
#include "checkin/tagesliste/frame_tagesliste.h"
#include "components/classregistry.h"
#include "core/data/dm.h"
#include "customers/record/kurszuordnunghook.h"

void RegisterCheckinModules()
{
    RegisterKursplanung();
    RegisterTagesliste();
    RegisterClass<TFORM_DLG_KURSTERMIN_EDIT>(QStringLiteral("TFORM_DLG_KURSTERMIN_EDIT"));
    RegisterClass<TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN>(
        QStringLiteral("TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN"));
    KurszuordnungServices().BeendeKurszuordnungen = [](const QString& ARKV_ID, int AStandort_ID) {
        TConnection* connection = DMConnection();
        if (!connection)
            return false;
        BeendeKurszuordnungen(*connection, ARKV_ID, AStandort_ID);
        return true;
    };
}
