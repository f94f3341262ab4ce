/*
 * Runs the dialog that edits a contract's term, notice period, renewal and pause, and turns the
 * result into database writes. The dialog works on a single in-memory row: InitDialog creates it,
 * PrepareShow takes a snapshot of it, the handlers check and post edits into it, and done decides
 * whether it counts as changed and may be left. There are two ways in. VertragLaufzeitBearbeiten
 * reads the contract itself and saves while the dialog is still open. EditLaufzeit instead copies
 * a page's contract row in and back out, and StoreLaufzeitChange later writes that row by
 * comparing its old and current values.
 */
#include "contracts/form_dlg_vertrag_laufzeit.h"

#include "components/ostradevdbctrls.h"
#include "contracts/vertragsschreiben.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/colors.h"
#include "platform/connection.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/screenfit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <exception>

namespace {

// These names serve both the dialog's own row and the contract row of a page. copyByName pairs
// columns by name, so a name changed on one side silently drops that value from the copy.
const QString fGueltigAb = QStringLiteral("GueltigAb");
const QString fGueltigBis = QStringLiteral("GueltigBis");
const QString fIstFertig = QStringLiteral("istFertig");
const QString fFertigDatum = QStringLiteral("FertigDatum");
const QString fLaufzeitID = QStringLiteral("Laufzeit_ID");
const QString fKI = QStringLiteral("Laufzeit_KI");
const QString fVI = QStringLiteral("Laufzeit_VI");
const QString fPB = QStringLiteral("Laufzeit_PB");
const QString fPE = QStringLiteral("Laufzeit_PE");
const QString fPG = QStringLiteral("Laufzeit_PG");
const QString fPM = QStringLiteral("Laufzeit_PM");
const QString fPK = QStringLiteral("Laufzeit_PK");

// A date counts as missing both as NullDate and as 0, so the rules below don't have to tell the
// two apart.
bool isSet(TDateTime d)
{
    return !IsNullDate(d) && d != 0;
}

// Cuts off the time of day, so that two values of the same day compare equal and an end dated
// today is not taken for a past one.
TDateTime dayOf(const TField& f)
{
    if (f.IsNull())
        return NullDate;
    const TDateTime d = f.AsDateTime();
    return isSet(d) ? DateOf(d) : NullDate;
}

// Two missing dates are equal even if one is NullDate and the other 0; a missing and a present
// date never are.
bool sameMoment(TDateTime a, TDateTime b)
{
    return isSet(a) == isSet(b) && (!isSet(a) || a == b);
}

// Takes the day from the helper so that the rules don't depend on the workstation's clock; the
// local date is the fallback while there is no helper.
TDateTime serverToday()
{
    return OstraHelper ? OstraHelper->OstraDateToday() : Date();
}

TDateTime serverNow()
{
    return OstraHelper ? OstraHelper->OstraDateTimeNow() : Now();
}

// Throws instead of handing out a null pointer, so callers can use the reference without a check.
TConnection& programConnection()
{
    TConnection* connection = DMConnection();
    if (!connection)
        throw Exception(QStringLiteral("Keine Datenbankverbindung vorhanden."));
    return *connection;
}

// Copies the data columns the two datasets share by name into Target's current row.
void copyByName(const TDataSet& Source, TDataSet& Target)
{
    for (int i = 0; i < Target.FieldCount(); ++i) {
        TField& f = Target.Fields(i);
        // Just stored columns take part, on both sides. Target columns that Source lacks keep
        // their value, which lets EditLaufzeit copy back into a contract row with many more
        // columns.
        if (f.FieldKind() != fkData)
            continue;
        if (const TField* s = Source.FindField(f.FieldName()); s && s->FieldKind() == fkData)
            f.SetValue(s->Value());
    }
}

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Whether a field's value differs from the stored one.
bool fieldChanged(const TField& f)
{
    // Going from null to a value or back is a change, while null on both sides is none. This has
    // to be settled first, because the comparisons further down expect two real values.
    const QVariant old = f.OldValue();
    const QVariant now = f.Value();
    if (isNullValue(old) || isNullValue(now))
        return isNullValue(old) != isNullValue(now);
    // Dates are compared as dates, since their variants need not share one text form. Other types
    // are compared as text, so a number 1 and a string "1" are equal.
    const TFieldType t = f.DataType();
    if (t == ftDate || t == ftDateTime)
        return VariantToDateTime(old) != VariantToDateTime(now);
    return old.toString() != now.toString();
}

// Expects the row to be in edit state already; both callers call edit() first. The mode goes back
// to "0" instead of null, the same value Daten() reports for an empty mode.
void clearPause(TDataSet& ds)
{
    for (const QString& name : {fPB, fPE, fPG, fPK})
        ds.FieldByName(name).Clear();
    ds.FieldByName(fPM).SetAsString(QStringLiteral("0"));
}

// Stores an empty text as null, so that an interval or comment that was removed leaves no empty
// string in the row.
void setText(TField& f, const QString& text)
{
    if (text.isEmpty())
        f.Clear();
    else
        f.SetAsString(text);
}

} // namespace

