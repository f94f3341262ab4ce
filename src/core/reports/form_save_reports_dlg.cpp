/*
 * Asks for a template's name, description and location and stores it in the database or as a file.
 * ShowModal copies the values of FSaveReport into the fields, so the holder has to be set before
 * the call. Saving looks for a row with the same name, frame class and location, then leaves an
 * unchanged template alone, reserves an id for a new one, or locks and overwrites an existing one
 * once the user agrees. The template's row and its data row go through one transaction. After that
 * the holder takes over the saved values and a matching object name, so a refused or declined save
 * leaves it as it was.
 */
#include "core/reports/form_save_reports_dlg.h"

#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/frame_default.h"
#include "core/reports/ostradevreport.h"
#include "platform/adoquery.h"
#include "platform/exceptions.h"
#include "platform/report/report.h"
#include "platform/report/reporttemplate.h"
#include "platform/transaction.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

TForm_Save_Reports_Dlg::TForm_Save_Reports_Dlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_Save_Reports_Dlg"));
    setWindowTitle(QStringLiteral("Report speichern"));
    resize(369, 376);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* labelName = new QLabel(QStringLiteral("Reportname:"), this);
    Edit_Reportname = new QLineEdit(this);
    Edit_Reportname->setObjectName(QStringLiteral("Edit_Reportname"));
    auto* labelDesc = new QLabel(QStringLiteral("Beschreibung:"), this);
    Edit_Beschreibung = new QLineEdit(this);
    Edit_Beschreibung->setObjectName(QStringLiteral("Edit_Beschreibung"));
    grid->addWidget(labelName, 0, 0);
    grid->addWidget(Edit_Reportname, 0, 1);
    grid->addWidget(labelDesc, 1, 0);
    grid->addWidget(Edit_Beschreibung, 1, 1);
    layout->addLayout(grid);
    CheckBox_AnAllenStandorten =
        new QCheckBox(QStringLiteral("Nutzung des Reports an allen Standorten"), this);
    CheckBox_AnAllenStandorten->setObjectName(QStringLiteral("CheckBox_AnAllenStandorten"));
    layout->addWidget(CheckBox_AnAllenStandorten);
    CheckBox_GlobalesTemplate = new QCheckBox(QStringLiteral("Als globales Template speichern"), this);
    CheckBox_GlobalesTemplate->setObjectName(QStringLiteral("CheckBox_GlobalesTemplate"));
    CheckBox_GlobalesTemplate->setEnabled(false);
    layout->addWidget(CheckBox_GlobalesTemplate);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    BitBtn_Save_Report = new QPushButton(QStringLiteral("&Speichern"), this);
    BitBtn_Save_Report->setObjectName(QStringLiteral("BitBtn_Save_Report"));
    BitBtn_SaveAs = new QPushButton(QStringLiteral("Speichern &unter..."), this);
    BitBtn_SaveAs->setObjectName(QStringLiteral("BitBtn_SaveAs"));
    BitBtn_Abort = new QPushButton(QStringLiteral("&Abbrechen"), this);
    BitBtn_Abort->setObjectName(QStringLiteral("BitBtn_Abort"));
    buttons->addWidget(BitBtn_Save_Report);
    buttons->addWidget(BitBtn_SaveAs);
    buttons->addWidget(BitBtn_Abort);
    layout->addLayout(buttons);
    connect(BitBtn_Save_Report, &QPushButton::clicked, this, [this] { BitBtn_Save_ReportClick(); });
    connect(BitBtn_SaveAs, &QPushButton::clicked, this, [this] { BitBtn_SaveAsClick(); });
    connect(BitBtn_Abort, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TForm_Save_Reports_Dlg::~TForm_Save_Reports_Dlg() = default;

// Fills the fields before the event loop starts. The result is mrOk after a database save and
// mrCancel from the abort button; saving to a file does not end the dialog.
TModalResult TForm_Save_Reports_Dlg::ShowModal()
{
    FormShow();
    return TModalResult(exec());
}

void TForm_Save_Reports_Dlg::FormShow()
{
    if (!FSaveReport)
        return;
    Edit_Reportname->setText(FSaveReport->ReportName);
    Edit_Beschreibung->setText(FSaveReport->Beschreibung);
    // Location "0" stands for all locations; SaveReportToDatabase turns the checked box back into
    // 0.
    CheckBox_AnAllenStandorten->setChecked(FSaveReport->Standort_ID == QStringLiteral("0"));
}

void TForm_Save_Reports_Dlg::BitBtn_Save_ReportClick()
{
    // Answering No to the overwrite question raises EAbort from Abort(). It is swallowed here, so
    // the dialog stays open with the user's input. Other exceptions pass through.
    try {
        if (SaveReportToDatabase())
            done(mrOk);
    } catch (const EAbort&) {
    }
}

// Writes the holder's template as it stands to a file. Neither the database nor the holder's name,
// id or location changes, and the typed name only serves as the suggested file name.
void TForm_Save_Reports_Dlg::BitBtn_SaveAsClick()
{
    if (!FSaveReport)
        return;
    TSaveDialog dlg;
    // The default extension goes without its first character, while the filter appends the full
    // extension to "*".
    dlg.DefaultExt = ReportFileExtension().mid(1);
    dlg.Filter = QStringLiteral("Reportdateien|*") + ReportFileExtension();
    dlg.FileName = Edit_Reportname->text();
    if (dlg.Execute())
        FSaveReport->Report().SaveToFile(dlg.FileName);
}

// Returns true also when the stored template already equals this one and nothing had to be
// written. False means that a check, a lock refusal or a data error stopped the save, and the user
// can correct the input and try again.
bool TForm_Save_Reports_Dlg::SaveReportToDatabase()
{
    if (!FSaveReport || !DM || !OstraHelper)
        return false;
    const QString name = Edit_Reportname->text();
    const QString description = Edit_Beschreibung->text();
    if (name.isEmpty()) {
        MessageDlg(QStringLiteral("Sie müssen einen Reportnamen angeben!"), mtError, mbOK);
        return false;
    }
    if (description.isEmpty()) {
        MessageDlg(QStringLiteral("Sie müssen eine Beschreibung angeben!"), mtError, mbOK);
        return false;
    }
    // With the box checked the row is stored under 0; otherwise under the active location, so
    // location 3 gives 3 here and "3" in locationText. The queries, the data row and the holder
    // all use this one value.
    const int location = CheckBox_AnAllenStandorten->isChecked() ? 0 : OstraHelper->ActiveStandortID();
    const QString locationText = QString::number(location);
    // The frame class is part of the search key, so templates of the same name on different frames
    // are separate rows. A holder without a frame searches with an empty class.
    const QString frameClass = FSaveReport->ReportFrame ? FSaveReport->ReportFrame->ClassName() : QString();
    const int user = OstraHelper->Benutzer() ? OstraHelper->Benutzer()->BenutzerID() : 0;

    QString id;
    // The lock of the id is released on every path once the search has run.
    struct TRelease
    {
        // Points at id instead of copying it, because id is still empty here and gets its value
        // further down. An empty id at the end means nothing was reserved or locked.
        QString* id;
        int user;
        ~TRelease()
        {
            // An exception leaving a destructor would end the program, so errors while releasing
            // are swallowed.
            if (!id->isEmpty() && OstraHelper)
                try {
                    OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("systab_reports"), *id, user,
                                                                 true);
                } catch (...) {
                }
        }
    } release{&id, user};

    // Name, frame class and location decide between a new and an existing template; the holder's
    // Report_ID is not consulted. Typing a new name therefore stores a second template under a new
    // id and leaves the old row in place.
    TADOQuery query(&DM->ADOConnection);
    query.SQL.Add(QStringLiteral("SELECT *"));
    query.SQL.Add(QStringLiteral("FROM systab_reports"));
    query.SQL.Add(QStringLiteral("WHERE"));
    query.SQL.Add(QStringLiteral("Reportname = ") + sqlfSingleQuoted(name, true));
    query.SQL.Add(QStringLiteral("AND"));
    query.SQL.Add(QStringLiteral("FrameClassname = ") + sqlfSingleQuoted(frameClass, true));
    query.SQL.Add(QStringLiteral("AND"));
    query.SQL.Add(QStringLiteral("Standort_ID = ") + sqlfSingleQuoted(locationText, true));
    query.Open();
    const int rows = query.RecordCount();
    // Taken once, so the comparison below and the later write work on the same text.
    const QString xml = FSaveReport->Report().SaveToXml();
    // The stored text of a listed template, when it has exactly one.
    const auto storedText = [&locationText](const QString& reportId) -> std::optional<QString> {
        TADOQuery stored(&DM->ADOConnection);
        stored.SQL.Add(QStringLiteral("SELECT Report_Data FROM systab_reports_data WHERE Report_ID = ") +
                       sqlfSingleQuoted(reportId, true) + QStringLiteral(" AND Standort_ID = ") +
                       sqlfSingleQuoted(locationText, true));
        stored.Open();
        // No data row, or several, counts as "not known to be equal", which sends the save down
        // the normal path with its question and lock.
        if (stored.RecordCount() != 1)
            return std::nullopt;
        return stored.FieldByName(QStringLiteral("Report_Data")).AsString();
    };
    // Runs only when the save has succeeded. The id and location must be set before
    // TakeHolderName, which builds the object name from them.
    const auto takeSaved = [&](const QString& reportId) {
        FSaveReport->ReportName = name;
        FSaveReport->Beschreibung = description;
        FSaveReport->Report_ID = reportId;
        FSaveReport->Standort_ID = locationText;
        FSaveReport->Source = OstraDevReportSource::rsDB;
        FSaveReport->BlankReport = false;
        TakeHolderName(*FSaveReport);
    };
    if (rows == 1) {
        // A save that changes nothing writes nothing: a template of the program opened and saved
        // as it was keeps its shipped text, which a later upgrade replaces.
        const QString listed = query.FieldByName(QStringLiteral("Report_ID")).AsString();
        const std::optional<QString> stored = storedText(listed);
        // Template and description must both match. This comes before the question and the lock,
        // so an unchanged template bothers neither the user nor another workstation.
        if (stored && SameReportTemplate(*stored, xml) &&
            query.FieldByName(QStringLiteral("Beschreibung")).AsString() == description) {
            takeSaved(listed);
            return true;
        }
    }
    TConnection& c = DM->ADOConnection;
    if (rows == 0) {
        // Refused (the id's turn and reservation wait as the save does), nothing is stored.
        if (!ShowingLockRefusal([&] {
                // id is assigned only when the reservation succeeds. After a refusal it stays
                // empty and the release above has nothing to do.
                id = RefuseLockConflict(c, ReportGesperrtText(), [&] {
                    return OstraHelper->OstraMakeNewID(QStringLiteral("systab_reports"), QStringLiteral("RP"),
                                                       user);
                });
            }))
            return false;
        query.Append();
        query.FieldByName(QStringLiteral("Report_ID")).SetAsString(id);
    } else if (rows == 1) {
        // The question comes before the lock, so no lock is held while the user decides, and after
        // No the id is still empty.
        if (MessageDlg(QStringLiteral("Soll der bestehende Report überschrieben werden?"), mtConfirmation,
                       mbYes | mbNo) != mrYes)
            Abort();
        // From here on the release at the end of the method covers this row's lock.
        id = query.FieldByName(QStringLiteral("Report_ID")).AsString();
        OstraHelper->OstraInsertSperrtabellenEintrag(QStringLiteral("systab_reports"), id, user, true);
        query.Edit();
    } else {
        // Several rows share name, class and location, so there is no telling which one to
        // overwrite.
        MessageDlg(QStringLiteral("Fehler beim Abruf der Reportdaten aus der Datenbank!"), mtError, mbOK);
        return false;
    }
    // These fields are filled alike for the appended and the edited row; Report_ID is set above
    // only for a new one. Nothing reaches the database before Post.
    query.FieldByName(QStringLiteral("Reportname")).SetAsString(name);
    query.FieldByName(QStringLiteral("Beschreibung")).SetAsString(description);
    query.FieldByName(QStringLiteral("FrameClassname")).SetAsString(frameClass);
    query.FieldByName(QStringLiteral("Bearbeitungsdatum")).SetAsDateTime(OstraHelper->OstraDateTimeNow());
    query.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(location);
    query.FieldByName(QStringLiteral("Bearb_ID")).SetAsInteger(user);

    // The template's row and its data are one write: refused or failed, neither is stored and the
    // dialog stays open.
    bool dataError = false;
    const bool written = ShowingLockRefusal([&] {
        RefuseLockConflict(c, ReportGesperrtText(), [&] {
            TTransaction transaction(c);
            query.Post();
            dataError = !writeReportData(id, locationText, xml);
            // Leaves before Commit, so the row posted just above is not kept without its data. The
            // lambda ends without an exception here, which is why the flag is checked beside the
            // result below.
            if (dataError)
                return;
            transaction.Commit();
        });
    });
    // The transaction has ended by now, so it does not stay open while the message waits for the
    // user.
    if (dataError)
        MessageDlg(QStringLiteral("Fehler beim Abruf der binären Reportdaten aus der Datenbank!"), mtError,
                   mbOK);
    if (!written || dataError)
        return false;
    takeSaved(id);
    return true;
}

