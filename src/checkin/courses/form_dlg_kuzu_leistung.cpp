/*
 * Assigns a customer's prescription or contract to a course series for a period and links one of
 * his visits to the course date. The constructor loads the given visits into a grid and into two
 * id lists that run parallel to its rows. DoIt is the entry point: it either takes the only visit
 * for today or shows the form, where Uebernehmen checks the input and fills the selected ids and
 * the period. DoIt then writes from these shared fields and announces the change only after the
 * save succeeded.
 */
#include "checkin/courses/form_dlg_kuzu_leistung.h"

#include "checkin/courses/kursdb.h"
#include "checkin/courses/kurswidgets.h"
#include "checkin/courses/kuzuleistung.h"
#include "components/ostradevdatetimeedit.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/kurszuordnungmeldung.h"
#include "core/data/lockconflict.h"
#include "core/data/sqlhelpers.h"
#include "platform/application.h"
#include "platform/connection.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A missing date is shown as "k.A.", also when no prescription or contract row was found.
QString dateText(const QVariant& value)
{
    const TDateTime d = KursTag(value);
    return IsNullDate(d) ? QStringLiteral("k.A.") : FormatDateTime(QStringLiteral("dd.mm.yyyy"), d);
}

// An invalid QDate becomes NullDate, so Uebernehmen can test for a missing start in one way.
TDateTime fromQDate(const QDate& d)
{
    return d.isValid() ? FromQDate(d) : NullDate;
}

} // namespace

