#include "devices/signature/signatureworkflow.h"

#include "core/data/dm.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/frame_default.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "devices/signature/form_dlg_digitale_signatur_new_edit.h"
#include "platform/connection.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QCoreApplication>

#include <cmath>

namespace {

TConnection& connection()
{
    return DM->ADOConnection;
}

// The visit time as stored, to the second (a time a hair below a full second counts as that
// second, not the one before).
TDateTime toSecond(TDateTime t)
{
    return std::round(t * 86400.0) / 86400.0;
}

} // namespace

TDeviceModule::TDeviceModule() = default;
TDeviceModule::~TDeviceModule() = default;

TOstraDevSignature& TDeviceModule::Signature(TFORM_HF& Window)
{
    if (!m_signature) {
        auto* s = new TOstraDevSignature(&Window);
        s->setObjectName(QStringLiteral("OstraDevSignature"));
        s->SetSigPadGUI(spsRehaFktSimple);
        s->SetSigPadType(spTPadLarge);
        TFORM_HF* w = &Window;
        s->onGetSignatureData = [this, w](QString& first, QString& last, QString& leistung, TDateTime& time,
                                          int& vre, TDateTime& bis, bool& card, QImage&) {
            getSignatureData(*w, first, last, leistung, time, vre, bis, card);
        };
        s->onPadEvent = [this, w](ISignaturePad* pad, const QString& id, int, TOstraDevSigPadType type) {
            padEvent(*w, pad, id, type);
        };
        s->onReadyAfterSignature = [this, w](QObject*) { RefreshTageslisteAfterDSSignature(*w, true); };
        m_signature = s;
    }
    return *m_signature;
}

bool TDeviceModule::GetDSigZertifikat(TFORM_HF& Window, const QString& AAddress)
{
    Q_UNUSED(AAddress);
    Window.DSigZertifikatLEAdress.clear();
    if (!DM || !connection().Connected())
        return false;
    const TSqlRows rows = connection().Select(
        SqlLinesText({QStringLiteral("SELECT * FROM systab_global_values"), QStringLiteral("WHERE 1"),
                      QStringLiteral("AND name LIKE ") + sqlfString(QStringLiteral("SIG%"), true),
                      QStringLiteral("AND Standort_ID = ") + QString::number(Window.ActiveStandortID())}));
    const bool found = !rows.Rows.isEmpty();
    if (found)
        Window.DSigZertifikatLEAdress =
            rows.Rows.first().value(rows.Columns.indexOf(QStringLiteral("value"))).toString();
    Window.SetStatusText(3, found ? QStringLiteral("NDS - Aktiv") : QStringLiteral("NDS - Aus"));
    return found;
}

void TDeviceModule::ResetDSData(TFORM_HF& Window)
{
    if (Window.DSigZertifikatLoaded)
        Window.DSData = OstraDevDSData();
}

void TDeviceModule::SetDSData(TFORM_HF& Window, const QString& ARezept_ID, qint32 AStandort_ID,
                              const QString& AKunde, TDateTime ALeistungszeitpunkt, qint32 AVRE)
{
    const QString kind = ARezept_ID.left(2).toUpper();
    if (AStandort_ID <= 0 || !(ALeistungszeitpunkt > 0) ||
        (kind != QLatin1String("FR") && kind != QLatin1String("RR")))
        return;
    OstraDevDSData& d = Window.DSData;
    d.Rezept_ID = ARezept_ID;
    d.Standort_ID = AStandort_ID;
    d.VRE = AVRE;
    d.Kunde = AKunde;
    d.Leistung =
        kind == QLatin1String("RR") ? QStringLiteral("Rehasport") : QStringLiteral("Funktionstraining");
    d.Leistungszeitpunkt = ALeistungszeitpunkt;
    Signature(Window).SetSigPadGUI(spsRehaFktSimple);
}

bool TDeviceModule::DSignatureInit(TFORM_HF& Window, TOstraDevSigPadGUI Screen)
{
    TOstraDevSignature& s = Signature(Window);
    s.DisconnectSigPad();
    s.ConnectSigPad();
    if (!s.PadConnected())
        return false;
    s.StartSignature(Screen);
    return true;
}

bool TDeviceModule::DSignatureInitRehaFkt(TFORM_HF& Window)
{
    return DSignatureInit(Window, spsRehaFktSimple);
}

