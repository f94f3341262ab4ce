/*
 * Shows how far a prescription has been billed and lets the user choose the kind and date of its
 * next provision. The frame is keyed by prescription and location, and its load fills two
 * in-memory datasets: one row of key figures and the timeline behind the grid. The dialog hosts
 * the frame and takes its labels and checks from the key figures, so the frame must be keyed and
 * loaded before the dialog is shown. A change of mode or date counts the attendances again in the
 * database. The button only checks and closes with a result code; GetArModus and ARDatum give the
 * choice.
 */
#include "billing/bereitstellung.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdatetimeedit.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/colors.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "prescriptions/arstufe.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

// "After the end of the day of the last billed period" as a condition on v.Datum.
QString nachLetzterARSQL()
{
    // Needs a surrounding statement that names the prescription r and the attendance v. Only rows
    // of stage TA or EA move the boundary. With a last AR_Bis of 2024-03-31, an attendance on that
    // day at 18:00 is already covered and one on 2024-04-01 at 08:00 is new. Without such a row
    // the fallback of 1900 makes every later attendance new.
    return QStringLiteral(
        "v.Datum > CONCAT(IFNULL((SELECT MAX(a.AR_Bis) FROM tab_rezepte_ar a WHERE "
        "a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN (\"TA\",\"EA\")),"
        "\"1900-01-01\"),\" 23:59:59\")");
}

// Builds a scalar subselect over the attendances of the outer row r, so it works only inside a
// statement with that alias. The extra condition is appended as it stands and must bring its own
// leading AND.
QString besucheSQL(const QString& what, const QString& extra = QString())
{
    // The mask 126 is 2+4+8+16+32+64, so a row counts when at least one of these bits is set: a
    // Leistung of 1 gives 0 and drops out, 3 gives 2 and counts. The forced index must exist under
    // this name or the statement fails.
    return QStringLiteral("(SELECT ") + what +
           QStringLiteral(
               " FROM tab_besuchsverlauf v FORCE INDEX (LeistungDatum) WHERE v.RKV_ID=r.Rezept_ID AND "
               "v.StandortID=r.StandortID AND (v.Leistung&126)") +
           extra + QLatin1Char(')');
}

} // namespace

// --- timeline ---

