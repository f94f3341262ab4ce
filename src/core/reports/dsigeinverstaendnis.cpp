// The consent form for electronic signatures, printed by the data module.
#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "platform/clientdataset.h"
#include "platform/report/report.h"

#include <QFile>

namespace {

// Object name of the cached report: consentReport sets it on a new report and searches for it on
// the next call, so both must use this one constant.
const QString kReportName = QStringLiteral("Report_Einverstaentniserklaerung_DSig");
const QString kDataSetName = QStringLiteral("DSigEinverstaendnis");

// Texts of one form, filled by both print methods. Members left unset stay empty strings, so a
// record without further data still makes a complete row.
struct TConsentRow
{
    QString Nachname, Vorname, VSNr, Massnahme, Zeitraum, Leistungserbringer, Anschrift, IK;
};

// Turns the type id into the name of the measure on the form: 1 and 2 have a name, and any other
// id, including 0, gives an empty string rather than an error.
QString massnahmeOf(int rezeptArtID)
{
    if (rezeptArtID == 1)
        return QStringLiteral("Rehabilitationssport");
    if (rezeptArtID == 2)
        return QStringLiteral("Funktionstraining");
    return QString();
}

// The module's report, loaded once from the template shipped with the program.
TReport& consentReport(TDM& dm)
{
    if (auto* report = dm.findChild<TReport*>(kReportName, Qt::FindDirectChildrenOnly))
        return *report;
    QFile file(QStringLiteral(":/reports/einverstaendniserklaerung_dsig.qvr"));
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(QStringLiteral("Die Vorlage der Einverständniserklärung fehlt."));
    auto* report = new TReport(&dm);
    report->setObjectName(kReportName);
    try {
        report->LoadFromXml(QString::fromUtf8(file.readAll()));
    } catch (...) {
        // A report whose template failed to load must not remain a child under its name: the next
        // call would find it and return it unloaded.
        delete report;
        throw;
    }
    return *report;
}

// One form per row: a fresh run each time, so earlier runs leave no pages behind.
void showConsentForms(TDM& dm, const std::vector<TConsentRow>& rows)
{
    TMemTable table;
    for (const char* name : {"Nachname", "Vorname", "VSNr", "Massnahme", "Zeitraum", "Leistungserbringer",
                             "LE_Anschrift", "LE_IK"})
        table.FieldDefs().Add(QString::fromLatin1(name), ftString, 255);
    table.CreateDataSet();
    // AppendRecord fills by position, so the values must follow the order of the field names
    // above: the seventh value, Anschrift, goes to LE_Anschrift and the eighth, IK, to LE_IK.
    for (const TConsentRow& r : rows)
        table.AppendRecord({r.Nachname, r.Vorname, r.VSNr, r.Massnahme, r.Zeitraum, r.Leistungserbringer,
                            r.Anschrift, r.IK});
    table.First();

    TReport& report = consentReport(dm);
    TReportDataSet dataSet(nullptr, kDataSetName, &table);
    report.ClearDataSets();
    report.AddDataSet(&dataSet);
    // Locals are destroyed in reverse order, so this guard detaches the data set before dataSet
    // and table go, even when preparing or showing throws. Without it the cached report would keep
    // a pointer to a dead object.
    struct TDetach
    {
        TReport& report;
        ~TDetach() { report.ClearDataSets(); }
    } detach{report};
    report.PrepareReport();
    report.ShowPreparedReport();
}

} // namespace

// Prints a single form from values the caller already has, without a query. The period is joined
// as text: "A" and "B" become "A - B", and two empty ends still leave " - ".
void TDM::DSigEinverstaendniserklaerungDrucken(const QString& KNachname, const QString& KVorname,
                                               const QString& KVSNr, int RezeptArtID,
                                               const QString& VOgueltigAb, const QString& VOGueltigBis,
                                               const QString& LEBezeichnung, const QString& LEIK,
                                               const QString& LEAnschrift)
{
    TConsentRow row;
    row.Nachname = KNachname;
    row.Vorname = KVorname;
    row.VSNr = KVSNr;
    row.Massnahme = massnahmeOf(RezeptArtID);
    row.Zeitraum = VOgueltigAb + QStringLiteral(" - ") + VOGueltigBis;
    row.Leistungserbringer = LEBezeichnung;
    row.IK = LEIK;
    row.Anschrift = LEAnschrift;
    showConsentForms(*this, {row});
}

