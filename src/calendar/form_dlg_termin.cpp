/*
 * Runs the dialog for a single calendar appointment, with TerminQuery as the buffer between
 * caller, database and controls. The constructor builds the widgets, then looks up the
 * appointment's calendar, fills the employee list and loads the appointment; each step relies on
 * the one before. Choosing an employee reloads the calendar grid, whose current row counts as the
 * chosen calendar. Saving copies the controls back into the buffer, checks the input and accepts
 * the dialog. While m_loading is set, the interval and reminder handlers ignore changes made by
 * the loading code.
 */
#include "calendar/form_dlg_termin.h"

#include "calendar/termindb.h"
#include "calendar/terminserie.h"
#include "components/calendar/ostradevmonthcalendar.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdatetimeedit.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/colors.h"
#include "platform/dialogs.h"
#include "platform/textcut.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Minutes before the start. The position here is also the item index in ComboBox_Erinnerung:
// LoadTerminData searches this array and selects the index it finds, so the combo box has to be
// filled in the same order. 0 stands for no reminder.
constexpr int kReminderItems[] = {0, 5, 10, 15, 20, 30, 45, 60, 120};

QString q(const QString& s)
{
    return sqlfSingleQuoted(s, true);
}

// Only 0, 60 and 120 have wording of their own; other values are spelled out in minutes, so 45
// gives "45 Minuten".
QString reminderText(int minutes)
{
    switch (minutes) {
    case 0:
        return QStringLiteral("Keine");
    case 60:
        return QStringLiteral("1 Stunde");
    case 120:
        return QStringLiteral("2 Stunden");
    default:
        return QString::number(minutes) + QStringLiteral(" Minuten");
    }
}

} // namespace

// Shared by the hint label in the dialog and the error message on saving, so both give the same
// advice.
QString KeinKalenderText()
{
    return QStringLiteral("Es ist kein Kalender vorhanden!\nKalender und ihre Berechtigungen legen Sie im "
                          "Mitarbeiterkalender unter „Kalender-Einstellungen“ an.");
}

void UpdateDescriptionCounter(QPlainTextEdit* memo, QLabel* label)
{
    // The length is counted in QString units, so a character outside the basic plane, such as an
    // emoji, takes two of the 255.
    QString text = memo->toPlainText();
    if (text.size() > 255) {
        text.truncate(255);
        // Setting the text would emit textChanged again and re-enter this function through
        // UpdateTextCounter. The label still comes out right because n is taken from the shortened
        // text below.
        const QSignalBlocker block(memo);
        memo->setPlainText(text);
        // setPlainText puts the cursor at the start; without this, typing at the limit would
        // continue in front of the text.
        QTextCursor cursor = memo->textCursor();
        cursor.movePosition(QTextCursor::End);
        memo->setTextCursor(cursor);
    }
    const int n = int(text.size());
    // Worked values: 204 characters show nothing, 205 show "Noch 50 Zeichen!", 254 show "Noch 1
    // Zeichen!" and 255 show the message that the limit is reached.
    label->setVisible(n > 204);
    label->setText(n > 254
                       ? QStringLiteral("Maximale Textlänge erreicht!")
                       : QStringLiteral("Noch ") + QString::number(255 - n) + QStringLiteral(" Zeichen!"));
}

void DrawKalenderFarben(TOstraDevDbGrid* grid)
{
    // The handler captures nothing and works on the grid passed to it, so it may outlive this call
    // and serve several grids. Columns other than "Farbe" go back to the grid's default drawing.
    grid->OnDrawColumnCell = [](TOstraDevDbGrid* g, const QRect& rect, int dataCol, TOstraDevColumn* column,
                                TGridDrawState state) {
        if (!column || column->FieldName() != QLatin1String("Farbe")) {
            g->DefaultDrawColumnCell(rect, dataCol, column, state);
            return;
        }
        QPainter& p = *g->Canvas().Painter;
        // The cell background comes first, because this branch skips the default drawing and the
        // square leaves a margin uncovered.
        p.fillRect(rect, ToQColor(g->Canvas().BrushColor));
        // The right and bottom edges move in one pixel further because drawRect draws its outline
        // one pixel beyond the rectangle there. In a cell 16 pixels wide the fill covers pixels 2
        // to 12 and the outline runs from 2 to 13, which leaves two free pixels on either side.
        const QRect square = rect.adjusted(2, 2, -3, -3);
        p.fillRect(square, ToQColor(TColor(g->DrawFieldValue(QStringLiteral("Farbe")).toInt())));
        p.setPen(ToQColor(TColor(4930859)));
        p.drawRect(square);
    };
}