TFrame_Rezept_Abrechnung_Verlauf::TFrame_Rezept_Abrechnung_Verlauf(QWidget* AOwner) : QFrame(AOwner)
{
    setObjectName(QStringLiteral("Frame_Rezept_Abrechnung_Verlauf"));
    ClientDataSet_AR_Info.Name = QStringLiteral("ClientDataSet_AR_Info");
    ClientDataSet_AR_Verlauf.Name = QStringLiteral("ClientDataSet_AR_Verlauf");
    DataSource_AR_Verlauf.SetDataSet(&ClientDataSet_AR_Verlauf);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new TOstraDevDbGrid(this);
    m_grid->setObjectName(QStringLiteral("OstraDevDbGrid_AR_Verlauf"));
    m_grid->SetReadOnly(true);
    m_grid->SetOptions(m_grid->Options() | dgRowSelect);
    // The grid also works without the data module; it then just gets no designer.
    if (DM)
        m_grid->SetDesigner(&DM->OstraDevDbGridDesigner_Global);
    m_grid->SetDataSource(&DataSource_AR_Verlauf);
    m_grid->Columns().Add(QStringLiteral("Datum"), QStringLiteral("Datum"), 80);
    TOstraDevColumn* aktion = m_grid->Columns().Add(QStringLiteral("Aktion"), QStringLiteral("Aktion"), 300);
    aktion->SetAutoWidth(true);
    aktion->SetTextEllipsis(true);
    // The action takes what the date leaves; a long one ends in "…" and shows whole on a hover.
    m_grid->SetFitColumnsToWidth(true);
    // The colour has to be set before the default drawing, which paints the cell with it. The flag
    // is read through DrawFieldValue because the row being drawn need not be the current one.
    m_grid->OnDrawColumnCell = [](TOstraDevDbGrid* sender, const QRect& rect, int dataCol,
                                  TOstraDevColumn* column, TGridDrawState state) {
        if (sender->DrawFieldValue(QStringLiteral("istFehler")).toBool())
            sender->Canvas().FontColor = clRed;
        sender->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    layout->addWidget(m_grid);
}

TFrame_Rezept_Abrechnung_Verlauf::TFrame_Rezept_Abrechnung_Verlauf(QWidget* AOwner, const QString& ARezept_ID,
                                                                   int AStID)
    : TFrame_Rezept_Abrechnung_Verlauf(AOwner)
{
    // The delegated constructor has finished by now, so the destructor still runs when this throws
    // and detaches the grid. A valid key only gets stored here; the timeline stays empty until
    // Load_AR_Verlauf is called.
    if (!Set_Rezept_Key(ARezept_ID, AStID))
        throw Exception(QStringLiteral("invalid key\n\r(") + QString::number(AStID) +
                        sqlfString(ARezept_ID, true) + QLatin1Char(')'));
}

TFrame_Rezept_Abrechnung_Verlauf::~TFrame_Rezept_Abrechnung_Verlauf()
{
    // The grid is a child widget and is deleted by the base class only after the members are gone.
    // Without this line it would still point to the destroyed data source.
    m_grid->SetDataSource(nullptr);
}

bool TFrame_Rezept_Abrechnung_Verlauf::Set_Rezept_Key(const QString& ARezept_ID, int AStID)
{
    // The location must be positive and the id exactly ten characters long. A refused key leaves
    // the previous one in place.
    if (AStID < 1 || ARezept_ID.size() != 10)
        return false;
    m_rezeptID = ARezept_ID;
    m_stID = AStID;
    return true;
}

// Appends one line to the timeline, with three outcomes. A null pointer as Datum means a line that
// needs no date: Text is shown without one. A field holding a date gives Text with that date. A
// field that is null marks missing data: TextOhneDatum is shown as an error.
void TFrame_Rezept_Abrechnung_Verlauf::addLine(const TField* Datum, const QString& Text,
                                               const QString& TextOhneDatum, int MsgType)
{
    TClientDataSet& v = ClientDataSet_AR_Verlauf;
    v.Append();
    v.FieldByName(QStringLiteral("lfd")).SetAsInteger(++m_lfd);
    v.FieldByName(QStringLiteral("MsgType")).SetAsInteger(MsgType);
    if (Datum && Datum->IsNull()) {
        v.FieldByName(QStringLiteral("Aktion")).SetAsString(TextOhneDatum);
        v.FieldByName(QStringLiteral("istFehler")).SetAsBoolean(true);
        // Only error lines get a cnt, which is what sorts them behind the others. If the issue
        // date (lfd 1) and the approval (lfd 3) are missing, they get cnt 1 and 2 and move below
        // the remaining lines.
        v.FieldByName(QStringLiteral("cnt")).SetAsInteger(++m_fehlerCnt);
    } else {
        // The time of day is cut off, as the timeline shows days.
        if (Datum)
            v.FieldByName(QStringLiteral("Datum")).SetAsDateTime(DateOf(Datum->AsDateTime()));
        v.FieldByName(QStringLiteral("Aktion")).SetAsString(Text);
        v.FieldByName(QStringLiteral("istFehler")).SetAsBoolean(false);
    }
    v.Post();
}

// Reads the stored key afresh from the database and rebuilds both datasets, so it can be called
// again after a change. It returns false without a connection or when the prescription is not
// found; both datasets then keep what they held before.
bool TFrame_Rezept_Abrechnung_Verlauf::Load_AR_Verlauf()
{
    TConnection* conn = DMConnection();
    if (!conn)
        return false;
    TADOQuery q(conn);
    q.LockType = ltReadOnly;
    // cTNall counts all attendances of the prescription, cTNnew only those after the last billed
    // period; neither has an upper date limit. The left join keeps a prescription without a
    // matching insurer row, whose IK_Nummer is then null.
    q.SQL = QStringList{
        QStringLiteral("SELECT r.Rezept_ID, r.StandortID Standort_ID, r.Ausstellungsdatum, "
                       "r.ErfassungDatum Erfassungdatum, r.AbgebrochenAm, r.GueltigAb, r.GueltigBis,"),
        QStringLiteral(" ") + besucheSQL(QStringLiteral("COUNT(*)")) + QStringLiteral(" cTNall,"),
        QStringLiteral(" ") +
            besucheSQL(QStringLiteral("COUNT(*)"), QStringLiteral(" AND ") + nachLetzterARSQL()) +
            QStringLiteral(" cTNnew,"),
        QStringLiteral(" r.Anzahl cAnzahl, i.IK_Nummer"),
        QStringLiteral("FROM tab_rezepte r LEFT JOIN tab_iknummern i ON i.IK_lfd=r.IK_lfd AND "
                       "i.Standort_ID=r.StandortID"),
        QStringLiteral("WHERE r.Rezept_ID=") + sqlfString(m_rezeptID, true) +
            QStringLiteral(" AND r.StandortID=") + QString::number(m_stID)};
    q.Open();
    if (q.IsEmpty())
        return false;

    TClientDataSet& info = ClientDataSet_AR_Info;
    info.Close();
    info.FieldDefs().Clear();
    info.FieldDefs().Add(QStringLiteral("Rezept_ID"), ftString, 10);
    info.FieldDefs().Add(QStringLiteral("Standort_ID"), ftInteger);
    info.FieldDefs().Add(QStringLiteral("IK_Nummer"), ftString, 9);
    info.FieldDefs().Add(QStringLiteral("cTNall"), ftInteger);
    info.FieldDefs().Add(QStringLiteral("cTNnew"), ftInteger);
    info.FieldDefs().Add(QStringLiteral("cAnzahl"), ftInteger);
    info.FieldDefs().Add(QStringLiteral("GueltigAb"), ftDate);
    info.FieldDefs().Add(QStringLiteral("GueltigBis"), ftDate);
    info.FieldDefs().Add(QStringLiteral("AbgebrochenAm"), ftDate);
    info.CreateDataSet();
    info.Append();
    // Values are copied by field name, so each field defined above needs a column or alias of the
    // same name in the query. That is the reason for aliases such as Standort_ID and cAnzahl.
    for (const QString& name : info.FieldNames())
        info.FieldByName(name).SetValue(q.FieldByName(name).Value());
    info.Post();

    TClientDataSet& v = ClientDataSet_AR_Verlauf;
    v.Close();
    // A previous load left an index on cnt and lfd. It goes before the field definitions are
    // cleared, and the lines below are appended unsorted.
    v.SetIndexFieldNames(QString());
    v.FieldDefs().Clear();
    v.FieldDefs().Add(QStringLiteral("cnt"), ftInteger);
    v.FieldDefs().Add(QStringLiteral("lfd"), ftInteger);
    v.FieldDefs().Add(QStringLiteral("Datum"), ftDate);
    v.FieldDefs().Add(QStringLiteral("Aktion"), ftString, 255);
    v.FieldDefs().Add(QStringLiteral("istFehler"), ftBoolean);
    v.FieldDefs().Add(QStringLiteral("MsgType"), ftSmallint);
    v.FieldDefs().Add(QStringLiteral("Rezept_ID"), ftString, 10);
    v.FieldDefs().Add(QStringLiteral("Standort_ID"), ftInteger);
    v.FieldDefs().Add(QStringLiteral("Ar_Bis"), ftDate);
    v.FieldDefs().Add(QStringLiteral("cArDone"), ftInteger);
    v.FieldDefs().Add(QStringLiteral("Stufe"), ftString, 10);
    v.FieldDefs().Add(QStringLiteral("BN"), ftString, 10);
    v.FieldDefs().Add(QStringLiteral("RN"), ftString, 21);
    v.FieldDefs().Add(QStringLiteral("ATN"), ftInteger);
    v.CreateDataSet();
    // Both counters restart with each load, so that lfd and cnt begin at 1 again.
    m_fehlerCnt = 0;
    m_lfd = 0;
    // The grid stays disconnected while the lines are added one by one and follows again at
    // EnableControls.
    v.DisableControls();
    // This and the next two calls each give a line in any case, since a missing date is itself
    // worth reporting.
    addLine(&q.FieldByName(QStringLiteral("Ausstellungsdatum")),
            QStringLiteral("Die Verordnung wurde ausgestellt"),
            QStringLiteral("Das Ausstellungsdatum ist nicht angegeben"), 0);
    addLine(&q.FieldByName(QStringLiteral("Erfassungdatum")), QStringLiteral("Die Verordnung wurde angelegt"),
            QStringLiteral("<interner Fehler> kein Erfassungsdatum angegeben"), 0);
    addLine(&q.FieldByName(QStringLiteral("GueltigAb")), QStringLiteral("Die Kostenübernahme ist erfolgt"),
            QStringLiteral("Kostenübernahme nicht angegeben"), 0);
    // A training that was not broken off is the normal case, so a null date must not reach
    // addLine, where it would become an error line. The empty alternative text is therefore never
    // shown.
    if (!q.FieldByName(QStringLiteral("AbgebrochenAm")).IsNull())
        addLine(&q.FieldByName(QStringLiteral("AbgebrochenAm")),
                QStringLiteral("Das Training wurde abgebrochen"), QString(), 0);

    TADOQuery ar(conn);
    ar.LockType = ltReadOnly;
    // cArDone numbers the billings by counting the TA and EA rows up to and including this
    // AR_Datum. With billings on 31.01. and 28.02. the second line reads "2. Abrechnung"; two on
    // the same date share the higher number. The order by date also decides which provision is
    // kept below.
    ar.SQL = QStringList{
        QStringLiteral("SELECT ra.AR_Datum,"),
        QStringLiteral(" (SELECT COUNT(*) FROM tab_rezepte_ar b WHERE b.Rezept_ID=ra.Rezept_ID AND "
                       "b.Standort_ID=ra.Standort_ID AND b.Stufe IN (\"TA\",\"EA\") AND "
                       "b.AR_Datum<=ra.AR_Datum) cArDone,"),
        QStringLiteral(" ra.AR_Bis, ra.Stufe, ra.BN, ra.RN, ra.Storno, ra.ATN"),
        QStringLiteral("FROM tab_rezepte_ar ra"),
        QStringLiteral("WHERE ra.Rezept_ID=") + sqlfString(m_rezeptID, true) +
            QStringLiteral(" AND ra.Standort_ID=") + QString::number(m_stID),
        QStringLiteral("ORDER BY ra.AR_Datum, ra.AR_Bis")};
    ar.Open();
    // A provision is remembered instead of added. Rows come in date order, so a later one replaces
    // an earlier one and at most one such line appears.
    QString bereit;
    for (; !ar.Eof(); ar.Next()) {
        const TField& datum = ar.FieldByName(QStringLiteral("AR_Datum"));
        const QString suffix =
            QStringLiteral(" bis zum ") + ar.FieldByName(QStringLiteral("AR_Bis")).AsString() +
            QStringLiteral(" - ") + ar.FieldByName(QStringLiteral("ATN")).AsString() + QStringLiteral(" TN") +
            QStringLiteral(" - BN:") + sqlfString(ar.FieldByName(QStringLiteral("BN")).AsString(), true) +
            QStringLiteral(" ") + QStringLiteral(" - RN:") +
            sqlfString(ar.FieldByName(QStringLiteral("RN")).AsString(), true);
        switch (GetARStufe(ar)) {
        case arsBereitTA:
            bereit = QStringLiteral("Bereitgestellt zur Abrechnung zum ") + datum.AsString();
            break;
        case arsBereitEA:
            bereit = QStringLiteral("Bereitgestellt zur Endabrechnung zum ") + datum.AsString();
            break;
        // Both texts are the same here and in the next cases: a row without its date keeps its
        // full wording and is only marked as an error.
        case arsTA:
            addLine(&datum,
                    ar.FieldByName(QStringLiteral("cArDone")).AsString() + QStringLiteral(". Abrechnung") +
                        suffix,
                    ar.FieldByName(QStringLiteral("cArDone")).AsString() + QStringLiteral(". Abrechnung") +
                        suffix,
                    1);
            break;
        case arsEA:
            addLine(&datum, QStringLiteral("Endabgerechnet") + suffix,
                    QStringLiteral("Endabgerechnet") + suffix, 1);
            break;
        // A cancellation is dated by its Storno field, not by the AR_Datum of the billing it
        // cancels. The line still stands where the AR_Datum put it, because the sort does not look
        // at the shown date.
        case arsStorno:
            addLine(&ar.FieldByName(QStringLiteral("Storno")),
                    QStringLiteral("Stornierung einer Abrechnung") + suffix,
                    QStringLiteral("Stornierung einer Abrechnung") + suffix, 1);
            break;
        default:
            addLine(&datum, QStringLiteral("<interner Fehler>"), QStringLiteral("<interner Fehler>"), 1);
            break;
        }
    }
    // The null pointer keeps this line from counting as an error, as its date is already in the
    // text. Added last, it stands below the dated lines and above the missing dates.
    if (!bereit.isEmpty())
        addLine(nullptr, bereit, bereit, 1);
    // Lines without a number in the order added, then the missing dates in their order.
    v.SetIndexFieldNames(QStringLiteral("cnt;lfd"));
    v.First();
    v.EnableControls();
    return true;
}

// --- provision dialog ---

TFORM_Dlg_VO_Bereitstellung::TFORM_Dlg_VO_Bereitstellung(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("FORM_Dlg_VO_Bereitstellung"));
    setWindowTitle(QStringLiteral("Bereitstellung"));
    setModal(true);
    resize(560, 480);
    auto* layout = new QVBoxLayout(this);
    Frame_Verlauf = new TFrame_Rezept_Abrechnung_Verlauf(this);
    layout->addWidget(Frame_Verlauf, 1);

    RadioGroup_ArArt = new QGroupBox(QStringLiteral(" Bereitstellen zur "), this);
    RadioGroup_ArArt->setObjectName(QStringLiteral("RadioGroup_ArArt"));
    ButtonGroup_ArArt = new QButtonGroup(this);
    auto* radios = new QVBoxLayout(RadioGroup_ArArt);
    // The position in this list becomes the button id and so the mode that GetArModus returns: 0
    // interim billing, 1 regular final billing, 2 final billing after a break-off. SelectArModus,
    // RefreshLabels and the checks of the button compare with these numbers, so a new entry
    // belongs at the end.
    const QStringList items = {QStringLiteral("Zwischenabrechnung zum angegebenen Datum"),
                               QStringLiteral("reguläre Endabrechnung"),
                               QStringLiteral("Endabrechnung mit Abbruch der Durchführung")};
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], RadioGroup_ArArt);
        radio->setObjectName(QStringLiteral("RadioButton_ArArt%1").arg(i));
        ButtonGroup_ArArt->addButton(radio, i);
        radios->addWidget(radio);
    }
    layout->addWidget(RadioGroup_ArArt);

    auto* dateRow = new QHBoxLayout;
    auto* dateLabel = new QLabel(QStringLiteral("Abrechnungsdatum:"), this);
    DateTimePicker_AR_Datum = new TOstraDevDateTimeEdit(this, TDateTimeField::Date);
    DateTimePicker_AR_Datum->setObjectName(QStringLiteral("DateTimePicker_AR_Datum"));
    DateTimePicker_AR_Datum->setMinimumDate(QDate(2000, 1, 1));
    DateTimePicker_AR_Datum->setMaximumDate(QDate(2999, 12, 31));
    DateTimePicker_AR_Datum->setCalendarPopup(true);
    DateTimePicker_AR_Datum->setAutoFillBackground(true);
    dateRow->addWidget(dateLabel);
    dateRow->addWidget(DateTimePicker_AR_Datum);
    dateRow->addStretch(1);
    layout->addLayout(dateRow);

    // Caption and value go into the members passed by reference, so that RefreshLabels can later
    // set the values and reword the Label_TnBis caption.
    const auto labelRow = [this, layout](QLabel*& caption, QLabel*& value, const QString& text,
                                         const char* name, const char* valueName) {
        auto* row = new QHBoxLayout;
        caption = new QLabel(text, this);
        caption->setObjectName(QString::fromLatin1(name));
        value = new QLabel(this);
        value->setObjectName(QString::fromLatin1(valueName));
        row->addWidget(caption);
        row->addWidget(value);
        row->addStretch(1);
        layout->addLayout(row);
    };
    labelRow(Label_TN_seit, Label_TN_seit_Wert, QStringLiteral("Teilnahmen seit der letzten AR: "),
             "Label_TN_seit", "Label_TN_seit_Wert");
    labelRow(Label_TnBis, Label_TN_AR, QStringLiteral("Teilnahmen bis zum Abbruch des Trainings:"),
             "Label_TnBis", "Label_TN_AR");
    Label_Fkt6W =
        new QLabel(QStringLiteral("Achtung: Letzte Teilnahme mehr als 6 Wochen vor Abrechnung"), this);
    Label_Fkt6W->setObjectName(QStringLiteral("Label_Fkt6W"));
    Label_Fkt6W->setStyleSheet(QStringLiteral("color: red"));
    Label_Fkt6W->hide();
    layout->addWidget(Label_Fkt6W);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_Bereitstellen = new QPushButton(QStringLiteral("Zur Abrechnung bereitstellen"), this);
    Button_Bereitstellen->setObjectName(QStringLiteral("Button_Bereitstellen"));
    Button_Bereitstellen->setDefault(true);
    buttons->addWidget(Button_Bereitstellen);
    layout->addLayout(buttons);

    // idClicked comes only from a user's click. The setChecked in SelectArModus does not raise it,
    // so the two do not call each other in a loop.
    connect(ButtonGroup_ArArt, &QButtonGroup::idClicked, this, [this](int id) { SelectArModus(id); });
    // Each change of the date runs the counting query of RefreshLabels again.
    connect(DateTimePicker_AR_Datum, &QDateTimeEdit::dateChanged, this, [this] { RefreshLabels(); });
    connect(Button_Bereitstellen, &QPushButton::clicked, this, [this] { Button_BereitstellenClick(); });
}

