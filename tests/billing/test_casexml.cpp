// The XML billing methods: the case file of each centre, what they bill, where their files lie,
// and how a failing confirmation, folder or transfer leaves everything unbilled.
#include "billing/abrechnung_gkv.h"
#include "billing/billingrun.h"
#include "billing/casexml.h"
#include "billing/xmltransfer.h"
#include "billingfixture.h"
#include "platform/report/signaturerenderer.h"
#include "platform/signaturetext.h"
#include "support/golden.h"
#include "support/scripteddialogs.h"
#include "support/sepaschema.h"
#include "support/sourcedir.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Runs the billing methods end to end against the fixture's database and compares what reaches the
// disk or the centre with the rows that billing leaves behind. A test adds prescriptions with
// AddProvided, starts a method through run() and reads the result back with Rows(), filesBelow()
// and runFolder(). FakeTransfer stands in for the centre and writes into a Log owned by the
// fixture, so its record outlives the run that used it. The base folder, the transfer factory and
// the signature renderer are set outside the fixture object, so SetUp installs them before a test
// runs. Expected file names and invoice numbers contain a fixed run moment, 2 April 2024 at
// 09:30:15.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives a marker instead of empty bytes, so a missing file never
    // passes for an empty one. The marker is an unclosed tag, so it fails as XML too.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Lists everything below Folder as relative paths, depth first and sorted by name on each level.
// An absent or empty folder gives an empty list. Folder must not be an empty string, because QDir
// takes that for the working directory.
QStringList filesBelow(const QString& Folder)
{
    QStringList out;
    const QDir base(Folder);
    // Hidden entries are included so that a leftover dot file shows up in the tests that expect an
    // empty folder.
    QDir::Filters filter = QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot;
    // The walk calls itself, which a lambda held in an auto variable could not do by name;
    // std::function gives it a type it can capture by reference.
    std::function<void(const QString&)> walk = [&](const QString& Path) {
        for (const QFileInfo& i : QDir(Path).entryInfoList(filter, QDir::Name)) {
            // Folders carry a trailing slash and come before their contents, so an empty folder
            // left behind is visible and cannot be confused with a file.
            out << base.relativeFilePath(i.absoluteFilePath()) +
                       (i.isDir() ? QStringLiteral("/") : QString());
            if (i.isDir())
                walk(i.absoluteFilePath());
        }
    };
    walk(Folder);
    return out;
}

// A billing centre that takes what it is given, or refuses at the step it is told to.
class FakeTransfer : public TXmlTransfer
{
public:
    // The first three fields are set by a test before the run and steer the transfer; the others
    // are filled in by it. The defaults describe a transfer that succeeds and takes no
    // prescriptions.
    struct Log
    {
        bool Vorbereitet = true;
        bool Uebertragen = true;
        bool Verordnungen = false;
        QString RunFolder;
        QStringList Gesendet;  // the files of the run folder when it was sent
        QStringList VOs;       // the prescription files written for the centre
        QByteArray Xml;        // the case file sent
        int Abgeschlossen = 0; // published after the commit
        int Verworfen = 0;     // taken back
    };
    explicit FakeTransfer(Log& L) : m_log(L) {}
    QString Zentrum() const override { return QStringLiteral("Testzentrum"); }
    bool Vorbereiten(TAbrechnungslauf&, const QString& RunFolder) override
    {
        // The folder is recorded before the answer is given, so it is known even when the
        // preparation is refused.
        m_log.RunFolder = RunFolder;
        return m_log.Vorbereitet;
    }
    bool MitVerordnungen() const override { return m_log.Verordnungen; }
    bool Uebertragen(TAbrechnungslauf&, const QString& RunFolder,
                     const std::function<void(const QString&)>& ExportVerordnungen) override
    {
        // Taken before the prescriptions are exported, so Gesendet holds just what the run itself
        // had put there.
        m_log.Gesendet = filesBelow(RunFolder);
        // RunFolder has to end in a slash, since the relative names are appended to it directly.
        // With several XML files the last one in name order would be kept.
        for (const QString& f : m_log.Gesendet)
            if (f.endsWith(QStringLiteral(".xml")))
                m_log.Xml = readFile(RunFolder + f);
        if (m_log.Verordnungen) {
            m_vo = RunFolder + QStringLiteral("Verordnungen/");
            // The callback may throw, as when a scan has no content; then VOs stays as it was and
            // the exception passes on to the run.
            ExportVerordnungen(m_vo);
            m_log.VOs = filesBelow(m_vo);
        }
        // The refusal comes after the files are recorded, so a test of a failed upload can still
        // look at what was to be sent.
        return m_log.Uebertragen;
    }
    // Counts the publication and clears away the exported prescriptions, which leaves the rest of
    // the run folder untouched.
    bool Abschliessen(TAbrechnungslauf&) override
    {
        ++m_log.Abgeschlossen;
        // The check is essential: without exported prescriptions m_vo is empty, QDir would take
        // that for the working directory, and removeRecursively would delete it.
        if (!m_vo.isEmpty())
            QDir(m_vo).removeRecursively();
        return true;
    }
    void FehlschlagMelden(TAbrechnungslauf&) override {}
    void Verwerfen(TAbrechnungslauf&) override { ++m_log.Verworfen; }

private:
    // A reference, so the Log must outlive the transfer. The fixture's m_transfer does, while the
    // transfer object itself is made anew by the factory.
    Log& m_log;
    // Set in Uebertragen and needed again in Abschliessen; it stays empty when no prescriptions
    // were asked for.
    QString m_vo;
};

} // namespace

