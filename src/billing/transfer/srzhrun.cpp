/*
 * Sends a billing run directly into the centre's database, case by case. RunTransferSRZH checks
 * the tariff areas, has the user log in, opens a transaction on each side and walks the run's
 * list. For each entry TransferSRZHFall gathers case data, treatment dates and, where needed, a
 * confirmation PDF, hands them to the centre and updates the case's billing stage locally. Nothing
 * is final until the two commits after the loop. A case that is not accepted is skipped and stays
 * open, whereas an exception ends the whole run.
 */
#include "billing/transfer/srzhrun.h"

#include "billing/abrechnungslaeufe.h"
#include "billing/billingrun.h"
#include "billing/casexml.h"
#include "billing/falldaten.h"
#include "billing/teilnahmebestaetigung.h"
#include "billing/teilnahmenquery.h"
#include "billing/transfer/form_dlg_abrechnung_rechenzentrum_login.h"
#include "core/data/belegnummer.h"
#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/privatefile.h"
#include "platform/sysutils.h"
#include "platform/transaction.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace {

// The one row of the case data, by column name; empty values when the query gave none or more.
class TFallDaten
{
public:
    // Column names are stored in lower case and looked up the same way, so callers may use any
    // spelling. A result without exactly one row leaves the map empty; Value then returns a null
    // QVariant and Text an empty string.
    TFallDaten(TConnection& Connection, const QString& Rezept_ID, int StID)
    {
        const TSqlRows rows = Connection.Select(GetFallSQL(Rezept_ID, StID));
        if (rows.Rows.size() != 1)
            return;
        for (int i = 0; i < rows.Columns.size(); ++i)
            m_values.insert(rows.Columns.at(i).toLower(), rows.Rows.first().value(i));
    }
    QVariant Value(const QString& Name) const { return m_values.value(Name.toLower()); }
    QString Text(const QString& Name) const { return Value(Name).toString(); }
    TDateTime Date(const QString& Name) const { return VariantToDateTime(Value(Name)); }

private:
    QHash<QString, QVariant> m_values;
};

QString runTime(TDateTime Value, const char* Format)
{
    return FormatDateTime(QString::fromLatin1(Format), Value);
}

// Throws instead of returning empty data, so an unreadable confirmation stops the run before its
// case is handed over without the document.
QByteArray readFile(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Die Teilnahmebestätigung \"%1\" kann nicht gelesen werden: %2")
                            .arg(QDir::toNativeSeparators(FileName), f.errorString()));
    return f.readAll();
}

} // namespace

// Returns the names of those sites in the run that have no tariff area, in order of their id; an
// empty list means nothing is missing.
QStringList StandorteOhneTarifbereich(TConnection& Connection, const QStringList& RezeptIdListe)
{
    QSet<int> seen;
    QStringList ids;
    for (const QString& entry : RezeptIdListe) {
        bool ok = false;
        // The site id is the three characters from position 10 of the entry: "0000001234007" gives
        // "007" and so 7. A shorter or non-numeric entry clears ok and is passed over. The set
        // keeps each site to one query item however many prescriptions it has.
        const int id = entry.mid(10, 3).toInt(&ok);
        if (ok && !seen.contains(id)) {
            seen.insert(id);
            ids << QString::number(id);
        }
    }
    // Without ids the query would contain "IN ()", which is a syntax error. The ids joined below
    // come from QString::number, so the list holds nothing but integers.
    if (ids.isEmpty())
        return {};
    // A row without a value gives the centre no tariff area either.
    const TSqlRows rows = Connection.Select(
        QStringLiteral("SELECT s.Bezeichnung FROM tab_standorte s WHERE s.Standort_ID IN (%1) AND NOT EXISTS "
                       "(SELECT 1 FROM systab_global_values g WHERE UPPER(g.name)=\"TARIFBEREICH\" "
                       "AND g.Standort_ID=s.Standort_ID AND TRIM(IFNULL(g.value,\"\"))<>\"\") "
                       "ORDER BY s.Standort_ID")
            .arg(ids.join(QLatin1Char(','))));
    QStringList names;
    for (const QVariantList& r : rows.Rows)
        names << r.value(0).toString();
    return names;
}