TFORM_Dlg_VO_Bereitstellung::~TFORM_Dlg_VO_Bereitstellung() = default;

// A null date is ignored and the picker keeps its value. A real change raises dateChanged and
// thereby refreshes the labels, unless the signals are blocked.
void TFORM_Dlg_VO_Bereitstellung::SetARDatum(TDateTime Value)
{
    if (!IsNullDate(Value))
        DateTimePicker_AR_Datum->setDate(ToQDate(Value));
}

TDateTime TFORM_Dlg_VO_Bereitstellung::ARDatum() const
{
    return FromQDate(DateTimePicker_AR_Datum->date());
}

int TFORM_Dlg_VO_Bereitstellung::GetArModus() const
{
    // Returns -1 as long as no mode is checked, which is the state before the dialog is first
    // shown.
    return ButtonGroup_ArArt->checkedId();
}

// Serves the clicks as well as the preselection on showing, which is why it also checks the button
// itself. An index without a button leaves the selection as it is.
void TFORM_Dlg_VO_Bereitstellung::SelectArModus(int Index)
{
    if (QAbstractButton* button = ButtonGroup_ArArt->button(Index))
        button->setChecked(true);
    // The regular final billing brings its own date if FGestern is set; the other modes keep the
    // date in the picker. The signal is blocked because the refresh below would otherwise run
    // twice.
    if (Index == 1 && !IsNullDate(FGestern)) {
        const QSignalBlocker blocker(DateTimePicker_AR_Datum);
        SetARDatum(FGestern);
    }
    RefreshLabels();
}