// Gives each test its own base and export folder and one Log, m_transfer, that all transfers made
// by the factory write to. A test with several runs has to reset the Log and m_hints itself where
// it needs fresh values.
class CaseXmlTest : public BillingRunFixture
{
protected:
    void SetUp() override
    {
        BillingRunFixture::SetUp();
        RegisterXmlMethoden();
        SetXmlBasisOrdner(m_base.path());
        // The method code is ignored, so the same fake serves every centre. The lambda captures
        // the fixture and must not be called after the fixture is gone.
        SetXmlTransferFactory([this](int) { return std::make_unique<FakeTransfer>(m_transfer); });
        // The call returns the renderer that was set before, which TearDown puts back.
        m_renderer = SetSignatureRenderer(&RenderSignatureText);
    }
    void TearDown() override
    {
        SetSignatureRenderer(m_renderer);
        // The installed factory still points to this fixture, so it is replaced by an empty one
        // before the fixture is destroyed.
        SetXmlTransferFactory({});
        BillingRunFixture::TearDown();
    }

    // Runs the method of Code over Entries; the raised message, or empty.
    QString run(int Code, const QStringList& Entries)
    {
        // Indexed by the method code, so the order here has to follow the numeric values of
        // XmlADH, XmlAZH and the other codes. A method inserted in the wrong place would make the
        // tests run a different one.
        static const QStringList items{
            AbrMethodeADH,  AbrMethodeAZH, AbrMethodeASBremen, AbrMethodeASBerlin, AbrMethodeRechnungsdruck,
            AbrMethodeARNI, AbrMethodeDVZ};
        TAbrechnungslauf L(&Conn());
        PrepareLauf(L, Entries);
        L.ExportFolder = m_export.path();
        // Hints are joined without a separator and pile up over several runs, so tests search them
        // with contains() and clear them between runs.
        L.OnHinweis = [this](const QString& Text) { m_hints += Text; };
        try {
            L.Ausfuehren(items.at(Code));
        } catch (const Exception& e) {
            return e.Message();
        }
        // Empty means that nothing was raised, not that something was billed: a refused transfer
        // ends here too and shows only in the hints and the rows.
        return QString();
    }

    // The one run folder below the centre's folder.
    QString runFolder(int Code) const
    {
        const QDir centre(m_base.path() + QLatin1Char('/') + XmlZentrumOrdner(Code));
        const QStringList runs = centre.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // None or several run folders give an empty string, so a test that repeats a method must
        // clear the base folder first. The trailing slash lets callers append a file name
        // directly.
        return runs.size() == 1 ? centre.filePath(runs.first()) + QLatin1Char('/') : QString();
    }