// Runs inside the caller's transaction on the same connection and does not commit; returning false
// makes the caller skip the commit.
bool TForm_Save_Reports_Dlg::writeReportData(const QString& id, const QString& locationText,
                                             const QString& xml)
{
    TADOQuery data(&DM->ADOConnection);
    data.SQL.Add(QStringLiteral("SELECT *"));
    data.SQL.Add(QStringLiteral("FROM systab_reports_data"));
    data.SQL.Add(QStringLiteral("WHERE"));
    data.SQL.Add(QStringLiteral("Report_ID = ") + sqlfSingleQuoted(id, true));
    data.SQL.Add(QStringLiteral("AND"));
    data.SQL.Add(QStringLiteral("Standort_ID = ") + sqlfSingleQuoted(locationText, true));
    data.Open();
    const int dataRows = data.RecordCount();
    // No row yet appends one with the id, one row is edited in place, and two or more give false.
    if (dataRows == 0) {
        data.Append();
        data.FieldByName(QStringLiteral("Report_ID")).SetAsString(id);
    } else if (dataRows == 1) {
        // Only the description changed: the template's text stays as stored.
        if (SameReportTemplate(data.FieldByName(QStringLiteral("Report_Data")).AsString(), xml))
            return true;
        data.Edit();
    } else
        return false;
    data.FieldByName(QStringLiteral("Report_Data")).SetAsString(xml);
    data.FieldByName(QStringLiteral("Standort_ID")).SetAsString(locationText);
    data.Post();
    return true;
}