// Asks the user to complete missing tariff areas and returns false, so that the run stops before
// any login or transaction.
bool CheckTarifbereich(TAbrechnungslauf& Lauf)
{
    const QStringList names = StandorteOhneTarifbereich(Lauf.Connection(), Lauf.RezeptIdListe);
    if (names.isEmpty())
        return true;
    // No screen enters it, so the message says where it is kept.
    MessageDlg(
        QStringLiteral("Ergänzen Sie den Tarifbereich für:\n\r\n\r") +
            MessageListLines(names).join(QLatin1Char('\n')) +
            QStringLiteral("\n\r\n\rDer Tarifbereich eines Standorts ist der Wert „TARIFBEREICH“ des "
                           "Standorts in der Tabelle systab_global_values (siehe docs/first-setup.md)."),
        mtError, mbOK);
    return false;
}

// Derived only from the run's timestamp, so every case of a run gets the same number: 14:07:09 on
// 5 March 2024 gives "SRZH05032024140709". In these formats "nn" stands for minutes, as "mm" is
// the month.
QString SRZHRechnungsnummer(TDateTime AbrechnungsDateTime)
{
    return QStringLiteral("SRZH") + runTime(AbrechnungsDateTime, "ddmmyyyyhhnnss");
}

// Accepts a base with or without a final separator: "C:/Daten" at the same time gives
// "C:/Daten/SRZH/2024-03-05-14-07-09/". An empty base gets no slash, which keeps the path relative
// instead of pointing at the root.
QString SRZHOrdner(const QString& Basis, TDateTime AbrechnungsDateTime)
{
    QString base = Basis;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')) && !base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('/');
    return base + QStringLiteral("SRZH/") + runTime(AbrechnungsDateTime, "yyyy-mm-dd-hh-nn-ss") +
           QLatin1Char('/');
}