    // Four cases: visits across the price change, a name that XML must escape (and a control
    // character it cannot carry), a card whose insurer is unknown, and no visits in the period.
    void addCases()
    {
        exec(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                            "('TARIFBEREICH','17',1)"));
        // Two visits in February at 15.00 and two in March at 16.50; the one marked 4 is billed
        // like the others.
        AddProvided(QStringLiteral("RR00000001"), {"2024-02-05", "2024-02-12", "2024-03-04", "2024-03-11|4"});
        exec(QStringLiteral(
            "UPDATE tab_rezepte SET Genehmigungsdatum='2024-01-12' WHERE Rezept_ID='RR00000001'"));
        // There is no WHERE, so this has to come before the further cards are added, or they would
        // be changed as well.
        exec(QStringLiteral("UPDATE tab_kundendaten_kvk SET Statusergaenzung='5'"));
        // The escape \x01 ends before the x, which is no hexadecimal digit, so the first name
        // holds the control character followed by a plain x.
        AddCard(QStringLiteral("KV00000002"), QStringLiteral("Schmidt & <Söhne>"),
                QStringLiteral("Ä\"ö'\x01x"), QStringLiteral("29021960"), QStringLiteral("3"));
        // The stage bereitEA makes this the one case billed as EA; the others end as TA.
        AddProvided(QStringLiteral("RR00000002"), {"2024-03-20"}, QStringLiteral("2024-03-31"),
                    QStringLiteral("bereitEA"), QStringLiteral("KV00000002"));
        AddCard(QStringLiteral("KV00000003"), QStringLiteral("Ohne"), QStringLiteral("Kasse"),
                QStringLiteral("01011970"), QStringLiteral("1"));
        // No insurer has this number, so the prescription is billable but has no case data.
        exec(QStringLiteral("UPDATE tab_kundendaten_kvk SET KK_Nummer='7777777' WHERE KVK_ID='KV00000003'"));
        AddProvided(QStringLiteral("RR00000003"), {"2024-03-05"}, QStringLiteral("2024-03-31"),
                    QStringLiteral("bereitTA"), QStringLiteral("KV00000003"));
        // The visit lies after the provision day, 31 March, so the prescription is billed with a
        // count of 0.
        AddProvided(QStringLiteral("RR00000004"), {"2024-04-05"});
    }
    QStringList entries() const
    {
        return {Entry(QStringLiteral("RR00000001")), Entry(QStringLiteral("RR00000002")),
                Entry(QStringLiteral("RR00000003")), Entry(QStringLiteral("RR00000004"))};
    }
    // Collects the rows in the order of the ids, so a missing or additional row shifts the list
    // and fails the comparison.
    QStringList billed() const
    {
        QStringList out;
        for (const char* id : {"RR00000001", "RR00000002", "RR00000003", "RR00000004"})
            out << Rows(QString::fromLatin1(id));
        return out;
    }

    // The renderer that was active before SetUp, kept for TearDown.
    TSignatureRenderer m_renderer;
    QTemporaryDir m_base;
    QTemporaryDir m_export;
    FakeTransfer::Log m_transfer;
    QString m_hints;
};

