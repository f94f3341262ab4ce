#include "billing/casexml.h"

#include "billing/abrechnungslaeufe.h"
#include "billing/billingrun.h"
#include "billing/falldaten.h"
#include "billing/teilnahmebestaetigung.h"
#include "billing/teilnahmenquery.h"
#include "billing/xmltransfer.h"
#include "core/data/belegnummer.h"
#include "core/data/functions_global.h"
#include "core/data/sqlhelpers.h"
#include "core/startup/registrysettings.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/pendingfiles.h"
#include "platform/privatefile.h"
#include "platform/transaction.h"

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include <utility>

namespace {

const QString settingsSection = QStringLiteral("Abrechnung");
const QString settingsName = QStringLiteral("XMLBasisOrdner");

constexpr QFile::Permissions ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

QString withSeparator(const QString& Folder)
{
    if (Folder.isEmpty() || Folder.endsWith(QLatin1Char('/')) || Folder.endsWith(QLatin1Char('\\')))
        return Folder;
    return Folder + QLatin1Char('/');
}

// The methods by code: item text, folder below the base folder (none: no run folder) and the
// prefix of the file name and invoice number.
struct TXmlMethodenDaten
{
    const QString* Text;
    const char* Ordner;
    const char* Prefix;
};

TXmlMethodenDaten methodenDaten(int Code)
{
    static const TXmlMethodenDaten daten[] = {
        {&AbrMethodeADH, "ADH-Papenburg", "ADH"},  {&AbrMethodeAZH, "", "AZH"},
        {&AbrMethodeASBremen, "AS-Bremen", "ASB"}, {&AbrMethodeASBerlin, "AS-Berlin", "ASB"},
        {&AbrMethodeRechnungsdruck, "", "RBP"},    {&AbrMethodeARNI, "ARNI", "ARNI"},
        {&AbrMethodeDVZ, "DVZ-Gera", "DVZ"},
    };
    if (Code < XmlADH || Code > XmlDVZ)
        throw Exception(QStringLiteral("Unbekannte XML-Abrechnungsmethode %1").arg(Code));
    return daten[Code];
}

QString methodenText(int Code)
{
    return *methodenDaten(Code).Text;
}

// A name or street pasted with a line break, a tab or a control character is written with a
// blank in its place, as in the other billing files; so are the characters XML 1.0 cannot carry
// at all (U+FFFE, U+FFFF and a surrogate without its partner). The case file stays well-formed
// and every value one line.
QString xmlText(const QString& Text)
{
    QString out = BlankControlChars(Text);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            out[i] = QLatin1Char(' ');
    }
    return out;
}

QString isoDate(const QVariant& Value)
{
    const TDateTime d = VariantToDateTime(Value);
    return IsNullDate(d) ? QString() : FormatDateTime(QStringLiteral("yyyy-mm-dd"), d);
}

// The case data of one prescription; every value empty unless the query gives exactly one row.
class TFall
{
public:
    TFall(TConnection& Connection, const QString& Rezept_ID, int StID)
        : m_rows(Connection.Select(GetFallSQL(Rezept_ID, StID)))
    {
    }
    bool Vorhanden() const { return m_rows.Rows.size() == 1; }
    QVariant Value(const QString& Name) const
    {
        return Vorhanden() ? m_rows.Rows.first().value(m_rows.Columns.indexOf(Name)) : QVariant();
    }
    QString Text(const QString& Name) const { return Value(Name).toString(); }

private:
    TSqlRows m_rows;
};

void checkIK(const QString& IK)
{
    for (const QChar c : IK)
        if (!c.isLetterOrNumber())
            throw Exception(QStringLiteral("Ungültiges IK \"%1\"").arg(IK));
}

TDateTime serverTime(TConnection& Connection)
{
    return VariantToDateTime(Connection.SelectValue(QStringLiteral("SELECT NOW()")));
}