void TDeviceModule::EditDSigByTeilnahme(TFORM_HF& Window, const QString& ARezept_ID, qint32 AStandort_ID,
                                        TDateTime ALeistungszeitpunkt, const QString& KundeName)
{
    if (!Window.DSigZertifikatLoaded)
        return;
    ResetDSData(Window);
    Window.DSData.Rezept_ID = ARezept_ID;
    Window.DSData.Standort_ID = AStandort_ID;
    Window.DSData.Leistungszeitpunkt = ALeistungszeitpunkt;
    Window.DSData.Kunde = KundeName;
    if (!DSignatureInit(Window, spsRehaFktSimple))
        return;
    ShowSignatureCaptureDialog(Window);
}

void TDeviceModule::ShowSignatureCaptureDialog(TFORM_HF& Window)
{
    // The dialog's destructor clears the global reference, also when an exception passes.
    TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT dialog(Window, *this, &Window);
    TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::Instance = &dialog;
    dialog.getDSignatureObject();
    ShowCaptureDialog(dialog);
}

void TDeviceModule::StartPendingCardSignature(TFORM_HF& Window)
{
    if (!Window.DSData.PendingVisit())
        return;
    Window.DSData.isCardCheckIn = true;
    DSignatureInit(Window, spsRehaFktSimple);
}

void TDeviceModule::DSignatureCardRemove(TFORM_HF& Window)
{
    Q_UNUSED(Window);
    if (!m_signature || !m_signature->PadConnected() || m_signature->SigPadType() == spTUndefined)
        return;
    try {
        m_signature->SendWacomMsg(spmOK);
    } catch (const EAbort&) {
    }
    QCoreApplication::processEvents();
}

void TDeviceModule::getSignatureData(TFORM_HF& Window, QString& AFirstname, QString& ALastname,
                                     QString& ALeistung, TDateTime& ATime, int& AVRE,
                                     TDateTime& AVOGueltigBis, bool& AisCardCheckIn)
{
    const OstraDevDSData& d = Window.DSData;
    switch (Signature(Window).SigPadGUI()) {
    case spsRehaFktSimple: {
        const TSqlRows rows = connection().Select(SqlLinesText(
            {QStringLiteral("SELECT"), QStringLiteral(" k.Name_2"), QStringLiteral(",k.Name_1"),
             QStringLiteral(",r.gueltigBis"),
             QStringLiteral(
                 ",(r.Anzahl - (SELECT COUNT(*) FROM tab_besuchsverlauf WHERE 1 AND RKV_ID = r.Rezept_ID AND "
                 "StandortID = r.StandortID AND Leistung&126)) VRE"),
             QStringLiteral("FROM tab_rezepte r"),
             QStringLiteral("INNER JOIN tab_kunden k USING (StandortID,Kunden_ID)"),
             QStringLiteral("WHERE 1"), QStringLiteral("AND r.Rezept_ID = ") + sqlfString(d.Rezept_ID, true),
             QStringLiteral("AND r.StandortID = ") + QString::number(d.Standort_ID)}));
        if (!rows.Rows.isEmpty()) {
            const QVariantList& r = rows.Rows.first();
            ALastname = r.value(0).toString();
            AFirstname = r.value(1).toString();
            AVOGueltigBis = VariantToDateTime(r.value(2));
            AVRE = r.value(3).toInt();
        }
        if (d.Rezept_ID.startsWith(QLatin1String("RR")))
            ALeistung = QStringLiteral("Rehasport");
        else if (d.Rezept_ID.startsWith(QLatin1String("FR")))
            ALeistung = QStringLiteral("Funktionstraining");
        ATime = d.Leistungszeitpunkt;
        AisCardCheckIn = d.isCardCheckIn;
        break;
    }
    case spsUEL:
        AFirstname = d.UELVorname;
        ALastname = d.UELNachname;
        ALeistung = d.Leistung;
        break;
    case spsLEB:
        AFirstname = d.MitarbeiterLEB_Vorname;
        ALastname = d.MitarbeiterLEB_Nachname;
        ALeistung = d.Leistung;
        break;
    case spsNone:
        break;
    }
}

void TDeviceModule::padEvent(TFORM_HF& Window, ISignaturePad* AWizCtl, const QString& ID,
                             TOstraDevSigPadType ASigPadType)
{
    TOstraDevSignature& s = Signature(Window);
    if (AWizCtl && ASigPadType != spTUndefined) {
        if (ID == QLatin1String("Ok")) {
            QCoreApplication::processEvents();
            const TOstraDevSignatureObject* sig = s.WacomSigCtl() ? &s.WacomSigCtl()->Signature() : nullptr;
            switch (s.SigPadGUI()) {
            case spsRehaFktSimple:
                SaveDSigKundeOnTable(Window, sig);
                break;
            case spsUEL:
                SaveDSigUebungsleiterOnTable(Window, sig);
                break;
            case spsLEB:
                SaveDSigMitarbeiterLEBOnTable(Window, sig);
                break;
            case spsNone:
                break;
            }
        }
        if (ID == QLatin1String("Ok") || ID == QLatin1String("Cancel"))
            s.DisconnectSigPad();
    }
    if (TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::Instance)
        TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::Instance->DoMessageFromPad(ID);
    RefreshTageslisteAfterDSSignature(Window, false);
    Abort();
}