// Transfers the run's next entry and returns whether it was billed. The local billing stage
// changes only after the centre side has accepted the case; both writes depend on the transactions
// the caller holds open.
bool TransferSRZHFall(TAbrechnungslauf& Lauf, TConnection& Centre, const QString& Transfernummer,
                      const QString& Ordner, TLeistungserbringerHinweise* Hinweise)
{
    TConnection& conn = Lauf.Connection();
    const TAbrechnungslauf::TEintrag e = Lauf.NextRunEntry();
    const QString bn = Lauf.Belegnummer(Lauf.LoopState());

    TTeilnahmenSumme summe;
    // This call also fills summe, whose Tarifbereich is read further down, so it has to come
    // first.
    std::unique_ptr<TADOQuery> teilnahmen = CreateARTeilnahmenQuery(conn, e.Rezept_ID, e.StID, summe);
    const TFallDaten d(conn, e.Rezept_ID, e.StID);

    TSRZHFall f;
    // Going through a number drops leading zeros: "000123" is sent as "123". The local update
    // below uses the unchanged text in bn.
    f.Belegnummer = QString::number(bn.toLongLong());
    f.BelegnummerDruck = MakeBelegnummer(Lauf.IK, e.Rezept_ID, e.StID);
    f.Name = d.Text(QStringLiteral("Nachname"));
    f.Vorname = d.Text(QStringLiteral("Vorname"));
    f.PLZ = d.Text(QStringLiteral("PLZ"));
    f.Ort = d.Text(QStringLiteral("Ortsname"));
    f.Strasse = d.Text(QStringLiteral("Strasse"));
    f.Geburtsdatum = d.Date(QStringLiteral("Geburtsdatum"));
    f.VersNr = d.Text(QStringLiteral("VersichertenNr"));
    f.Verschreibungsdatum = d.Date(QStringLiteral("Ausstellungsdatum"));
    f.Genehmigungsdatum = d.Date(QStringLiteral("Genehmigungsdatum"));
    f.Genehmigungskennzeichen = d.Text(QStringLiteral("GKZ"));
    f.BSNR = d.Text(QStringLiteral("BSNR"));
    f.LANR = d.Text(QStringLiteral("VertragsarztNr"));
    f.KassenIK = d.Text(QStringLiteral("KK_IK"));
    f.Abrechnungscode = SRZHAbrechnungscode(e.Rezept_ID);
    // Both parts are trimmed before joining, so "1 " and " 5" give "15" without a gap.
    f.Status = d.Text(QStringLiteral("Versichertenstatus")).trimmed() +
               d.Text(QStringLiteral("Statusergaenzung")).trimmed();
    // A missing first participation gives 1, an existing one 2. If the case query gave no single
    // row, the value is null as well and the result is 1.
    f.Verordnungsart = d.Value(QStringLiteral("Erstteilnahme")).isNull() ? 1 : 2;
    f.Bundesland = summe.Tarifbereich;
    f.Abrechnungsart = d.Value(QStringLiteral("SRZHARCOUNT")).toLongLong() > 0 ? 2 : 1;
    f.Positionsnummer = d.Text(QStringLiteral("RehaPosNr"));

    TADOQuery& t = *teilnahmen;
    // FindField may return null when the query has no such column; each date then counts as
    // unsigned.
    const TField* signiert = t.FindField(QStringLiteral("DSExist"));
    for (t.First(); !t.Eof(); t.Next())
        f.Termine << TSRZHTermin{t.FieldByName(QStringLiteral("Datum")).AsDateTime(),
                                 t.FieldByName(QStringLiteral("Betrag")).AsFloat(),
                                 signiert && signiert->AsInteger() == 1};

    // Depends on the dates collected above, so it cannot move before the loop. For kind 2 no
    // confirmation is written and Dokument stays empty.
    if (SRZHEinlieferungsart(f.Termine) != 2) {
        // The folder is made only when a confirmation is due, so a run without any leaves no
        // folder behind.
        if (!MakePrivateFolder(Ordner))
            throw Exception(QStringLiteral("Das Abrechnungsverzeichnis kann nicht erstellt werden!"));
        TTeilnahmebestaetigungOptionen o;
        o.Ordner = Ordner;
        o.KundenSignatur = QSize(440, 110);
        o.FunktionstrainingBeschriften = false;
        o.Hinweise = Hinweise;
        // The loop above left the query at its end; it must be rewound before the confirmation
        // reads the same rows.
        t.First();
        const QString pdf = WriteTeilnahmebestaetigung(conn, Lauf.IK, e.Rezept_ID, e.StID, t, o);
        if (!pdf.isEmpty())
            f.Dokument = readFile(pdf);
    }

    // A refused case is no error: it is noted, keeps its billing stage, and the run goes on with
    // the next one.
    if (!TransferSRZHFall(Centre, Transfernummer, f)) {
        Lauf.Hinweis(QStringLiteral("Die Verordnung %1 wurde nicht übertragen, sie hat keine vollständigen "
                                    "Behandlungstermine und bleibt bereitgestellt.")
                         .arg(e.Rezept_ID));
        return false;
    }
    Lauf.UpdateAbrechnungsStufe(e.StID, e.Rezept_ID, bn, SRZHRechnungsnummer(Lauf.AbrechnungsDateTime));
    return true;
}

