/*
 * Lets the user search, add and change places, that is PLZ and Ort in tab_orte. A read-only query
 * feeds the grid, ShowOrt copies its current row into two plain edit fields, and writeOrt saves
 * them with its own SQL. m_ortID tells a stored place from a new one, which has id 0, and
 * m_recordDirty tells whether there is something to write. Load_Orte has to succeed first, because
 * typing, adding and saving do nothing until it has set m_recordOpen.
 */
#include "customers/masterdata/form_dlg_orteverwaltung.h"

#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/sqlhelpers.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/screenfit.h"
#include "platform/textcut.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A new place that meets an id another workstation wrote in the meantime moves on to the next
// one; this bounds how often that may happen in a row.
constexpr int MaxNewOrtAttempts = 20;
// MySQL's error number for a duplicate value in a unique key; writeOrt tries again on this error
// and passes others on.
constexpr int DuplicateKeyError = 1062;

} // namespace

// Builds the quoted pattern for a "contains" search. Wildcards in the text get a backslash so that
// they match themselves: a_b becomes a\_b and then %a\_b%. The backslash is escaped too, because
// it is the escape character. An empty text gives %%, which matches any string.
QString LikeContainsLiteral(const QString& Text)
{
    QString pattern;
    for (const QChar c : Text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return sqlfString(QLatin1Char('%') + pattern + QLatin1Char('%'), true);
}

TForm_DLG_Orteverwaltung::TForm_DLG_Orteverwaltung(QWidget* parent, TConnection* connection)
    : QDialog(parent), m_connection(connection)
{
    SetFixedBorder(this);
    setObjectName(QStringLiteral("Form_DLG_Orteverwaltung"));
    setWindowTitle(QStringLiteral("Orteverwaltung"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    ADOQuery_Orte.SetConnection(&conn());
    ADOQuery_Orte.Name = QStringLiteral("ADOQuery_Orte");
    ADOQuery_Orte.LockType = ltReadOnly;
    // Moving through the grid refills the edit fields; the handler on opening does the same for
    // the first row.
    ADOQuery_Orte.AfterScroll = [this](TDataSet&) { ShowOrt(); };
    ADOQuery_Orte.AfterOpen = [this](TDataSet& ds) {
        if (!ds.IsEmpty())
            ShowOrt();
    };
    DataSource_Orte.Name = QStringLiteral("DataSource_Orte");
    DataSource_Orte.SetDataSet(&ADOQuery_Orte);

    auto* layout = new QVBoxLayout(this);
    auto* filter = new QHBoxLayout;
    Edit_Filter_Ort = new QLineEdit(this);
    Edit_Filter_Ort->setObjectName(QStringLiteral("Edit_Filter_Ort"));
    Edit_Filter_Ort->installEventFilter(this);
    SpeedButton_Filter_Ort = new QToolButton(this);
    SpeedButton_Filter_Ort->setObjectName(QStringLiteral("SpeedButton_Filter_Ort"));
    SpeedButton_Filter_Ort->setText(QStringLiteral("Suchen"));
    SpeedButton_Filter_Ort->setToolTip(QStringLiteral("Ort suchen..."));
    filter->addWidget(Edit_Filter_Ort, 1);
    filter->addWidget(SpeedButton_Filter_Ort);
    layout->addLayout(filter);

    OstraDevDbGrid_Orte = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Orte->setObjectName(QStringLiteral("OstraDevDbGrid_Orte"));
    OstraDevDbGrid_Orte->SetOptions(OstraDevDbGrid_Orte->Options() | dgRowSelect);
    OstraDevDbGrid_Orte->SetReadOnly(true);
    for (const char* field : {"PLZ", "Ort"}) {
        TOstraDevColumn* column = OstraDevDbGrid_Orte->Columns().Add();
        column->SetFieldName(QString::fromLatin1(field));
        column->SetReadOnly(true);
        column->SetAutoWidth(true);
    }
    OstraDevDbGrid_Orte->DoLoaded();
    OstraDevDbGrid_Orte->SetDataSource(&DataSource_Orte);
    layout->addWidget(OstraDevDbGrid_Orte, 1);

    auto* form = new QFormLayout;
    DBEdit_PLZ = new QLineEdit(this);
    DBEdit_PLZ->setObjectName(QStringLiteral("DBEdit_PLZ"));
    SetMaxCharacters(DBEdit_PLZ, 6);
    DBEdit_Ort = new QLineEdit(this);
    DBEdit_Ort->setObjectName(QStringLiteral("DBEdit_Ort"));
    SetMaxCharacters(DBEdit_Ort, 50);
    form->addRow(QStringLiteral("PLZ"), DBEdit_PLZ);
    form->addRow(QStringLiteral("Ort"), DBEdit_Ort);
    layout->addLayout(form);
    // textEdited comes from typing and not from setText, so filling the fields in ShowOrt does not
    // count as a change.
    for (QLineEdit* edit : {DBEdit_PLZ, DBEdit_Ort})
        connect(edit, &QLineEdit::textEdited, this, [this] {
            // Typing into a shown place edits it; without a record there is nothing to edit.
            if (isOrtOnload || !m_recordOpen)
                return;
            m_recordDirty = true;
            SetEditMode(true);
        });

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Otherwise QDialog would let Enter in a field press one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    Button_New = button("Button_New", QStringLiteral("Neuer Ort"));
    buttons->addStretch();
    Button_Save = button("Button_Save", QStringLiteral("Speichern"));
    Button_Save->setEnabled(false);
    Button_Cancel = button("Button_Cancel", QStringLiteral("&Abbrechen"));
    Button_Close = button("Button_Close", QStringLiteral("Schließen"));
    layout->addLayout(buttons);

    connect(SpeedButton_Filter_Ort, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { Load_Orte(); }); });
    connect(Button_New, &QPushButton::clicked, this, [this] { CallGuarded([this] { NewOrt(); }); });
    connect(Button_Save, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { Button_SaveClick(); }); });
    // Leaves without CheckAndPostOrt, so typed but unsaved text is dropped. Places saved earlier
    // in the dialog stay.
    connect(Button_Cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(Button_Close, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { Button_CloseClick(); }); });
    // The filter has the focus when the dialog comes up.
    setFocusProxy(Edit_Filter_Ort);
    resize(420, 480);
}