// Creates Folder (its parents as needed) for the owner alone; false when it exists already, so
// that of two workstations creating it at once only one has it.
bool claimFolder(const QString& Folder)
{
    const QString path = QDir::cleanPath(Folder);
    return MakePrivateFolder(QFileInfo(path).absolutePath()) &&
           QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A folder made by the run: removed again unless the run keeps it.
class TRunFolder
{
public:
    ~TRunFolder()
    {
        if (!Path.isEmpty() && !Keep)
            QDir(Path).removeRecursively();
    }
    QString Path;
    bool Keep = false;
};

void writeBestaetigung(TConnection& Connection, const TAbrechnungslauf& Lauf, const TCaseXmlLauf& State,
                       const QString& Rezept_ID, int StID, TADOQuery& Teilnahmen)
{
    TTeilnahmebestaetigungOptionen options;
    options.Ordner = State.BestaetigungsOrdner;
    options.Hinweise = State.Hinweise;
    const QString pdf = WriteTeilnahmebestaetigung(Connection, Lauf.IK, Rezept_ID, StID, Teilnahmen, options);
    // Health data: only the user who billed reads the confirmation.
    if (!pdf.isEmpty() && !QFile::setPermissions(pdf, ownerOnlyFile))
        throw Exception(QStringLiteral("Die Teilnahmebestätigung \"%1\" kann nicht geschützt werden.")
                            .arg(QDir::toNativeSeparators(pdf)));
}

// Whatever a prepared transfer put at the centre is taken back unless the run billed.
class TTransferGuard
{
public:
    explicit TTransferGuard(TAbrechnungslauf& Lauf) : m_lauf(Lauf) {}
    ~TTransferGuard()
    {
        try {
            Verwerfen();
        } catch (...) {
        }
    }
    TTransferGuard(const TTransferGuard&) = delete;
    TTransferGuard& operator=(const TTransferGuard&) = delete;
    void Verwerfen()
    {
        TXmlTransfer* transfer = std::exchange(Transfer, nullptr);
        if (transfer && !Billed)
            transfer->Verwerfen(m_lauf);
    }
    TXmlTransfer* Transfer = nullptr;
    bool Billed = false;

private:
    TAbrechnungslauf& m_lauf;
};

QString schlusshinweis(int Code, const QString& Ziel)
{
    const QString ort = QDir::toNativeSeparators(Ziel);
    switch (Code) {
    case XmlADH:
        return QStringLiteral("Die Verordnungen wurden abgerechnet. Die digitalen Teilnahmebestätigungen "
                              "liegen im Ordner:\r\n\r\n \"%1\"\r\n")
            .arg(ort);
    case XmlAZH:
        return QStringLiteral("Die Verordnungen wurden abgerechnet. Die XML-Datei und die "
                              "Teilnahmebestätigungen wurden abgelegt:\r\n\r\n \"%1\"\r\n")
            .arg(ort);
    case XmlRechnungsdruck:
        return QStringLiteral("Die Verordnungen wurden abgerechnet.\r\n");
    }
    return QStringLiteral("Die Verordnungen wurden abgerechnet und übertragen. Die "
                          "Teilnahmebestätigungen liegen im Ordner:\r\n\r\n \"%1\"\r\n")
        .arg(ort);
}

} // namespace

bool IsSftpXmlMethode(int Code)
{
    return Code == XmlASBremen || Code == XmlASBerlin || Code == XmlARNI || Code == XmlDVZ;
}

QString XmlZentrumOrdner(int Code)
{
    return QString::fromLatin1(methodenDaten(Code).Ordner);
}

QString XmlDateiName(int Code, const QString& IK, TDateTime AbrechnungsDateTime)
{
    if (Code == XmlRechnungsdruck)
        return QString();
    return QStringLiteral("%1-IK%2-%3.xml")
        .arg(QString::fromLatin1(methodenDaten(Code).Prefix), IK,
             FormatDateTime(QStringLiteral("yymmddhhnnss"), AbrechnungsDateTime));
}

QString XmlRechnungsPrefix(int Code, TDateTime AbrechnungsDateTime)
{
    return QString::fromLatin1(methodenDaten(Code).Prefix) +
           FormatDateTime(Code == XmlRechnungsdruck ? QStringLiteral("yyyymmdd-hhnnss")
                                                    : QStringLiteral("yyyymmdd"),
                          AbrechnungsDateTime);
}

QString XmlBasisOrdner()
{
    const QString stored = ReadRegString(settingsSection, settingsName).trimmed();
    return withSeparator(stored.isEmpty() ? QDir::homePath() + QStringLiteral("/Quorvel") : stored);
}