TFORM_DLG_VERTRAG_LAUFZEIT::TFORM_DLG_VERTRAG_LAUFZEIT(QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow())
{
    setObjectName(QStringLiteral("FORM_DLG_VERTRAG_LAUFZEIT"));
    setWindowTitle(QStringLiteral("Vertragslaufzeit bearbeiten"));
    // Its callers give it longer titles ("Laufzeiteinstellungen bearbeiten"): the title bar keeps
    // room for the whole of each.
    WidenToItsTitle(this);

    // The row is built from these definitions each time InitDialog calls CreateDataSet. Apart from
    // the completion date, the dates are plain days; FertigDatum also carries a time.
    TFieldDefs& defs = ClientDataSet_Laufzeit.FieldDefs();
    defs.Add(fGueltigAb, ftDate);
    defs.Add(fGueltigBis, ftDate);
    defs.Add(fIstFertig, ftInteger);
    defs.Add(fFertigDatum, ftDateTime);
    defs.Add(fLaufzeitID, ftInteger);
    defs.Add(fKI, ftString, 4);
    defs.Add(fVI, ftString, 4);
    defs.Add(fPB, ftDate);
    defs.Add(fPE, ftDate);
    defs.Add(fPG, ftString, 1);
    defs.Add(fPM, ftString, 1);
    defs.Add(fPK, ftString, 255);
    ClientDataSet_Laufzeit.Name = QStringLiteral("ClientDataSet_Laufzeit");
    DataSource_Laufzeit.SetDataSet(&ClientDataSet_Laufzeit);

    TFieldDefs& reasons = ClientDataSet_PauseGruende.FieldDefs();
    reasons.Add(QStringLiteral("PG_KEY"), ftString, 1);
    reasons.Add(QStringLiteral("PG_Value"), ftString, 30);
    ClientDataSet_PauseGruende.Name = QStringLiteral("ClientDataSet_PauseGruende");
    DataSource_PauseGruende.SetDataSet(&ClientDataSet_PauseGruende);

    auto* layout = new QVBoxLayout(this);

    GroupBox_Status = new QGroupBox(QStringLiteral(" Status "), this);
    GroupBox_Status->setObjectName(QStringLiteral("GroupBox_Status"));
    auto* statusLayout = new QHBoxLayout(GroupBox_Status);
    Label_Status = new QLabel(GroupBox_Status);
    Label_Status->setObjectName(QStringLiteral("Label_Status"));
    QFont bold = Label_Status->font();
    bold.setBold(true);
    Label_Status->setFont(bold);
    // Reserves the bold width of the fallback text, so that ShowStatus can switch to it without
    // the label needing more room.
    Label_Status->setMinimumWidth(
        QFontMetrics(bold).horizontalAdvance(QStringLiteral("(unbekannter Vertragsstatus)")));
    Button_Reaktivieren = new QPushButton(QStringLiteral("Reaktivieren"), GroupBox_Status);
    Button_Reaktivieren->setObjectName(QStringLiteral("Button_Reaktivieren"));
    statusLayout->addWidget(Label_Status, 1);
    statusLayout->addWidget(Button_Reaktivieren);
    layout->addWidget(GroupBox_Status);

    const auto picker = [this](QWidget* parent, const char* name, const QString& field) {
        auto* p = new TOstraDevDbDateTimePicker(parent);
        p->setObjectName(QString::fromLatin1(name));
        p->SetFormat(QStringLiteral("dd.MM.yyyy"));
        p->SetDataSource(&DataSource_Laufzeit);
        p->SetDataField(field);
        p->setMinimumWidth(120);
        // The rules look at a date once its edit is done, not at every digit typed.
        p->OnCloseUp = [this](TOstraDevDbDateTimePicker*) { CheckDates(); };
        // An emptied picker is checked at once. Other changes wait until the calendar closes or
        // the editing is finished.
        p->OnChange = [this](TOstraDevDbDateTimePicker* sender) {
            if (sender->IsEmpty())
                CheckDates();
        };
        connect(p, &QDateTimeEdit::editingFinished, this, [this] { CheckDates(); });
        return p;
    };
    const auto unitList = [](QWidget* parent, const char* name) {
        auto* box = new QComboBox(parent);
        box->setObjectName(QString::fromLatin1(name));
        // The position in this list is the unit's number: it is passed to LaufzeitIntervallCode
        // and set from LaufzeitIntervallEinheit. Reordering the entries would change the meaning
        // of stored codes. Index -1 stands for no unit.
        box->addItems({QStringLiteral("Tage"), QStringLiteral("Wochen"), QStringLiteral("Monate"),
                       QStringLiteral("Jahre")});
        box->setCurrentIndex(-1);
        return box;
    };
    const auto countEdit = [](QWidget* parent, const char* name) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QString::fromLatin1(name));
        // Accepts digits or nothing. An empty field is therefore possible, and IntervallChange
        // counts it as 0.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
        edit->setMaximumWidth(60);
        return edit;
    };

    GroupBox_Laufzeit = new QGroupBox(QStringLiteral(" Laufzeit "), this);
    GroupBox_Laufzeit->setObjectName(QStringLiteral("GroupBox_Laufzeit"));
    auto* term = new QGridLayout(GroupBox_Laufzeit);
    DBDateTimePicker_GueltigAb = picker(GroupBox_Laufzeit, "DBDateTimePicker_GueltigAb", fGueltigAb);
    DBDateTimePicker_GueltigBis = picker(GroupBox_Laufzeit, "DBDateTimePicker_GueltigBis", fGueltigBis);
    term->addWidget(new QLabel(QStringLiteral("Gültig ab"), GroupBox_Laufzeit), 0, 0);
    term->addWidget(DBDateTimePicker_GueltigAb, 0, 1, 1, 2);
    term->addWidget(new QLabel(QStringLiteral("Gültig bis"), GroupBox_Laufzeit), 1, 0);
    term->addWidget(DBDateTimePicker_GueltigBis, 1, 1, 1, 2);
    CheckBox_Kuendigung = new QCheckBox(QStringLiteral("Kündigungsfrist"), GroupBox_Laufzeit);
    CheckBox_Kuendigung->setObjectName(QStringLiteral("CheckBox_Kuendigung"));
    Edit_Kuendigung = countEdit(GroupBox_Laufzeit, "Edit_Kuendigung");
    ComboBox_Kuendigung = unitList(GroupBox_Laufzeit, "ComboBox_Kuendigung");
    term->addWidget(CheckBox_Kuendigung, 2, 0);
    term->addWidget(Edit_Kuendigung, 2, 1);
    term->addWidget(ComboBox_Kuendigung, 2, 2);
    CheckBox_Verlaengerung = new QCheckBox(QStringLiteral("autom.  Verlängerung"), GroupBox_Laufzeit);
    CheckBox_Verlaengerung->setObjectName(QStringLiteral("CheckBox_Verlaengerung"));
    Edit_Verlaengerung = countEdit(GroupBox_Laufzeit, "Edit_Verlaengerung");
    ComboBox_Verlaengerung = unitList(GroupBox_Laufzeit, "ComboBox_Verlaengerung");
    term->addWidget(CheckBox_Verlaengerung, 3, 0);
    term->addWidget(Edit_Verlaengerung, 3, 1);
    term->addWidget(ComboBox_Verlaengerung, 3, 2);
    term->setColumnStretch(2, 1);
    layout->addWidget(GroupBox_Laufzeit);

    GroupBox_Pause = new QGroupBox(QStringLiteral(" Vertragspause "), this);
    GroupBox_Pause->setObjectName(QStringLiteral("GroupBox_Pause"));
    auto* pause = new QGridLayout(GroupBox_Pause);
    DBDateTimePicker_PauseBeginn = picker(GroupBox_Pause, "DBDateTimePicker_PauseBeginn", fPB);
    DBDateTimePicker_PauseEnde = picker(GroupBox_Pause, "DBDateTimePicker_PauseEnde", fPE);
    pause->addWidget(new QLabel(QStringLiteral("von"), GroupBox_Pause), 0, 0);
    pause->addWidget(DBDateTimePicker_PauseBeginn, 0, 1);
    pause->addWidget(new QLabel(QStringLiteral("bis"), GroupBox_Pause), 0, 2);
    pause->addWidget(DBDateTimePicker_PauseEnde, 0, 3);
    DBLookupComboBox_PauseGrund = new TDBLookupComboBox(GroupBox_Pause);
    DBLookupComboBox_PauseGrund->setObjectName(QStringLiteral("DBLookupComboBox_PauseGrund"));
    DBLookupComboBox_PauseGrund->SetListSource(&DataSource_PauseGruende);
    DBLookupComboBox_PauseGrund->SetKeyField(QStringLiteral("PG_KEY"));
    DBLookupComboBox_PauseGrund->SetListField(QStringLiteral("PG_Value"));
    DBLookupComboBox_PauseGrund->SetDataSource(&DataSource_Laufzeit);
    DBLookupComboBox_PauseGrund->SetDataField(fPG);
    pause->addWidget(new QLabel(QStringLiteral("Grund"), GroupBox_Pause), 1, 0);
    pause->addWidget(DBLookupComboBox_PauseGrund, 1, 1, 1, 3);
    DBEdit_PauseKommentar = new TDBEdit(GroupBox_Pause);
    DBEdit_PauseKommentar->setObjectName(QStringLiteral("DBEdit_PauseKommentar"));
    DBEdit_PauseKommentar->SetMaxLength(255);
    DBEdit_PauseKommentar->SetDataSource(&DataSource_Laufzeit);
    DBEdit_PauseKommentar->SetDataField(fPK);
    pause->addWidget(new QLabel(QStringLiteral("Bemerkung"), GroupBox_Pause), 2, 0);
    pause->addWidget(DBEdit_PauseKommentar, 2, 1, 1, 3);
    DBCheckBox_PauseModus = new TDBCheckBox(QStringLiteral("Pause verlängert Vertrag"), GroupBox_Pause);
    DBCheckBox_PauseModus->setObjectName(QStringLiteral("DBCheckBox_PauseModus"));
    DBCheckBox_PauseModus->SetValueChecked(QStringLiteral("1"));
    DBCheckBox_PauseModus->SetValueUnchecked(QStringLiteral("0"));
    DBCheckBox_PauseModus->SetDataSource(&DataSource_Laufzeit);
    DBCheckBox_PauseModus->SetDataField(fPM);
    pause->addWidget(DBCheckBox_PauseModus, 3, 1, 1, 3);
    pause->setColumnStretch(3, 1);
    layout->addWidget(GroupBox_Pause);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn_OK = new QPushButton(QStringLiteral("Ok"), this);
    BitBtn_OK->setObjectName(QStringLiteral("BitBtn_OK"));
    BitBtn_OK->setDefault(true);
    BitBtn_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    BitBtn_Abbrechen->setObjectName(QStringLiteral("BitBtn_Abbrechen"));
    buttons->addWidget(BitBtn_OK);
    buttons->addWidget(BitBtn_Abbrechen);
    layout->addLayout(buttons);

    // The signals clicked, textEdited and activated are raised by the user's actions and not by
    // setChecked, setText or setCurrentIndex. That is why the handlers can fill the controls from
    // code without calling themselves again.
    connect(Button_Reaktivieren, &QPushButton::clicked, this, [this] { Button_ReaktivierenClick(); });
    connect(CheckBox_Kuendigung, &QCheckBox::clicked, this, [this] { CheckBox_KuendigungClick(); });
    connect(CheckBox_Verlaengerung, &QCheckBox::clicked, this, [this] { CheckBox_VerlaengerungClick(); });
    connect(Edit_Kuendigung, &QLineEdit::textEdited, this, [this] { IntervallChange(true); });
    connect(ComboBox_Kuendigung, &QComboBox::activated, this, [this] { IntervallChange(true); });
    connect(Edit_Verlaengerung, &QLineEdit::textEdited, this, [this] { IntervallChange(false); });
    connect(ComboBox_Verlaengerung, &QComboBox::activated, this, [this] { IntervallChange(false); });
    connect(BitBtn_OK, &QPushButton::clicked, this, [this] { done(mrOk); });
    // The button leaves with mrAbort, which done passes through without date checks and without
    // asking. Esc and the window's close button go through reject and do ask.
    connect(BitBtn_Abbrechen, &QPushButton::clicked, this, [this] { done(mrAbort); });
    // No row exists yet, so the editors stay locked until PrepareShow has a row to judge.
    setEditorStates(false);
    Button_Reaktivieren->hide();
}