// The query gets the parameter AConnection, not m_conn: members are initialised in the order of
// their declaration, and m_conn is declared after ADOQuery_Kalender.
TFORM_DLG_Termin::TFORM_DLG_Termin(QWidget* AOwner, TConnection* AConnection,
                                   const TOstraDevTerminData& ATerminData, TDLGTerminMode ADLGTerminMode)
    : QDialog(AOwner), ADOQuery_Kalender(std::make_unique<TADOQuery>(AConnection)), m_conn(AConnection),
      FDLGTerminMode(ADLGTerminMode)
{
    setObjectName(QStringLiteral("FORM_DLG_Termin"));
    setWindowTitle(QStringLiteral("Termin"));
    ADOQuery_Kalender->Name = QStringLiteral("ADOQuery_Kalender");
    ADOQuery_Kalender->LockType = ltReadOnly;
    DataSource_Kalender.SetDataSet(ADOQuery_Kalender.get());

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Mitarbeiter:"), this));
    DBLookupComboBox_Mitarbeiter = new QComboBox(this);
    DBLookupComboBox_Mitarbeiter->setObjectName(QStringLiteral("DBLookupComboBox_Mitarbeiter"));
    left->addWidget(DBLookupComboBox_Mitarbeiter);
    left->addWidget(new QLabel(QStringLiteral("Kalender:"), this));
    OstraDevDbGrid_Kalender = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Kalender->setObjectName(QStringLiteral("OstraDevDbGrid_Kalender"));
    OstraDevDbGrid_Kalender->SetOptions((OstraDevDbGrid_Kalender->Options() | dgRowSelect) & ~dgTitles &
                                        ~dgIndicator);
    OstraDevDbGrid_Kalender->SetReadOnly(true);
    OstraDevDbGrid_Kalender->Columns().Add(QStringLiteral("Farbe"), QString(), 16);
    OstraDevDbGrid_Kalender->Columns()
        .Add(QStringLiteral("Titel"), QStringLiteral("Kalender"), 160)
        ->SetAutoWidth(true);
    DrawKalenderFarben(OstraDevDbGrid_Kalender);
    OstraDevDbGrid_Kalender->DoLoaded();
    OstraDevDbGrid_Kalender->SetDataSource(&DataSource_Kalender);
    OstraDevDbGrid_Kalender->setMinimumSize(200, 150);
    left->addWidget(OstraDevDbGrid_Kalender, 1);
    top->addLayout(left);

    auto* middle = new QVBoxLayout;
    middle->addWidget(new QLabel(QStringLiteral("Bezeichnung:"), this));
    DBEdit_Bezeichnung = new QLineEdit(this);
    DBEdit_Bezeichnung->setObjectName(QStringLiteral("DBEdit_Bezeichnung"));
    SetMaxCharacters(DBEdit_Bezeichnung, 100);
    middle->addWidget(DBEdit_Bezeichnung);
    middle->addWidget(new QLabel(QStringLiteral("Beschreibung:"), this));
    DBMemo_Beschreibung = new QPlainTextEdit(this);
    DBMemo_Beschreibung->setObjectName(QStringLiteral("DBMemo_Beschreibung"));
    // Tab moves on to the next control instead of putting a tab character into the description.
    DBMemo_Beschreibung->setTabChangesFocus(true);
    middle->addWidget(DBMemo_Beschreibung, 1);
    Label_TextUeberschreitung = new QLabel(this);
    Label_TextUeberschreitung->setObjectName(QStringLiteral("Label_TextUeberschreitung"));
    Label_TextUeberschreitung->setVisible(false);
    middle->addWidget(Label_TextUeberschreitung);
    top->addLayout(middle, 1);

    auto* right = new QVBoxLayout;
    Label_GewaehltesDatum = new QLabel(this);
    Label_GewaehltesDatum->setObjectName(QStringLiteral("Label_GewaehltesDatum"));
    right->addWidget(new QLabel(QStringLiteral("Gewähltes Datum"), this));
    right->addWidget(Label_GewaehltesDatum);
    OstraDevMonthCalendar_Datum = new TOstraDevMonthCalendar(this);
    OstraDevMonthCalendar_Datum->setObjectName(QStringLiteral("OstraDevMonthCalendar_Datum"));
    OstraDevMonthCalendar_Datum->setFixedSize(OstraDevMonthCalendar_Datum->size());
    right->addWidget(OstraDevMonthCalendar_Datum);
    auto* times = new QGridLayout;
    times->addWidget(new QLabel(QStringLiteral("von:"), this), 0, 0);
    DateTimePicker_Von = new TOstraDevDateTimeEdit(this, TDateTimeField::Time);
    DateTimePicker_Von->setObjectName(QStringLiteral("DateTimePicker_Von"));
    times->addWidget(DateTimePicker_Von, 0, 1);
    times->addWidget(new QLabel(QStringLiteral("bis:"), this), 1, 0);
    DateTimePicker_Bis = new TOstraDevDateTimeEdit(this, TDateTimeField::Time);
    DateTimePicker_Bis->setObjectName(QStringLiteral("DateTimePicker_Bis"));
    times->addWidget(DateTimePicker_Bis, 1, 1);
    right->addLayout(times);
    right->addStretch();
    top->addLayout(right);

    auto* serie = new QGroupBox(this);
    serie->setObjectName(QStringLiteral("GroupBox_Serie"));
    auto* serieLayout = new QHBoxLayout(serie);
    CheckBox_Wiederholung = new QCheckBox(QStringLiteral("Wiederholung "), serie);
    CheckBox_Wiederholung->setObjectName(QStringLiteral("CheckBox_Wiederholung"));
    serieLayout->addWidget(CheckBox_Wiederholung);
    Label_Intervall = new QLabel(QStringLiteral("Intervall:"), serie);
    serieLayout->addWidget(Label_Intervall);
    ComboBox_Intervall = new QComboBox(serie);
    ComboBox_Intervall->setObjectName(QStringLiteral("ComboBox_Intervall"));
    // The order is part of the stored data: SerieIntervall is the item index plus one, so
    // "täglich" is 1 and "monatlich" is 5. A new interval belongs at the end, and the clamp in
    // LoadTerminData has to grow with it.
    ComboBox_Intervall->addItems({QStringLiteral("täglich"), QStringLiteral("wöchentlich"),
                                  QStringLiteral("14-tägig"), QStringLiteral("28-tägig"),
                                  QStringLiteral("monatlich")});
    serieLayout->addWidget(ComboBox_Intervall);
    Label_SerieBis = new QLabel(QStringLiteral("bis einschl.:"), serie);
    serieLayout->addWidget(Label_SerieBis);
    DateTimePicker_SerieBis = new TOstraDevDateTimeEdit(serie, TDateTimeField::Date);
    DateTimePicker_SerieBis->setObjectName(QStringLiteral("DateTimePicker_SerieBis"));
    DateTimePicker_SerieBis->setCalendarPopup(true);
    DateTimePicker_SerieBis->SetEmptyAllowed(true);
    DateTimePicker_SerieBis->setSpecialValueText(QStringLiteral("offen"));
    DateTimePicker_SerieBis->setToolTip(QStringLiteral("Entf: ohne Ende"));
    // Lets eventFilter see Delete and Backspace before the date field handles them.
    DateTimePicker_SerieBis->installEventFilter(this);
    serieLayout->addWidget(DateTimePicker_SerieBis);
    Label_Erinnerung = new QLabel(QStringLiteral("Erinnerung:"), serie);
    Label_Erinnerung->setVisible(false);
    serieLayout->addWidget(Label_Erinnerung);
    ComboBox_Erinnerung = new QComboBox(serie);
    ComboBox_Erinnerung->setObjectName(QStringLiteral("ComboBox_Erinnerung"));
    // The minutes travel as item data, which ApplyReminder reads back, so the visible text can
    // change without touching the logic.
    for (int minutes : kReminderItems)
        ComboBox_Erinnerung->addItem(reminderText(minutes), minutes);
    ComboBox_Erinnerung->setVisible(false);
    serieLayout->addWidget(ComboBox_Erinnerung);
    serieLayout->addStretch();
    layout->addWidget(serie);

    Label_KeinKalender = new QLabel(KeinKalenderText(), this);
    Label_KeinKalender->setObjectName(QStringLiteral("Label_KeinKalender"));
    Label_KeinKalender->setWordWrap(true);
    Label_KeinKalender->setVisible(false);
    layout->addWidget(Label_KeinKalender);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button_Abbrechen = new QPushButton(QStringLiteral("&Abbrechen"), this);
    Button_Abbrechen->setObjectName(QStringLiteral("Button_Abbrechen"));
    Button_Speichern = new QPushButton(QStringLiteral("&Speichern"), this);
    Button_Speichern->setObjectName(QStringLiteral("Button_Speichern"));
    Button_Speichern->setDefault(true);
    buttons->addWidget(Button_Abbrechen);
    buttons->addWidget(Button_Speichern);
    layout->addLayout(buttons);
    auto* save = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    connect(save, &QShortcut::activated, this, [this] { CallGuarded([this] { Button_SpeichernClick(); }); });
    connect(Button_Speichern, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { Button_SpeichernClick(); }); });
    connect(Button_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    // activated is emitted for a choice by the user, not for setCurrentIndex. Code that calls
    // SelectMitarbeiter therefore has to call LoadKalenderAuswahl itself, or the grid keeps the
    // previous employee's calendars.
    connect(DBLookupComboBox_Mitarbeiter, &QComboBox::activated, this,
            [this] { CallGuarded([this] { LoadKalenderAuswahl(); }); });
    connect(DBMemo_Beschreibung, &QPlainTextEdit::textChanged, this, [this] { UpdateTextCounter(); });
    // Keeps the buffer's day and the label in step with the calendar while the dialog is open;
    // saving reads the day from the calendar control once more.
    OstraDevMonthCalendar_Datum->OnChange = [this](QObject*) {
        TerminQuery.Datum = DateOf(OstraDevMonthCalendar_Datum->CalDate());
        showDate();
    };
    // clicked is not emitted by setChecked, so neither loading an appointment nor ticking the box
    // again inside the handler brings up the warning about deleting the series.
    connect(CheckBox_Wiederholung, &QCheckBox::clicked, this,
            [this] { CallGuarded([this] { CheckBox_WiederholungClick(); }); });
    // currentIndexChanged also fires when code sets the index, hence the check of m_loading.
    // Without it, an interval outside 1 to 5 would be replaced in the buffer by its clamped value
    // during loading.
    connect(ComboBox_Intervall, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_loading)
            TerminQuery.SerieIntervall = index + 1;
    });
    connect(ComboBox_Erinnerung, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            ApplyReminder();
    });
    resize(720, 460);

    // Loading: the calendar of an existing appointment, the employees, the appointment.
    try {
        // Has to run before LoadMitarbeiterListe, because in edit mode the queries for employees
        // and calendars compare against this ID.
        if (FDLGTerminMode == dtmEdit && m_conn)
            FTerminKalenderID = TerminKalenderID(*m_conn, ATerminData.Termin_ID);
    } catch (const Exception&) {
        // A failed lookup does not stop the dialog from opening; LoadTerminData sets the ID again
        // from the appointment's own row.
        FTerminKalenderID.clear();
    }
    // The list must be filled first: LoadTerminData searches it for the appointment's employee and
    // moves the selection there only when it finds a match.
    LoadMitarbeiterListe();
    LoadTerminData(ATerminData);
}

