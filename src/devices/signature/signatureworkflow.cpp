/*
 * Runs a signature from the request to the stored row. An entry point fills the window's DSData,
 * then DSignatureInit reconnects the pad and starts the screen; getSignatureData supplies what the
 * screen shows. A button press comes back through padEvent, which on "Ok" saves according to the
 * current screen, disconnects the pad, informs the open dialog and the registered receiver, and
 * ends with Abort(). DSData is the state shared by all these steps, so it has to be complete
 * before the pad is connected. Beside this, a timer blinks the tool bar icon while the pad is
 * connected and waiting.
 */
#include "devices/signature/signatureworkflow.h"

#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/frame_default.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "devices/signature/form_dlg_digitale_signatur_new_edit.h"
#include "devices/signature/form_dlg_digitale_signatur_viewer.h"
#include "devices/signature/padreceiver.h"
#include "devices/signature/signaturesetup.h"
#include "platform/connection.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QCoreApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace {

constexpr const char* SignatureActionName = "Action_ShowFormInfoDigitaleSignatur";
// Holds the image shown at present and also marks the action as prepared: prepareSignatureAction
// leaves an action alone once the property exists.
constexpr const char* ImageIndexProperty = "ImageIndex";

// Dereferences DM without a check, so the data module must exist. GetDSigZertifikat, which can be
// called earlier than that, tests DM first.
TConnection& connection()
{
    return DM->ADOConnection;
}

// The visit time as stored, to the second (a time a hair below a full second counts as that
// second, not the one before).
TDateTime toSecond(TDateTime t)
{
    // A day is 1 and has 86400 seconds. For a time of day of 43199.9996 seconds the product rounds
    // to 43200, and dividing again gives 0.5, exactly noon.
    return std::round(t * 86400.0) / 86400.0;
}

} // namespace

TDeviceModule::TDeviceModule() = default;
TDeviceModule::~TDeviceModule() = default;

// Creates the component on the first call and returns the same one afterwards. The callbacks keep
// the window of that first call, so a later call with another window does not rebind them.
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
        // Blinking starts only with a connected pad. The icon is set to the active image at once,
        // because the timer's first tick comes half a second later.
        s->onReadyBeforeSignare = [this, w](QObject*) {
            if (!m_signature || !m_signature->PadConnected())
                return;
            setSignatureImage(*w, SignatureImageActive);
            Timer_DSignature(*w)->start();
        };
        // The timer is reset before the refresh, because the refresh called with true can leave
        // through Abort() and anything after it would be skipped.
        s->onReadyAfterSignature = [this, w](QObject*) {
            ResetDSTimer(*w);
            RefreshTageslisteAfterDSSignature(*w, true);
        };
        s->onCancelSignature = [this, w](QObject*) { ResetDSTimer(*w); };
        m_signature = s;
        prepareSignatureAction(Window);
    }
    return *m_signature;
}