// The data sources and datasets are members and are destroyed before the base class deletes the
// child widgets. The controls are therefore detached here, or they would still point at destroyed
// objects. The callbacks go first, so that a picker emptied by the detaching cannot start
// CheckDates.
TFORM_DLG_VERTRAG_LAUFZEIT::~TFORM_DLG_VERTRAG_LAUFZEIT()
{
    for (TOstraDevDbDateTimePicker* p : {DBDateTimePicker_GueltigAb, DBDateTimePicker_GueltigBis,
                                         DBDateTimePicker_PauseBeginn, DBDateTimePicker_PauseEnde}) {
        p->OnChange = nullptr;
        p->OnCloseUp = nullptr;
        p->SetDataSource(nullptr);
    }
    DBLookupComboBox_PauseGrund->SetDataSource(nullptr);
    DBLookupComboBox_PauseGrund->SetListSource(nullptr);
    DBEdit_PauseKommentar->SetDataSource(nullptr);
    DBCheckBox_PauseModus->SetDataSource(nullptr);
}

// Resets the dialog for one contract and creates its single row. FStandAlone must be set
// beforehand: with it the row is filled from the database, and false means that the contract was
// not read. Without it the row stays blank for the caller to fill before ShowModal.
bool TFORM_DLG_VERTRAG_LAUFZEIT::InitDialog(const QString& Vertrag_ID, int Standort_ID,
                                            TDateTime AbgerechnetBis)
{
    m_vertragID = Vertrag_ID;
    m_standortID = Standort_ID;
    // NullDate means that nothing was billed yet; setEditorStates then leaves the start editable.
    FAbgerechnetBis = isSet(AbgerechnetBis) ? DateOf(AbgerechnetBis) : NullDate;
    // The day is fixed once, so a dialog left open past midnight goes on judging its dates by the
    // same day.
    m_today = DateOf(serverToday());
    FReaktiviert = false;

    ClientDataSet_PauseGruende.Close();
    ClientDataSet_PauseGruende.CreateDataSet();
    const char* const reasons[][2] = {{"0", "(sonstige)"},      {"1", "Urlaub"},
                                      {"2", "Krankheit"},       {"3", "ärztliche Anordnung"},
                                      {"4", "Schwangerschaft"}, {"5", "Kundenwunsch"}};
    for (const auto& r : reasons)
        ClientDataSet_PauseGruende.AppendRecord({QString::fromLatin1(r[0]), QString::fromUtf8(r[1])});
    ClientDataSet_PauseGruende.First();

    // Keeps the values as they were read, apart from the row the user edits. The save needs both:
    // the new values for the plan and these as the state it started from.
    m_geladen = {};
    if (FStandAlone && !LeseLaufzeit(programConnection(), Vertrag_ID, Standort_ID, m_geladen))
        return false;

    // The pickers are already bound to this dataset and may report themselves empty while the row
    // is being built. The flag keeps CheckDates and ShowStatus from judging a half-filled row.
    m_loading = true;
    ClientDataSet_Laufzeit.Close();
    ClientDataSet_Laufzeit.CreateDataSet();
    ClientDataSet_Laufzeit.Append();
    if (FStandAlone) {
        TDataSet& ds = ClientDataSet_Laufzeit;
        // Leaves the column null for a missing date instead of writing a placeholder date into it.
        const auto date = [&ds](const QString& name, TDateTime d) {
            if (isSet(d))
                ds.FieldByName(name).SetAsDateTime(d);
        };
        const TGespeicherteLaufzeit& g = m_geladen;
        date(fGueltigAb, g.Vertrag.GueltigAb);
        date(fGueltigBis, g.Vertrag.GueltigBis);
        ds.FieldByName(fIstFertig).SetAsInteger(g.Vertrag.Status);
        date(fFertigDatum, g.FertigDatum);
        ds.FieldByName(fPM).SetAsString(QStringLiteral("0"));
        // Without a runtime row the intervals and the pause stay null and the mode keeps the "0"
        // set above. The term and the status come from the contract in both cases.
        if (g.LaufzeitID > 0) {
            const TLaufzeitDaten& l = g.Laufzeit;
            ds.FieldByName(fLaufzeitID).SetAsInteger(g.LaufzeitID);
            setText(ds.FieldByName(fKI), l.KI);
            setText(ds.FieldByName(fVI), l.VI);
            date(fPB, l.PauseBeginn);
            date(fPE, l.PauseEnde);
            setText(ds.FieldByName(fPG), l.PauseGrund);
            setText(ds.FieldByName(fPM), l.PauseModus);
            setText(ds.FieldByName(fPK), l.PauseKommentar);
        }
    }
    ClientDataSet_Laufzeit.Post();
    // These columns decide the status text and which editors are open, so a change from a control
    // or from code refreshes both. The handlers are attached after Post, so filling the row does
    // not trigger them.
    for (const QString& name : {fGueltigAb, fGueltigBis, fIstFertig, fPB, fPE})
        ClientDataSet_Laufzeit.FieldByName(name).OnChange = [this](TField&) {
            if (!m_loading)
                ShowStatus();
        };
    m_loading = false;
    return true;
}

