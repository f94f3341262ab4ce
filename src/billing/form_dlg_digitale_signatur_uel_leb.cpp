/*
 * Has an instructor or a provider's employee sign on a signature pad and links that one signature
 * to all listed billing cases. SetTitleAndCaptions picks the kind of signer and AddCase fills the
 * list. The start button then puts the signer's name into the main window's DSData and opens the
 * pad. Messages from the pad arrive in DoMessageFromPad, and the apply button writes the id in
 * DSData.NewSignatur_ID to the database. The pad and DSData belong to the main window and are
 * shared with other captures, so the id is cleared before each start and the pad is released on
 * showing and on destruction.
 */
#include "billing/form_dlg_digitale_signatur_uel_leb.h"

#include "billing/billingrun.h"
#include "components/hintlabel.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/workplaceservices.h"
#include "devices/signature/ostradevsignature.h"
#include "devices/signature/signatureworkflow.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/screenfit.h"
#include "platform/transaction.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Upper limit of cases in one UPDATE, which keeps the OR list of a statement bounded however many
// cases were chosen.
constexpr int fallProAnweisung = 51;
const QString leistungText = QStringLiteral("Durchführung der Übungsveranstaltungen");

// Null when the registered device services are not a TDeviceModule; callers test for that and
// treat it as having no pad.
TDeviceModule* devices()
{
    return dynamic_cast<TDeviceModule*>(&DeviceServices());
}

// The prescriptions of the cases, as their rows are locked.
QList<TVerordnungsSchluessel> fallRezepte(const QList<TSignaturFall>& Faelle)
{
    QList<TVerordnungsSchluessel> out;
    out.reserve(Faelle.size());
    for (const TSignaturFall& f : Faelle)
        out << TVerordnungsSchluessel{QStringLiteral("tab_rezepte"), f.Rezept_ID, f.Standort_ID};
    return out;
}

} // namespace

// Tells the user how many cases got the signature and, if some were left out, how many. With 6
// chosen and 4 linked, the second sentence speaks of 2 of the 6 cases in the plural; with 5 linked
// it uses the singular for the 1 left. With 6 of 6 it is dropped.
QString SignaturZuordnungText(int Zugeordnet, qsizetype Gewaehlt)
{
    QString text =
        (Zugeordnet == 1 ? QStringLiteral("Die Unterschrift wurde %1 Abrechnungsfall zugeordnet.")
                         : QStringLiteral("Die Unterschrift wurde %1 Abrechnungsfällen zugeordnet."))
            .arg(Zugeordnet);
    const qsizetype uebrig = Gewaehlt - Zugeordnet;
    if (uebrig > 0)
        text += (uebrig == 1
                     ? QStringLiteral("\n%1 der %2 gewählten Fälle ist inzwischen nicht mehr zur "
                                      "Abrechnung bereitgestellt und hat die Unterschrift nicht erhalten.")
                     : QStringLiteral("\n%1 der %2 gewählten Fälle sind inzwischen nicht mehr zur "
                                      "Abrechnung bereitgestellt und haben die Unterschrift nicht "
                                      "erhalten."))
                    .arg(uebrig)
                    .arg(Gewaehlt);
    return text;
}

// Turns a refused lock into a message naming the prescriptions that are held. Sonst is returned
// when none is found, for instance because the holder has let go in the meantime, or when the
// lookup fails before the first name. Names gathered before a failure are still used.
QString GesperrteFaelleText(TConnection& Connection, const QList<TSignaturFall>& Faelle, const QString& Sonst)
{
    QStringList namen;
    try {
        for (const TVerordnungsSchluessel& k :
             GehalteneVerordnungen(Connection, fallRezepte(Faelle), TRezeptSperre::Abrechnung))
            namen << VerordnungBezeichnung(Connection, k.RezeptID, k.StandortID);
    } catch (const EDatabaseError&) {
        // What cannot be looked at is not named.
    }
    return namen.isEmpty() ? Sonst : BenannteVerordnungenGesperrtText(namen);
}