TEST_F(CaseXmlTest, EachCentreGetsItsCaseFileAndBillsEveryCase)
{
    // One row for each method that writes a case file. The invoice print method is absent because
    // it writes none.
    struct Case
    {
        int Code;
        const char* File;
        const char* Schema;
        const char* Reference;
        // The start of the invoice number. The insurer's number, 101234567, is appended where the
        // case has case data, for example ADH20240402101234567.
        const char* RN;
    };
    // Bremen and Berlin share the prefix ASB and so the file name and invoice number; they are
    // told apart by their reference files.
    const Case cases[] = {
        {XmlADH, "ADH-IK123456789-240402093015.xml", "edl_direkt.xsd", "edl_adh.xml", "ADH20240402"},
        {XmlAZH, "AZH-IK123456789-240402093015.xml", "edl_direkt.xsd", "edl_azh.xml", "AZH20240402"},
        {XmlASBremen, "ASB-IK123456789-240402093015.xml", "edl_sftp.xsd", "edl_asbremen.xml", "ASB20240402"},
        {XmlASBerlin, "ASB-IK123456789-240402093015.xml", "edl_sftp.xsd", "edl_asberlin.xml", "ASB20240402"},
        {XmlARNI, "ARNI-IK123456789-240402093015.xml", "edl_sftp.xsd", "edl_arni.xml", "ARNI20240402"},
        {XmlDVZ, "DVZ-IK123456789-240402093015.xml", "edl_sftp.xsd", "edl_dvz.xml", "DVZ20240402"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        // Every pass adds the same ids again, so the rows of the pass before have to go first, or
        // billed() would mix the two.
        for (const char* t : {"tab_rezepte", "tab_rezepte_ar", "tab_besuchsverlauf", "tab_kundendaten_kvk",
                              "systab_global_values"})
            exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
        // removeRecursively deletes the temporary folder itself, so it is created again under the
        // same path. Without the clean-up the files of an earlier method would appear in the
        // listings of a later one.
        QDir(m_base.path()).removeRecursively();
        QDir().mkpath(m_base.path());
        QDir(m_export.path()).removeRecursively();
        QDir().mkpath(m_export.path());
        // The clean-up above removed this card too. It must be back before addCases, which gives
        // the existing cards their Statusergaenzung and lets RR00000001 be billed on it.
        AddCard(QStringLiteral("KV00000001"), QStringLiteral("Müller \"Mü\""), QStringLiteral("Jürgen"),
                QStringLiteral("01021950"), QStringLiteral("1"));
        addCases();
        // Resets the counters, so that the expected single publication is counted per pass.
        m_transfer = FakeTransfer::Log();

        ASSERT_EQ(run(c.Code, entries()), QString());
        QByteArray xml;
        if (c.Code == XmlAZH) {
            // AZH writes straight into the export folder and has neither a run folder nor a
            // transfer.
            xml = readFile(m_export.filePath(QString::fromLatin1(c.File)));
            EXPECT_EQ(filesBelow(m_export.path()), QStringList{QString::fromLatin1(c.File)});
        } else if (IsSftpXmlMethode(c.Code)) {
            // The centre got the file; afterwards only the folder (with the confirmations) is left.
            EXPECT_EQ(m_transfer.Gesendet, QStringList{QString::fromLatin1(c.File)});
            EXPECT_EQ(m_transfer.Abgeschlossen, 1);
            EXPECT_EQ(m_transfer.Verworfen, 0);
            EXPECT_EQ(m_transfer.RunFolder, runFolder(c.Code));
            // No visit is signed in these cases, so there are no confirmations and the folder is
            // empty once the sent file is gone.
            EXPECT_EQ(filesBelow(runFolder(c.Code)), QStringList());
            // The case file is no longer on disk at this point; the copy taken during the transfer
            // is the one to check.
            xml = m_transfer.Xml;
        } else {
            // Leaves ADH, whose case file stays in its run folder.
            xml = readFile(runFolder(c.Code) + QString::fromLatin1(c.File));
        }
        // The schema checks the structure and the reference file below checks the content; a wrong
        // amount could satisfy the first and fail the second.
        EXPECT_EQ(XmlSchemaErrors(xml, TestDataDir(QStringLiteral("billing")) + QStringLiteral("/casexml/") +
                                           QString::fromLatin1(c.Schema)),
                  QString());
        ExpectGolden(QString::fromUtf8(xml), QStringLiteral("billing"),
                     (QByteArray("casexml/") + c.Reference).constData());
        // Billed, the case without case data too (its invoice number has no insurer).
        const QString rn = QString::fromLatin1(c.RN);
        // The fourth field is the average price of a visit in cents: 15.00 + 15.00 + 16.50 + 16.50
        // = 63.00, divided by 4 visits gives 1575. Without visits it is empty and the count is 0.
        EXPECT_EQ(billed(), (QStringList{"TA|2024-03-31|07000001|1575|4|" + rn + "101234567",
                                         "EA|2024-03-31|07000002|1650|1|" + rn + "101234567",
                                         "TA|2024-03-31|07000003|1650|1|" + rn,
                                         "TA|2024-03-31|07000004|-|0|" + rn + "101234567"}));
    }
}

// A name or street pasted with a line break, a tab or a control character gives a well-formed
// case file whose values are one line each: those characters become blanks; quotes, ";" and
// characters beyond Latin-1 stay as they are.
TEST_F(CaseXmlTest, HostileNamesGiveAWellFormedCaseFile)
{
    AddCard(QStringLiteral("KV00000002"), QStringLiteral("Groß\r\nMüller"),
            QStringLiteral("An\tna \"Q\"; \x01<&>\U0001F600"), QStringLiteral("29021960"),
            QStringLiteral("3"));
    // The values go through Literal so that they are quoted for the statement. U+2028 and U+0085
    // also count as line breaks in Unicode and have to become blanks like the others.
    exec(QStringLiteral("UPDATE tab_kundendaten_kvk SET Strasse=%1, Ortsname=%2 WHERE KVK_ID='KV00000002'")
             .arg(Conn().Literal(QStringLiteral("Haupt-\r\nstraße 5;")),
                  Conn().Literal(QString::fromUtf8("K\u00f6ln\u2028Deutz\u0085"))));
    AddProvided(QStringLiteral("RR00000002"), {"2024-03-20"}, QStringLiteral("2024-03-31"),
                QStringLiteral("bereitTA"), QStringLiteral("KV00000002"));
    ASSERT_EQ(run(XmlADH, {Entry(QStringLiteral("RR00000002"))}), QString());

    QXmlStreamReader reader(readFile(runFolder(XmlADH) + QStringLiteral("ADH-IK123456789-240402093015.xml")));
    QXmlStreamAttributes rezept;
    // Reads to the very end, because the reader reports an error only when it reaches the faulty
    // place. The file has one prescription, so the attributes kept are the ones wanted.
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("Rezept"))
            rezept = reader.attributes();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // Characters are replaced one for one: the carriage return and the line feed give two blanks,
    // not one.
    EXPECT_EQ(rezept.value(QStringLiteral("Name")).toString(), QStringLiteral("Groß  Müller"));
    // The tab becomes one blank, and the control character a second one after the blank that was
    // already there. The last character needs a surrogate pair in UTF-16 and must come through
    // whole.
    EXPECT_EQ(rezept.value(QStringLiteral("Vorname")).toString(),
              QStringLiteral("An na \"Q\";  <&>\U0001F600"));
    EXPECT_EQ(rezept.value(QStringLiteral("Strasse")).toString(), QStringLiteral("Haupt-  straße 5;"));
    // The blank made from the final U+0085 stays, so values are not trimmed.
    EXPECT_EQ(rezept.value(QStringLiteral("Ort")).toString(), QStringLiteral("Köln Deutz "));
}