// Must run after the row has its final starting values, since it defines what counts as unchanged.
// EditLaufzeit fills the row between InitDialog and ShowModal, which is why the snapshot is taken
// here and not in InitDialog. Without an active dataset it does nothing.
void TFORM_DLG_VERTRAG_LAUFZEIT::PrepareShow()
{
    if (!ClientDataSet_Laufzeit.Active())
        return;
    post();
    m_closed = false;
    m_loading = true;
    fillIntervall(true);
    fillIntervall(false);
    m_loading = false;
    // The last dates that passed the checks. CheckDates compares against them to see whether a
    // date was edited, and a refused date is set back to them.
    m_acceptedAb = dayOf(ClientDataSet_Laufzeit.FieldByName(fGueltigAb));
    m_acceptedBis = dayOf(ClientDataSet_Laufzeit.FieldByName(fGueltigBis));
    ShowStatus();
    // Taken last, after the pending edit was posted, so that Changed() compares with exactly what
    // the user was first shown.
    m_shown = rowValues();
}

TModalResult TFORM_DLG_VERTRAG_LAUFZEIT::ShowModal()
{
    PrepareShow();
    return exec();
}

// The completion date is no part of TLaufzeitDaten, so it is carried beside it; otherwise a change
// to it alone would go unnoticed.
TFORM_DLG_VERTRAG_LAUFZEIT::TRowValues TFORM_DLG_VERTRAG_LAUFZEIT::rowValues() const
{
    return {Daten(), FertigDatum()};
}

// Reads the row into plain values, with dates cut to the day and an empty pause mode given as "0".
// Null and "0" therefore don't count as a difference in Changed(). Without an active dataset the
// result is a default-constructed value.
TLaufzeitDaten TFORM_DLG_VERTRAG_LAUFZEIT::Daten() const
{
    const TDataSet& ds = ClientDataSet_Laufzeit;
    TLaufzeitDaten d;
    if (!ds.Active())
        return d;
    d.Status = ds.FieldByName(fIstFertig).AsInteger();
    d.GueltigAb = dayOf(ds.FieldByName(fGueltigAb));
    d.GueltigBis = dayOf(ds.FieldByName(fGueltigBis));
    d.KI = ds.FieldByName(fKI).AsString();
    d.VI = ds.FieldByName(fVI).AsString();
    d.PauseBeginn = dayOf(ds.FieldByName(fPB));
    d.PauseEnde = dayOf(ds.FieldByName(fPE));
    d.PauseGrund = ds.FieldByName(fPG).AsString();
    d.PauseModus = ds.FieldByName(fPM).IsNull() ? QStringLiteral("0") : ds.FieldByName(fPM).AsString();
    d.PauseKommentar = ds.FieldByName(fPK).AsString();
    return d;
}

// Unlike the dates in Daten(), this one keeps its time of day, because completeOnOk may store the
// exact moment.
TDateTime TFORM_DLG_VERTRAG_LAUFZEIT::FertigDatum() const
{
    const TField& f = ClientDataSet_Laufzeit.FieldByName(fFertigDatum);
    return f.IsNull() ? NullDate : f.AsDateTime();
}

int TFORM_DLG_VERTRAG_LAUFZEIT::LaufzeitID() const
{
    return ClientDataSet_Laufzeit.FieldByName(fLaufzeitID).AsInteger();
}

// UpdateRecord first has the bound controls hand over text that is still being typed. The
// comparison is by value against the snapshot, so an entry that was changed and then put back
// counts as unchanged.
bool TFORM_DLG_VERTRAG_LAUFZEIT::Changed()
{
    if (!ClientDataSet_Laufzeit.Active())
        return false;
    ClientDataSet_Laufzeit.UpdateRecord();
    const TRowValues now = rowValues();
    return !(now.Daten == m_shown.Daten) || !sameMoment(now.FertigDatum, m_shown.FertigDatum);
}

void TFORM_DLG_VERTRAG_LAUFZEIT::edit()
{
    if (ClientDataSet_Laufzeit.State() != dsEdit && ClientDataSet_Laufzeit.State() != dsInsert)
        ClientDataSet_Laufzeit.Edit();
}

void TFORM_DLG_VERTRAG_LAUFZEIT::post()
{
    if (ClientDataSet_Laufzeit.State() == dsEdit || ClientDataSet_Laufzeit.State() == dsInsert)
        ClientDataSet_Laufzeit.Post();
}

// Writes from code as one edit. An edit the user already has open is joined and posted along with
// it, so the row is not left in edit state afterwards.
void TFORM_DLG_VERTRAG_LAUFZEIT::change(const std::function<void(TDataSet&)>& Write)
{
    edit();
    Write(ClientDataSet_Laufzeit);
    post();
}

// --- notice and renewal ---

void TFORM_DLG_VERTRAG_LAUFZEIT::fillIntervall(bool Kuendigung)
{
    // Shows a stored interval code in its three controls: the box is ticked when there is a code,
    // and count and unit are taken from it. A blank code gives an unticked box, an empty count and
    // no unit.
    QCheckBox* box = Kuendigung ? CheckBox_Kuendigung : CheckBox_Verlaengerung;
    QLineEdit* count = Kuendigung ? Edit_Kuendigung : Edit_Verlaengerung;
    QComboBox* unit = Kuendigung ? ComboBox_Kuendigung : ComboBox_Verlaengerung;
    const QString code = ClientDataSet_Laufzeit.FieldByName(Kuendigung ? fKI : fVI).AsString().trimmed();
    // The controls are being filled from the row here, so their signals must not write back into
    // it.
    const QSignalBlocker b1(box), b2(count), b3(unit);
    box->setChecked(!code.isEmpty());
    count->setText(code.isEmpty() ? QString() : QString::number(LaufzeitIntervallAnzahl(code)));
    unit->setCurrentIndex(code.isEmpty() ? -1 : LaufzeitIntervallEinheit(code));
}