void TFORM_Dlg_VO_Bereitstellung::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. The user's mode must survive that, so only a show from the program resets it to 0.
    if (!event->spontaneous())
        SelectArModus(0);
}

// Escape and closing the window end up here. The caller gets mrCancel and can compare it with the
// other mr codes.
void TFORM_Dlg_VO_Bereitstellung::reject()
{
    done(mrCancel);
}

// Recounts the attendances for the chosen date and derives from them the labels, the warning, the
// colour of the date and whether the button can be used. Without loaded key figures nothing is
// changed.
void TFORM_Dlg_VO_Bereitstellung::RefreshLabels()
{
    TClientDataSet& info = Frame_Verlauf->ClientDataSet_AR_Info;
    if (!info.Active() || info.IsEmpty())
        return;
    Label_TN_seit_Wert->setText(info.FieldByName(QStringLiteral("cTNnew")).AsString());
    // The count ends at the earlier of billing date and break-off. With a billing date of 31.03.
    // and a break-off on 15.03. it runs to the end of 15.03.; with a break-off on 31.03. or later
    // the billing date applies and the caption says so.
    TDateTime ende = ARDatum();
    const TField& abbruch = info.FieldByName(QStringLiteral("AbgebrochenAm"));
    if (!abbruch.IsNull() && abbruch.AsDateTime() < ende) {
        Label_TnBis->setText(QStringLiteral("Teilnahmen bis zum Abbruch des Trainings:"));
        ende = abbruch.AsDateTime();
    } else {
        Label_TnBis->setText(QStringLiteral("Teilnahmen bis zum gewählten Abrechnungsdatum:"));
    }
    TADOQuery q(DMConnection());
    q.LockType = ltReadOnly;
    // The attendance conditions stand in the join and not in the WHERE clause, so the prescription
    // row remains even if none matches. The count is then 0 and LTN null.
    q.SQL = QStringList{
        QStringLiteral("SELECT COUNT(v.Verlauf_ID) c, MAX(v.Datum) LTN, CURDATE() Heute"),
        QStringLiteral("FROM tab_rezepte r LEFT JOIN tab_besuchsverlauf v FORCE INDEX (LeistungDatum) "
                       "ON v.RKV_ID=r.Rezept_ID AND v.StandortID=r.StandortID AND (v.Leistung&126) "
                       "AND ") +
            nachLetzterARSQL() + QStringLiteral(" AND v.Datum<=") + sqlfDayEnd(true, ende),
        QStringLiteral("WHERE r.Rezept_ID=") + sqlfString(Frame_Verlauf->Rezept_ID(), true) +
            QStringLiteral(" AND r.StandortID=") + QString::number(Frame_Verlauf->StID())};
    q.Open();
    const int count = q.FieldByName(QStringLiteral("c")).AsInteger();
    Label_TN_AR->setText(QString::number(count));
    // Without an attendance in the period there is nothing to bill, so this holds for all three
    // modes.
    Button_Bereitstellen->setEnabled(count > 0);
    const TDateTime ltn = FieldAsDateTimeOrNaN(&q.FieldByName(QStringLiteral("LTN")));
    const TDateTime datum = ARDatum();
    bool warn = false;
    if (!IsNullDate(ltn)) {
        // Days are turned into milliseconds and divided by those of a week, then rounded down to
        // whole weeks. A gap of 48 days gives 6 and no warning, a full 49 days gives 7 and warns.
        // The absolute value covers an attendance later on the billing day itself, as the chosen
        // date has no time. Only ids with F in the interim mode are concerned.
        const double weeks = std::floor(std::abs(datum - ltn) * 86400000.0 / 604800000.0);
        warn = weeks > 6 && Frame_Verlauf->Rezept_ID().startsWith(QLatin1Char('F')) && GetArModus() == 0;
    }
    Label_Fkt6W->setVisible(warn);
    // Today comes from the database server, so a wrong clock on the workstation does not matter.
    m_future = datum > FieldAsDateTimeOrNaN(&q.FieldByName(QStringLiteral("Heute")));
    QPalette palette = DateTimePicker_AR_Datum->palette();
    // The picker's palette keeps the red of an earlier call, so the normal colour is taken from
    // the dialog.
    palette.setColor(QPalette::Base, m_future ? QColor(Qt::red) : this->palette().color(QPalette::Base));
    DateTimePicker_AR_Datum->setPalette(palette);
}