TEST_F(CaseXmlTest, TheInvoicePrintMethodBillsWithoutAFileAndOffersThePrint)
{
    addCases();
    ScriptedDialogs dialogs;
    // The run asks whether to change to the invoice print; answering No keeps the test within the
    // run.
    dialogs.Answer(mrNo, mtConfirmation, "Wollen Sie zum Rechnungsdruck wechseln?");
    ASSERT_EQ(run(XmlRechnungsdruck, entries()), QString());
    // Here the invoice number carries date and time but no insurer, so all four cases share one
    // number, including the case without case data.
    EXPECT_EQ(billed(), (QStringList{"TA|2024-03-31|07000001|1575|4|RBP20240402-093015",
                                     "EA|2024-03-31|07000002|1650|1|RBP20240402-093015",
                                     "TA|2024-03-31|07000003|1650|1|RBP20240402-093015",
                                     "TA|2024-03-31|07000004|-|0|RBP20240402-093015"}));
    EXPECT_EQ(filesBelow(m_export.path()), QStringList());
    EXPECT_EQ(filesBelow(m_base.path()), QStringList());
}

TEST_F(CaseXmlTest, RunFoldersAndFilesAreTheUsersAlone)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    ASSERT_EQ(run(XmlADH, {Entry(QStringLiteral("RR00000001"))}), QString());
    const QString folder = runFolder(XmlADH);
    ASSERT_FALSE(folder.isEmpty());
    const auto ownerOnlyDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    // QFile::permissions also reports the rights of the current user as separate bits, so the mask
    // is needed before comparing for equality.
    EXPECT_EQ(QFile::permissions(folder) & (ownerOnlyDir | others), ownerOnlyDir);
    EXPECT_EQ(QFile::permissions(folder + QStringLiteral("ADH-IK123456789-240402093015.xml")) & others,
              QFile::Permissions());
    EXPECT_TRUE(m_hints.contains(QDir::toNativeSeparators(folder))) << m_hints.toStdString();

    // AZH has no run folder: the confirmation lies beside the file.
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-05"});
    SignVisits(QStringLiteral("RR00000002"));
    ASSERT_EQ(run(XmlAZH, {Entry(QStringLiteral("RR00000002"))}), QString());
    EXPECT_EQ(filesBelow(m_export.path()),
              (QStringList{"AZH-IK123456789-240402093015.xml", "OSD_12345678920 6100000002001.PDF"}));
    for (const QString& f : filesBelow(m_export.path()))
        EXPECT_EQ(QFile::permissions(m_export.filePath(f)) & others, QFile::Permissions()) << f.toStdString();
}