QString ReportGesperrtText()
{
    return GesperrtText(QStringLiteral("Die Druckvorlage wird"));
}

// The name must follow the pattern AddReport searches for: id "RP7" at location "0" gives
// "Report_RP7_0".
void TForm_Save_Reports_Dlg::TakeHolderName(OstraDevReport& Holder)
{
    // The holder (and the designer working on it) now stands for the template just saved. Under
    // its old name the frame would hand it out for the template it was listed for, whose row
    // would then show the new one; that template gets a holder of its own when listed again.
    const QString name =
        QStringLiteral("Report_") + Holder.Report_ID + QStringLiteral("_") + Holder.Standort_ID;
    if (Holder.objectName() == name)
        return;
    // The holder carries the new name before the search below, so it finds itself there and has to
    // be skipped.
    Holder.setObjectName(name);
    TFRAME_DEFAULT* frame = Holder.ReportFrame.data();
    if (!frame)
        return;
    // A holder the frame already had for that template retires, so the template is listed once.
    for (OstraDevReport* other : frame->findChildren<OstraDevReport*>(name, Qt::FindDirectChildrenOnly))
        if (other != &Holder) {
            // The retired holder stays alive as a child of the frame. Out of the list and without
            // its name, it is found neither by the report dialog's list nor by AddReport.
            frame->Reports.removeAll(other);
            other->setObjectName(QString());
        }
}