// The query and the data source are members and are destroyed before QWidget deletes the child
// widgets. The grid is detached first, and the handlers are cleared because they reach into this
// dialog.
TForm_DLG_Orteverwaltung::~TForm_DLG_Orteverwaltung()
{
    OstraDevDbGrid_Orte->SetDataSource(nullptr);
    ADOQuery_Orte.AfterScroll = nullptr;
    ADOQuery_Orte.AfterOpen = nullptr;
}

// Without a connection from the caller the data module's one is used, so DM must exist in that
// case.
TConnection& TForm_DLG_Orteverwaltung::conn() const
{
    return m_connection ? *m_connection : DM->ADOConnection;
}

// Enter in the filter field starts the search and is consumed there, so it does not travel on to
// the dialog.
bool TForm_DLG_Orteverwaltung::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit_Filter_Ort && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CallGuarded([this] { Load_Orte(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_DLG_Orteverwaltung::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        done(mrCancel);
        return;
    }
    // Enter never closes the dialog by itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

// Searches Ort and PLZ for the filter text, so "01" finds the PLZ 01067 as well as a place with 01
// in its name. An empty filter lists all places. Returns whether the query is open, not whether it
// found something.
bool TForm_DLG_Orteverwaltung::Load_Orte()
{
    const QString text = Edit_Filter_Ort->text().trimmed();
    ADOQuery_Orte.Close();
    QStringList sql{QStringLiteral("SELECT"), QStringLiteral("Ort_ID"),          QStringLiteral(",PLZ"),
                    QStringLiteral(",Ort"),   QStringLiteral("FROM tab_orte o"), QStringLiteral("WHERE 1")};
    if (!text.isEmpty()) {
        const QString pattern = LikeContainsLiteral(text);
        // + binds tighter than <<, so this appends two lines. The brackets keep the OR together as
        // one condition.
        sql << QStringLiteral("AND (Ort LIKE ") + pattern
            << QStringLiteral("OR PLZ LIKE ") + pattern + QLatin1Char(')');
    }
    ADOQuery_Orte.SQL.Assign(sql);
    ADOQuery_Orte.Open();
    // An empty list still gives an (empty) editing record, so the first place of a new
    // installation can be entered and the dialog closed.
    if (ADOQuery_Orte.Active())
        m_recordOpen = true;
    return ADOQuery_Orte.Active();
}

void TForm_DLG_Orteverwaltung::ShowOrt()
{
    if (!ADOQuery_Orte.Active() || ADOQuery_Orte.IsEmpty())
        return;
    // Tells the typing handler to ignore changes while the fields are being filled from the row.
    isOrtOnload = true;
    m_recordOpen = true;
    m_recordDirty = false;
    m_ortID = ADOQuery_Orte.FieldByName(QStringLiteral("Ort_ID")).AsInteger();
    DBEdit_PLZ->setText(ADOQuery_Orte.FieldByName(QStringLiteral("PLZ")).AsString());
    DBEdit_Ort->setText(ADOQuery_Orte.FieldByName(QStringLiteral("Ort")).AsString());
    isOrtOnload = false;
}

// While a place is in edit the grid is disabled, because choosing another row would run ShowOrt
// and overwrite the typed text.
void TForm_DLG_Orteverwaltung::SetEditMode(bool Editing)
{
    m_editing = Editing;
    OstraDevDbGrid_Orte->setEnabled(!Editing);
    Button_Save->setEnabled(Editing);
    Button_New->setEnabled(!Editing);
}

// Clears the fields without touching the grid's query. The id 0 makes writeOrt insert instead of
// update. The record counts as dirty from the start, so Save and Close insist on both fields even
// if nothing was typed; Abbrechen leaves without that check.
void TForm_DLG_Orteverwaltung::NewOrt()
{
    if (!m_recordOpen)
        return;
    isOrtOnload = true;
    m_ortID = 0;
    DBEdit_PLZ->clear();
    DBEdit_Ort->clear();
    isOrtOnload = false;
    m_recordDirty = true;
    DBEdit_PLZ->setFocus();
    SetEditMode(true);
}

// True means nothing is left to save, either because nothing was changed or because the write
// succeeded. False means that no record is open or the save was refused, and callers then stay in
// the dialog.
bool TForm_DLG_Orteverwaltung::CheckAndPostOrt()
{
    if (!m_recordOpen)
        return false;
    if (m_recordDirty) {
        // Both fields are checked before the message, so two missing entries appear together, one
        // per line.
        QStringList missing;
        if (DBEdit_PLZ->text().trimmed().isEmpty())
            missing << QStringLiteral("Postleitzahl fehlt");
        if (DBEdit_Ort->text().trimmed().isEmpty())
            missing << QStringLiteral("Ort fehlt");
        if (!missing.isEmpty()) {
            ShowMessage(missing.join(QLatin1Char('\n')));
            Abort();
        }
        // Refused, the place stays in edit as typed, for a later save.
        if (!InteractiveSave(conn(), OrtGesperrtText(), [&] { writeOrt(); }))
            return false;
        m_recordDirty = false;
    }
    return true;
}

void TForm_DLG_Orteverwaltung::writeOrt()
{
    const QString plz = sqlfString(DBEdit_PLZ->text(), true);
    const QString ort = sqlfString(DBEdit_Ort->text(), true);
    if (m_ortID != 0) {
        // A changed place keeps its other columns (its country among them).
        conn().ExecSQL(SqlLinesText({QStringLiteral("UPDATE tab_orte"),
                                     QStringLiteral("SET PLZ = ") + plz + QStringLiteral(", Ort = ") + ort,
                                     QStringLiteral("WHERE Ort_ID = ") + QString::number(m_ortID)}));
    } else {
        // The id is not reserved: when another workstation wrote it first, take the next one.
        for (int attempt = 1;; ++attempt) {
            // Read anew on each attempt. If the highest id is 100041, this gives 100042; should
            // another workstation insert that first, the insert fails with the duplicate key error
            // and the next round reads 100043.
            const int id = GetNewOrtID(conn());
            try {
                conn().ExecSQL(
                    SqlLinesText({QStringLiteral("INSERT INTO tab_orte"), QStringLiteral("(Ort_ID,PLZ,Ort)"),
                                  QStringLiteral("VALUES (") + QString::number(id) + QStringLiteral(", ") +
                                      plz + QStringLiteral(", ") + ort + QStringLiteral(")")}));
                // Set only after the insert went through. After a failure m_ortID is still 0, so a
                // later save inserts again.
                m_ortID = id;
                break;
            } catch (const EDatabaseError& e) {
                // A different error, or the 20th duplicate in a row, goes to the caller.
                if (e.NativeError() != DuplicateKeyError || attempt >= MaxNewOrtAttempts)
                    throw;
            }
        }
    }
    // Reached after a successful statement only; RunOrteverwaltungDialog takes its result from
    // this flag.
    doRefreshOrte = true;
}

// In an empty table MAX gives NULL, so the first id is 100000 + 1 = 100001. With a highest id of
// 100250 the result is 100251.
int TForm_DLG_Orteverwaltung::GetNewOrtID(TConnection& Connection)
{
    return Connection
        .SelectValue(QStringLiteral("SELECT IFNULL(MAX(Ort_ID),100000) + 1 New_Ort_ID  FROM tab_orte"))
        .toInt();
}

void TForm_DLG_Orteverwaltung::Button_SaveClick()
{
    if (!CheckAndPostOrt())
        return;
    // Kept in a local variable because Load_Orte reopens the query, and ShowOrt then sets m_ortID
    // to the first row. Locate brings the saved place back as the current row if the filter still
    // lists it.
    const int id = m_ortID;
    Load_Orte();
    if (!ADOQuery_Orte.IsEmpty())
        ADOQuery_Orte.Locate(QStringLiteral("Ort_ID"), id);
    SetEditMode(false);
}

// Closing saves a pending change first, and the dialog stays open if a field is missing or the
// save is refused.
void TForm_DLG_Orteverwaltung::Button_CloseClick()
{
    if (CheckAndPostOrt())
        done(mrOk);
}

int RunOrteverwaltungDialog(QWidget* Parent)
{
    TForm_DLG_Orteverwaltung dialog(Parent);
    if (!dialog.Load_Orte())
        return mrCancel;
    dialog.exec();
    // The result follows what was written, not the button used: saving a place and then leaving
    // with Abbrechen still gives mrOk, so the caller knows that its places have changed.
    return dialog.doRefreshOrte ? mrOk : mrCancel;
}

QString OrtGesperrtText()
{
    return GesperrtText(QStringLiteral("Der Ort wird"));
}