// Checks whether the chosen mode fits the prescription. A failed check shows a message and leaves
// the dialog open, so that mode or date can be corrected. Nothing is stored here: mrOk tells the
// caller to go on with the choice.
void TFORM_Dlg_VO_Bereitstellung::Button_BereitstellenClick()
{
    TClientDataSet& info = Frame_Verlauf->ClientDataSet_AR_Info;
    const QString id = Frame_Verlauf->Rezept_ID();
    const TDateTime datum = ARDatum();
    const int modus = GetArModus();
    if (info.Active() && !info.IsEmpty()) {
        const int tnAll = info.FieldByName(QStringLiteral("cTNall")).AsInteger();
        const int anzahl = info.FieldByName(QStringLiteral("cAnzahl")).AsInteger();
        // No end of the approval counts as 30.12.1899.
        const TField& bisField = info.FieldByName(QStringLiteral("GueltigBis"));
        const TDateTime gueltigBis = bisField.IsNull() ? 0 : bisField.AsDateTime();
        // The comparison is strict: an approval until 31.03. is not over on a billing date of
        // 31.03. but is on 01.04. A missing end lies before any date the picker allows, so it
        // counts as reached.
        const bool endeErreicht = gueltigBis < datum;
        if (modus == 1) {
            // For these ids only the end of the approval counts, however many attendances there
            // are.
            if (id.startsWith(QLatin1Char('F'))) {
                if (!endeErreicht) {
                    MessageDlg(QStringLiteral("Verordnungsende nicht erreicht!"), mtError, mbOK);
                    return;
                }
            } else if (id.startsWith(QLatin1Char('R'))) {
                // Here either condition is enough. With 48 of 50 attendances and the end still
                // ahead it is refused; with 50 of 50, or once the end has passed, it goes through.
                // tnAll was counted at load time without regard to the chosen date.
                if (tnAll < anzahl && !endeErreicht) {
                    MessageDlg(
                        QStringLiteral("Verordnete Anzahl Teilnahmen nicht erfüllt!\n\rVerordnungsende nicht "
                                       "erreicht!"),
                        mtError, mbOK);
                    return;
                }
            } else {
                MessageDlg(QStringLiteral("<Interner Fehler>"), mtError, mbOK);
                // Another kind of prescription cannot be corrected in this dialog, so it closes,
                // and mrAbort sets this apart from a cancel by the user.
                done(mrAbort);
                return;
            }
        } else if (modus == 2 && info.FieldByName(QStringLiteral("AbgebrochenAm")).IsNull()) {
            MessageDlg(
                QStringLiteral("Ein Abbruchdatum muss gesetzt werden!\r\n\r\nEs wird in der Verordnung auf "
                               "der Seite „Verwaltung“ unter „Abzurechnende Leistung“ eingetragen."),
                mtError, mbOK);
            return;
        }
    }
    done(mrOk);
}