// Ticking the box proposes three months, index 2 of the unit list. Unticking skips the proposal,
// and IntervallChange then clears the controls and the stored code.
void TFORM_DLG_VERTRAG_LAUFZEIT::CheckBox_KuendigungClick()
{
    if (CheckBox_Kuendigung->isChecked()) {
        Edit_Kuendigung->setText(QStringLiteral("3"));
        ComboBox_Kuendigung->setCurrentIndex(2);
    }
    IntervallChange(true);
}

// Works like the notice period, but proposes one year, index 3 of the unit list.
void TFORM_DLG_VERTRAG_LAUFZEIT::CheckBox_VerlaengerungClick()
{
    if (CheckBox_Verlaengerung->isChecked()) {
        Edit_Verlaengerung->setText(QStringLiteral("1"));
        ComboBox_Verlaengerung->setCurrentIndex(3);
    }
    IntervallChange(false);
}

// Turns count and unit into the stored code. With the box ticked, a count of 3 and the unit
// "Monate", it stores LaufzeitIntervallCode(3, 2); with the box unticked the code is empty and the
// column becomes null.
void TFORM_DLG_VERTRAG_LAUFZEIT::IntervallChange(bool Kuendigung)
{
    if (m_loading || !ClientDataSet_Laufzeit.Active() || ClientDataSet_Laufzeit.ControlsDisabled())
        return;
    QCheckBox* box = Kuendigung ? CheckBox_Kuendigung : CheckBox_Verlaengerung;
    QLineEdit* count = Kuendigung ? Edit_Kuendigung : Edit_Verlaengerung;
    QComboBox* unit = Kuendigung ? ComboBox_Kuendigung : ComboBox_Verlaengerung;
    QString code;
    if (box->isChecked()) {
        // The conversion fails for an empty field and for a number too large for an int; both
        // count as 0.
        bool ok = false;
        const int n = count->text().toInt(&ok);
        code = LaufzeitIntervallCode(ok ? n : 0, unit->currentIndex());
    } else {
        const QSignalBlocker b1(count), b2(unit);
        count->clear();
        unit->setCurrentIndex(-1);
    }
    TField& field = ClientDataSet_Laufzeit.FieldByName(Kuendigung ? fKI : fVI);
    // An unchanged code is not written, which saves the row a needless edit and post.
    if (code != field.AsString()) {
        change([&](TDataSet&) { setText(field, code); });
    }
    // Also needed when the code stayed the same, because count and unit are open only while the
    // box is ticked.
    ShowStatus();
}

// --- status and editors ---

void TFORM_DLG_VERTRAG_LAUFZEIT::ShowStatus()
{
    if (!ClientDataSet_Laufzeit.Active())
        return;
    // Status 0 is the one that opens the editors. Status 1 (ended) and 2 (paused) lock them and
    // offer the button instead, so such a contract has to be reactivated before its term can be
    // edited. Unknown values lock the editors and offer no button.
    const int status = ClientDataSet_Laufzeit.FieldByName(fIstFertig).AsInteger();
    QString text;
    TColor color = clGray;
    bool editors = false;
    bool button = false;
    switch (status) {
    case 0:
        editors = true;
        // Comes before the start date test, because a reactivated contract usually has a start as
        // well and would otherwise be shown as simply active.
        if (FReaktiviert) {
            text = QStringLiteral("Vertrag ist reaktiviert");
            color = clTeal;
        } else if (isSet(dayOf(ClientDataSet_Laufzeit.FieldByName(fGueltigAb)))) {
            text = QStringLiteral("Vertrag ist aktiv");
            color = clGreen;
        } else {
            text = QStringLiteral("Vertrag ist nicht aktiviert");
            color = clMaroon;
        }
        break;
    case 1:
        text = QStringLiteral("Vertrag ist abgelaufen");
        color = clMaroon;
        button = true;
        break;
    case 2:
        text = QStringLiteral("Vertrag pausiert");
        color = clPurple;
        button = true;
        break;
    default:
        text = QStringLiteral("(unbekannter Vertragsstatus)");
        break;
    }
    Label_Status->setText(text);
    QPalette palette = Label_Status->palette();
    palette.setColor(QPalette::WindowText, ToQColor(color));
    Label_Status->setPalette(palette);
    Button_Reaktivieren->setVisible(button);
    Button_Reaktivieren->setEnabled(button);
    setEditorStates(editors);
}

// Opens the editors step by step. With no start date, just the start picker can be open; a start
// opens the end, the intervals and the pause start; a pause start opens the rest of the pause.
// Once something was billed the start is locked. After a reactivation only the end stays open, as
// that is what the user has to set anew.
void TFORM_DLG_VERTRAG_LAUFZEIT::setEditorStates(bool enabled)
{
    const bool active = ClientDataSet_Laufzeit.Active();
    const bool r = FReaktiviert;
    const bool a = active && isSet(dayOf(ClientDataSet_Laufzeit.FieldByName(fGueltigAb)));
    const bool p = active && isSet(dayOf(ClientDataSet_Laufzeit.FieldByName(fPB)));
    const bool b = isSet(FAbgerechnetBis);
    DBDateTimePicker_GueltigAb->setEnabled(enabled && !b && !r);
    DBDateTimePicker_GueltigBis->setEnabled(enabled && a);
    const bool intervals = enabled && !r && a;
    CheckBox_Kuendigung->setEnabled(intervals);
    Edit_Kuendigung->setEnabled(intervals && CheckBox_Kuendigung->isChecked());
    ComboBox_Kuendigung->setEnabled(intervals && CheckBox_Kuendigung->isChecked());
    CheckBox_Verlaengerung->setEnabled(intervals);
    Edit_Verlaengerung->setEnabled(intervals && CheckBox_Verlaengerung->isChecked());
    ComboBox_Verlaengerung->setEnabled(intervals && CheckBox_Verlaengerung->isChecked());
    DBDateTimePicker_PauseBeginn->setEnabled(intervals);
    for (QWidget* w : std::initializer_list<QWidget*>{DBDateTimePicker_PauseEnde, DBLookupComboBox_PauseGrund,
                                                      DBEdit_PauseKommentar, DBCheckBox_PauseModus})
        w->setEnabled(intervals && p);
}

// --- date rules ---