// Needs a working database connection, since it queries the server's date and the visits; conn()
// raises here if there is none. No period is preselected, so OK stays disabled until the user
// picks both a period and a row.
TForm_DLG_KuZu_Leistung::TForm_DLG_KuZu_Leistung(QWidget* AOwner, int AStID, const QString& AVID_ID_List,
                                                 const QString& ACustomerName, const QString& ASerien_ID,
                                                 TDateTime KursBeginn, TConnection* AConnection)
    : QDialog(AOwner), CtrlGedrueckt(IsCtrlDown), VIDs(AVID_ID_List), StID(AStID), Serien_ID(ASerien_ID),
      AKursBeginn(KursBeginn), CustomerName(ACustomerName), m_conn(AConnection)
{
    setObjectName(QStringLiteral("Form_DLG_KuZu_Leistung"));
    setWindowTitle(QStringLiteral("Einem Kurs zuordnen"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(CustomerName, this);
    title->setObjectName(QStringLiteral("Label_Kunde"));
    layout->addWidget(title);
    Grid_Leistungen = new QTableWidget(0, 4, this);
    Grid_Leistungen->setObjectName(QStringLiteral("Grid_Leistungen"));
    Grid_Leistungen->setHorizontalHeaderLabels({QStringLiteral("X"), QStringLiteral("Leistung"),
                                                QStringLiteral("Gültig ab"), QStringLiteral("Gültig bis")});
    Grid_Leistungen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_Leistungen->verticalHeader()->hide();
    Grid_Leistungen->setColumnWidth(0, 24);
    Grid_Leistungen->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    Grid_Leistungen->setColumnWidth(2, 80);
    Grid_Leistungen->setColumnWidth(3, 80);
    layout->addWidget(Grid_Leistungen, 1);

    auto* group = new QGroupBox(QStringLiteral(" Kurszuordnung im Zeitraum "), this);
    auto* groupLayout = new QVBoxLayout(group);
    Radio_NurHeute = new QRadioButton(QStringLiteral("Nur Heute"), group);
    Radio_AbHeute = new QRadioButton(QStringLiteral("Ab Heute"), group);
    Radio_Zeitraum = new QRadioButton(QStringLiteral("Zeitraum wählen"), group);
    for (QRadioButton* r : {Radio_NurHeute, Radio_AbHeute, Radio_Zeitraum}) {
        groupLayout->addWidget(r);
        connect(r, &QRadioButton::toggled, this, [this] { updateControls(); });
    }
    auto* period = new QHBoxLayout;
    DT_FROM = new TOstraDevDateTimeEdit(group);
    DT_FROM->setObjectName(QStringLiteral("DT_FROM"));
    DT_TO = new TOstraDevDateTimeEdit(group);
    DT_TO->setObjectName(QStringLiteral("DT_TO"));
    // An open end shows "offen" until a date is typed or picked.
    DT_TO->SetEmptyAllowed(true);
    DT_TO->setSpecialValueText(QStringLiteral("offen"));
    for (TOstraDevDateTimeEdit* e : {DT_FROM, DT_TO})
        e->setCalendarPopup(true);
    Button_ZeitraumOffen = new QToolButton(group);
    Button_ZeitraumOffen->setText(QStringLiteral("Zeitraum offen"));
    connect(Button_ZeitraumOffen, &QToolButton::clicked, this, [this] { setBisOffen(); });
    connect(DT_TO, &QDateTimeEdit::dateChanged, this, [this] { updateControls(); });
    period->addWidget(DT_FROM);
    period->addWidget(new QLabel(QStringLiteral("bis"), group));
    period->addWidget(DT_TO);
    period->addWidget(Button_ZeitraumOffen);
    groupLayout->addLayout(period);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button_OK = AddDialogButton(this, buttons, "Button_OK", QStringLiteral("OK"), QString());
    Button_Abbrechen =
        AddDialogButton(this, buttons, "Button_Abbrechen", QStringLiteral("Abbrechen"), QString());
    layout->addLayout(buttons);
    connect(Button_OK, &QPushButton::clicked, this, [this] { CallGuarded([this] { Uebernehmen(); }); });
    connect(Button_Abbrechen, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // Makes the check boxes exclusive: checking one row clears the others. The blocker keeps those
    // changes from calling this handler again.
    connect(Grid_Leistungen, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() != 0 || item->checkState() != Qt::Checked)
            return;
        const QSignalBlocker block(Grid_Leistungen);
        for (int r = 0; r < Grid_Leistungen->rowCount(); ++r)
            if (r != item->row())
                Grid_Leistungen->item(r, 0)->setCheckState(Qt::Unchecked);
        updateControls();
    });

    // The server's date defines "Heute" for the whole dialog, so a wrong workstation clock can't
    // shift the period.
    m_today = KursTag(conn().SelectValue(QStringLiteral("SELECT CURDATE()")));
    loadLeistungen();
    // Several visits leave open which one is meant, so the user has to choose; two loaded visits
    // already force the form.
    doDialog = m_verlaufIDs.size() > 1;
    DT_FROM->setDate(ToQDate(m_today));
    DT_TO->setDate(ToQDate(m_today));
    // Has to follow the setDate calls, which would otherwise put today back in as the end. With a
    // single visit, when Ctrl brings up the form, the end starts as today.
    if (doDialog)
        setBisOffen();
    updateControls();
    resize(460, 320);
}

// Prefers the connection passed in and falls back to the data module's. It raises rather than
// return null, so callers can use the reference directly.
TConnection& TForm_DLG_KuZu_Leistung::conn() const
{
    TConnection* c = m_conn ? m_conn : DMConnection();
    if (!c)
        throw Exception(QStringLiteral("Keine Verbindung zur Datenbank."));
    return *c;
}

// Adds one grid row per visit found, together with one entry in m_rkvIDs and one in m_verlaufIDs.
// Uebernehmen uses the row number as index into both lists, so the grid must not be sorted or have
// rows removed on its own. Two visits on the same prescription give two rows.
void TForm_DLG_KuZu_Leistung::loadLeistungen()
{
    QStringList quoted;
    for (const QString& id : VIDs.split(QLatin1Char(','), Qt::SkipEmptyParts))
        quoted << sqlfString(id.trimmed(), true);
    // An empty IN () is not valid SQL. Returning here leaves the lists empty, and DoIt then ends
    // with false.
    if (quoted.isEmpty())
        return;
    const QString location = QString::number(StID);
    const TSqlRows visits =
        conn().Select(QStringLiteral("SELECT RKV_ID, Verlauf_ID FROM tab_besuchsverlauf WHERE "
                                     "StandortID = ") +
                      location + QStringLiteral(" AND Verlauf_ID IN (") + quoted.join(QLatin1Char(',')) +
                      QStringLiteral(") ORDER BY Datum"));
    // Setting the cells emits itemChanged, which must not reach the handler while rows are half
    // filled.
    const QSignalBlocker block(Grid_Leistungen);
    for (const QVariantList& v : visits.Rows) {
        const QString rkv = v.at(0).toString();
        m_rkvIDs << rkv;
        m_verlaufIDs << v.at(1).toString();
        // The id prefix picks the table: "VG" reads the contract's model name, anything else is
        // looked up as a prescription, whose name comes from the catalogue entry with the latest
        // GueltigAb.
        const bool contract = rkv.startsWith(QLatin1String("VG"));
        const QString sql =
            contract ? QStringLiteral(
                           "SELECT Modellname, GueltigAb, GueltigBis FROM tab_vertraege WHERE Rezept_ID = ")
                     : QStringLiteral(
                           "SELECT (SELECT h.Bezeichnung FROM tab_hmk_rehakatalog h WHERE h.RehaKatNr = "
                           "r.RehaKatNr AND h.RehaPosNr = r.RehaPosNr ORDER BY h.GueltigAb DESC LIMIT 1), "
                           "r.GueltigAb, r.GueltigBis FROM tab_rezepte r WHERE r.Rezept_ID = ");
        const TSqlRows details =
            conn().Select(sql + sqlfString(rkv, true) + QStringLiteral(" AND StandortID = ") + location);
        QString name;
        QVariant ab;
        QVariant bis;
        if (!details.Rows.isEmpty()) {
            name = details.Rows.first().at(0).toString();
            ab = details.Rows.first().at(1);
            bis = details.Rows.first().at(2);
        }
        // Covers both a missing row and an empty name. The prefix still tells "FR" and "RR" apart;
        // other ids, contracts included, get the placeholder.
        if (name.isEmpty())
            name = rkv.startsWith(QLatin1String("FR"))   ? QStringLiteral("Funktionstraining")
                   : rkv.startsWith(QLatin1String("RR")) ? QStringLiteral("Rehasport")
                                                         : QStringLiteral("<unb. Leistung>");
        const int row = Grid_Leistungen->rowCount();
        Grid_Leistungen->insertRow(row);
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(Qt::Unchecked);
        Grid_Leistungen->setItem(row, 0, check);
        Grid_Leistungen->setItem(row, 1, new QTableWidgetItem(name));
        Grid_Leistungen->setItem(row, 2, new QTableWidgetItem(dateText(ab)));
        Grid_Leistungen->setItem(row, 3, new QTableWidgetItem(dateText(bis)));
    }
}

// An empty end field is what Uebernehmen turns into a NullDate end, meaning an open period.
void TForm_DLG_KuZu_Leistung::setBisOffen()
{
    DT_TO->clear();
    updateControls();
}

// Gives the first checked row, or -1 when none is checked; callers must test for that before
// indexing the id lists.
int TForm_DLG_KuZu_Leistung::checkedRow() const
{
    for (int r = 0; r < Grid_Leistungen->rowCount(); ++r)
        if (Grid_Leistungen->item(r, 0)->checkState() == Qt::Checked)
            return r;
    return -1;
}

// Shows the date fields only for a chosen period and enables OK once a period type and a row are
// set. Signals are connected to it before Button_OK is created, so constructor code in between
// must not toggle a radio button or change the end date.
void TForm_DLG_KuZu_Leistung::updateControls()
{
    const bool zeitraum = Radio_Zeitraum->isChecked();
    DT_FROM->setVisible(zeitraum);
    DT_TO->setVisible(zeitraum);
    Button_ZeitraumOffen->setVisible(zeitraum);
    const bool choice = Radio_NurHeute->isChecked() || Radio_AbHeute->isChecked() || zeitraum;
    Button_OK->setEnabled(choice && checkedRow() >= 0);
}

int TForm_DLG_KuZu_Leistung::ShowModal()
{
    return exec() == mrOk ? mrOk : mrCancel;
}

// Writes PeriodFrom and PeriodTo before checking them, so after a false result they may hold
// refused values; DoIt reads them only after mrOk.
bool TForm_DLG_KuZu_Leistung::Uebernehmen()
{
    if (Radio_NurHeute->isChecked()) {
        PeriodFrom = m_today;
        PeriodTo = m_today;
    } else if (Radio_AbHeute->isChecked()) {
        PeriodFrom = m_today;
        PeriodTo = NullDate;
    } else if (Radio_Zeitraum->isChecked()) {
        PeriodFrom = fromQDate(DT_FROM->date());
        PeriodTo = DT_TO->IsEmpty() ? NullDate : fromQDate(DT_TO->date());
    } else {
        ShowMessage(QStringLiteral("Bitte erst eine Zuordnung vornehmen!"));
        return false;
    }
    if (IsNullDate(PeriodFrom)) {
        ShowMessage(QStringLiteral("Bitte ein Startdatum angeben!"));
        return false;
    }
    // An open end passes, and so does a single day. From 10.03. to 09.03. is refused, from 10.03.
    // to 10.03. is accepted.
    if (!IsNullDate(PeriodTo) && PeriodFrom > PeriodTo) {
        ShowMessage(QStringLiteral("Bitte einen gültigen Zeitraum auswählen!"));
        return false;
    }
    const int row = checkedRow();
    if (row < 0) {
        ShowMessage(QStringLiteral("Bitte erst eine Leistung auswählen!"));
        return false;
    }
    // Stands before the selection and done(), so a raise leaves the earlier selection and the open
    // form as they were.
    CheckRecordKey(m_rkvIDs.at(row)); // raises for a malformed id
    selectedRKV_ID = m_rkvIDs.at(row);
    selectedVerlauf_ID = m_verlaufIDs.at(row);
    done(mrOk);
    return true;
}

// Returns false without a message when no visit was loaded or the user cancels the form.
bool TForm_DLG_KuZu_Leistung::DoIt()
{
    if (m_verlaufIDs.isEmpty())
        return false;
    // With several visits Ctrl is not asked at all. An unset CtrlGedrueckt counts as not pressed.
    if (doDialog || (CtrlGedrueckt && CtrlGedrueckt())) {
        if (ShowModal() != mrOk)
            return false;
    } else {
        // Exactly one visit is left here, as the list is not empty and doDialog is false; it gets
        // a one-day period.
        selectedRKV_ID = m_rkvIDs.first();
        selectedVerlauf_ID = m_verlaufIDs.first();
        PeriodFrom = m_today;
        PeriodTo = m_today;
    }
    TBesuchKurszuordnung z;
    z.StandortID = StID;
    z.RKV_ID = selectedRKV_ID;
    z.Verlauf_ID = selectedVerlauf_ID;
    z.Serien_ID = Serien_ID;
    z.KursBeginn = AKursBeginn;
    z.Ab = PeriodFrom;
    // A NullDate here stands for an assignment without an end, as chosen by "Ab Heute" or an empty
    // end field.
    z.Bis = PeriodTo;
    try {
        if (!InteractiveSave(conn(), KursGesperrtText(), [&] { OrdneBesuchKursZu(conn(), z); }))
            return false;
    } catch (const Exception& e) {
        MessageDlg(
            QStringLiteral("Die Kurszuordnung konnte nicht gespeichert werden, es wurde nichts geändert.\n") +
                e.Message(),
            mtError, mbOK);
        return false;
    }
    // Kept outside the try block: the assignment is already saved, so an error while announcing it
    // must not be reported as "nichts geändert".
    MeldeKurszuordnungen(conn(), StID, {z.RKV_ID});
    return true;
}