TEST_F(CaseXmlTest, ATransferThatIsMissingOrFailsBillsNothing)
{
    struct Case
    {
        const char* Name;
        bool Installed;
        bool Vorbereitet;
        bool Uebertragen;
        // Whether the run folder with its case file is still there after the failure.
        bool FolderKept;
    };
    const Case cases[] = {
        {"no transfer installed", false, true, true, false},
        {"connection or login refused", true, false, true, false},
        {"upload failed", true, true, false, true},
    };
    // Added once before the loop: no pass bills it, so the same prescription is still open for the
    // next one.
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(m_base.path()).removeRecursively();
        QDir().mkpath(m_base.path());
        m_hints.clear();
        m_transfer = FakeTransfer::Log();
        m_transfer.Vorbereitet = c.Vorbereitet;
        m_transfer.Uebertragen = c.Uebertragen;
        ScriptedDialogs dialogs;
        if (!c.Installed) {
            // Without a factory the method reports by a message box that it is not available,
            // which the scripted answer expects.
            SetXmlTransferFactory({});
            dialogs.Answer(mrOk, "ist noch nicht verfügbar");
        }
        // A refused transfer raises nothing, so the returned text is empty in all three cases.
        EXPECT_EQ(run(XmlARNI, {Entry(QStringLiteral("RR00000001"))}), QString());
        // The open row as it was before the run: still bereitTA, with the open end date and no
        // billing values.
        EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{"bereitTA|2999-12-31|-|-|-|-"});
        // A prepared transfer that did not end in a billed run is taken back, never published.
        EXPECT_EQ(m_transfer.Abgeschlossen, 0);
        // Only a successful preparation has something to take back: the counts for the three cases
        // are 0, 0 and 1.
        EXPECT_EQ(m_transfer.Verworfen, c.Installed && c.Vorbereitet ? 1 : 0);
        if (c.FolderKept) {
            const QString folder = runFolder(XmlARNI);
            // After a failed upload the case file stays on disk and the hint names its folder.
            EXPECT_EQ(filesBelow(folder), QStringList{"ARNI-IK123456789-240402093015.xml"});
            EXPECT_TRUE(m_hints.contains(QDir::toNativeSeparators(folder))) << m_hints.toStdString();
        } else {
            // filesBelow lists folders as well, so this also rules out an empty centre folder.
            EXPECT_EQ(filesBelow(m_base.path()), QStringList());
        }
        EXPECT_TRUE(m_hints.contains(QStringLiteral("keine Verordnung abgerechnet")) ||
                    m_hints.contains(QStringLiteral("noch nicht verfügbar")))
            << m_hints.toStdString();
        // The first pass removed the factory; the following passes need it again.
        SetXmlTransferFactory([this](int) { return std::make_unique<FakeTransfer>(m_transfer); });
    }
}