bool TFORM_DLG_VERTRAG_LAUFZEIT::CheckDates()
{
    // Once closed, the focus leaving a picker is no new edit.
    if (m_checking || m_loading || m_closed || !ClientDataSet_Laufzeit.Active())
        return true;
    // The message boxes of the checks take the focus from the picker, which raises editingFinished
    // again. Without this flag the same date would be judged a second time while the first
    // question is still open.
    m_checking = true;
    bool ok = true;
    try {
        ok = checkGueltigAb();
        // The call stands before "&& ok" so that the end is checked even when the start was
        // refused.
        ok = checkGueltigBis() && ok;
    } catch (...) {
        // If the flag stayed set after an exception, later calls would return true without
        // checking anything.
        m_checking = false;
        throw;
    }
    m_checking = false;
    ShowStatus();
    return ok;
}

// Judges the start only if it differs from the last accepted one, so that merely leaving the
// picker brings no message. A start on the day of the end is allowed, a later one is refused and
// the accepted start is put back. A missing start or end passes.
bool TFORM_DLG_VERTRAG_LAUFZEIT::checkGueltigAb()
{
    TField& ab = ClientDataSet_Laufzeit.FieldByName(fGueltigAb);
    const TDateTime start = dayOf(ab);
    if (sameMoment(start, m_acceptedAb))
        return true;
    const TDateTime end = dayOf(ClientDataSet_Laufzeit.FieldByName(fGueltigBis));
    if (isSet(start) && isSet(end) && start > end) {
        MessageDlg(QStringLiteral("Der Vertragsbeginn kann nicht nach dem Vertragsende liegen."), mtWarning,
                   mbOK);
        change([&](TDataSet&) { ab.SetAsDateTime(m_acceptedAb); });
        return false;
    }
    m_acceptedAb = start;
    return true;
}

// Judges an edited end in two stages. An end before the start or before the last billed day is
// refused outright. A past end, or one inside the notice period, is only questioned, and the user
// may confirm it. Removing the end needs neither stage.
bool TFORM_DLG_VERTRAG_LAUFZEIT::checkGueltigBis()
{
    TField& bis = ClientDataSet_Laufzeit.FieldByName(fGueltigBis);
    const TDateTime end = dayOf(bis);
    if (sameMoment(end, m_acceptedBis))
        return true;
    const auto restore = [&] { change([&](TDataSet&) { bis.SetAsDateTime(m_acceptedBis); }); };
    bool ok = true;
    if (isSet(end)) {
        const TDateTime start = dayOf(ClientDataSet_Laufzeit.FieldByName(fGueltigAb));
        QString refusal;
        // Both limits are themselves allowed: a contract may end on its first day or on the last
        // day that was billed.
        if (isSet(start) && end < start)
            refusal = QStringLiteral("Das Vertragsende kann nicht vor dem Vertragsbeginn liegen.");
        else if (isSet(FAbgerechnetBis) && end < FAbgerechnetBis)
            refusal = QStringLiteral("Das Vertragsende kann nicht vor dem letzten Abrechnungsdatum liegen.");
        if (!refusal.isEmpty()) {
            MessageDlg(refusal, mtWarning, mbOK);
            restore();
            return false;
        }
        QString notice;
        // An end dated today is not in the past; the contract still runs on its last day.
        if (end < m_today)
            notice += QStringLiteral("Das neue Vertragsende liegt in der Vergangenheit.\r\n"
                                     "Dadurch wird der Vertrag beendet!\r\n"
                                     "\r\n");
        const QString ki = ClientDataSet_Laufzeit.FieldByName(fKI).AsString();
        // Adds the notice period to today and warns if the result lies after the new end. With
        // three months' notice on 10 March, an end of 31 May is questioned and one of 31 July is
        // not.
        if (!ki.trimmed().isEmpty() && AddLaufzeitIntervall(ki, false, m_today) > end)
            notice += QStringLiteral("Das neue Vertragsende unterschreitet die Kündigungsfrist.\r\n"
                                     "\r\n");
        // Both remarks can apply at once, so they are collected and asked in a single box.
        // Cancelling puts the accepted end back and makes CheckDates return false, which keeps the
        // dialog open.
        if (!notice.isEmpty() && MessageDlg(notice, mtInformation, mbOKCancel) != mrOk) {
            restore();
            ok = false;
        }
    }
    // Read again, because restore() may have replaced the date the user entered.
    const TDateTime now = dayOf(bis);
    if (isSet(now) && now < m_today) {
        // A past end finishes the contract at once. ShowStatus then locks the editors and offers
        // the button, by which the user can still take it back.
        change([&](TDataSet& ds) {
            ds.FieldByName(fIstFertig).SetAsInteger(1);
            ds.FieldByName(fFertigDatum).SetAsDateTime(m_today);
        });
    } else {
        // With an end from today on, or with none, the reactivation is no longer temporary.
        // Dropping the flag reopens the start, where nothing was billed, and the intervals and the
        // pause.
        FReaktiviert = false;
    }
    m_acceptedBis = now;
    return ok;
}

// --- "Reaktivieren" ---

void TFORM_DLG_VERTRAG_LAUFZEIT::Button_ReaktivierenClick()
{
    if (!ClientDataSet_Laufzeit.Active())
        return;
    TDataSet& ds = ClientDataSet_Laufzeit;
    const int status = ds.FieldByName(fIstFertig).AsInteger();
    if (status == 1) {
        change([](TDataSet& ds) {
            ds.FieldByName(fIstFertig).SetAsInteger(0);
            ds.FieldByName(fFertigDatum).Clear();
        });
        // Marks the status 0 as provisional. The end date still lies where it was, and without the
        // flag completeOnOk would set the contract straight back to ended if that date is past.
        FReaktiviert = true;
        ShowStatus();
        MessageDlg(QStringLiteral("Der Vertrag wurde vorübergehend reaktiviert.\r\n\r\n"
                                  "Für eine dauerhafte Fortführung des Vertrages\r\n"
                                  "muss auch das Vertragsende neu bestimmt werden."),
                   mtInformation, mbOK);
    } else if (status == 2) {
        // Opens one edit for the several writes of this branch, so that status, end and pause are
        // posted together.
        edit();
        ds.FieldByName(fIstFertig).SetAsInteger(0);
        QString adjusted;
        const TDateTime end = dayOf(ds.FieldByName(fGueltigBis));
        const TDateTime pauseStart = dayOf(ds.FieldByName(fPB));
        // The pause start is read before clearPause empties it. With mode "1" the days paused so
        // far are added to the end: a pause from 1 March ended on 15 March gives 14 days, and an
        // end of 31 December becomes 14 January.
        if (ds.FieldByName(fPM).AsString() == QLatin1String("1") && isSet(end) && isSet(pauseStart)) {
            const int days = int(m_today - pauseStart);
            // A pause that starts today or later has used up no days, so the end stays as it is.
            if (days > 0) {
                ds.FieldByName(fGueltigBis).SetAsDateTime(IncDay(end, days));
                adjusted = QStringLiteral("\r\n\r\nDas Vertragsende wurde angepasst.");
            }
        }
        clearPause(ds);
        post();
        // The new end was computed here and not typed, so it is accepted directly; otherwise the
        // next CheckDates would question it like an edit.
        m_acceptedBis = dayOf(ds.FieldByName(fGueltigBis));
        ShowStatus();
        MessageDlg(QStringLiteral("Die Vertragspause wurde mit heutigem Datum beendet.") + adjusted,
                   mtInformation, mbOK);
    }
}