// Can be called repeatedly: both Signature and GetDSigZertifikat do so. Only the first call that
// finds the action has an effect; while the window has no such action, nothing is marked and a
// later call tries again.
void TDeviceModule::prepareSignatureAction(TFORM_HF& Window)
{
    QAction* action = Window.WindowAction(QString::fromLatin1(SignatureActionName));
    if (!action || action->property(ImageIndexProperty).isValid())
        return;
    action->setToolTip(QStringLiteral("Informationen und Status der digitalen Signatur"));
    action->setProperty("Category", QStringLiteral("DigitaleSignatur"));
    // Sets the ImageIndex property as well as the icon, which is what makes the next call return
    // early.
    setSignatureImage(Window, SignatureImageRest);
    // The tool bar shows texts only; this button also shows the icon, which blinks while the pad
    // waits for a signature.
    for (QToolBar* bar : Window.findChildren<QToolBar*>())
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

// Finds the window's timer by its object name and makes it on first use, so each window has one. A
// new timer is not running; onReadyBeforeSignare starts it.
QTimer* TDeviceModule::Timer_DSignature(TFORM_HF& Window)
{
    auto* timer = Window.findChild<QTimer*>(QStringLiteral("Timer_DSignature"), Qt::FindDirectChildrenOnly);
    if (timer)
        return timer;
    timer = new QTimer(&Window);
    timer->setObjectName(QStringLiteral("Timer_DSignature"));
    // The image changes every 500 ms, so a full cycle of rest and active takes one second.
    timer->setInterval(500);
    TFORM_HF* w = &Window;
    // Through the installed services: the timer belongs to the window, which may outlive them.
    QObject::connect(timer, &QTimer::timeout, &Window, [w] {
        // The services are looked up at each tick; when the installed ones are of another class,
        // the tick does nothing.
        if (auto* devices = dynamic_cast<TDeviceModule*>(&DeviceServices()))
            devices->Timer_DSignatureTimer(*w);
    });
    return timer;
}

void TDeviceModule::Timer_DSignatureTimer(TFORM_HF& Window)
{
    // A pad that was disconnected (the participant confirmed on the pad) ends the blinking
    // instead of leaving the icon on the active image.
    if (!m_signature || !m_signature->PadConnected()) {
        ResetDSTimer(Window);
        return;
    }
    // Toggles by the index stored on the action: rest becomes active, and any other value becomes
    // rest.
    setSignatureImage(Window, SignatureImageIndex(Window) == SignatureImageRest ? SignatureImageActive
                                                                                : SignatureImageRest);
}

// Also usable when nothing blinks: stopping an idle timer has no effect, and the icon simply gets
// the rest image again.
void TDeviceModule::ResetDSTimer(TFORM_HF& Window)
{
    Timer_DSignature(Window)->stop();
    setSignatureImage(Window, SignatureImageRest);
}

// Returns -1 when the window has no such action. An action without the property gives 0, the
// result of converting an invalid QVariant.
int TDeviceModule::SignatureImageIndex(TFORM_HF& Window)
{
    const QAction* action = Window.WindowAction(QString::fromLatin1(SignatureActionName));
    return action ? action->property(ImageIndexProperty).toInt() : -1;
}

// The index and the icon are changed together here, so that the next toggle starts from the image
// really shown.
void TDeviceModule::setSignatureImage(TFORM_HF& Window, int ImageIndex)
{
    QAction* action = Window.WindowAction(QString::fromLatin1(SignatureActionName));
    if (!action)
        return;
    action->setProperty(ImageIndexProperty, ImageIndex);
    action->setIcon(SignatureImage(ImageIndex));
}

// Draws the icon in code on a transparent 16 by 16 pixmap. Every index other than
// SignatureImageActive gives the rest colours.
QIcon TDeviceModule::SignatureImage(int ImageIndex)
{
    // A pen over the signing line; while the pad waits it is drawn in signal colours.
    const bool active = ImageIndex == SignatureImageActive;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(active ? QColor(0xd9, 0x5b, 0x00) : QColor(0x5a, 0x5a, 0x5a), 1));
    p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
    p.setPen(QPen(active ? QColor(0xa0, 0x30, 0x00) : QColor(0x30, 0x40, 0x60), 1));
    p.setBrush(active ? QColor(0xff, 0x9a, 0x1f) : QColor(0x8a, 0xa4, 0xc8));
    p.drawPolygon(QPolygonF{QPointF(3, 12.5), QPointF(4, 9.5), QPointF(11.5, 2), QPointF(14, 4.5),
                            QPointF(6.5, 12), QPointF(3, 12.5)});
    return QIcon(pixmap);
}