TEST_F(CaseXmlTest, TheScannedPrescriptionsGoAlongAndTheCaseFileCountsThem)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-06"});
    // Two of the four documents count for RR00000002: the Verordnung and the one with DocType 2.
    // The archived one and the Arztbrief stay out although both have content.
    exec(QStringLiteral("INSERT INTO tab_kunden_dokumente (Dokument_ID, Standort_ID, Kunden_ID, Bezeichnung, "
                        "Dateiname, DocType, DocZuordnung, Archiviert) VALUES "
                        "('DO00000002',1,'KN00000001','Verordnung','a.pdf',0,'RR00000002',0),"
                        "('DO00000003',1,'KN00000001','Scan','b.pdf',2,'RR00000002',0),"
                        "('DO00000004',1,'KN00000001','Verordnung alt','c.pdf',0,'RR00000002',1),"
                        "('DO00000005',1,'KN00000001','Arztbrief','d.pdf',0,'RR00000002',0)"));
    exec(QStringLiteral("INSERT INTO tab_kunden_dokumente_daten (Dokument_ID, Standort_ID, Data) VALUES "
                        "('DO00000002',1,'%PDF-a'),('DO00000003',1,'%PDF-b'),('DO00000004',1,'%PDF-c'),"
                        "('DO00000005',1,'%PDF-d')"));
    // Makes the transfer ask for the prescriptions, so that the export callback is called.
    m_transfer.Verordnungen = true;
    ASSERT_EQ(run(XmlDVZ, {Entry(QStringLiteral("RR00000001")), Entry(QStringLiteral("RR00000002"))}),
              QString());
    EXPECT_EQ(m_transfer.VOs,
              (QStringList{"VO_12345678920 6100000002001_1.pdf", "VO_12345678920 6100000002001_2.pdf"}));
    // One prescription without scans and one with two. The blank before VO keeps longer attribute
    // names ending in VO from being counted.
    EXPECT_EQ(m_transfer.Xml.count(" VO=\"0\""), 1);
    EXPECT_EQ(m_transfer.Xml.count(" VO=\"2\""), 1);
    EXPECT_EQ(Rows(QStringLiteral("RR00000002")),
              QStringList{"TA|2024-03-31|07000002|1500|1|DVZ20240402101234567"});

    // A scan whose content is missing cannot be sent: nothing is billed.
    AddProvided(QStringLiteral("RR00000003"), {"2024-02-05"});
    // The document is registered, but no row with its content is added to
    // tab_kunden_dokumente_daten.
    exec(QStringLiteral("INSERT INTO tab_kunden_dokumente (Dokument_ID, Standort_ID, Kunden_ID, Bezeichnung, "
                        "Dateiname, DocType, DocZuordnung, Archiviert) VALUES "
                        "('DO00000006',1,'KN00000001','VO','e.pdf',0,'RR00000003',0)"));
    m_hints.clear();
    const QString error = run(XmlDVZ, {Entry(QStringLiteral("RR00000003"))});
    EXPECT_TRUE(error.contains(QStringLiteral("DO00000006"))) << error.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("RR00000003")), QStringList{"bereitTA|2999-12-31|-|-|-|-"});
    // The Log was not reset after the successful first run, so this also shows that the first run
    // took nothing back.
    EXPECT_EQ(m_transfer.Verworfen, 1);
}

