/*
 * Copies one row of tab_rezepte into a new prescription with its own id, after showing its main
 * values to the user. Load_SRC_Rezept reads the source and opens an in-memory copy through the
 * provider; the labels show that copy, and Button_Duplicate_VOClick builds the INSERT from its
 * fields. In mode rdmIKChange the copy is changed first: IK is emptied, validity may be reset, and
 * for ids starting with "RR" the units are reduced by the visits already attended. Load_SRC_Rezept
 * has to come before the click, because the source id, site and mode it stores are used again when
 * writing. NewRezeptID gives a result once the dialog was accepted.
 */
#include "prescriptions/form_dlg_rezeptduplikation.h"

#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "platform/transaction.h"
#include "prescriptions/frame_rezept_default.h"
#include "prescriptions/reharegeln.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

// The data runs from query to provider to client dataset to data source. The query is read-only:
// edits go to the client dataset, and the new row is written by a separate INSERT, so the source
// row is not changed from here.
TFORM_DLG_Rezeptduplikation::TFORM_DLG_Rezeptduplikation(QWidget* parent)
    : QDialog(parent), ADOQuery_Rezept_SRC(std::make_unique<TADOQuery>(DMConnection()))
{
    setObjectName(QStringLiteral("FORM_DLG_Rezeptduplikation"));
    setWindowTitle(QStringLiteral("Rezeptduplikation"));
    ADOQuery_Rezept_SRC->Name = QStringLiteral("ADOQuery_Rezept_SRC");
    ADOQuery_Rezept_SRC->LockType = ltReadOnly;
    DataSetProvider_Rezept_SRC.Name = QStringLiteral("DataSetProvider_Rezept_SRC");
    DataSetProvider_Rezept_SRC.DataSet = ADOQuery_Rezept_SRC.get();
    ClientDataSet_Rezept_Duplicate.Name = QStringLiteral("ClientDataSet_Rezept_Duplicate");
    ClientDataSet_Rezept_Duplicate.SetProvider(&DataSetProvider_Rezept_SRC);
    DataSource_Rezept_Duplicate.SetDataSet(&ClientDataSet_Rezept_Duplicate);

    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral(" Angaben der neuen Verordnung "), this);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("Kunde:"), box), 0, 0);
    Label_Kunde = new QLabel(box);
    Label_Kunde->setObjectName(QStringLiteral("Label_Kunde"));
    grid->addWidget(Label_Kunde, 0, 1);
    const struct
    {
        const char* caption;
        const char* field;
    } shown[] = {{"vom:", "Ausstellungsdatum"},
                 {"gültig ab:", "GueltigAb"},
                 {"gültig bis:", "GueltigBis"},
                 {"VM:", "Anzahl"}};
    // Row 0 holds the customer label, which is set by hand because it comes from the caller and
    // not from the dataset.
    int row = 1;
    for (const auto& s : shown) {
        grid->addWidget(new QLabel(QString::fromUtf8(s.caption), box), row, 0);
        auto* text = new TDBText(box);
        text->setObjectName(QStringLiteral("DBText_") + QString::fromLatin1(s.field));
        text->SetDataSource(&DataSource_Rezept_Duplicate);
        text->SetDataField(QString::fromLatin1(s.field));
        grid->addWidget(text, row++, 1);
    }
    grid->setColumnStretch(1, 1);
    layout->addWidget(box);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_Duplicate_VO = new QPushButton(QStringLiteral("Verordnung A&nlegen"), this);
    Button_Duplicate_VO->setObjectName(QStringLiteral("Button_Duplicate_VO"));
    Button_Duplicate_VO->setDefault(true);
    Button_Abbrechen = new QPushButton(QStringLiteral("&Abbrechen"), this);
    Button_Abbrechen->setObjectName(QStringLiteral("Button_Abbrechen"));
    buttons->addWidget(Button_Duplicate_VO);
    buttons->addWidget(Button_Abbrechen);
    layout->addLayout(buttons);
    connect(Button_Duplicate_VO, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { Button_Duplicate_VOClick(); }); });
    connect(Button_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

TFORM_DLG_Rezeptduplikation::~TFORM_DLG_Rezeptduplikation()
{
    // The copy is closed and the provider loses its pointer to the query before the members are
    // destroyed, so neither refers to a dataset that is already gone.
    ClientDataSet_Rezept_Duplicate.Close();
    DataSetProvider_Rezept_SRC.DataSet = nullptr;
}

bool TFORM_DLG_Rezeptduplikation::IsSourceOnlyColumn(const QString& FieldName)
{
    // Anchored at both ends, so whole names have to match: "AR", "AR2_Betrag" or "RN1" are held
    // back from the new row, while "Anzahl" is copied. A new billing column in tab_rezepte that
    // fits none of these patterns would be carried into the duplicate.
    static const QRegularExpression billing(
        QStringLiteral("^(istFertig|FertigDatum|korrigiert|AbgebrochenAm|AR|AR\\d_.*|AR3_Datum|BN\\d*|RN\\d*|"
                       "Rezeptwert.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    return billing.match(FieldName).hasMatch();
}

bool TFORM_DLG_Rezeptduplikation::Load_SRC_Rezept(const QString& ARezept_ID, int AStandort_ID,
                                                  const QString& AKunde, TOstraDevDblRezeptMode ADblMode)
{
    m_sourceID = ARezept_ID;
    m_standort = AStandort_ID;
    m_mode = ADblMode;
    TADOQuery& src = *ADOQuery_Rezept_SRC;
    src.Close();
    src.SQL = QStringList{QStringLiteral("SELECT * FROM tab_rezepte r"), QStringLiteral("WHERE 1"),
                          QStringLiteral("AND r.Rezept_ID = ") + sqlfString(ARezept_ID, true),
                          QStringLiteral("AND r.StandortID = ") + QString::number(AStandort_ID)};
    src.Open();
    // Id and site together have to give exactly one row; otherwise no copy is prepared and the
    // caller gets false.
    const bool found = !src.IsEmpty() && src.RecordCount() == 1;
    setWindowTitle(QStringLiteral("Rezeptduplikation - ") + AKunde);
    Label_Kunde->setText(AKunde);
    if (found)
        prepareCopy(ADblMode);
    return found;
}

void TFORM_DLG_Rezeptduplikation::prepareCopy(TOstraDevDblRezeptMode Mode)
{
    TClientDataSet& copy = ClientDataSet_Rezept_Duplicate;
    copy.Close();
    copy.Open();
    // In the other modes the copy stays as it was read.
    if (copy.RecordCount() != 1 || Mode != rdmIKChange)
        return;
    copy.Edit();
    if (TField* ik = copy.FindField(QStringLiteral("IK")))
        ik->Clear();
    copy.FieldByName(QStringLiteral("IK_lfd")).SetAsInteger(0);
    // Counted without locks, since this number is for display while the dialog is open; the click
    // counts again under locks.
    if (m_sourceID.startsWith(QLatin1String("RR")) && DMConnection())
        setUnitsLeft(copy.FieldByName(QStringLiteral("Anzahl")).AsInteger(),
                     attendedVisits(*DMConnection(), false));
    // KursID is read as text here. Empty clears GueltigBis and sets istLaengstensBis to 0, a text
    // that parses as a date becomes GueltigBis with istLaengstensBis 1, and any other text leaves
    // both as copied.
    if (TField* kurs = copy.FindField(QStringLiteral("KursID"))) {
        const QString text = kurs->AsString().trimmed();
        TDateTime end = 0;
        if (text.isEmpty()) {
            copy.FieldByName(QStringLiteral("GueltigBis")).Clear();
            copy.FieldByName(QStringLiteral("istLaengstensBis")).SetAsInteger(0);
        } else if (TryStrToDateTime(text, end)) {
            copy.FieldByName(QStringLiteral("GueltigBis")).SetAsDateTime(end);
            copy.FieldByName(QStringLiteral("istLaengstensBis")).SetAsInteger(1);
        }
    }
    copy.Post();
}

int TFORM_DLG_Rezeptduplikation::attendedVisits(TConnection& Connection, bool Locked) const
{
    // The mask 126 covers the bits 2 to 64, so a visit whose Leistung is 1 or 128 alone is not
    // counted, while 3 is. With Locked the read takes row locks, which last only within a
    // transaction.
    return Connection
        .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf WHERE RKV_ID = ") +
                     sqlfString(m_sourceID, true) + QStringLiteral(" AND StandortID = ") +
                     QString::number(m_standort) + QStringLiteral(" AND Leistung&126") +
                     (Locked ? QStringLiteral(" FOR UPDATE") : QString()))
        .toInt();
}

// The copy must already be in edit state; the callers do Edit and Post. With 50 approved and 12
// attended, Anzahl becomes 38 and EinheitenUndLaufzeit is set to GenehmigungFrei; with none
// attended that field keeps its copied value.
void TFORM_DLG_Rezeptduplikation::setUnitsLeft(int Approved, int Attended)
{
    TClientDataSet& copy = ClientDataSet_Rezept_Duplicate;
    // More visits than approved units leave nothing, never a negative count.
    copy.FieldByName(QStringLiteral("Anzahl")).SetAsInteger(std::max(0, Approved - Attended));
    if (Attended > 0)
        copy.FieldByName(QStringLiteral("EinheitenUndLaufzeit")).SetAsInteger(reha::GenehmigungFrei);
}

void TFORM_DLG_Rezeptduplikation::recountUnitsLeft(TConnection& Connection)
{
    // Counted when the dialog opened; a visit checked in at another workstation since counts as
    // well. Read again with the source and its visits locked, so that none is added before the
    // copy is stored; locked in the order of every writer of a prescription.
    LockVerordnung(Connection, QStringLiteral("tab_rezepte"), m_sourceID, m_standort, TRezeptSperre::Besuche);
    // Read from the table and not from the copy, whose Anzahl was already reduced on loading: 50
    // less 12 shows 38, and taking 12 off again would store 26.
    const int approved =
        Connection
            .SelectValue(QStringLiteral("SELECT Anzahl FROM tab_rezepte WHERE Rezept_ID = ") +
                         sqlfString(m_sourceID, true) + QStringLiteral(" AND StandortID = ") +
                         QString::number(m_standort) + QStringLiteral(" FOR UPDATE"))
            .toInt();
    const int attended = attendedVisits(Connection, true);
    TClientDataSet& copy = ClientDataSet_Rezept_Duplicate;
    copy.Edit();
    setUnitsLeft(approved, attended);
    copy.Post();
}

QString TFORM_DLG_Rezeptduplikation::NewRezeptID() const
{
    const TClientDataSet& copy = ClientDataSet_Rezept_Duplicate;
    const TField* id = copy.Active() ? copy.FindField(QStringLiteral("Rezept_ID")) : nullptr;
    // Before acceptance the copy can still hold the source's id, or the id of a failed attempt, so
    // the result is empty until then.
    return result() == QDialog::Accepted && id ? id->AsString() : QString();
}

void TFORM_DLG_Rezeptduplikation::Button_Duplicate_VOClick()
{
    TClientDataSet& copy = ClientDataSet_Rezept_Duplicate;
    if (!copy.Active() || copy.RecordCount() != 1)
        return;
    const int kind = copy.FieldByName(QStringLiteral("RezeptArtID")).AsInteger();
    const QString table = TFRAME_Rezept_DEFAULT::RezeptTable(kind);
    const QString prefix = m_sourceID.left(2);
    TConnection* connection = DMConnection();
    // The user waits: the new id's turn and the source's locks are waited for a few seconds only.
    std::optional<TInteractiveWrite> interactive;
    if (connection)
        interactive.emplace(*connection);
    // The entry for this id in the lock table has to be deleted on every way out from here,
    // whether the insert succeeds, fails or is aborted.
    const QString id = OstraHelper->OstraMakeNewID(table, prefix, LoggedInUserID(), false);
    bool inserted = false;
    QString failure;
    std::optional<TTransaction> transaction;
    try {
        // Only this case depends on the source staying unchanged until the insert; the others run
        // a single INSERT without a transaction here.
        if (connection && m_mode == rdmIKChange && m_sourceID.startsWith(QLatin1String("RR"))) {
            transaction.emplace(*connection);
            recountUnitsLeft(*connection);
        }
        copy.Edit();
        copy.FieldByName(QStringLiteral("Rezept_ID")).SetAsString(id);
        copy.FieldByName(QStringLiteral("ErfassungDatum")).SetAsDateTime(OstraHelper->OstraDateToday());
        copy.Post();
        QStringList names;
        QStringList values;
        for (int i = 0; i < copy.FieldCount(); ++i) {
            // Calculated fields have no column to write to. Null fields are left out too, so the
            // table's defaults apply to them, as for the cleared IK.
            const TField& f = copy.Fields(i);
            if (f.FieldKind() != fkData || f.IsNull() || IsSourceOnlyColumn(f.FieldName()))
                continue;
            names << f.FieldName();
            switch (f.DataType()) {
            case ftDate:
            case ftDateTime:
                values << sqlfDate(true, f.AsDateTime());
                break;
            case ftFloat:
            case ftCurrency:
            case ftBCD:
                // Fixed point and no thousands separator, whatever the locale: 1234.5 is written
                // as 1234.5 and 3 as 3.0.
                values << FormatFloat(QStringLiteral("0.0#########"), f.AsFloat(), QLatin1Char('.'), QChar());
                break;
            default:
                values << sqlfString(f.AsString(), true);
            }
        }
        QStringList sql = {QStringLiteral("INSERT INTO ") + table, QStringLiteral("(")};
        for (int i = 0; i < names.size(); ++i)
            sql << names[i] + (i + 1 < names.size() ? QStringLiteral(",") : QStringLiteral(")"));
        sql << QStringLiteral("VALUES") << QStringLiteral("(");
        for (int i = 0; i < values.size(); ++i)
            sql << values[i] + (i + 1 < values.size() ? QStringLiteral(",") : QStringLiteral(")"));
        inserted = ExecSQLAffected(sql.join(QLatin1Char('\n'))) == 1;
        // The commit depends on exactly one inserted row, so the recount's locks and the new row
        // end together.
        if (transaction && inserted)
            transaction->Commit();
        transaction.reset();
    } catch (const EAbort&) {
        // An abort passes on to the caller without a message. The code after the try block is not
        // reached then, so the lock entry is deleted here as well.
        transaction.reset();
        OstraHelper->OstraDeleteSperrtabellenEintrag(table, id, LoggedInUserID(), true);
        throw;
    } catch (const std::exception& e) {
        // Ended before the message box opens, so that no row locks are held while the user reads
        // it.
        transaction.reset();
        const auto* database = dynamic_cast<const EDatabaseError*>(&e);
        failure = database && IsLockConflict(*database) ? VerordnungGesperrtText() : ExceptionMessage(e);
    }
    interactive.reset();
    OstraHelper->OstraDeleteSperrtabellenEintrag(table, id, LoggedInUserID(), true);
    // Without an inserted row the dialog stays open, and another click tries again with a newly
    // requested id.
    if (inserted) {
        accept();
        return;
    }
    MessageDlg(QStringLiteral("Die Verordnung konnte nicht angelegt werden!") +
                   (failure.isEmpty() ? QString() : QStringLiteral("\n\r") + failure),
               mtError, mbOK);
}