// Locks, updates in blocks, counts and commits, in that order. Faelle in the result is the number
// of distinct prescriptions carrying the id, so several billing rows of one prescription count
// once and the figure can be compared with the length of the list. Anweisungen is the number of
// UPDATE statements; an empty list gives 0.
TSignaturZuordnung SaveSignaturReferenzen(TConnection& Connection, int Mode, const QString& Signatur_ID,
                                          const QList<TSignaturFall>& Faelle)
{
    // Each kind of signer has its own column, so a provider's signature does not overwrite the
    // instructor's.
    const QString column = Mode == 2 ? QStringLiteral("Signatur_ID_LEB") : QStringLiteral("Signatur_ID_UEL");
    TSignaturZuordnung result;
    // One capture is linked to all its cases or to none.
    TTransaction transaction(Connection);
    // Every case's prescription and billing rows before the first statement, in the one order of
    // every writer: a billing run over the same cases waits for the commit instead of meeting the
    // statements below, which lock their rows in the list's order, in a deadlock.
    LockVerordnungen(Connection, fallRezepte(Faelle), TRezeptSperre::Abrechnung);
    // With 120 cases the blocks are 0 to 50, 51 to 101 and 102 to 119, which makes three
    // statements. All of them run in the one transaction.
    for (qsizetype from = 0; from < Faelle.size(); from += fallProAnweisung) {
        // The condition on Stufe skips cases that are no longer ready for billing. That raises no
        // error; they are missing from the count below, and the user is told about the difference.
        QStringList lines{QStringLiteral("UPDATE tab_rezepte_ar"),
                          QStringLiteral("SET %1 = %2").arg(column, sqlfString(Signatur_ID, true)),
                          QStringLiteral("WHERE 1"),
                          QStringLiteral("AND Stufe IN (\"bereitTA\",\"bereitEA\")"),
                          QStringLiteral("AND"),
                          QStringLiteral("(")};
        const qsizetype to = std::min(Faelle.size(), from + fallProAnweisung);
        // Compared with from and not with 0, because each statement begins its own list and its
        // first pair must have no OR in front.
        for (qsizetype i = from; i < to; ++i)
            lines << QStringLiteral("%1(Standort_ID = %2 AND Rezept_ID =%3)")
                         .arg(i == from ? QString() : QStringLiteral("OR "))
                         .arg(Faelle[i].Standort_ID)
                         .arg(sqlfString(Faelle[i].Rezept_ID, true));
        // The parentheses around the pairs are essential: AND binds tighter than OR, so without
        // them the pairs after the first would be updated whatever their Stufe.
        lines << QStringLiteral(")");
        Connection.ExecSQL(SqlLinesText(lines));
        ++result.Anweisungen;
    }
    // A capture's id is new, so its rows are the ones linked right here.
    result.Faelle = Connection
                        .SelectValue(QStringLiteral("SELECT COUNT(DISTINCT Standort_ID, Rezept_ID) FROM "
                                                    "tab_rezepte_ar WHERE %1 = %2")
                                         .arg(column, sqlfString(Signatur_ID, true)))
                        .toInt();
    // The count is read before this, inside the transaction: it sees the updates just made while
    // the locks are still held.
    transaction.Commit();
    return result;
}

TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB::TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FORM_DLG_DIGITALE_SIGNATUR_UEL_LEB"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);

    GroupBox_Person = new QGroupBox(QStringLiteral(" Übungsleiter "), this);
    GroupBox_Person->setObjectName(QStringLiteral("GroupBox_Person"));
    auto* personBox = new QVBoxLayout(GroupBox_Person);
    auto* person = new QHBoxLayout;
    personBox->addLayout(person);
    DBLookupComboBox_MA_Kursleiter = new QComboBox(GroupBox_Person);
    DBLookupComboBox_MA_Kursleiter->setObjectName(QStringLiteral("DBLookupComboBox_MA_Kursleiter"));
    DBLookupComboBox_MA_Kursleiter->setMinimumContentsLength(30);
    person->addWidget(DBLookupComboBox_MA_Kursleiter, 1);
    Button_Start = new QPushButton(QStringLiteral("Signaturerfassung starten"), GroupBox_Person);
    Button_Start->setObjectName(QStringLiteral("Button_Start"));
    connect(Button_Start, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { ButtonStartClick(); }); });
    person->addWidget(Button_Start);
    Label_KeinePerson = new QLabel(GroupBox_Person);
    Label_KeinePerson->setObjectName(QStringLiteral("Label_KeinePerson"));
    MakeHintLabel(Label_KeinePerson);
    personBox->addWidget(Label_KeinePerson);
    layout->addWidget(GroupBox_Person);

    Grid_AR = new QTableWidget(0, 2, this);
    Grid_AR->setObjectName(QStringLiteral("Grid_AR"));
    Grid_AR->setHorizontalHeaderLabels({QStringLiteral("Kunde"), QStringLiteral("bis")});
    Grid_AR->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Grid_AR->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    Grid_AR->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_AR->setMinimumSize(420, 160);
    layout->addWidget(Grid_AR, 1);

    Panel_Signatur = new QWidget(this);
    Panel_Signatur->setObjectName(QStringLiteral("Panel_Signatur"));
    Panel_Signatur->setAutoFillBackground(true);
    QPalette white = Panel_Signatur->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel_Signatur->setPalette(white);
    Panel_Signatur->setMinimumHeight(140);
    auto* signatur = new QVBoxLayout(Panel_Signatur);
    signatur->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel_Signatur);

    auto* buttons = new QHBoxLayout;
    Button_Uebernehmen = new QPushButton(QStringLiteral("Übernehmen"), this);
    Button_Uebernehmen->setObjectName(QStringLiteral("Button_Uebernehmen"));
    Button_Uebernehmen->setAutoDefault(false);
    connect(Button_Uebernehmen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { ButtonUebernehmenClick(); }); });
    Button_Close = new QPushButton(QStringLiteral("Schließen"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Close->setAutoDefault(false);
    // Gives the same result as a cancel on the pad, so the caller cannot tell the two apart, nor
    // whether a signature was applied before closing.
    connect(Button_Close, &QPushButton::clicked, this, [this] { done(mrAbort); });
    buttons->addStretch();
    buttons->addWidget(Button_Uebernehmen);
    buttons->addWidget(Button_Close);
    layout->addLayout(buttons);

    // From here on the pad's messages go to this dialog; the destructor has to take the
    // registration back.
    SetPadMessageReceiver(this);
    // Its titles are long: the title bar shows them whole.
    WidenToItsTitle(this);
    // Needs the widgets created above. The dialog starts in mode 1; a caller wanting the
    // provider's signature calls this again with 2, which rebuilds title and list.
    SetTitleAndCaptions(1);
}

// The registration goes first, so that nothing the pad reports while disconnecting reaches a
// dialog that is being torn down.
TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB::~TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB()
{
    ClearPadMessageReceiver(this);
    disconnectPad();
}

// Does nothing without a device module, a main window or a connected pad, so it can be called at
// any time and repeatedly.
void TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB::disconnectPad()
{
    TDeviceModule* d = devices();
    if (!d || !FORM_HF)
        return;
    TOstraDevSignature& s = d->Signature(*FORM_HF);
    if (s.PadConnected())
        s.DisconnectSigPad();
}

void TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A connection left by an earlier capture is dropped, so the pad is opened by the start button
    // for the person chosen here.
    disconnectPad();
}