TFORM_DLG_Termin::TFORM_DLG_Termin(QWidget* AOwner)
    : TFORM_DLG_Termin(AOwner, DMConnection(), TOstraDevTerminData(), dtmNew)
{
}

TFORM_DLG_Termin::~TFORM_DLG_Termin()
{
    // The grid is a child widget and is deleted by the QWidget base destructor, after the members
    // DataSource_Kalender and ADOQuery_Kalender are gone. Detaching it here keeps it from pointing
    // at a destroyed data source in between.
    OstraDevDbGrid_Kalender->SetDataSource(nullptr);
}

int TFORM_DLG_Termin::ShowModal()
{
    // Any result other than Accepted counts as cancel, which includes Escape and closing the
    // window.
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

QString TFORM_DLG_Termin::SelectedMitarbeiterID() const
{
    // With no item selected at all, currentData is an invalid QVariant and the result is an empty
    // string, not "-1".
    return DBLookupComboBox_Mitarbeiter->currentData().toString();
}

void TFORM_DLG_Termin::SelectMitarbeiter(const QString& Mitarbeiter_ID)
{
    // An ID that is not in the list falls back to the "- Auswahl -" entry. If that is missing too,
    // findData returns -1 and the combo box ends up without a selection. The calendar grid is not
    // reloaded here.
    const int index = DBLookupComboBox_Mitarbeiter->findData(Mitarbeiter_ID);
    DBLookupComboBox_Mitarbeiter->setCurrentIndex(
        index >= 0 ? index : DBLookupComboBox_Mitarbeiter->findData(QStringLiteral("-1")));
}

QString TFORM_DLG_Termin::SelectedKalenderID() const
{
    const TADOQuery& k = *ADOQuery_Kalender;
    // The query is not open until LoadKalenderAuswahl has succeeded, so its state is checked
    // before a field is read.
    if (!k.Active() || k.IsEmpty())
        return QString();
    return k.FieldByName(QStringLiteral("Kalender_ID")).AsString();
}

// Offers the employees whose calendars the user may choose, headed by a placeholder row with ID -1
// that the UNION adds. The joins yield one row per calendar and permission; DISTINCT reduces them
// to one entry per employee. Ends by selecting the user's own entry and loading the matching
// calendars.
void TFORM_DLG_Termin::LoadMitarbeiterListe()
{
    const TOstraBenutzerClass& u = KalenderBenutzer();
    const QString own = u.str_MitarbeiterID;
    QStringList sql{
        QStringLiteral("SELECT \"#\" FSEL, \"- Auswahl -\" Mitarbeiter, -1 Mitarbeiter_ID"),
        QStringLiteral("UNION"),
        QStringLiteral("SELECT DISTINCT"),
        QStringLiteral("0 FSEL"),
        QStringLiteral(",") + NameSQL({QStringLiteral("tm.Name_2"), QStringLiteral("tm.Name_1")}) +
            QStringLiteral(" AS Mitarbeiter"),
        QStringLiteral(",tmk.Mitarbeiter_ID"),
        QStringLiteral("FROM tab_mitarbeiter_kalender tmk"),
        QStringLiteral("LEFT JOIN tab_mitarbeiter_kalender_berechtigungen tmkb USING (Kalender_ID)"),
        QStringLiteral("LEFT JOIN tab_mitarbeiter tm USING (Mitarbeiter_ID)")};
    // Administrators get every employee who owns a calendar, with no look at permissions; the
    // condition just drops calendars without an owner.
    if (u.b_istAdmin) {
        sql << QStringLiteral("WHERE ((tmk.Mitarbeiter_ID IS NOT NULL)")
            << QStringLiteral("AND (tmk.Mitarbeiter_ID <> \"\"))");
    } else {
        // The user's own calendars need no permission row, so this condition stands alone and the
        // alternatives for other people's calendars are joined to it with OR.
        sql << QStringLiteral("WHERE (tmk.Mitarbeiter_ID=") + sqlfString(own, true) + QLatin1Char(')');
        // Berechtigungen is a bit field. A new appointment needs bit 2 in a permission granted to
        // this user: with the value 6 (binary 110), 6>>2 is 1 and the calendar counts; with 2
        // (binary 010), 2>>2 is 0 and it does not.
        if (FDLGTerminMode == dtmNew)
            sql << QStringLiteral("OR ((tmkb.Berechtigter_Mitarbeiter=") + q(own) + QLatin1Char(')')
                << QStringLiteral("AND (tmkb.Berechtigungen>>2)&1)");
        else
            sql << QStringLiteral("OR (((Kalender_ID=") + q(FTerminKalenderID) + QLatin1Char(')')
                << QStringLiteral("AND (tmkb.Berechtigungen>>1)&1)") << QStringLiteral("OR (")
                << QStringLiteral("(Kalender_ID<>") + q(FTerminKalenderID) + QLatin1Char(')')
                << QStringLiteral("AND (tmkb.Berechtigter_Mitarbeiter=") + q(own) + QLatin1Char(')')
                << QStringLiteral("AND (tmkb.Berechtigungen>>2)&1") << QStringLiteral("))");
    }
    sql << QStringLiteral("ORDER BY Mitarbeiter ASC");
    const QSignalBlocker block(DBLookupComboBox_Mitarbeiter);
    DBLookupComboBox_Mitarbeiter->clear();
    bool keiner = false;
    try {
        // The columns are read by position: 1 is the name and 2 the ID, as in both halves of the
        // UNION. Reordering the SELECT lists means changing the loop below as well.
        const TSqlRows rows = m_conn->Select(SqlLinesText(sql));
        for (const QVariantList& row : rows.Rows)
            DBLookupComboBox_Mitarbeiter->addItem(row.value(1).toString(), row.value(2).toString());
        // Only "- Auswahl -": nobody's calendar is there to choose.
        keiner = rows.Rows.size() <= 1;
    } catch (const Exception&) {
        // The placeholder is added by hand so that SelectMitarbeiter still finds its "-1" entry.
        // keiner stays false, since a failed query says nothing about whether calendars exist, and
        // the hint label stays hidden.
        ShowMessage(QStringLiteral("Termindialog: Fehler beim Laden der Mitarbeiterliste!"));
        DBLookupComboBox_Mitarbeiter->addItem(QStringLiteral("- Auswahl -"), QStringLiteral("-1"));
    }
    // Selects the user's own entry, or the placeholder if the user owns no calendar. The calendar
    // query further down reads this selection, so it has to be made first.
    SelectMitarbeiter(own);
    Label_KeinKalender->setVisible(keiner);
    LoadKalenderAuswahl();
}

// Fills the grid with the calendars of the selected employee. The user's own calendars and an
// administrator's view are not filtered by permission; for anyone else's calendars the permission
// conditions follow those of LoadMitarbeiterListe. The two methods need to change together,
// otherwise an employee could be listed without a calendar to choose.
void TFORM_DLG_Termin::LoadKalenderAuswahl()
{
    const TOstraBenutzerClass& u = KalenderBenutzer();
    const QString own = u.str_MitarbeiterID;
    const QString chosen = SelectedMitarbeiterID();
    QStringList sql{
        QStringLiteral("SELECT DISTINCT"),
        QStringLiteral(" 0 FSEL"),
        QStringLiteral(",") + NameSQL({QStringLiteral("tm.Name_2"), QStringLiteral("tm.Name_1")}) +
            QStringLiteral(" Mitarbeiter"),
        QStringLiteral(",tmk.Kalender_ID"),
        QStringLiteral(",tmk.Mitarbeiter_ID"),
        QStringLiteral(",tmk.Titel"),
        QStringLiteral(",tmk.Farbe"),
        QStringLiteral(" FROM tab_mitarbeiter_kalender tmk"),
        QStringLiteral(" LEFT JOIN tab_mitarbeiter_kalender_berechtigungen tmkb USING (Kalender_ID)"),
        QStringLiteral(" LEFT JOIN tab_mitarbeiter tm USING (Mitarbeiter_ID)")};
    if (u.b_istAdmin || chosen != own) {
        sql << QStringLiteral(" WHERE (tmk.Mitarbeiter_ID=") + q(chosen) + QLatin1Char(')');
        if (!u.b_istAdmin) {
            if (FDLGTerminMode == dtmNew)
                sql << QStringLiteral(" AND ((tmkb.Berechtigter_Mitarbeiter=") + q(own) + QLatin1Char(')')
                    << QStringLiteral(" AND (tmkb.Berechtigungen>>2)&1 )");
            else
                sql << QStringLiteral(" AND (((Kalender_ID=") + q(FTerminKalenderID) + QLatin1Char(')')
                    << QStringLiteral(" AND (tmkb.Berechtigungen>>1)&1)") << QStringLiteral("OR (")
                    << QStringLiteral(" (Kalender_ID<>") + q(FTerminKalenderID) + QLatin1Char(')')
                    << QStringLiteral(" AND (tmkb.Berechtigter_Mitarbeiter=") + q(own) + QLatin1Char(')')
                    << QStringLiteral(" AND (tmkb.Berechtigungen>>2)&1") << QStringLiteral(") )");
        }
    } else {
        sql << QStringLiteral(" WHERE (tmk.Mitarbeiter_ID =") + q(own) + QLatin1Char(')');
    }
    sql << QStringLiteral(" ORDER BY tmk.Titel");
    try {
        SetQueryLines(*ADOQuery_Kalender, sql);
        ADOQuery_Kalender->Open();
        // Saving takes the calendar from the current row, so the cursor is moved to the
        // appointment's present calendar; otherwise saving unchanged could move the appointment to
        // a different one.
        if (!FTerminKalenderID.isEmpty())
            ADOQuery_Kalender->Locate(QStringLiteral("Kalender_ID"), FTerminKalenderID);
    } catch (const Exception&) {
        ShowMessage(QStringLiteral("Termindialog: Fehler beim Laden der Kalender!"));
    }
}

// Fills the buffer from the caller's data and, for an existing appointment, from the database,
// then copies it into the controls. m_loading stays set until the method ends.
void TFORM_DLG_Termin::LoadTerminData(const TOstraDevTerminData& d)
{
    m_loading = true;
    // Clears m_loading on every way out of the method, exceptions included. If the flag stayed
    // set, later changes to interval and reminder would be ignored.
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_loading};
    // An appointment without an ID has no row to read and is treated as new, even in edit mode.
    const bool isNew = FDLGTerminMode == dtmNew || d.Termin_ID.isEmpty();
    // Source "ST" marks an occurrence of a series. Its day and times are taken from the caller,
    // since the row read by ID can hold those of a different day.
    const bool isSerie = FDLGTerminMode == dtmEdit && d.Source_ID == QLatin1String("ST");
    TTerminPuffer& b = TerminQuery;
    // Starts from the defaults, so a field that no branch below sets has a defined value.
    b = TTerminPuffer();
    b.Termin_ID = d.Termin_ID;
    b.Source_ID = d.Source_ID.isEmpty() ? QStringLiteral("KA") : d.Source_ID;
    b.Serien_ID = d.Serien_ID;
    b.SeriePos = d.SeriePos;
    b.SerieTermin_ID = d.SerieTermin_ID;
    try {
        if (isNew) {
            b.Source_ID = QStringLiteral("KA");
            b.Datum = DateOf(d.Termin_Datum);
            b.Zeit_Start = MinutesOfTime(d.Termin_Beginn);
            b.Zeit_Ende = MinutesOfTime(d.Termin_Ende);
            b.Bezeichnung = QStringLiteral("Neuer Termin");
            // A new appointment that is turned into a series starts on its own day.
            b.GueltigAb = b.Datum;
            b.SerieIntervall = siTaeglich;
            m_reminderLead.reset();
        } else {
            // Read through a dataset: its dates are day counts, never the workstation's local
            // time, which has no 02:30 in the night the clocks go forward.
            TADOQuery row(m_conn);
            row.LockType = ltReadOnly;
            // The series row is reached in two ways: through tab_termine_serienex for an
            // appointment recorded there against a series, or directly when the appointment itself
            // heads the series. For a single appointment neither join matches and the ts columns
            // are NULL, which the reads below replace with the appointment's day and a daily
            // interval.
            SetQueryLines(
                row,
                {QStringLiteral("SELECT DISTINCT tt.Termin_ID, Datum, Zeit_Start, Zeit_Ende, NextRemember,"),
                 QStringLiteral(
                     "ts.GueltigAb, ts.GueltigBis, ts.SerieIntervall, Kalender_ID, kt.Bezeichnung,"),
                 QStringLiteral("kt.Beschreibung, kt.Ort, Mitarbeiter_ID"),
                 QStringLiteral("FROM tab_termine tt"),
                 QStringLiteral("LEFT JOIN tab_kalender_termine kt USING (Termin_ID)"),
                 QStringLiteral("LEFT JOIN tab_mitarbeiter_kalender mk USING (Kalender_ID)"),
                 QStringLiteral("LEFT JOIN tab_termine_serienex sx ON(sx.Termin_ID=tt.Termin_ID)"),
                 QStringLiteral("LEFT JOIN tab_termine_serien ts ON(ts.Termin_ID=sx.SerieTermin_ID OR "
                                "ts.Termin_ID=tt.Termin_ID)"),
                 QStringLiteral("WHERE (tt.Termin_ID=") + q(d.Termin_ID) + QLatin1Char(')')});
            row.Open();
            // If the appointment no longer exists, the buffer keeps its defaults and loading goes
            // on without an error message.
            if (!row.IsEmpty()) {
                const auto f = [&row](const char* name) -> const TField& {
                    return row.FieldByName(QString::fromLatin1(name));
                };
                b.Datum = DateOf(f("Datum").AsDateTime());
                b.Zeit_Start = f("Zeit_Start").AsInteger();
                b.Zeit_Ende = f("Zeit_Ende").AsInteger();
                b.NextRemember = f("NextRemember").IsNull() ? NullDate : f("NextRemember").AsDateTime();
                b.GueltigAb = f("GueltigAb").IsNull() ? b.Datum : f("GueltigAb").AsDateTime();
                b.SerieIntervall =
                    f("SerieIntervall").IsNull() ? siTaeglich : f("SerieIntervall").AsInteger();
                b.Kalender_ID = f("Kalender_ID").AsString();
                b.Bezeichnung = f("Bezeichnung").AsString();
                b.Beschreibung = f("Beschreibung").AsString();
                b.Ort = f("Ort").AsString();
                b.Mitarbeiter_ID = f("Mitarbeiter_ID").AsString();
            }
            // The reminder's distance to the stored start; a master's reminder belongs to its
            // first day and keeps its distance for every occurrence.
            m_reminderLead = ::ReminderLead(b.Datum, b.Zeit_Start, b.NextRemember);
            // Moves the selection only if the appointment's employee is in the list.
            // FTerminKalenderID has to be set before the reload, which uses it to find the row. If
            // the employee is not listed, the earlier selection and its calendars stay, and the ID
            // is still recorded afterwards.
            if (DBLookupComboBox_Mitarbeiter->findData(b.Mitarbeiter_ID) >= 0) {
                SelectMitarbeiter(b.Mitarbeiter_ID);
                FTerminKalenderID = b.Kalender_ID;
                LoadKalenderAuswahl();
            }
            FTerminKalenderID = b.Kalender_ID;
            if (isSerie) {
                // Comes after the reminder's lead has been worked out from the stored day. Take a
                // series stored for the 1st at 09:00 with a reminder at 08:45: the lead is 15
                // minutes, but measured from the occurrence on the 8th it would be a week longer.
                b.Datum = DateOf(d.Termin_Datum);
                b.Zeit_Start = MinutesOfTime(d.Termin_Beginn);
                b.Zeit_Ende = MinutesOfTime(d.Termin_Ende);
                // The end of the whole series: open when its last segment is.
                b.GueltigBis = SerienEnde(*m_conn, b.Serien_ID);
            } else {
                // Starting values in case the user turns this appointment into a series: it begins
                // on the day passed in, runs daily and has no end.
                b.GueltigAb = DateOf(d.Termin_Datum);
                b.GueltigBis = NullDate;
                b.SerieIntervall = siTaeglich;
            }
        }
    } catch (const Exception&) {
        // The controls are still filled after a failure, with whatever reached the buffer before
        // it.
        ShowMessage(QStringLiteral("Termindialog: Fehler beim Laden der Termindaten!"));
    }
    SerienTerminChecked = isSerie;
    CheckBox_Wiederholung->setChecked(isSerie);
    // Maps the stored values 1 to 5 to the indexes 0 to 4; a stored 0 shows the first entry and a
    // stored 9 the last. The buffer keeps the stored number until saving writes the displayed
    // choice.
    ComboBox_Intervall->setCurrentIndex(std::clamp(b.SerieIntervall, 1, 5) - 1);
    setSerieBis(b.GueltigBis);
    // Called explicitly because setChecked does not trigger the click handler that otherwise
    // enables these controls.
    setSeriesControls(isSerie);
    DBEdit_Bezeichnung->setText(b.Bezeichnung);
    DBMemo_Beschreibung->setPlainText(b.Beschreibung);
    UpdateTextCounter();
    OstraDevMonthCalendar_Datum->SetCalDate(b.Datum);
    DateTimePicker_Von->setTime(ToQTime(TimeOfMinutes(b.Zeit_Start)));
    DateTimePicker_Bis->setTime(ToQTime(TimeOfMinutes(b.Zeit_Ende)));
    // Without a reminder, entry 0 is selected. A lead of 30 minutes selects index 5, while 25 is
    // not in the list and leaves the box without a selection, so no wrong value is displayed; the
    // real lead stays in m_reminderLead.
    int item = 0;
    if (m_reminderLead) {
        item = -1;
        for (int i = 0; i < int(std::size(kReminderItems)); ++i)
            if (kReminderItems[i] == *m_reminderLead)
                item = i;
    }
    ComboBox_Erinnerung->setCurrentIndex(item);
    showDate();
}