bool TDeviceModule::SaveDSigKundeOnTable(TFORM_HF& Window, const TOstraDevSignatureObject* ASigObj)
{
    // Nothing signed is no signature: the visit stays open for a later one.
    if (!ASigObj || ASigObj->Data.IsEmpty())
        return false;
    const OstraDevDSData& d = Window.DSData;
    const TSqlRows visits = connection().Select(SqlLinesText(
        {QStringLiteral("SELECT"), QStringLiteral("Verlauf_ID"), QStringLiteral("FROM tab_besuchsverlauf"),
         QStringLiteral("WHERE 1"), QStringLiteral("AND StandortID = ") + QString::number(d.Standort_ID),
         QStringLiteral("AND RKV_ID = ") + sqlfString(d.Rezept_ID, true),
         QStringLiteral("AND Datum = ") + sqlfDateTime(true, toSecond(d.Leistungszeitpunkt))}));
    if (visits.Rows.size() != 1) {
        MessageDlg(QStringLiteral("Die Unterschrift konnte keinem Besuch zugeordnet werden."), mtWarning,
                   mbOK);
        return false;
    }
    const QString visit = visits.Rows.first().value(0).toString();
    // One signature per visit: a second capture replaces the first.
    connection().ExecSQL(SqlLinesText(
        {QStringLiteral("INSERT INTO tab_besuchsverlauf_dsig (Standort_ID, Verlauf_ID, DS, "
                        "Erfassungszeitpunkt, DSImage)"),
         QStringLiteral("VALUES (") + QString::number(d.Standort_ID) + QLatin1Char(',') +
             sqlfString(visit, true) + QLatin1Char(',') + sqlfString(ASigObj->SigText(), true) +
             QStringLiteral(",NOW(),0)"),
         QStringLiteral(
             "ON DUPLICATE KEY UPDATE DS = VALUES(DS), Erfassungszeitpunkt = VALUES(Erfassungszeitpunkt), "
             "DSImage = VALUES(DSImage)")}));
    QCoreApplication::processEvents();
    return true;
}

bool TDeviceModule::saveBillingSignature(TFORM_HF& Window, const TOstraDevSignatureObject* ASigObj,
                                         const QString& Praefix)
{
    if (!ASigObj || ASigObj->Data.IsEmpty() || !OstraHelper)
        return false;
    const QString table = QStringLiteral("tab_rezepte_ar_dsig");
    const QString id = OstraHelper->OstraMakeNewID(table, Praefix, Window.GetUserID());
    if (id.isEmpty())
        return false;
    struct Release
    {
        const QString& table;
        const QString& id;
        int user;
        ~Release() { OstraHelper->OstraDeleteSperrtabellenEintrag(table, id, user, true); }
    } release{table, id, Window.GetUserID()};
    connection().ExecSQL(
        QStringLiteral("INSERT INTO tab_rezepte_ar_dsig (Signatur_ID, DS, Erfassungszeitpunkt) VALUES (") +
        sqlfString(id, true) + QLatin1Char(',') + sqlfString(ASigObj->SigText(), true) +
        QStringLiteral(",NOW())"));
    QCoreApplication::processEvents();
    Window.DSData.NewSignatur_ID = id;
    return true;
}

bool TDeviceModule::SaveDSigUebungsleiterOnTable(TFORM_HF& Window, const TOstraDevSignatureObject* ASigObj)
{
    return saveBillingSignature(Window, ASigObj, QStringLiteral("UL"));
}

bool TDeviceModule::SaveDSigMitarbeiterLEBOnTable(TFORM_HF& Window, const TOstraDevSignatureObject* ASigObj)
{
    return saveBillingSignature(Window, ASigObj, QStringLiteral("LB"));
}

void TDeviceModule::RefreshTageslisteAfterDSSignature(TFORM_HF& Window, bool fAbort)
{
    TOstraDevFrameManager* frames = Window.ActiveFrameManager();
    if (!frames)
        return;
    for (QWidget* frame : frames->FLoadedFrames()) {
        if (qstrcmp(frame->metaObject()->className(), "TFRAME_TAGESLISTE") != 0)
            continue;
        auto* dayList = dynamic_cast<TFRAME_DEFAULT*>(frame);
        if (dayList && dayList->ExtRefresh) {
            dayList->ExtRefresh->trigger();
            if (fAbort)
                Abort();
        }
    }
}