// Fills the combo box and m_personen in step: entry i of one is entry i of the other, and
// ButtonStartClick depends on that. Both are emptied first, so switching the mode leaves no person
// of the other kind.
void TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB::SetTitleAndCaptions(int ASignaturMode)
{
    // Any value other than 2 counts as 1, so later code has just two modes to tell apart.
    MySignaturMode = ASignaturMode == 2 ? 2 : 1;
    QString sql;
    if (MySignaturMode == 1) {
        setWindowTitle(QStringLiteral("Bestätigung der Übungsveranstaltungen durch den Übungsleiter"));
        GroupBox_Person->setTitle(QStringLiteral(" Übungsleiter "));
        sql = QStringLiteral("SELECT Mitarbeiter_ID, Name_2 Nachname, Name_1 Vorname FROM tab_mitarbeiter "
                             "WHERE KursleiterFlag = 1 ORDER BY Nachname");
    } else {
        setWindowTitle(QStringLiteral("Bestätigung der Übungsveranstaltungen durch den Leistungserbringer"));
        GroupBox_Person->setTitle(QStringLiteral(" Mitarbeiter / Leistungserbringer "));
        // Has the same column order as the other query, id, surname, first name, because the loop
        // below reads the columns by position.
        sql = QStringLiteral("SELECT CAST(Benutzer_ID AS CHAR(8)) Mitarbeiter_ID, Nachname, Vorname FROM "
                             "systab_benutzer WHERE 1 AND Aenderrechte&126 ORDER BY Nachname");
    }
    DBLookupComboBox_MA_Kursleiter->clear();
    m_personen.clear();
    Label_KeinePerson->hide();
    // Without a connection the list stays empty and the hint hidden, since nothing is known about
    // which persons exist.
    if (!DM || !DM->ADOConnection.Connected())
        return;
    for (const QVariantList& row : DM->ADOConnection.Select(sql).Rows) {
        const QString nachname = row.value(1).toString();
        const QString vorname = row.value(2).toString();
        DBLookupComboBox_MA_Kursleiter->addItem(nachname + QStringLiteral(", ") + vorname,
                                                row.value(0).toString());
        m_personen.append({vorname, nachname});
    }
    // Adding the first item to an empty combo box selects it. Clearing the selection forces a
    // deliberate choice, so nobody signs under the name that happens to be first.
    DBLookupComboBox_MA_Kursleiter->setCurrentIndex(-1);
    Label_KeinePerson->setText(KeinePersonText(MySignaturMode));
    Label_KeinePerson->setVisible(m_personen.isEmpty());
}

QString TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB::KeinePersonText(int ASignaturMode)
{
    if (ASignaturMode == 2)
        return QStringLiteral("Kein Benutzer hat das Sonderrecht „Abrechnungsmanagment“. Es wird in der "
                              "Benutzerverwaltung unter „Sonderrechte“ vergeben.");
    return QStringLiteral("Kein Mitarbeiter ist als Kursleiter gekennzeichnet. Kennzeichnen Sie den "
                          "Übungsleiter unter „Mitarbeiter“ → „Übersicht Mitarbeiter“ mit „ist ein "
                          "Kursleiter“.");
}

// Adds the case to both the list and the table. Saving works from ClientDataSet_AR; the table is
// for display and does not show the prescription's id or location.
void TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB::AddCase(const QString& Rezept_ID, int Standort_ID,
                                                  const QString& Kunde, TDateTime TNBis)
{
    ClientDataSet_AR.append({Rezept_ID, Standort_ID, Kunde, TNBis});
    const int row = Grid_AR->rowCount();
    Grid_AR->insertRow(row);
    Grid_AR->setItem(row, 0, new QTableWidgetItem(Kunde));
    Grid_AR->setItem(row, 1, new QTableWidgetItem(FormatDateTime(QStringLiteral("dd.mm.yyyy"), TNBis)));
}

void TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB::ButtonStartClick()
{
    const int index = DBLookupComboBox_MA_Kursleiter->currentIndex();
    // Checked before the selection: with an empty list nobody can be chosen, so the user is told
    // how to set up a person instead of being asked to pick one.
    if (m_personen.isEmpty()) {
        MessageDlg(KeinePersonText(MySignaturMode), mtWarning, mbOK);
        return;
    }
    if (index < 0 || index >= m_personen.size())
        throw Exception(QStringLiteral("Übungsleiter bzw. Mitarbeiter auswählen!"));
    TDeviceModule* d = devices();
    if (!FORM_HF || !d) {
        MessageDlg(QStringLiteral("Es ist kein Signaturpad verfügbar."), mtWarning, mbOK);
        return;
    }
    // This reset depends on a loaded certificate, so the signature id is cleared separately below
    // in either case. Both happen before the new names are filled in.
    if (FORM_HF->DSigZertifikatLoaded)
        d->ResetDSData(*FORM_HF);
    OstraDevDSData& data = FORM_HF->DSData;
    // A signature id left from an earlier capture must never be linked to these cases.
    data.NewSignatur_ID.clear();
    const TPerson& p = m_personen[index];
    data.Leistung = leistungText;
    // The name goes into the fields of the chosen kind of signer, matching the screen selected
    // below.
    if (MySignaturMode == 1) {
        data.UELNachname = p.Nachname;
        data.UELVorname = p.Vorname;
    } else {
        data.Leistungserbringer.clear();
        data.MitarbeiterLEB_Nachname = p.Nachname;
        data.MitarbeiterLEB_Vorname = p.Vorname;
    }
    // One value for both calls, so the pad's screen and its initialisation cannot differ.
    const TOstraDevSigPadGUI screen = MySignaturMode == 1 ? spsUEL : spsLEB;
    d->Signature(*FORM_HF).SetSigPadGUI(screen);
    // A failed start leaves the dialog open with its cases and the chosen person, so the user can
    // connect a pad and press the button again.
    if (!d->DSignatureInit(*FORM_HF, screen))
        MessageDlg(QStringLiteral("Es ist kein Signaturpad verbunden."), mtWarning, mbOK);
}

// "Cancel" closes the dialog, and ids other than "Ok" are ignored. "Ok" moves the pad's on-screen
// control, if there is one, into the white panel and then reaches Abort() with or without it.
void TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB::DoMessageFromPad(const QString& ID)
{
    if (ID == QLatin1String("Cancel")) {
        done(mrAbort);
        return;
    }
    if (ID != QLatin1String("Ok"))
        return;
    if (TDeviceModule* d = devices(); d && FORM_HF) {
        TOstraDevSignature& s = d->Signature(*FORM_HF);
        if (TOstraDevSigCtl* ctl = s.WacomSigCtl()) {
            // Changing the parent hides a Qt widget, which is why show() is called at the end.
            ctl->setParent(Panel_Signatur);
            Panel_Signatur->layout()->addWidget(ctl);
            // A child widget does not paint its own background by default; with the fill and the
            // white palette it blends into the panel.
            ctl->setAutoFillBackground(true);
            QPalette white = ctl->palette();
            white.setColor(QPalette::Window, Qt::white);
            ctl->setPalette(white);
            ctl->show();
        }
    }
    Abort();
}

// Applies the captured signature to the cases in the list. The id is empty until a capture has
// delivered one, and the click then has no effect. Afterwards the dialog stays open, and the
// message reports how many cases were linked.
void TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB::ButtonUebernehmenClick()
{
    if (!FORM_HF || FORM_HF->DSData.NewSignatur_ID.isEmpty() || !DM)
        return;
    TConnection& conn = DM->ADOConnection;
    TSignaturZuordnung zuordnung;
    try {
        // The write may be run again after a lock conflict. Each run assigns zuordnung as a whole,
        // so counts from a failed attempt are not added to the final one.
        RetryInteractiveWrite(conn, VerordnungGesperrtText(ClientDataSet_AR.size() > 1), [&] {
            zuordnung = SaveSignaturReferenzen(conn, MySignaturMode, FORM_HF->DSData.NewSignatur_ID,
                                               ClientDataSet_AR);
        });
    } catch (const ELockRefused& e) {
        // The refusal is shown with the names of the held prescriptions where they can be found,
        // otherwise with its original text. The signature id is kept, so the user can apply it
        // again later without a new signature.
        ShowLockRefusal(ELockRefused(GesperrteFaelleText(conn, ClientDataSet_AR, e.Message())));
        return;
    }
    MessageDlg(SignaturZuordnungText(zuordnung.Faelle, ClientDataSet_AR.size()), mtInformation, mbOK);
}
