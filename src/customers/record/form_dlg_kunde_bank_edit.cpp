/*
 * Edits one bank account of a customer in a form whose fields are bound to a single query.
 * Load_Kontodaten has to run first and either opens the stored row or appends a new one with
 * default values. The save button calls SaveKontodaten, which takes over pending input, checks the
 * required fields and posts, drawing the id of a new account only then. The dialog closes with
 * mrOk when that succeeds and otherwise stays open with the input.
 */
#include "customers/record/form_dlg_kunde_bank_edit.h"

#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "customers/record/kundenstammdaten.h"
#include "platform/adoquery.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"
#include "platform/screenfit.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFORM_DLG_KUNDE_BANK_EDIT::TFORM_DLG_KUNDE_BANK_EDIT(QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()),
      ADOQuery_Kontodaten(std::make_unique<TADOQuery>(DM ? &DM->ADOConnection : nullptr))
{
    SetFixedBorder(this);
    setObjectName(QStringLiteral("FORM_DLG_KUNDE_BANK_EDIT"));
    setWindowTitle(QStringLiteral("Kontodaten - [...]"));
    TADOQuery& q = *ADOQuery_Kontodaten;
    q.Name = QStringLiteral("ADOQuery_Kontodaten");
    // The IBAN is calculated from the row and is not a column of the table, so it is shown but not
    // stored.
    q.AddCalcField(QStringLiteral("IBAN"), ftString, 34);
    q.OnCalcFields = [](TDataSet& ds) { ds.FieldByName(QStringLiteral("IBAN")).SetAsString(KontoIBAN(ds)); };
    // Runs on each open, when the fields of the result can be looked up. A column that FindField
    // does not find is skipped.
    q.AfterOpen = [](TDataSet& ds) {
        if (TField* blz = ds.FindField(QStringLiteral("BLZ")))
            blz->SetDisplayLabel(QStringLiteral("Bankleitzahl"));
        // The IBAN follows each change of its inputs at once, not only when the row is left.
        for (const char* name : {"BLZ", "Kontonummer"})
            if (TField* f = ds.FindField(QString::fromLatin1(name)))
                f->OnChange = [](TField& field) { field.DataSet()->DataEvent(deRecordChange); };
    };
    DataSource_Kontodaten.SetDataSet(&q);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Creates a bound edit with its caption in the given grid row and returns it, so that the
    // caller can keep the pointer.
    const auto edit = [&](const char* name, const char* field, const QString& caption, int row) {
        auto* e = new TDBEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataSource(&DataSource_Kontodaten);
        e->SetDataField(QString::fromLatin1(field));
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(e, row, 1);
        return e;
    };
    DBEdit_Kontonummer = edit("DBEdit_Kontonummer", "Kontonummer", QStringLiteral("Kontonummer"), 0);
    DBEdit_BLZ = edit("DBEdit_BLZ", "BLZ", QStringLiteral("BLZ"), 1);
    // KontoIBAN needs a bank code of exactly 8 digits, so longer input is not accepted.
    DBEdit_BLZ->SetMaxLength(8);
    DBEdit_kontoinhaber = edit("DBEdit_kontoinhaber", "Kontoinhaber", QStringLiteral("Kontoinhaber"), 2);
    DBEdit_Beschreibung = edit("DBEdit_Beschreibung", "Beschreibung", QStringLiteral("Beschreibung"), 3);
    DBCheckBox_Konto_Aktiv = new TDBCheckBox(QStringLiteral("Aktiv"), this);
    DBCheckBox_Konto_Aktiv->setObjectName(QStringLiteral("DBCheckBox_Konto_Aktiv"));
    // The same values as in the aktive column, which Load_Kontodaten sets to 1 for a new account.
    DBCheckBox_Konto_Aktiv->SetValueChecked(QStringLiteral("1"));
    DBCheckBox_Konto_Aktiv->SetValueUnchecked(QStringLiteral("0"));
    DBCheckBox_Konto_Aktiv->SetDataSource(&DataSource_Kontodaten);
    DBCheckBox_Konto_Aktiv->SetDataField(QStringLiteral("aktive"));
    grid->addWidget(DBCheckBox_Konto_Aktiv, 4, 1);
    DBText_IBAN = new TDBText(this);
    DBText_IBAN->setObjectName(QStringLiteral("DBText_IBAN"));
    DBText_IBAN->SetDataSource(&DataSource_Kontodaten);
    DBText_IBAN->SetDataField(QStringLiteral("IBAN"));
    DBText_IBAN->setMinimumWidth(260);
    grid->addWidget(new QLabel(QStringLiteral("IBAN"), this), 5, 0);
    grid->addWidget(DBText_IBAN, 5, 1);
    DBText_Kreditinstitut = new TDBText(this);
    DBText_Kreditinstitut->setObjectName(QStringLiteral("DBText_Kreditinstitut"));
    grid->addWidget(new QLabel(QStringLiteral("Kreditinstitut"), this), 6, 0);
    grid->addWidget(DBText_Kreditinstitut, 6, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    BitBtn_Save = new QPushButton(QStringLiteral("&Speichern"), this);
    BitBtn_Save->setObjectName(QStringLiteral("BitBtn_Save"));
    BitBtn_Save->setDefault(true);
    BitBtn1 = new QPushButton(QStringLiteral("Abbrechen"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn_Save);
    buttons->addWidget(BitBtn1);
    layout->addLayout(buttons);
    connect(BitBtn_Save, &QPushButton::clicked, this, [this] { BitBtn_SaveClick(); });
    // Posts nothing; the table is written only by SaveKontodaten.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrAbort); });
}

TFORM_DLG_KUNDE_BANK_EDIT::~TFORM_DLG_KUNDE_BANK_EDIT()
{
    // The child widgets are deleted by the QDialog base, after the data source member is gone, so
    // they must let go of it here.
    for (TDBEdit* e : findChildren<TDBEdit*>())
        e->SetDataSource(nullptr);
    DBCheckBox_Konto_Aktiv->SetDataSource(nullptr);
    DBText_IBAN->SetDataSource(nullptr);
}

bool TFORM_DLG_KUNDE_BANK_EDIT::Load_Kontodaten(const QString& BK_ID, const QString& Kunden_ID,
                                                const QString& Standort_ID, const QString& DLG_Title,
                                                bool IsNewKonto)
{
    TADOQuery& q = *ADOQuery_Kontodaten;
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(QStringLiteral("SELECT * FROM tab_bankverbindungen"));
    // A new account gets "WHERE 0", which returns no row but still delivers the columns that
    // Append needs. An existing one must match account, customer and location together.
    q.SQL.Add(QStringLiteral("WHERE ") + (IsNewKonto ? QStringLiteral("0") : QStringLiteral("1")));
    q.SQL.Add(QStringLiteral("AND BK_ID = ") + sqlfString(BK_ID, true));
    q.SQL.Add(QStringLiteral("AND KLM_ID = ") + sqlfString(Kunden_ID, true));
    q.SQL.Add(QStringLiteral("AND Standort_ID = ") + sqlfString(Standort_ID, true));
    q.Open();
    setWindowTitle(QStringLiteral("Kontodaten - ") + DLG_Title);
    if (IsNewKonto) {
        // The insert state set here is what later tells SaveKontodaten that the account is new.
        // BK_ID stays unset until then.
        q.Append();
        q.FieldByName(QStringLiteral("KLM_ID")).SetAsString(Kunden_ID);
        q.FieldByName(QStringLiteral("Standort_ID")).SetAsString(Standort_ID);
        q.FieldByName(QStringLiteral("aktive")).SetAsInteger(1);
        // For a new account the title must be the customer's name, because it is proposed as the
        // account holder. Each comma becomes a space: "Muster,Eva" gives "Muster Eva".
        q.FieldByName(QStringLiteral("Kontoinhaber"))
            .SetAsString(QString(DLG_Title).replace(QLatin1Char(','), QLatin1Char(' ')));
        DBEdit_Kontonummer->setFocus();
    }
    // Reports that the query is open, not that a row was found.
    return q.Active();
}

bool TFORM_DLG_KUNDE_BANK_EDIT::SaveKontodaten()
{
    TADOQuery& q = *ADOQuery_Kontodaten;
    // With no edit in progress there is nothing to write, which counts as success and lets the
    // dialog close.
    if (!q.Active() || (q.State() != dsEdit && q.State() != dsInsert))
        return true;
    // Pressing Enter triggers the default button without moving the focus, so the text of the
    // focused edit may not have reached the record yet. This must come before the checks below,
    // which read the record.
    for (TDBEdit* e : findChildren<TDBEdit*>())
        if (e->hasFocus())
            e->UpdateRecord();
    if (!CheckRequiredFields(
            &q, {QStringLiteral("Kontonummer"), QStringLiteral("BLZ"), QStringLiteral("Kontoinhaber")}))
        return false;
    const bool inserting = q.State() == dsInsert;
    // The record was in edit or insert state above, so this is true only if it is back in browse
    // state after the comparison.
    if (!DataSetHasChanges(&q))
        return q.State() == dsBrowse;
    // Refused, the dialog stays open with the account as typed, for a later save.
    if (!inserting)
        return InteractiveSave(q.Connection(), KundendatenGesperrtText(), [&] { q.Post(); }) &&
               q.State() == dsBrowse;
    // Only a new account needs the helper, so changes to an existing one are saved without it.
    if (!OstraHelper)
        throw Exception(QStringLiteral("Keine neue Kontonummer verfügbar"));
    const TOstraBenutzerClass* user = LoggedInUser();
    // Without a logged-in user the id is requested for user 0.
    const int userID = user ? user->BenutzerID() : 0;
    const bool written = InteractiveSave(q.Connection(), KundendatenGesperrtText(), [&] {
        // Drawn inside the save step, so a record that fails the required fields uses up no id.
        const QString id =
            OstraHelper->OstraMakeNewID(QStringLiteral("tab_bankverbindungen"), QStringLiteral("BK"), userID);
        // Removes the entry for this id under the same table and user with which the id was
        // requested.
        const auto release = [&] {
            OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_bankverbindungen"), id, userID,
                                                         false);
        };
        // A failure while setting the id or posting must release the entry too. The exception is
        // passed on so that InteractiveSave learns of it.
        try {
            q.FieldByName(QStringLiteral("BK_ID")).SetAsString(id);
            q.Post();
        } catch (...) {
            release();
            throw;
        }
        // Released only after the post, when the row itself holds the id.
        release();
    });
    return written && q.State() == dsBrowse;
}

// An exception from SaveKontodaten also skips done, so the dialog stays open in that case as well.
void TFORM_DLG_KUNDE_BANK_EDIT::BitBtn_SaveClick()
{
    if (SaveKontodaten())
        done(mrOk);
}