// --- closing ---

void TFORM_DLG_VERTRAG_LAUFZEIT::reject()
{
    // Esc and the window's close button arrive here. Passing mrCancel makes done ask about changes
    // instead of dropping them.
    done(mrCancel);
}

// Every way out passes here. mrOk and mrCancel first have the dates checked, then mrCancel is
// resolved to saving, dropping or staying, and saving completes the row before OnSpeichern runs. A
// return without QDialog::done leaves the dialog open with its values.
void TFORM_DLG_VERTRAG_LAUFZEIT::done(int result)
{
    if (result == mrOk || result == mrCancel) {
        // A date still being typed is judged before the dialog closes; a refused one keeps it open.
        if (!CheckDates())
            return;
        // With nothing changed, even Ok ends as mrAbort, so callers that test for mrOk write
        // nothing.
        if (!Changed())
            result = mrAbort;
    }
    if (result == mrCancel) {
        switch (MessageDlg(QStringLiteral("Änderungen übernehmen?"), mtConfirmation, mbYesNoCancel)) {
        case mrYes:
            result = mrOk;
            break;
        case mrNo:
            result = mrAbort;
            break;
        default:
            return;
        }
    }
    if (result == mrOk) {
        completeOnOk();
        // The callback runs while the dialog is still open, and false keeps it open for another
        // try. The row has been completed by then; completing it again on the next Ok works from
        // the same dates.
        if (OnSpeichern && !OnSpeichern())
            return;
    }
    // Set before QDialog::done, because closing takes the focus from a picker and thereby raises
    // editingFinished.
    m_closed = true;
    QDialog::done(result);
}

// Brings the status into line with the dates just before saving. The pause is looked at first and
// the end second, so a contract whose end has passed becomes ended even if a pause would still be
// running.
void TFORM_DLG_VERTRAG_LAUFZEIT::completeOnOk()
{
    TDataSet& ds = ClientDataSet_Laufzeit;
    if (!ds.Active())
        return;
    edit();
    const TDateTime pauseStart = dayOf(ds.FieldByName(fPB));
    const TDateTime pauseEnd = dayOf(ds.FieldByName(fPE));
    // Both days of the pause belong to it, and a pause without an end goes on. A pause from 1 to
    // 10 May still sets the status on 10 May, but no longer on 11 May. A pause that starts later
    // leaves the status alone.
    if (isSet(pauseStart) && pauseStart <= m_today && (!isSet(pauseEnd) || pauseEnd >= m_today))
        ds.FieldByName(fIstFertig).SetAsInteger(2);
    // A contract reactivated without a new end stays active until the next daily check.
    const bool reactivated = FReaktiviert && ds.FieldByName(fIstFertig).AsInteger() == 0;
    const TDateTime end = dayOf(ds.FieldByName(fGueltigBis));
    if (!reactivated && isSet(end) && end < m_today) {
        ds.FieldByName(fIstFertig).SetAsInteger(1);
        // checkGueltigBis may already have entered a completion date; that one is kept.
        if (ds.FieldByName(fFertigDatum).IsNull())
            ds.FieldByName(fFertigDatum).SetAsDateTime(serverNow());
        clearPause(ds);
    }
    post();
}

// --- uses ---

TDateTime VertragAbgerechnetBis(TConnection& Connection, const QString& Vertrag_ID, int Standort_ID)
{
    // MAX over no invoices gives null in SQL. A result that is no set date is returned as
    // NullDate, which the dialog takes as nothing billed yet.
    const QVariant v = Connection.SelectValue(
        SqlLinesText({QStringLiteral("SELECT DATE(MAX(IntervallEnde)) Abgerechnet_Bis"),
                      QStringLiteral("FROM tab_vertraege_rechnungen"),
                      QStringLiteral("WHERE Vertrag_ID = ") + sqlfString(Vertrag_ID, true) +
                          QStringLiteral(" AND Standort_ID = ") + QString::number(Standort_ID)}));
    const TDateTime d = VariantToDateTime(v);
    return isSet(d) ? DateOf(d) : NullDate;
}

// Edits one contract straight from the database and returns true only if the change was really
// written. Leaving the dialog, saving nothing new or finding the values changed meanwhile gives
// false; other errors are thrown after the dialog has closed.
bool VertragLaufzeitBearbeiten(const QString& Vertrag_ID, int Standort_ID, const QString& Caption)
{
    TConnection& connection = programConnection();
    const TDateTime billed = VertragAbgerechnetBis(connection, Vertrag_ID, Standort_ID);
    TFORM_DLG_VERTRAG_LAUFZEIT dialog;
    if (!Caption.isEmpty())
        dialog.setWindowTitle(Caption);
    // Has to be set before InitDialog, which otherwise reads nothing and leaves the row blank.
    dialog.FStandAlone = true;
    if (!dialog.InitDialog(Vertrag_ID, Standort_ID, billed)) {
        MessageDlg(QStringLiteral("Der Vertrag wurde nicht gefunden."), mtError, mbOK);
        return false;
    }
    // Taken before the dialog is shown, since a check, the button or completeOnOk can change the
    // status in the row. The plan is made from the status before and the data after.
    const int statusBefore = dialog.Daten().Status;
    const int laufzeitID = dialog.LaufzeitID();
    // Written while the dialog is still open: a save another workstation holds off for now leaves
    // it open with the user's values, to be confirmed again. No error may leave the dialog's loop.
    bool stored = false;
    std::exception_ptr failure;
    dialog.OnSpeichern = [&] {
        const TLaufzeitDaten daten = dialog.Daten();
        TLaufzeitPlan plan =
            LaufzeitAenderung(statusBefore, laufzeitID, daten, dialog.Today(), LoggedInUserID());
        // The step for the contract's own status goes behind the steps for the runtime.
        plan << VertragStatusSchritt(daten, dialog.FertigDatum());
        try {
            return ShowingLockRefusal([&] {
                WriteVertragInteraktiv(connection, [&] {
                    WriteLaufzeitAenderung(connection, Vertrag_ID, Standort_ID, dialog.Geladen(), plan);
                });
                // Reached only if the write came back without an exception. mrOk alone does not
                // prove it, because the callback also returns true after an error in order to
                // close the dialog.
                stored = true;
            });
        } catch (const ELaufzeitGeaendert& e) {
            // The input rests on values that no longer apply, so trying again from this dialog
            // would not help. The message is shown, the dialog closes and stored stays false.
            MessageDlg(e.Message(), mtError, mbOK);
        } catch (...) {
            // The exception is held until ShowModal has returned and is then thrown to the caller.
            failure = std::current_exception();
        }
        return true;
    };
    const TModalResult result = dialog.ShowModal();
    if (failure)
        std::rethrow_exception(failure);
    return result == mrOk && stored;
}