TEST_F(CaseXmlTest, AConfirmationThatCannotBeMadeStopsTheRunUnbilled)
{
    // The first prescription's confirmation is made; the second has a signed visit whose
    // signature is no signature. Neither is billed, and no file of the run is left.
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    SignVisits(QStringLiteral("RR00000001"));
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-06"});
    // Attaches plain text as the signature to the visits of the second prescription, so the
    // failure comes after the first confirmation was made.
    exec(
        QStringLiteral("INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS) SELECT Verlauf_ID, "
                       "StandortID, 'kaputt' FROM tab_besuchsverlauf WHERE RKV_ID='RR00000002'"));
    // The two methods keep their files in different places, ADH in a run folder and AZH in the
    // export folder, and both have to be cleaned up.
    for (const int code : {int(XmlADH), int(XmlAZH)}) {
        SCOPED_TRACE(code);
        m_hints.clear();
        EXPECT_NE(run(code, {Entry(QStringLiteral("RR00000001")), Entry(QStringLiteral("RR00000002"))}),
                  QString());
        EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{"bereitTA|2999-12-31|-|-|-|-"});
        EXPECT_EQ(Rows(QStringLiteral("RR00000002")), QStringList{"bereitTA|2999-12-31|-|-|-|-"});
        // The run folder is gone but the folder of the centre stays. AZH writes nothing here, so
        // the list left by the ADH pass is still right in the second pass.
        EXPECT_EQ(filesBelow(m_base.path()), QStringList{"ADH-Papenburg/"});
        EXPECT_EQ(filesBelow(m_export.path()), QStringList());
        EXPECT_TRUE(m_hints.contains(QStringLiteral("keine Verordnung abgerechnet")))
            << m_hints.toStdString();
    }
}

TEST_F(CaseXmlTest, TheBaseFolderIsASettingBelowTheHomeFolderByDefault)
{
    SetXmlBasisOrdner(QString());
    EXPECT_EQ(XmlBasisOrdner(), QDir::homePath() + QStringLiteral("/Quorvel/"));
    // Given without a closing slash and read back with one, which lets callers append names
    // directly. SetUp sets the folder again for the next test.
    SetXmlBasisOrdner(QStringLiteral("/srv/abrechnung"));
    EXPECT_EQ(XmlBasisOrdner(), QStringLiteral("/srv/abrechnung/"));
}

TEST_F(CaseXmlTest, AnAdhRunFromTheRunFormOverSignedVisits)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05", "2024-02-12"});
    SignVisits(QStringLiteral("RR00000001"));
    TForm_Abrechnung_GKV form;
    form.SetCaption(QStringLiteral("Abrechnung GKV"));
    form.SetDbConnection(&Conn());
    // The form owns its run, so the entries go into form.Lauf() and not through the fixture's
    // run().
    PrepareLauf(form.Lauf(), {Entry(QStringLiteral("RR00000001"))});
    form.show();
    form.ComboBoxFormat->setCurrentText(AbrMethodeADH);
    // ADH writes below its base folder, not into a folder of the user's choice.
    EXPECT_FALSE(form.GroupBoxExportFolder->isVisible());
    ASSERT_TRUE(form.ButtonStart->isEnabled());
    // The click is delivered directly and the run finishes within it, so the results can be read
    // on the next line.
    QTest::mouseClick(form.ButtonStart, Qt::LeftButton);
    const QString hints = form.MemoHints->toPlainText();
    const QString folder = runFolder(XmlADH);
    EXPECT_TRUE(hints.contains(QDir::toNativeSeparators(folder))) << hints.toStdString();
    EXPECT_EQ(filesBelow(folder),
              (QStringList{"ADH-IK123456789-240402093015.xml", "OSD_12345678950 6100000001001.PDF"}));
    // Checks that the confirmation is really a PDF and not just a file with that name.
    EXPECT_TRUE(readFile(folder + QStringLiteral("OSD_12345678950 6100000001001.PDF")).startsWith("%PDF"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Abrechnung GKV - ADH-IK123456789-240402093015.xml"));
    EXPECT_EQ(form.ButtonExit->text(), QStringLiteral("&Schließen"));
    // Two visits in February at 15.00 each give an average of 1500 cents.
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")),
              QStringList{"TA|2024-03-31|07000001|1500|2|ADH20240402101234567"});
    form.close();
}