// Looks for a setting of the active location whose name begins with "SIG" and takes the address
// from its value. The return value tells whether a row exists, not whether its address has text.
bool TDeviceModule::GetDSigZertifikat(TFORM_HF& Window, const QString& AAddress)
{
    Q_UNUSED(AAddress);
    prepareSignatureAction(Window);
    // Cleared before the first return, so that a failed lookup does not leave the address of a
    // location used earlier. Without a connection the status text stays as it was.
    Window.DSigZertifikatLEAdress.clear();
    if (!DM || !connection().Connected())
        return false;
    // "WHERE 1" is true for every row; it lets each real condition be a line of its own that
    // begins with AND. The other queries here are built the same way.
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

// Checks the setting at every call, but limits the message. With OncePerLocation, location 3 is
// told the first time and later calls just return false; with Always the message comes each time.
bool TDeviceModule::SignatureCaptureCanStart(TFORM_HF& Window, TSignatureNotice Notice)
{
    const TSignatureCaptureCheck check = CheckSignatureCapture(Window);
    if (check.CanStart)
        return true;
    const int location = Window.ActiveStandortID();
    if (Notice == TSignatureNotice::Always || !m_toldMissing.contains(location)) {
        // Recorded before the message is shown, and for Always too, so a later OncePerLocation
        // call for this location stays silent.
        m_toldMissing.insert(location);
        MessageDlg(check.Missing, mtWarning, mbOK);
    }
    return false;
}

// Does nothing unless the setting is loaded; the data of the previous capture then stays in place.
void TDeviceModule::ResetDSData(TFORM_HF& Window)
{
    if (Window.DSigZertifikatLoaded)
        Window.DSData = OstraDevDSData();
}

// Notes the visit that is to be signed, without starting the pad. An id such as "RR17" gives
// "Rehasport" and "FR17" gives "Funktionstraining".
void TDeviceModule::SetDSData(TFORM_HF& Window, const QString& ARezept_ID, qint32 AStandort_ID,
                              const QString& AKunde, TDateTime ALeistungszeitpunkt, qint32 AVRE)
{
    const QString kind = ARezept_ID.left(2).toUpper();
    // With another kind of id, a location that is not positive or no time, DSData keeps its
    // previous content entirely; the fields are not mixed with those of an older visit.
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

// Connects afresh for every capture, so that the screen is built from the current DSData and not
// from that of an earlier participant. Returns false, with no message, when no pad answers;
// telling the user is left to the caller.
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

// Captures a signature for a visit chosen by the user, in a dialog. The pad is started first, and
// the dialog opens only when that worked.
void TDeviceModule::EditDSigByTeilnahme(TFORM_HF& Window, const QString& ARezept_ID, qint32 AStandort_ID,
                                        TDateTime ALeistungszeitpunkt, const QString& KundeName)
{
    if (!Window.DSigZertifikatLoaded)
        return;
    // Drops what an earlier capture left, such as isCardCheckIn or NewSignatur_ID. The check above
    // ensures that the reset takes effect. VRE is not set here, since getSignatureData calculates
    // it for this screen.
    ResetDSData(Window);
    Window.DSData.Rezept_ID = ARezept_ID;
    Window.DSData.Standort_ID = AStandort_ID;
    Window.DSData.Leistungszeitpunkt = ALeistungszeitpunkt;
    Window.DSData.Kunde = KundeName;
    if (!DSignatureInit(Window, spsRehaFktSimple)) {
        MessageDlg(QStringLiteral("Es ist kein Signaturpad verbunden."), mtWarning, mbOK);
        return;
    }
    ShowSignatureCaptureDialog(Window);
}

void TDeviceModule::ShowSignatureCaptureDialog(TFORM_HF& Window)
{
    // The dialog's destructor clears the global reference, also when an exception passes.
    TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT dialog(Window, *this, &Window);
    // Set before the dialog runs, because padEvent reaches the open dialog through Instance. The
    // dialog lives on the stack, so ShowCaptureDialog has to last until the capture is over.
    TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::Instance = &dialog;
    dialog.getDSignatureObject();
    ShowCaptureDialog(dialog);
}

void TDeviceModule::ShowSignatureFromBV(const QString& ABV_ID, qint32 AStandort_ID, const QString& AKunde)
{
    TFORM_DLG_DIGITALE_SIGNATUR_VIEWER viewer(nullptr);
    if (viewer.LoadSignatureFromBV(ABV_ID, AStandort_ID, AKunde))
        ShowViewerDialog(viewer);
}

// Starts the pad after a card check-in without a dialog. A missing pad is passed over silently,
// and a missing setting is told once per location, so that the desk is not stopped at every card.
void TDeviceModule::StartPendingCardSignature(TFORM_HF& Window)
{
    // The pending visit is tested first: without one, neither the setting is read nor a message
    // shown.
    if (!Window.DSData.PendingVisit() || !SignatureCaptureCanStart(Window, TSignatureNotice::OncePerLocation))
        return;
    // Has to precede DSignatureInit, since getSignatureData hands the flag on to the screen.
    Window.DSData.isCardCheckIn = true;
    DSignatureInit(Window, spsRehaFktSimple);
}

// Takes the removal of the card as a confirmation and sends the pad the OK message. Does nothing
// when no pad is connected.
void TDeviceModule::DSignatureCardRemove(TFORM_HF& Window)
{
    if (!m_signature || !m_signature->PadConnected() || m_signature->SigPadType() == spTUndefined)
        return;
    try {
        // Handling a button ends with Abort() even when it succeeds, so an EAbort arriving here is
        // a normal end and the steps below must still run.
        m_signature->SendWacomMsg(spmOK);
    } catch (const EAbort&) {
    }
    QCoreApplication::processEvents();
    // Tested again because the events just processed may have changed the state. If the pad is
    // already disconnected, the next timer tick resets the icon instead.
    if (m_signature && m_signature->PadConnected())
        ResetDSTimer(Window);
}

// Fills the screen's values according to the current screen type. Values that a branch does not
// set keep what the caller passed in; the UEL and LEB screens, for example, set only the names and
// the service.
void TDeviceModule::getSignatureData(TFORM_HF& Window, QString& AFirstname, QString& ALastname,
                                     QString& ALeistung, TDateTime& ATime, int& AVRE,
                                     TDateTime& AVOGueltigBis, bool& AisCardCheckIn)
{
    const OstraDevDSData& d = Window.DSData;
    switch (Signature(Window).SigPadGUI()) {
    case spsRehaFktSimple: {
        // VRE is the prescribed number less the visits already counted: 50 prescribed and 12
        // counted give 38. A visit counts when its Leistung has at least one of the bits in 126 (2
        // to 64): 2 counts, while 1 and 128 do not.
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
        // Without a matching prescription the names, the validity date and VRE stay unchanged. The
        // indexes follow the column order of the SELECT, where Name_2 is the last name and comes
        // first.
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

// Handles a button of the pad and always leaves through Abort(). "Ok" saves and disconnects, and
// "Cancel" only disconnects; any other id, such as "Clear", leaves the pad connected. Every id is
// passed on to the dialog and the receiver.
void TDeviceModule::padEvent(TFORM_HF& Window, ISignaturePad* AWizCtl, const QString& ID,
                             TOstraDevSigPadType ASigPadType)
{
    TOstraDevSignature& s = Signature(Window);
    if (AWizCtl && ASigPadType != spTUndefined) {
        if (ID == QLatin1String("Ok")) {
            QCoreApplication::processEvents();
            const TOstraDevSignatureObject* sig = s.WacomSigCtl() ? &s.WacomSigCtl()->Signature() : nullptr;
            // The results of the save methods are not used: the pad is disconnected below even
            // when saving was refused or nothing had been signed.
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
        // Comes after the saving, which reads the signature object of the component's control.
        if (ID == QLatin1String("Ok") || ID == QLatin1String("Cancel"))
            s.DisconnectSigPad();
    }
    if (TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::Instance)
        TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT::Instance->DoMessageFromPad(ID);
    // A receiver may itself abort, and then the refresh below is skipped.
    if (TPadMessageReceiver* receiver = PadMessageReceiver())
        receiver->DoMessageFromPad(ID);
    // Called with false so that every loaded day list is refreshed; the Abort() for the event
    // follows here.
    RefreshTageslisteAfterDSSignature(Window, false);
    Abort();
}

// Stores the participant's signature with the visit described by DSData. Returns true only when
// the row was written.
bool TDeviceModule::SaveDSigKundeOnTable(TFORM_HF& Window, const TOstraDevSignatureObject* ASigObj)
{
    // Nothing signed is no signature: the visit stays open for a later one.
    if (!ASigObj || ASigObj->Data.IsEmpty())
        return false;
    const OstraDevDSData& d = Window.DSData;
    // The visit is found by location, prescription and start time, since DSData holds no
    // Verlauf_ID. The time is rounded because the comparison is for equality.
    const TSqlRows visits = connection().Select(SqlLinesText(
        {QStringLiteral("SELECT"), QStringLiteral("Verlauf_ID"), QStringLiteral("FROM tab_besuchsverlauf"),
         QStringLiteral("WHERE 1"), QStringLiteral("AND StandortID = ") + QString::number(d.Standort_ID),
         QStringLiteral("AND RKV_ID = ") + sqlfString(d.Rezept_ID, true),
         QStringLiteral("AND Datum = ") + sqlfDateTime(true, toSecond(d.Leistungszeitpunkt))}));
    // Exactly one match is needed. With none there is nothing to sign, and with two the signature
    // could end up at the wrong visit.
    if (visits.Rows.size() != 1) {
        MessageDlg(QStringLiteral("Die Unterschrift konnte keinem Besuch zugeordnet werden."), mtWarning,
                   mbOK);
        return false;
    }
    const QString visit = visits.Rows.first().value(0).toString();
    // One signature per visit: a second capture replaces the first. Refused, nothing is stored.
    const QString sql = SqlLinesText(
        {QStringLiteral("INSERT INTO tab_besuchsverlauf_dsig (Standort_ID, Verlauf_ID, DS, "
                        "Erfassungszeitpunkt, DSImage)"),
         QStringLiteral("VALUES (") + QString::number(d.Standort_ID) + QLatin1Char(',') +
             sqlfString(visit, true) + QLatin1Char(',') + sqlfString(ASigObj->SigText(), true) +
             QStringLiteral(",NOW(),0)"),
         QStringLiteral(
             "ON DUPLICATE KEY UPDATE DS = VALUES(DS), Erfassungszeitpunkt = VALUES(Erfassungszeitpunkt), "
             "DSImage = VALUES(DSImage)")});
    if (!InteractiveSave(connection(), SignaturGesperrtText(), [&] { connection().ExecSQL(sql); }))
        return false;
    QCoreApplication::processEvents();
    return true;
}

QString SignaturGesperrtText()
{
    return GesperrtText(QStringLiteral("Der Besuch oder die Unterschrift wird"));
}

// Shared by the UEL and LEB signatures, which differ only in the prefix of the new id. Unlike a
// visit's signature, each capture gets a row of its own. The caller finds its id in
// DSData.NewSignatur_ID.
bool TDeviceModule::saveBillingSignature(TFORM_HF& Window, const TOstraDevSignatureObject* ASigObj,
                                         const QString& Praefix)
{
    if (!ASigObj || ASigObj->Data.IsEmpty() || !OstraHelper)
        return false;
    const QString table = QStringLiteral("tab_rezepte_ar_dsig");
    const int user = Window.GetUserID();
    QString id;
    // The id and the row are one write; refused, nothing is stored.
    if (!InteractiveSave(
            connection(), SignaturGesperrtText(),
            [&] {
                id = OstraHelper->OstraMakeNewID(table, Praefix, user);
                // Leaving here writes nothing but does not count as a refusal, which is why the id
                // is tested once more after InteractiveSave.
                if (id.isEmpty())
                    return;
                // Releases the id's entry however the block ends, also when the INSERT throws. It
                // is set up only after the test for an empty id, so there is always an entry to
                // name.
                const auto release =
                    qScopeGuard([&] { OstraHelper->OstraDeleteSperrtabellenEintrag(table, id, user, true); });
                connection().ExecSQL(
                    QStringLiteral(
                        "INSERT INTO tab_rezepte_ar_dsig (Signatur_ID, DS, Erfassungszeitpunkt) VALUES (") +
                    sqlfString(id, true) + QLatin1Char(',') + sqlfString(ASigObj->SigText(), true) +
                    QStringLiteral(",NOW())"));
            }) ||
        id.isEmpty())
        return false;
    QCoreApplication::processEvents();
    // Set only after the row is stored, so that a refused save does not leave an id without a
    // signature behind it.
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

// Triggers the refresh action of the loaded day lists. With fAbort the first one triggered ends
// the loop through Abort(), and later frames are not reached; if no day list is loaded, the method
// returns normally even then.
void TDeviceModule::RefreshTageslisteAfterDSSignature(TFORM_HF& Window, bool fAbort)
{
    TOstraDevFrameManager* frames = Window.ActiveFrameManager();
    if (!frames)
        return;
    for (QWidget* frame : frames->FLoadedFrames()) {
        // The class the frame was created as: the day list declares no meta-object of its own.
        auto* dayList = dynamic_cast<TFRAME_DEFAULT*>(frame);
        if (!dayList || dayList->ClassName() != QLatin1String("TFRAME_TAGESLISTE"))
            continue;
        if (dayList->ExtRefresh) {
            dayList->ExtRefresh->trigger();
            if (fAbort)
                Abort();
        }
    }
}