void SetXmlBasisOrdner(const QString& Folder)
{
    WriteRegString(settingsSection, settingsName, Folder);
}

void WriteCaseXml(TAbrechnungslauf& Lauf, const TCaseXmlLauf& State, QXmlStreamWriter& Xml)
{
    TConnection& conn = Lauf.Connection();
    const TAbrechnungslauf::TEintrag e = Lauf.NextRunEntry();
    const QString bn = Lauf.Belegnummer(Lauf.LoopState());
    if (State.Code == XmlRechnungsdruck) {
        Lauf.UpdateAbrechnungsStufe(e.StID, e.Rezept_ID, bn, State.RechnungsPrefix);
        return;
    }
    const bool sftp = IsSftpXmlMethode(State.Code);
    const TFall fall(conn, e.Rezept_ID, e.StID);
    // The visits are read before the stage update moves the row's time to the run's.
    TTeilnahmenSumme summe;
    const std::unique_ptr<TADOQuery> teilnahmen = CreateARTeilnahmenQuery(conn, e.Rezept_ID, e.StID, summe);

    const auto attr = [&Xml](const QString& Name, const QString& Value) {
        Xml.writeAttribute(Name, xmlText(Value));
    };
    Xml.writeStartElement(QStringLiteral("Rezept"));
    attr(QStringLiteral("Zuzahlung"), QStringLiteral("0"));
    attr(QStringLiteral("Rezept-ID"), MakeBelegnummer(Lauf.IK, e.Rezept_ID, e.StID));
    attr(QStringLiteral("Versichertennummer"), fall.Text(QStringLiteral("VersichertenNr")));
    attr(QStringLiteral("Name"), fall.Text(QStringLiteral("Nachname")));
    attr(QStringLiteral("Vorname"), fall.Text(QStringLiteral("Vorname")));
    attr(QStringLiteral("Versichertenstatus"),
         (fall.Text(QStringLiteral("Versichertenstatus")) + fall.Text(QStringLiteral("Statusergaenzung")))
             .trimmed());
    attr(QStringLiteral("Strasse"), fall.Text(QStringLiteral("Strasse")));
    attr(QStringLiteral("PLZ"), fall.Text(QStringLiteral("PLZ")));
    attr(QStringLiteral("Ort"), fall.Text(QStringLiteral("Ortsname")));
    attr(QStringLiteral("Geburtsdatum"), isoDate(fall.Value(QStringLiteral("Geburtsdatum"))));
    attr(QStringLiteral("BSNR"), fall.Text(QStringLiteral("BSNR")));
    attr(QStringLiteral("LANR"), fall.Text(QStringLiteral("VertragsarztNr")));
    attr(QStringLiteral("KVK-IK"), fall.Text(QStringLiteral("KK_IK")));
    attr(QStringLiteral("Ausstelldatum"), isoDate(fall.Value(QStringLiteral("Ausstellungsdatum"))));
    if (sftp) {
        attr(QStringLiteral("GKZ"), fall.Text(QStringLiteral("GKZ")));
        attr(QStringLiteral("Genehmigungsdatum"), isoDate(fall.Value(QStringLiteral("Genehmigungsdatum"))));
        attr(QStringLiteral("VO"), State.MitVerordnungen && fall.Vorhanden()
                                       ? QString::number(fall.Value(QStringLiteral("VOUpload")).toInt())
                                       : QStringLiteral("0"));
        if (summe.Anzahl > 0)
            attr(QStringLiteral("TK"), summe.Tarifbereich + QStringLiteral("000"));
    }
    attr(QStringLiteral("Gesamtbrutto"), QString::number(summe.Summe, 'f', 2));
    attr(QStringLiteral("Therapiebericht"), QStringLiteral("0"));

    Xml.writeStartElement(QStringLiteral("Position"));
    attr(QStringLiteral("Positionsnummer"), fall.Text(QStringLiteral("RehaPosNr")));
    attr(QStringLiteral("Faktor"), QString::number(summe.Anzahl));
    TField& datum = teilnahmen->FieldByName(QStringLiteral("Datum"));
    TField& betrag = teilnahmen->FieldByName(QStringLiteral("Betrag"));
    TField& signiert = teilnahmen->FieldByName(QStringLiteral("DSExist"));
    for (teilnahmen->First(); !teilnahmen->Eof(); teilnahmen->Next()) {
        Xml.writeStartElement(QStringLiteral("Behandlungsmassnahme"));
        attr(QStringLiteral("Behandlungsdatum"),
             FormatDateTime(QStringLiteral("yyyy-mm-dd"), datum.AsDateTime()));
        if (sftp) {
            attr(QStringLiteral("Betrag"), QString::number(betrag.AsFloat(), 'f', 2));
            attr(QStringLiteral("eTNB"),
                 signiert.AsInteger() == 1 ? QStringLiteral("1") : QStringLiteral("0"));
        }
        Xml.writeEndElement();
    }
    Xml.writeEndElement(); // Position
    Xml.writeEndElement(); // Rezept

    if (!State.BestaetigungsOrdner.isEmpty() && summe.Signiert > 0) {
        teilnahmen->First();
        writeBestaetigung(conn, Lauf, State, e.Rezept_ID, e.StID, *teilnahmen);
    }
    Lauf.UpdateAbrechnungsStufe(e.StID, e.Rezept_ID, bn,
                                State.RechnungsPrefix + fall.Text(QStringLiteral("KK_IK")));
}