void TFORM_DLG_Termin::showDate()
{
    Label_GewaehltesDatum->setText(FormatDateTime(QStringLiteral("dd. mmmm yyyy"), TerminQuery.Datum));
}

void TFORM_DLG_Termin::setSeriesControls(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{Label_Intervall, ComboBox_Intervall, Label_SerieBis,
                                                      DateTimePicker_SerieBis})
        w->setEnabled(on);
}

void TFORM_DLG_Termin::setSerieBis(TDateTime value)
{
    // A null date becomes an invalid QDate, which the field shows as "offen". serieBis is the
    // reverse, so an open end survives loading and saving.
    DateTimePicker_SerieBis->SetDateValue(IsNullDate(value) ? QDate() : ToQDate(value));
}

TDateTime TFORM_DLG_Termin::serieBis() const
{
    const QDate d = DateTimePicker_SerieBis->DateValue();
    return d.isValid() ? FromQDate(d) : NullDate;
}

void TFORM_DLG_Termin::ApplyReminder()
{
    // No selection means a lead that the list does not contain; returning here preserves it.
    const int index = ComboBox_Erinnerung->currentIndex();
    if (index < 0)
        return;
    const int minutes = ComboBox_Erinnerung->itemData(index).toInt();
    // "Keine" carries 0 minutes and is stored as no value, so a reminder exactly at the start
    // cannot be expressed.
    m_reminderLead = minutes < 1 ? std::nullopt : std::optional<int>(minutes);
}