// Prints one form for each record of ADS. The field arguments only supply names, which are looked
// up again in ADS. First and last name are read there, everything else comes from a query per
// record, so the remaining field parameters are unnamed.
void TDM::DSigEinverstaendniserklaerungDrucken(TField* FldRezeptID, TField* FldStandortID,
                                               TField* FldKNachname, TField* FldKVorname,
                                               TField* /*FldKVSNr*/, TField* /*FldRezeptArtID*/,
                                               TField* /*FldVOgueltigAb*/, TField* /*FldVOGueltigBis*/,
                                               TField* /*FldLEBezeichnung*/, TField* /*FldLEIK*/,
                                               TField* /*FldLEAnschrift*/, TDataSet* ADS)
{
    if (!ADS || !ADS->Active())
        return;
    auto field = [&](TField* ref) { return ref ? &ADS->FieldByName(ref->FieldName()) : nullptr; };
    TField* rezeptID = field(FldRezeptID);
    TField* standortID = field(FldStandortID);
    TField* nachname = field(FldKNachname);
    TField* vorname = field(FldKVorname);

    std::vector<TConsentRow> rows;
    {
        // The caller's grid must not follow the walk; its record is put back afterwards.
        const TBookmark bookmark = ADS->GetBookmark();
        ADS->DisableControls();
        // Runs at the end of this block, also after an exception, and so before the forms are
        // shown. The record is restored first and the controls enabled last, so that bound
        // controls see only the final position.
        struct TRestore
        {
            TDataSet* ds;
            TBookmark bm;
            ~TRestore()
            {
                if (bm && ds->Active() && ds->BookmarkValid(bm))
                    ds->GotoBookmark(bm);
                ds->EnableControls();
            }
        } restore{ADS, bookmark};
        for (ADS->First(); !ADS->Eof(); ADS->Next()) {
            TConsentRow row;
            row.Nachname = nachname ? nachname->AsString() : QString();
            row.Vorname = vorname ? vorname->AsString() : QString();
            // The module's query object is reused on each pass; Add appends lines, so the previous
            // statement has to be cleared first.
            ADOQuery.Close();
            ADOQuery.SQL.Clear();
            ADOQuery.SQL.Add(QStringLiteral("SELECT"));
            ADOQuery.SQL.Add(QStringLiteral(" gueltigAb"));
            ADOQuery.SQL.Add(QStringLiteral(",gueltigBis"));
            ADOQuery.SQL.Add(QStringLiteral(",AnzeigeRE LE"));
            ADOQuery.SQL.Add(QStringLiteral(",IK_Nummer IK"));
            ADOQuery.SQL.Add(QStringLiteral(",r.RezeptArtID RAID"));
            ADOQuery.SQL.Add(QStringLiteral(",VersichertenNr VSNR"));
            // A subquery used as a column may return just one row, which LIMIT 1 ensures. For IK
            // 123 it looks for names starting with SIG_IK123; if none matches, the address is NULL
            // and the outer row still comes back.
            ADOQuery.SQL.Add(
                QStringLiteral(",(SELECT Value FROM systab_global_values WHERE Standort_ID = r.StandortID "
                               "AND name LIKE CONCAT(\"SIG_IK\",ik.IK_Nummer,\"%\") LIMIT 1) Anschrift"));
            ADOQuery.SQL.Add(QStringLiteral("FROM tab_rezepte r"));
            ADOQuery.SQL.Add(QStringLiteral(
                "INNER JOIN tab_iknummern ik ON (Standort_ID = r.StandortID AND ik.IK_lfd = r.IK_lfd)"));
            ADOQuery.SQL.Add(
                QStringLiteral("INNER JOIN tab_kundendaten_kvk kvk ON (kvk.StandortID = r.StandortID AND "
                               "kvk.KVK_ID = r.KVK_ID AND PatientenNr = r.Kunden_ID)"));
            ADOQuery.SQL.Add(QStringLiteral("WHERE 1"));
            ADOQuery.SQL.Add(QStringLiteral("AND r.Rezept_ID = ") +
                             sqlfString(rezeptID ? rezeptID->AsString() : QString(), true));
            ADOQuery.SQL.Add(QStringLiteral("AND r.StandortID = ") +
                             QString::number(standortID ? standortID->AsInteger() : 0));
            ADOQuery.Open();
            // The inner joins return nothing if either joined table has no matching row. The form
            // then keeps its name texts with the other fields empty, and is still added below.
            if (!ADOQuery.IsEmpty()) {
                row.Massnahme = massnahmeOf(ADOQuery.FieldByName(QStringLiteral("RAID")).AsInteger());
                row.VSNr = ADOQuery.FieldByName(QStringLiteral("VSNR")).AsString();
                row.Zeitraum = ADOQuery.FieldByName(QStringLiteral("gueltigAb")).AsString() +
                               QStringLiteral(" - ") +
                               ADOQuery.FieldByName(QStringLiteral("gueltigBis")).AsString();
                row.Leistungserbringer = ADOQuery.FieldByName(QStringLiteral("LE")).AsString();
                row.Anschrift = ADOQuery.FieldByName(QStringLiteral("Anschrift")).AsString();
                row.IK = ADOQuery.FieldByName(QStringLiteral("IK")).AsString();
            }
            ADOQuery.Close();
            rows.push_back(row);
        }
    }
    showConsentForms(*this, rows);
}