// Edits the term within a page's contract row and writes nothing to the database. On true the row
// is left in edit state for the caller to post or discard; on false it was not touched.
bool EditLaufzeit(TDataSet& VertragRow, TDateTime AbgerechnetBis, QWidget* Page)
{
    if (!VertragRow.Active() || VertragRow.IsEmpty())
        return false;
    const TField* id = VertragRow.FindField(QStringLiteral("Rezept_ID"));
    const TField* standort = VertragRow.FindField(QStringLiteral("StandortID"));
    TFORM_DLG_VERTRAG_LAUFZEIT dialog(Page);
    dialog.setWindowTitle(QStringLiteral("Laufzeiteinstellungen bearbeiten"));
    if (!dialog.InitDialog(id ? id->AsString() : QString(), standort ? standort->AsInteger() : 0,
                           AbgerechnetBis))
        return false;
    // Overwrites the blank row from InitDialog. This has to come before ShowModal, whose snapshot
    // would otherwise take the copied values for the user's changes.
    dialog.ClientDataSet_Laufzeit.Edit();
    copyByName(VertragRow, dialog.ClientDataSet_Laufzeit);
    dialog.ClientDataSet_Laufzeit.Post();
    if (dialog.ShowModal() != mrOk)
        return false;
    // An edit the page already has open is kept, so the term joins the user's other unsaved
    // entries.
    if (VertragRow.State() != dsEdit && VertragRow.State() != dsInsert)
        VertragRow.Edit();
    copyByName(dialog.ClientDataSet_Laufzeit, VertragRow);
    return true;
}

namespace {

// The runtime the page was loaded with: the contract row's status and term, and its current
// runtime row (the contract's own values when it had none).
TGespeicherteLaufzeit geladeneLaufzeit(const TDataSet& VertragRow)
{
    // Reads the value from before the page's edits. A missing column, an invalid value and null
    // all come back as an invalid variant, which toInt turns into 0 and toString into an empty
    // text.
    const auto old = [&](const QString& name) {
        const TField* f = VertragRow.FindField(name);
        const QVariant v = f ? f->OldValue() : QVariant();
        return v.isValid() && !v.isNull() ? v : QVariant();
    };
    const auto date = [&](const QString& name) {
        const QVariant v = old(name);
        return v.isValid() ? VariantToDateTime(v) : NullDate;
    };
    TGespeicherteLaufzeit g;
    g.Vertrag.Status = old(fIstFertig).toInt();
    g.Vertrag.GueltigAb = date(fGueltigAb);
    g.Vertrag.GueltigBis = date(fGueltigBis);
    g.LaufzeitID = old(fLaufzeitID).toInt();
    // With no runtime row the contract's own status and term stand in for it, and the intervals
    // and the pause stay as they are by default.
    if (g.LaufzeitID <= 0) {
        g.Laufzeit = g.Vertrag;
        return g;
    }
    // A row without the runtime row's own status and term mirrors it in the contract's.
    TLaufzeitDaten& d = g.Laufzeit;
    d = g.Vertrag;
    if (VertragRow.FindField(QStringLiteral("Laufzeit_ST"))) {
        // This status is read as text and trimmed before the conversion; a text that is no number
        // gives 0.
        d.Status = old(QStringLiteral("Laufzeit_ST")).toString().trimmed().toInt();
        d.GueltigAb = date(QStringLiteral("Laufzeit_GA"));
        d.GueltigBis = date(QStringLiteral("Laufzeit_GB"));
    }
    d.KI = old(fKI).toString();
    d.VI = old(fVI).toString();
    d.PauseBeginn = date(fPB);
    d.PauseEnde = date(fPE);
    d.PauseGrund = old(fPG).toString();
    d.PauseModus = old(fPM).toString();
    d.PauseKommentar = old(fPK).toString();
    return g;
}

} // namespace

// Saves a contract row together with the runtime change it contains. It depends on OldValue, so it
// must be called while the row still knows its values from before the edit. The result tells
// whether a runtime change was written, not whether the contract row was.
bool StoreLaufzeitChange(TConnection& Connection, TDataSet& VertragRow,
                         const std::function<void()>& WriteVertragRow, const QList<int>& Zurueck)
{
    // The completion date and the runtime id are left out: a difference in those alone does not
    // start a runtime change.
    static const QStringList watched{fIstFertig, fGueltigAb, fGueltigBis, fKI, fVI, fPB, fPE, fPG, fPM, fPK};
    bool changed = false;
    for (const QString& name : watched)
        if (const TField* f = VertragRow.FindField(name); f && fieldChanged(*f))
            changed = true;
    const QString vertragID = VertragRow.FieldByName(QStringLiteral("Rezept_ID")).AsString();
    const int standortID = VertragRow.FieldByName(QStringLiteral("StandortID")).AsInteger();
    // The other columns of the contract may still have changed, so its write runs here alone,
    // without a plan.
    if (!changed) {
        if (WriteVertragRow)
            WriteVertragRow();
        return false;
    }
    const auto text = [&](const QString& name) {
        const TField* f = VertragRow.FindField(name);
        return f ? f->AsString() : QString();
    };
    const auto date = [&](const QString& name) {
        const TField* f = VertragRow.FindField(name);
        return f ? dayOf(*f) : NullDate;
    };
    TLaufzeitDaten d;
    d.Status = VertragRow.FieldByName(fIstFertig).AsInteger();
    d.GueltigAb = date(fGueltigAb);
    d.GueltigBis = date(fGueltigBis);
    d.KI = text(fKI);
    d.VI = text(fVI);
    d.PauseBeginn = date(fPB);
    d.PauseEnde = date(fPE);
    d.PauseGrund = text(fPG);
    d.PauseModus = text(fPM);
    d.PauseKommentar = text(fPK);
    // The status as loaded. The current one may already be the result of the edit, and the plan
    // needs both.
    const int statusBefore = VertragRow.FieldByName(fIstFertig).OldValue().toInt();
    const TField* laufzeit = VertragRow.FindField(fLaufzeitID);
    TLaufzeitPlan plan = LaufzeitAenderung(statusBefore, laufzeit ? laufzeit->AsInteger() : 0, d,
                                           serverToday(), LoggedInUserID());
    // Puts the taken-back runtimes ahead of the new steps. As each one is prepended, they end up
    // in reverse: the ids 5 and 6 give the steps 6, 5 and then the rest of the plan.
    for (const int id : Zurueck) {
        TLaufzeitSchritt back;
        back.Art = TLaufzeitSchritt::saLaufzeitZurueck;
        back.LaufzeitID = id;
        plan.prepend(back);
    }
    try {
        // The contract's write is handed on instead of being called here, so that it belongs to
        // the same operation as the plan.
        WriteLaufzeitAenderung(Connection, vertragID, standortID, geladeneLaufzeit(VertragRow), plan,
                               WriteVertragRow);
    } catch (const ELaufzeitGeaendert& e) {
        // Passed on as a general exception with advice added, since the page still holds the
        // outdated values and has to reload them. Other errors go through unchanged.
        throw Exception(e.Message() +
                        QStringLiteral("\r\n\r\nBitte verwerfen Sie die Änderungen; der Vertrag "
                                       "wird dann neu geladen."));
    }
    return true;
}