void TFORM_DLG_Termin::UpdateTextCounter()
{
    UpdateDescriptionCounter(DBMemo_Beschreibung, Label_TextUeberschreitung);
}

// The box has already changed when this runs, so "not checked" means the user has just switched
// repetition off. The warning appears only if the appointment belongs to a series, and anything
// but OK ticks the box again. Nothing is deleted here; the caller learns of the choice from
// SerienTerminChecked after saving.
void TFORM_DLG_Termin::CheckBox_WiederholungClick()
{
    if (!CheckBox_Wiederholung->isChecked() && !TerminQuery.Serien_ID.isEmpty() &&
        MessageDlg(
            QStringLiteral("Sie bearbeiten einen Serientermin.\nDurch das Ausschalten der Wiederholung wird "
                           "die gesamte Terminserie gelöscht!"),
            mtWarning, mbOKCancel) != mrOk)
        CheckBox_Wiederholung->setChecked(true);
    setSeriesControls(CheckBox_Wiederholung->isChecked());
}

// Copies the controls into the buffer before checking them. After a failed check the dialog stays
// open with the buffer already changed, so its content is valid for the caller only once ShowModal
// has returned mrOk.
void TFORM_DLG_Termin::Button_SpeichernClick()
{
    TTerminPuffer& b = TerminQuery;
    const QString kalender = SelectedKalenderID();
    // No calendar to choose from at all; with employees listed the choice is only missing.
    if (kalender.isEmpty() && DBLookupComboBox_Mitarbeiter->count() <= 1) {
        // Leaves before the buffer is touched. The list holds at most the placeholder here, so the
        // advice on where to create calendars helps more than the general "no calendar selected"
        // error below.
        MessageDlg(KeinKalenderText(), mtError, mbOK);
        return;
    }
    b.Kalender_ID = kalender;
    b.Bezeichnung = DBEdit_Bezeichnung->text();
    b.Beschreibung = DBMemo_Beschreibung->toPlainText();
    b.Datum = DateOf(OstraDevMonthCalendar_Datum->CalDate());
    b.Zeit_Start = MinutesOfTime(FromQTime(DateTimePicker_Von->time()));
    b.Zeit_Ende = MinutesOfTime(FromQTime(DateTimePicker_Bis->time()));
    b.GueltigBis = serieBis();
    b.Mitarbeiter_ID = SelectedMitarbeiterID();
    // The reminder keeps its distance to the start, whatever day and time were chosen.
    b.NextRemember = m_reminderLead ? ReminderAt(b.Datum, b.Zeit_Start, *m_reminderLead) : NullDate;

    // Errors are collected and shown together, so the user can correct them in one go.
    QStringList errors;
    // In seconds, the end must lie more than 240 after the start, which in whole minutes means at
    // least 5. From 09:00 (540) the left side is 32640: 09:04 gives 32640 and fails, 09:05 gives
    // 32700 and passes. An appointment running past midnight fails too, as its end is the smaller
    // number.
    if (!(b.Zeit_Start * 60 + 240 < b.Zeit_Ende * 60))
        errors << QStringLiteral("Terminbeginn muss mindestens 5 Minuten vor dem Ende liegen!");
    if (b.Kalender_ID.isEmpty())
        errors << QStringLiteral("Es wurde kein Kalender ausgewählt!");
    if (b.Bezeichnung.isEmpty())
        errors << QStringLiteral("Eine Bezeichnung ist erforderlich!");
    // Checked only for a series with an end date. The last day may equal the appointment's day,
    // which gives a series of a single day.
    if (CheckBox_Wiederholung->isChecked() && !IsNullDate(b.GueltigBis) && b.GueltigBis < b.Datum)
        errors << QStringLiteral("Terminbeginn liegt hinter dem Serienende!");
    if (!errors.isEmpty()) {
        MessageDlg(errors.join(QLatin1Char('\n')), mtError, mbOK);
        return;
    }
    b.SerieIntervall = ComboBox_Intervall->currentIndex() + 1;
    SerienTerminChecked = CheckBox_Wiederholung->isChecked();
    accept();
}