void ExportVerordnungenPDF(TAbrechnungslauf& Lauf, const QString& Folder)
{
    TConnection& conn = Lauf.Connection();
    const QString folder = withSeparator(Folder);
    Lauf.Hinweis(QStringLiteral("Verordnungen werden für die Übermittlung vorbereitet, bitte warten..."));
    for (int i = 0; i < Lauf.RezeptIdListe.size(); ++i) {
        const QString entry = Lauf.RezeptIdListe.at(i);
        const QString id = entry.left(10);
        bool ok = false;
        int st = entry.mid(10, 3).toInt(&ok);
        if (!ok)
            st = 0;
        // Named by the printed receipt number, as the case file's Rezept-ID and the confirmation.
        const QString beleg = MakeBelegnummer(Lauf.IK, id, st);
        const TSqlRows docs = conn.Select(
            QStringLiteral("SELECT d.Dokument_ID, dd.Data FROM tab_rezepte r "
                           "INNER JOIN tab_kunden_dokumente d ON %1 "
                           "LEFT JOIN tab_kunden_dokumente_daten dd ON dd.Dokument_ID=d.Dokument_ID "
                           "AND dd.Standort_ID=d.Standort_ID "
                           "WHERE r.Rezept_ID=%2 AND r.StandortID=%3 ORDER BY d.Dokument_ID")
                .arg(VerordnungsScanSQL(QStringLiteral("d"), QStringLiteral("r")), sqlfString(id, true),
                     QString::number(st)));
        int n = 0;
        for (const QVariantList& doc : docs.Rows) {
            const QString file = folder + QStringLiteral("VO_%1_%2.pdf").arg(beleg).arg(++n);
            if (doc.value(1).isNull())
                throw Exception(
                    QStringLiteral("Die Verordnung %1 kann nicht übertragen werden: das Dokument %2 "
                                   "hat keinen Inhalt.")
                        .arg(id, doc.value(0).toString()));
            if (!SavePrivateFile(file, doc.value(1).toByteArray()))
                throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.")
                                    .arg(QDir::toNativeSeparators(file)));
        }
    }
}