void RunTransferSRZH(TAbrechnungslauf& Lauf, QWidget* Owner)
{
    if (!CheckTarifbereich(Lauf)) {
        Lauf.Progress(-1);
        return;
    }

    // Declared outside the login block because the form only receives a pointer to it; the
    // connection has to outlive the form and both transactions.
    TConnection centre;
    QString benutzer;
    {
        TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN login(Owner);
        login.Abrechnungszentrum = arSRZH;
        login.BrandRZData(arSRZH);
        login.AbrechnungszentrumConnection = &centre;
        // Confirming the form is not enough, the connection must also be open. Nothing has been
        // written yet, so leaving here needs no undoing.
        if (login.ShowModal() != mrOk || !centre.Connected()) {
            Lauf.Hinweis(QStringLiteral("Übertragung an die SRZH GmbH abgebrochen..."));
            Lauf.Progress(-1);
            return;
        }
        benutzer = login.Edit_Benutzername->text().trimmed();
    }

    TConnection& conn = Lauf.Connection();
    Lauf.Hinweis(QStringLiteral("Datentransfer an das Rechenzentrum der SRZH GmbH wird vorbereitet..."));
    const QString ordner = SRZHOrdner(XmlBasisOrdner(), Lauf.AbrechnungsDateTime);
    // The confirmations of a run that bills nothing go with the folder the run made for them.
    bool billed = false;
    // Whether the folder is new is decided here, before any case can create it, so a folder that
    // already existed is never removed. billed is captured by reference and read when the function
    // ends, also when it ends by an exception.
    const auto dropFolder = qScopeGuard([&billed, &ordner, neu = !QFileInfo::exists(ordner)] {
        if (!billed && neu)
            QDir(ordner).removeRecursively();
    });
    try {
        Lauf.InitBelegnummer();
        TTransaction local(conn);
        TTransaction remote(centre);
        const QString transfernummer = InsertSRZHTransfernummer(centre, Lauf.IK, benutzer);
        Lauf.Hinweis(QStringLiteral("Datenübertragung an die SRZH GmbH läuft - bitte warten..."));
        // One object serves the whole run and is passed to each case, so its notes are not tied to
        // a single confirmation.
        TLeistungserbringerHinweise hinweise([&Lauf](const QString& Text) { Lauf.Hinweis(Text); });
        while (Lauf.LoopState() < Lauf.RezeptIdListe.size()) {
            // The result is ignored on purpose: a skipped case has already been noted and must not
            // stop the others.
            TransferSRZHFall(Lauf, centre, transfernummer, ordner, &hinweise);
            Lauf.StepProgress();
        }
        // The centre first: should its commit fail, nothing is billed here and the run can be
        // sent again.
        remote.Commit();
        local.Commit();
        billed = true;
        Lauf.ReleaseBelegnummer();
    } catch (const Exception& e) {
        // Both transactions belong to the try block and have ended by now. The document numbers
        // are released here as on success, then the original exception goes on to the caller.
        Lauf.ReleaseBelegnummer();
        Lauf.Fehlerhinweis(e);
        throw;
    }
    centre.Close();

    Lauf.Progress(100);
    Lauf.Hinweis(QStringLiteral("Datenübertragung an die SRZH GmbH abgeschlossen..."));
    // Lets the form paint the final progress and note before the message box opens.
    QApplication::processEvents();
    if (MessageDlg(QStringLiteral("Zum Belegnummerdruck wechseln?"), mtConfirmation, mbYesNo) != mrYes)
        return;
    Lauf.Hinweis(QStringLiteral("Belegnummerndruck wird initialisert..."));
    QApplication::processEvents();
    ShowAbrechnungslaufDruck(Owner, Lauf.AbrechnungsDateTime, TLaufDruck::Belegnummerndruck);
    // The form closes once the run has ended and it is idle again.
    if (auto* form = qobject_cast<QDialog*>(Owner))
        QMetaObject::invokeMethod(form, &QDialog::accept, Qt::QueuedConnection);
}

void RegisterSRZHMethode()
{
    // Only registers the run under its method code; nothing is transferred until the registered
    // function is called.
    RegisterAbrechnungsMethode(AbrMethodeSRZH, [](TAbrechnungslauf& L) {
        // The run starts from its form's button, so the form is the modal window on top.
        RunTransferSRZH(L, QApplication::activeModalWidget());
    });
}