// Within a series, SeriePos decides the wording: 0 gives "Serientermin", any other position marks
// the appointment as part of a series. The last return covers mode values outside the enum.
QString TFORM_DLG_Termin::caption() const
{
    switch (FDLGTerminMode) {
    case dtmNew:
        return QStringLiteral("Neuer Termin...");
    case dtmEdit:
        if (TerminQuery.Serien_ID.isEmpty())
            return QStringLiteral("Termin bearbeiten...");
        return QStringLiteral("Termin bearbeiten...") +
               (TerminQuery.SeriePos != 0 ? QStringLiteral(" (Dieser Termin ist Teil einer Serie)")
                                          : QStringLiteral(" (Serientermin)"));
    }
    return QStringLiteral("Termindialog");
}

void TFORM_DLG_Termin::showEvent(QShowEvent* event)
{
    // The title is set on showing rather than in the constructor, so it reflects the buffer as it
    // stands at that moment.
    setWindowTitle(caption());
    QDialog::showEvent(event);
}

bool TFORM_DLG_Termin::eventFilter(QObject* watched, QEvent* event)
{
    // Delete or Backspace on the series end leaves the series open; while a date is being typed,
    // Backspace takes back its last digit.
    if (watched == DateTimePicker_SerieBis && event->type() == QEvent::KeyPress &&
        !DateTimePicker_SerieBis->EntryActive()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            // Returning true consumes the key; otherwise the date field would go on to process it
            // after the date has been cleared.
            setSerieBis(NullDate);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