void RunXmlMethod(TAbrechnungslauf& Lauf, int Code)
{
    TConnection& conn = Lauf.Connection();
    checkIK(Lauf.IK);
    const QString name = XmlDateiName(Code, Lauf.IK, Lauf.AbrechnungsDateTime);
    std::unique_ptr<TXmlTransfer> transfer;
    if (IsSftpXmlMethode(Code)) {
        transfer = CreateXmlTransfer(Code);
        if (!transfer) {
            ShowNochNichtVerfuegbar(methodenText(Code));
            Lauf.Hinweis(QLatin1Char('"') + methodenText(Code) +
                         QStringLiteral("\" ist noch nicht verfügbar."));
            Lauf.Progress(-1);
            return;
        }
    }

    TTransferGuard transferGuard(Lauf);
    // The run folder: named by the server's time, below the base folder of this workstation.
    TRunFolder runFolder;
    QString ziel;
    if (!XmlZentrumOrdner(Code).isEmpty()) {
        const QString stamp = XmlBasisOrdner() + XmlZentrumOrdner(Code) + QLatin1Char('/') +
                              FormatDateTime(QStringLiteral("yyyy-mm-dd_hh-nn-ss"), serverTime(conn));
        // A second run within the same second gets a folder of its own.
        QString folder = stamp + QLatin1Char('/');
        int n = 1;
        while (QFileInfo::exists(folder))
            folder = stamp + QStringLiteral("_%1/").arg(++n);
        if (transfer && !transfer->Vorbereiten(Lauf, folder)) {
            Lauf.Hinweis(
                QStringLiteral("Abrechnungsdaten wurden nicht übertragen!\r\nEs wurde keine Verordnung "
                               "abgerechnet.\r\n"));
            Lauf.Progress(-1);
            return;
        }
        transferGuard.Transfer = transfer.get();
        // Taken by creating it, so that a run never shares a folder that a workstation using
        // the same base folder made meanwhile: a run that fails removes its folder with all in it.
        // A run without a transfer takes the next free name; a transfer was prepared for this one.
        while (!claimFolder(folder)) {
            if (transfer || !QFileInfo::exists(folder) || n > 99)
                throw Exception(QStringLiteral("Der Abrechnungsordner \"%1\" kann nicht angelegt werden.")
                                    .arg(QDir::toNativeSeparators(folder)));
            folder = stamp + QStringLiteral("_%1/").arg(++n);
        }
        runFolder.Path = folder;
        ziel = folder;
    } else if (Code == XmlAZH) {
        if (Lauf.ExportFolder.trimmed().isEmpty())
            throw Exception(QStringLiteral("Bitte wählen Sie den Speicherort für die Export-Datei."));
        ziel = withSeparator(Lauf.ExportFolder);
    }
    Lauf.CaptionHint(name);

    // AZH writes into a folder of the user's choice: its confirmations wait in a hidden folder
    // of their own and appear there together with the file.
    TRunFolder staging;
    if (Code == XmlAZH) {
        const QString folder = ziel + QStringLiteral(".%1.neu/").arg(QFileInfo(name).completeBaseName());
        // The staging folder is held by one run of the file's name at a time; with it held, a
        // file of that name that is there already belongs to a run that finished: it stays.
        if (!MakePrivateFolder(ziel) || !claimFolder(folder)) {
            if (QFileInfo::exists(folder))
                throw Exception(QStringLiteral("Im Ordner \"%1\" legt gerade ein anderer Abrechnungslauf die "
                                               "Datei \"%2\" ab. Es wurde keine Verordnung abgerechnet.")
                                    .arg(QDir::toNativeSeparators(ziel), name));
            throw Exception(QStringLiteral("Im Ordner \"%1\" kann nichts abgelegt werden.")
                                .arg(QDir::toNativeSeparators(ziel)));
        }
        staging.Path = folder;
        if (QFileInfo::exists(ziel + name))
            throw Exception(QStringLiteral("Die Datei \"%1\" gibt es schon. Es wurde keine Verordnung "
                                           "abgerechnet.")
                                .arg(QDir::toNativeSeparators(ziel + name)));
    }

    TCaseXmlLauf state;
    state.Code = Code;
    state.RechnungsPrefix = XmlRechnungsPrefix(Code, Lauf.AbrechnungsDateTime);
    state.MitVerordnungen = transfer && transfer->MitVerordnungen();
    state.BestaetigungsOrdner = Code == XmlAZH ? staging.Path : runFolder.Path;
    TLeistungserbringerHinweise hinweise([&Lauf](const QString& Text) { Lauf.Hinweis(Text); });
    state.Hinweise = &hinweise;

    bool uebertragen = false;
    try {
        // The run bills nothing unless everything of it was written (and sent).
        // The block first: the transaction's reads then see what the run before it committed.
        Lauf.InitBelegnummer();
        TTransaction transaction(conn);
        TPendingFiles files;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter xml(&buffer);
        xml.setAutoFormatting(true);
        xml.setAutoFormattingIndent(2);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("eDl"));
        while (Lauf.LoopState() < Lauf.RezeptIdListe.size()) {
            WriteCaseXml(Lauf, state, xml);
            Lauf.StepProgress();
        }
        xml.writeEndElement();
        xml.writeEndDocument();
        const QByteArray content = buffer.data();

        QString error;
        if (Code == XmlAZH) {
            for (const QFileInfo& pdf : QDir(staging.Path).entryInfoList(QDir::Files | QDir::Hidden)) {
                QFile in(pdf.absoluteFilePath());
                if (!in.open(QIODevice::ReadOnly) || !files.Write(ziel + pdf.fileName(), in.readAll(), error))
                    throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht abgelegt werden: %2")
                                        .arg(QDir::toNativeSeparators(ziel + pdf.fileName()), error));
            }
            if (!files.Write(ziel + name, content, error))
                throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht abgelegt werden: %2")
                                    .arg(QDir::toNativeSeparators(ziel + name), error));
        } else if (Code != XmlRechnungsdruck) {
            if (!SavePrivateFile(runFolder.Path + name, content))
                throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.")
                                    .arg(QDir::toNativeSeparators(runFolder.Path + name)));
        }

        if (transfer) {
            uebertragen = true;
            runFolder.Keep = true;
            if (!transfer->Uebertragen(Lauf, runFolder.Path, [&Lauf](const QString& Folder) {
                    ExportVerordnungenPDF(Lauf, Folder);
                })) {
                // The rows are free again before anything is told or the centre is waited for.
                transaction.Rollback();
                Lauf.ReleaseBelegnummer();
                transferGuard.Verwerfen();
                transfer->FehlschlagMelden(Lauf);
                Lauf.Hinweis(
                    QStringLiteral(
                        "Die Übertragung ist fehlgeschlagen. Es wurde keine Verordnung "
                        "abgerechnet.\r\nDie erstellten Dateien liegen im Ordner:\r\n\r\n \"%1\"\r\n")
                        .arg(QDir::toNativeSeparators(runFolder.Path)));
                Lauf.Progress(-1);
                Lauf.CaptionHint(QString());
                return;
            }
        }
        if (Code == XmlAZH && !files.Commit(error))
            throw Exception(QStringLiteral("Die Dateien können im Ordner \"%1\" nicht abgelegt werden: %2")
                                .arg(QDir::toNativeSeparators(ziel), error));
        transaction.Commit();
        transferGuard.Billed = true;
        files.Finish();
        Lauf.ReleaseBelegnummer();
        runFolder.Keep = true;
        // Only now does the centre get the run under its name, and the user hear of the success.
        // The centre has the case file; the folder keeps the confirmations. When the centre
        // refused the name, the folder stays whole for the one who renames it there.
        if (transfer && transfer->Abschliessen(Lauf))
            QFile::remove(runFolder.Path + name);
    } catch (const Exception& e) {
        // A run that did not bill (a failed commit included) leaves nothing at the centre.
        transferGuard.Verwerfen();
        Lauf.ReleaseBelegnummer();
        Lauf.Fehlerhinweis(e);
        if (uebertragen)
            Lauf.Hinweis(QStringLiteral("Die erstellten Dateien liegen im Ordner:\r\n\r\n \"%1\"\r\n")
                             .arg(QDir::toNativeSeparators(runFolder.Path)));
        throw;
    }
    Lauf.Progress(100);
    Lauf.Hinweis(schlusshinweis(Code, Code == XmlAZH ? ziel + name : ziel));
    if (Code == XmlRechnungsdruck && MessageDlg(QStringLiteral("Wollen Sie zum Rechnungsdruck wechseln?"),
                                                mtConfirmation, mbYesNo) == mrYes)
        ShowAbrechnungslaufDruck(QApplication::activeModalWidget(), Lauf.AbrechnungsDateTime,
                                 TLaufDruck::Rechnungsdruck);
}

void RegisterXmlMethoden()
{
    for (int code = XmlADH; code <= XmlDVZ; ++code)
        RegisterAbrechnungsMethode(methodenText(code),
                                   [code](TAbrechnungslauf& L) { RunXmlMethod(L, code); });
}
