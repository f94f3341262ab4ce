// The participation confirmation of a billed prescription: what its pages show, when it is
// written, and that no confirmation goes out without its signatures.
#include "billing/teilnahmebestaetigung.h"
#include "billing/teilnahmenquery.h"
#include "billingfixture.h"
#include "core/data/belegnummer.h"
#include "platform/adoquery.h"
#include "platform/report/signaturerenderer.h"
#include "platform/signaturetext.h"
#include "support/berlintime.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The same number is part of the key 'SIG_IK123456789' that the tests insert for the provider's
// address and goes into each expected Belegnummer, so changing it here means changing those SQL
// texts too.
const QString kIK = QStringLiteral("123456789");

// Encodes one three-point stroke on a 400 x 100 pad as signature text. The stroke runs from
// (20,80) over (200,20) to (380,80), so it leaves the corner (0,0) free, which the picture checks
// rely on when they expect white there.
QString signatur(const QString& Signer)
{
    TSignatureData d;
    d.Signer = Signer;
    d.PadSize = QSize(400, 100);
    d.Strokes = {{QPoint(20, 80), QPoint(200, 20), QPoint(380, 80)}};
    return d.ToText();
}

// Collects matches in page order and, within a page, in item order. The pointers lead into R, so R
// has to outlive the result; never pass a temporary report and keep the vector. Pages gets one
// entry per match, parallel to the result, and is appended to without being cleared.
std::vector<const TPageItem*> itemsNamed(const TPreparedReport& R, const QString& Name,
                                         std::vector<int>* Pages = nullptr)
{
    std::vector<const TPageItem*> found;
    for (int p = 0; p < R.PageCount(); ++p)
        for (const TPageItem& it : R.Pages[size_t(p)].Items)
            if (it.Name == Name) {
                found.push_back(&it);
                if (Pages)
                    Pages->push_back(p);
            }
    return found;
}

// Looks at the first match only. The marker "<fehlt>" keeps an item that was not laid out apart
// from one that is there with empty text: a comparison with QString() passes only in the second
// case.
QString textOf(const TPreparedReport& R, const QString& Name)
{
    const auto found = itemsNamed(R, Name);
    return found.empty() ? QStringLiteral("<fehlt>") : found.front()->Text;
}

// With OnlyChecked false the set holds each checkbox laid out, ticked or not, so it also shows
// which boxes were hidden. Being a set, it merges a box that is repeated on several pages.
QSet<QString> boxes(const TPreparedReport& R, bool OnlyChecked)
{
    QSet<QString> names;
    for (const TPreparedPage& page : R.Pages)
        for (const TPageItem& it : page.Items)
            if (it.Type == TPageItemType::CheckBox && (!OnlyChecked || it.Checked))
                names.insert(it.Name);
    return names;
}

// Asks for at least one pixel of exactly black; grey edge pixels of a smoothed line do not count.
// A null image has no rows to walk and gives false.
bool hasInk(const QImage& Image)
{
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (Image.pixelColor(x, y) == QColor(Qt::black))
                return true;
    return false;
}

// Hidden files are listed as well, so a leftover with a leading dot would show up in the
// comparisons. A folder that does not exist gives an empty list, the same as an empty one.
QStringList files(const QString& Folder)
{
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Each test builds its cases with addFall, then either lays out pages in memory through seiten or
// runs the full path to a file through write. The signature renderer is set outside the fixture
// object, so it is swapped in SetUp and put back in TearDown to leave later tests unaffected.
class TeilnahmebestaetigungTest : public BillingRunFixture
{
protected:
    void SetUp() override
    {
        BillingRunFixture::SetUp();
        // The call hands back the renderer that was set before; keeping it is what allows TearDown
        // to restore it.
        m_previous = SetSignatureRenderer(&RenderSignatureText);
        // Positions the tests bill in addition to what the base fixture supplies. Wert and
        // WertInCent state the same amount twice, such as 9.00 and 900, and have to be changed
        // together.
        exec(QStringLiteral(
            "INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung, Wert, "
            "WertInCent) VALUES (1,'704505','2023-01-01','Wassergymnastik',10.00,1000),"
            "(1,'704506','2023-01-01','Trockengymnastik',9.00,900),"
            "(1,'604511','2023-01-01','Rehasport für Kinder',15.00,1500)"));
        // Only the path is set; the folder is not created here, so writing has to make it. The
        // closing slash matters because the expected file path is this text with the file name put
        // directly behind it.
        m_ordner = m_dir.path() + QStringLiteral("/Lauf/");
    }
    void TearDown() override
    {
        SetSignatureRenderer(m_previous);
        BillingRunFixture::TearDown();
    }

    // A provided prescription of the kind its id gives ("RR" Rehasport, "FR" Funktionstraining)
    // with visits in February 2024, the first Signed of them signed by the customer, and the
    // instructor's and provider's signatures linked to its provision.
    static void addFall(const QString& Rezept_ID, const QString& Position, int Signed = 2)
    {
        // The number serves twice in the INSERT, as RezeptArtID and as IK_lfd. An "RR" case
        // therefore belongs to IK row 1, the row that the tests change when they set the
        // provider's name.
        const int art = Rezept_ID.startsWith(QStringLiteral("FR")) ? 2 : 1;
        exec(QStringLiteral(
                 "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Arzt_ID, "
                 "BSNR, KVK_ID, IK_lfd, Ausstellungsdatum, GueltigAb, GueltigBis, GKZ, Genehmigungsdatum, "
                 "RehaKatNr, RehaPosNr) VALUES (%1,1,'KN00000001',%2,'MD00000001','123456700','KV00000001',"
                 "%2,'2024-01-10','2024-01-15','2025-07-14','GKZ-4711','2024-01-12',1,%3)")
                 .arg(Conn().Literal(Rezept_ID))
                 .arg(art)
                 .arg(Conn().Literal(Position)));
        AddVisits(Rezept_ID,
                  {QStringLiteral("2024-02-05"), QStringLiteral("2024-02-12"), QStringLiteral("2024-02-19")});
        // The provision date closes the period that is billed: visits added later with a date
        // after 31 March, such as 2 April, fall outside it.
        Provide(Rezept_ID, QStringLiteral("2024-03-31"));
        // Sorting before the LIMIT makes the signed visits the earliest ones. With the default of
        // 2, 5 and 12 February are signed and 19 February is not; with 0 no row is inserted and
        // the case has no signed visit.
        exec(QStringLiteral(
                 "INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS, Erfassungszeitpunkt) "
                 "SELECT Verlauf_ID, 1, %1, Datum FROM tab_besuchsverlauf WHERE RKV_ID=%2 "
                 "ORDER BY Datum LIMIT %3")
                 .arg(Conn().Literal(signatur(QStringLiteral("Jürgen Müller"))), Conn().Literal(Rezept_ID))
                 .arg(Signed));
        // The two IDs are fixed, so a second case in the same test meets rows that exist already;
        // IGNORE leaves those in place and both cases share them. The late hours are chosen for
        // the date check: 23:30 on 28 March taken as UTC would be 00:30 on the 29th in Berlin, and
        // 23:45 on 31 March would be 01:45 on 1 April.
        exec(QStringLiteral(
                 "INSERT IGNORE INTO tab_rezepte_ar_dsig (Signatur_ID, DS, Erfassungszeitpunkt) VALUES "
                 "('UL00000001',%1,'2024-03-28 23:30:00'),('LB00000001',%2,'2024-03-31 23:45:00')")
                 .arg(Conn().Literal(signatur(QStringLiteral("Übungsleiterin"))),
                      Conn().Literal(signatur(QStringLiteral("Leitung")))));
        // An UPDATE changes nothing if the case has no row in tab_rezepte_ar yet, so this step has
        // to stay behind Provide.
        exec(QStringLiteral(
                 "UPDATE tab_rezepte_ar SET Signatur_ID_UEL='UL00000001', Signatur_ID_LEB='LB00000001' "
                 "WHERE Rezept_ID=%1")
                 .arg(Conn().Literal(Rezept_ID)));
    }

    // The attendance rows as the billing run reads them.
    static std::unique_ptr<TADOQuery> teilnahmen(const QString& Rezept_ID)
    {
        // The call needs somewhere to put its totals; the tests here look at the attendance rows
        // alone.
        TTeilnahmenSumme summe;
        return CreateARTeilnahmenQuery(Conn(), Rezept_ID, 1, summe);
    }

    // Reads the case and lays out its pages without writing a file. A failed read is recorded as a
    // test failure, but the layout still runs with whatever was read.
    TPreparedReport seiten(const QString& Rezept_ID, const TTeilnahmebestaetigungOptionen& Optionen = {},
                           TTeilnahmebestaetigungInhalt* Out = nullptr)
    {
        // A new query for each call, so no layout starts from a cursor that an earlier one has
        // moved.
        auto q = teilnahmen(Rezept_ID);
        TTeilnahmebestaetigungInhalt inhalt;
        EXPECT_TRUE(LeseTeilnahmebestaetigung(Conn(), kIK, Rezept_ID, 1, *q, Optionen, inhalt));
        if (Out)
            *Out = inhalt;
        return SetzeTeilnahmebestaetigung(inhalt);
    }

    // An empty result has two causes: the writer returned no path, or it threw. Error tells them
    // apart, since it is filled in the catch branch alone and keeps its old value otherwise.
    // Exceptions of other types are not caught and fail the test.
    QString write(const QString& Rezept_ID, QString* Error = nullptr)
    {
        auto q = teilnahmen(Rezept_ID);
        TTeilnahmebestaetigungOptionen o;
        o.Ordner = m_ordner;
        try {
            return WriteTeilnahmebestaetigung(Conn(), kIK, Rezept_ID, 1, *q, o);
        } catch (const Exception& e) {
            if (Error)
                *Error = e.Message();
        }
        return QString();
    }

    // Deletes the folder with its contents when the fixture object goes, so written confirmations
    // need no clean-up of their own.
    QTemporaryDir m_dir;
    QString m_ordner;
    TSignatureRenderer m_previous;
};

TEST_F(TeilnahmebestaetigungTest, PositionTicksItsRowsAndFunktionstrainingRelabelsTheForm)
{
    // Ten positions with two boxes each, one plain and one with the suffix "_1", give the 20 names
    // of the form that has not been relabelled.
    const QSet<QString> alleBoxen = [] {
        QSet<QString> s;
        for (const char* p : {"604503", "604504", "604507", "604508", "604509", "604510", "604511", "604512",
                              "604513", "604514"}) {
            s.insert(QStringLiteral("CheckBox_") + QLatin1String(p));
            s.insert(QStringLiteral("CheckBox_") + QLatin1String(p) + QStringLiteral("_1"));
        }
        return s;
    }();
    // The relabelled form keeps two rows in each of its two blocks, but not the same ones: 604503
    // and 604509 among the plain names, 604503 and 604511 among those with "_1".
    const QSet<QString> ftBoxen = {QStringLiteral("CheckBox_604503"), QStringLiteral("CheckBox_604509"),
                                   QStringLiteral("CheckBox_604503_1"), QStringLiteral("CheckBox_604511_1")};
    struct Case
    {
        const char* Rezept_ID;
        const char* Position;
        bool Beschriften;
        const char* Titel;
        QSet<QString> Gekreuzt;
        QSet<QString> Sichtbar;
    };
    // Position 704506 shows the uneven mapping: it ticks CheckBox_604509 in one block and
    // CheckBox_604511_1 in the other, while 704505 ticks 604503 in both. The case 604511 proves
    // that the same row number still means its own position on a Rehasport form.
    const std::vector<Case> cases = {
        {"RR00000001",
         "604503",
         true,
         "Teilnahmebestätigung Rehabilitationssport",
         {QStringLiteral("CheckBox_604503"), QStringLiteral("CheckBox_604503_1")},
         alleBoxen},
        {"RR00000002",
         "604511",
         true,
         "Teilnahmebestätigung Rehabilitationssport",
         {QStringLiteral("CheckBox_604511"), QStringLiteral("CheckBox_604511_1")},
         alleBoxen},
        {"FR00000003",
         "704506",
         true,
         "Teilnahmebestätigung Funktionstraining",
         {QStringLiteral("CheckBox_604509"), QStringLiteral("CheckBox_604511_1")},
         ftBoxen},
        {"FR00000004",
         "704505",
         true,
         "Teilnahmebestätigung Funktionstraining",
         {QStringLiteral("CheckBox_604503"), QStringLiteral("CheckBox_604503_1")},
         ftBoxen},
        // The billing centre's form is not relabelled: no Rehasport row fits the position.
        {"FR00000005", "704506", false, "Teilnahmebestätigung Rehabilitationssport", {}, alleBoxen},
    };
    // Cases pile up in the database during the loop. Each has its own Rezept_ID, so they do not
    // disturb each other, and the checks below the loop use two of them again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Rezept_ID);
        addFall(QString::fromLatin1(c.Rezept_ID), QString::fromLatin1(c.Position));
        TTeilnahmebestaetigungOptionen o;
        o.FunktionstrainingBeschriften = c.Beschriften;
        const TPreparedReport r = seiten(QString::fromLatin1(c.Rezept_ID), o);
        ASSERT_EQ(r.PageCount(), 1);
        EXPECT_EQ(textOf(r, QStringLiteral("LA_Title")), QString::fromUtf8(c.Titel));
        EXPECT_EQ(boxes(r, true), c.Gekreuzt);
        EXPECT_EQ(boxes(r, false), c.Sichtbar);
        // The billed position is printed as it stands even where no box fits it, as for
        // FR00000005.
        EXPECT_EQ(textOf(r, QStringLiteral("Memo_HMPosNr")), QString::fromLatin1(c.Position));
    }

    // The relabelled rows, and the Rehasport rows the form no longer shows.
    const TPreparedReport ft = seiten(QStringLiteral("FR00000003"));
    // Two items carry the text of a row, one named Label_ and one LA_, and both have to change
    // with the position number.
    EXPECT_EQ(textOf(ft, QStringLiteral("Label_604503")), QStringLiteral("Wassergymnastik"));
    EXPECT_EQ(textOf(ft, QStringLiteral("LA_604503")), QStringLiteral("Wassergymnastik"));
    EXPECT_EQ(textOf(ft, QStringLiteral("PosNr_604503")), QStringLiteral("704505 (Pos.Nr.)"));
    EXPECT_EQ(textOf(ft, QStringLiteral("Label_604509")), QStringLiteral("Trockengymnastik"));
    // In the LA_ block Trockengymnastik sits on row 604511, not on 604509 as in the Label_ block.
    EXPECT_EQ(textOf(ft, QStringLiteral("LA_604511")), QStringLiteral("Trockengymnastik"));
    EXPECT_EQ(textOf(ft, QStringLiteral("PosNr_604509")), QStringLiteral("704506 (Pos.Nr.)"));
    // LA_604509 and Label_604511 are listed because their row is used in the other block only. The
    // check is for items that are absent, not for items with empty text.
    for (const char* hidden : {"Label_604504", "PosNr_604514", "LA_604509", "LA_604504", "Label_604511"})
        EXPECT_TRUE(itemsNamed(ft, QString::fromLatin1(hidden)).empty()) << hidden;
    // FR00000005 was added by the loop; the same Funktionstraining case is laid out with the
    // option off, so the form's own row texts have to survive.
    const TPreparedReport rs = seiten(QStringLiteral("FR00000005"), [] {
        TTeilnahmebestaetigungOptionen o;
        o.FunktionstrainingBeschriften = false;
        return o;
    }());
    EXPECT_EQ(textOf(rs, QStringLiteral("Label_604509")), QStringLiteral("Rehasport im Wasser"));
}

TEST_F(TeilnahmebestaetigungTest, PagesShowTheCaseAndEverySignatureDrawn)
{
    // Brackets in a name are printed as they stand.
    exec(QStringLiteral("UPDATE tab_kundendaten_kvk SET Familienname='Schmidt [geb. Braun]'"));
    exec(QStringLiteral(
        "UPDATE tab_iknummern SET AnzeigeRE='Reha Nord e.V.' WHERE IK_lfd=1 AND Standort_ID=1"));
    // The doubled backslashes leave \n\r for the SQL text, which the database turns into line feed
    // and carriage return. On the form the pair has to come out as a single line feed, as the
    // expected LEB_Anschrift shows.
    exec(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                        "('SIG_IK123456789','Nordweg 1\\n\\rKöln',1)"));
    addFall(QStringLiteral("RR00000007"), QStringLiteral("604503"));

    // Capture dates late in the evening, in winter and in summer time, stay on their day.
    BerlinTime berlin;
    // The layout has to run while the BerlinTime object is alive, because the capture times are
    // turned into days here.
    const TPreparedReport r = seiten(QStringLiteral("RR00000007"));
    ASSERT_EQ(r.PageCount(), 1);
    // Taken from the same function that numbers the billing, so the test proves that the form
    // carries this number, not how the number is built.
    const QString bn = MakeBelegnummer(kIK, QStringLiteral("RR00000007"), 1);
    // Pairs of item name and printed text. Dates stored as 2024-01-10 are expected as 10.01.2024,
    // and Memo_ATN is 2 although the case has three visits, because the unsigned one does not
    // count.
    const std::vector<std::pair<const char*, QString>> texte = {
        {"Memo_Versicherter", QStringLiteral("Schmidt [geb. Braun], Jürgen")},
        {"Memo_Versicherter_2", QStringLiteral("Schmidt [geb. Braun], Jürgen")},
        {"Memo_Kostentraeger", QStringLiteral("Kasse Süd")},
        {"Memo_IKKostentraeger", QStringLiteral("101234567")},
        {"Memo_Geburtsdatum", QStringLiteral("01.02.1950")},
        {"Memo_VODatum", QStringLiteral("10.01.2024")},
        {"Memo_VOGenehmigungsdatum", QStringLiteral("12.01.2024")},
        {"GKZ_Datum", QStringLiteral("GKZ-4711")},
        {"Zeitraum_von_bis", QStringLiteral("Zeitraum vom 15.01.2024 bis 14.07.2025")},
        {"Memo_VO_Zeitraum", QStringLiteral("15.01.2024 - 14.07.2025")},
        {"Memo_Arztnummer", QStringLiteral("987654321")},
        {"Memo_BSNr", QStringLiteral("123456700")},
        {"Memo_IK_LEB", kIK},
        {"Memo_ATN", QStringLiteral("2")},
        {"Memo_Belegnummer", bn},
        {"Datum_DS_UEL", QStringLiteral("28.03.2024")},
        {"Datum_DS_LEB", QStringLiteral("31.03.2024")},
        {"LEB_Name", QStringLiteral("Reha Nord e.V.")},
        {"LEB_Anschrift", QStringLiteral("Nordweg 1\nKöln")},
        {"Memo_Fusszeile", QStringLiteral("Belegnummer ") + bn},
    };
    for (const auto& [name, text] : texte)
        EXPECT_EQ(textOf(r, QString::fromLatin1(name)), text) << name;

    // One row per signed visit, each with the customer's signature drawn black on white.
    const auto rows = itemsNamed(r, QStringLiteral("Memo_TN_Datum"));
    // A fatal check, since the lines below index the rows. The visit of 19 February has no
    // signature and must not get a row.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->Text, QStringLiteral("05.02.2024"));
    EXPECT_EQ(rows[1]->Text, QStringLiteral("12.02.2024"));
    const auto pictures = itemsNamed(r, QStringLiteral("Picture_DS"));
    ASSERT_EQ(pictures.size(), 2u);
    for (const TPageItem* p : pictures) {
        EXPECT_EQ(p->Image.size(), QSize(400, 100));
        EXPECT_TRUE(hasInk(p->Image));
        // The top left corner lies off the stroke, so white here proves that the background was
        // filled and is neither transparent nor black.
        EXPECT_EQ(p->Image.pixelColor(0, 0), QColor(Qt::white));
    }
    for (const char* name : {"Picture_DS_UEL", "Picture_DS_LEB"}) {
        const auto found = itemsNamed(r, QString::fromLatin1(name));
        ASSERT_EQ(found.size(), 1u) << name;
        EXPECT_EQ(found.front()->Image.size(), QSize(400, 100)) << name;
        EXPECT_TRUE(hasInk(found.front()->Image)) << name;
    }
    // The QR code of the form stays empty.
    const auto qr = itemsNamed(r, QStringLiteral("ADHQRCode"));
    // The item itself has to remain on the page; it is its image that must be null.
    ASSERT_EQ(qr.size(), 1u);
    EXPECT_TRUE(qr.front()->Image.isNull());

    // The billing centre's form draws the customer larger, the confirmers at the same size.
    TTeilnahmebestaetigungOptionen srzh;
    // 440 x 110 has the same 4:1 shape as the 400 x 100 pad, so the stroke grows without being
    // distorted.
    srzh.KundenSignatur = QSize(440, 110);
    const TPreparedReport s = seiten(QStringLiteral("RR00000007"), srzh);
    EXPECT_EQ(itemsNamed(s, QStringLiteral("Picture_DS")).front()->Image.size(), QSize(440, 110));
    EXPECT_EQ(itemsNamed(s, QStringLiteral("Picture_DS_UEL")).front()->Image.size(), QSize(400, 100));
}

TEST_F(TeilnahmebestaetigungTest, CaseWithoutCaseDataStillPrintsItsVisits)
{
    // No insurer row for the card: the case data find nothing, the case is billed all the same.
    addFall(QStringLiteral("RR00000009"), QStringLiteral("604503"));
    // Has to follow addFall, which sets up the rest of the case. Reading is still expected to
    // succeed, as seiten checks, with the case fields left empty.
    exec(QStringLiteral("DELETE FROM tab_krankenkassen_daten"));
    const TPreparedReport r = seiten(QStringLiteral("RR00000009"));
    ASSERT_EQ(r.PageCount(), 1);
    // The item is on the page with empty text; had it been dropped, textOf would return its marker
    // and the comparison would fail.
    EXPECT_EQ(textOf(r, QStringLiteral("Memo_Versicherter")), QString());
    EXPECT_EQ(textOf(r, QStringLiteral("Memo_ATN")), QStringLiteral("2"));
    EXPECT_EQ(itemsNamed(r, QStringLiteral("Picture_DS")).size(), 2u);
    // Without case data there is no position to go by, so no box may be ticked, although the case
    // was billed under 604503.
    EXPECT_EQ(boxes(r, true), QSet<QString>());
}

TEST_F(TeilnahmebestaetigungTest, AdditionalTextsShowInTheirBandFromTwoOnANewPage)
{
    struct Case
    {
        const char* Rezept_ID;
        QStringList Texte;
        int Seiten;
    };
    const std::vector<Case> cases = {
        {"RR00000012", {}, 1},
        {"RR00000013", {QStringLiteral("Bitte beachten")}, 1},
        {"RR00000014", {QStringLiteral("Erste Angabe"), QStringLiteral("  Zweite Angabe ")}, 2},
    };
    // Runs on across the cases, because Info_ID has to differ between them. Padded to eight
    // digits, the first text gets ZI00000001 and the two of the last case get ZI00000002 and
    // ZI00000003.
    int info = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Rezept_ID);
        const QString id = QString::fromLatin1(c.Rezept_ID);
        addFall(id, QStringLiteral("604503"));
        for (const QString& text : c.Texte)
            exec(QStringLiteral(
                     "INSERT INTO tab_rezepte_ar_zusatzinfos (Info_ID, Standort_ID, RK_ID, Zusatzinfo, "
                     "GueltigAb) VALUES ('ZI%1',1,%2,%3,'2024-01-01')")
                     .arg(++info, 8, 10, QLatin1Char('0'))
                     .arg(Conn().Literal(id), Conn().Literal(text)));
        const TPreparedReport r = seiten(id);
        EXPECT_EQ(r.PageCount(), c.Seiten);
        std::vector<int> pages, zertPages;
        const auto memo = itemsNamed(r, QStringLiteral("Memo_Zusatzinfo"), &pages);
        // Called for the page numbers alone; the course item serves as the fixed point against
        // which the page of the additional texts is measured.
        itemsNamed(r, QStringLiteral("Memo_ZertAngData"), &zertPages);
        ASSERT_EQ(zertPages.size(), 1u);
        // Leaves the loop body before front() is used, which would be undefined on an empty
        // vector. Without texts the heading has to vanish along with the memo.
        if (c.Texte.isEmpty()) {
            EXPECT_TRUE(memo.empty());
            EXPECT_TRUE(itemsNamed(r, QStringLiteral("LA_Zusatzinfo")).empty());
            continue;
        }
        ASSERT_EQ(memo.size(), 1u);
        // Each text is trimmed by itself before joining, so "  Zweite Angabe " ends up as the
        // second line of "Erste Angabe\nZweite Angabe".
        QStringList trimmed;
        for (const QString& t : c.Texte)
            trimmed << t.trimmed();
        EXPECT_EQ(memo.front()->Text, trimmed.join(QLatin1Char('\n')));
        // One text stays on the page of the course item; from two texts on the band moves exactly
        // one page further.
        EXPECT_EQ(pages.front(), zertPages.front() + (c.Texte.size() >= 2 ? 1 : 0));
    }
}

TEST_F(TeilnahmebestaetigungTest, WritesAnOwnerOnlyPdfOnlyForSignedVisits)
{
    addFall(QStringLiteral("RR00000010"), QStringLiteral("604503"));
    addFall(QStringLiteral("RR00000011"), QStringLiteral("604503"), 0);

    EXPECT_EQ(write(QStringLiteral("RR00000011")), QString());
    // Accepts either outcome for a case without signed visits: the folder was not made at all, or
    // it was made and holds nothing.
    EXPECT_FALSE(QDir(m_ordner).exists() && !files(m_ordner).isEmpty());

    const QString path = write(QStringLiteral("RR00000010"));
    const QString bn = MakeBelegnummer(kIK, QStringLiteral("RR00000010"), 1);
    EXPECT_EQ(path, m_ordner + QStringLiteral("OSD_") + bn + QStringLiteral(".PDF"));
    // Compares the whole listing, hidden entries included, so no temporary file may remain beside
    // the finished one.
    EXPECT_EQ(files(m_ordner), QStringList{QStringLiteral("OSD_") + bn + QStringLiteral(".PDF")});
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF-"));
    // The mask keeps the read and write bits of group and others, and the result has to be empty.
    // The owner's own bits are left out of the comparison.
    EXPECT_EQ(pdf.permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // A folder that cannot be made is an error, not a confirmation said to be written.
    m_ordner = path + QStringLiteral("/");
    QString error;
    EXPECT_EQ(write(QStringLiteral("RR00000010"), &error), QString());
    // Compares the start of the message only, up to the folder; what follows the path is left
    // open.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Die Teilnahmebestätigung \"") + m_ordner))
        << error.toStdString();
}

TEST_F(TeilnahmebestaetigungTest, SignatureThatCannotBeDrawnStopsWithoutAConfirmation)
{
    const QString tail =
        QStringLiteral("\n\rNehmen sie die Bereitstellung für diesen Abrechnungsfall zurück.");
    const QString head = QStringLiteral("Fehler bei der Verarbeitung der digitalen Unterschrift:\n\r");
    struct Case
    {
        const char* Name;
        std::function<void()> Break;
        QString Message;
    };
    // The expected texts also fix the order of drawing. Without a renderer every signature fails,
    // yet the message names the visit of 5 February, so customers come before instructor and
    // provider, and the earliest visit comes first. The UPDATEs pick visits by date alone and so
    // hit earlier cases too, which are not laid out again.
    const std::vector<Case> cases = {
        {"text of another format",
         [] {
             exec(QStringLiteral(
                 "UPDATE tab_besuchsverlauf_dsig d JOIN tab_besuchsverlauf b USING (Verlauf_ID) "
                 "SET d.DS='SIGPAD:0A1B2C' WHERE DATE(b.Datum)='2024-02-12'"));
         },
         head + QStringLiteral("von Jürgen Müller \"Mü\" vom 12.02.2024") + tail},
        {"empty signature",
         [] {
             exec(QStringLiteral(
                 "UPDATE tab_besuchsverlauf_dsig d JOIN tab_besuchsverlauf b USING (Verlauf_ID) "
                 "SET d.DS='' WHERE DATE(b.Datum)='2024-02-05'"));
         },
         head + QStringLiteral("von Jürgen Müller \"Mü\" vom 05.02.2024") + tail},
        {"no renderer", [] { SetSignatureRenderer({}); },
         head + QStringLiteral("von Jürgen Müller \"Mü\" vom 05.02.2024") + tail},
        {"instructor's signature missing",
         [] { exec(QStringLiteral("DELETE FROM tab_rezepte_ar_dsig WHERE Signatur_ID='UL00000001'")); },
         head + QStringLiteral("der Übungsleitung für Jürgen Müller \"Mü\"") + tail},
        {"provider's signature unreadable",
         [] { exec(QStringLiteral("UPDATE tab_rezepte_ar_dsig SET DS='x' WHERE Signatur_ID='LB00000001'")); },
         head + QStringLiteral("des Leistungserbringers für Jürgen Müller \"Mü\"") + tail},
    };
    // Starting at 20 keeps the counter at two digits, which the pattern needs: the IDs run from
    // RR00000021 to RR00000025.
    int n = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString id = QStringLiteral("RR000000%1").arg(++n);
        addFall(id, QStringLiteral("604503"));
        // Comes after addFall because most of these steps damage rows that addFall has just
        // inserted.
        c.Break();
        QString error;
        EXPECT_EQ(write(id, &error), QString());
        EXPECT_EQ(error, c.Message);
        // The folder is not emptied between cases, so a file left by an earlier one would fail
        // here as well.
        EXPECT_TRUE(files(m_ordner).isEmpty());
        // Undoes the case that removed the renderer, so the next one fails for its own reason.
        SetSignatureRenderer(&RenderSignatureText);
        // Needed because addFall inserts with IGNORE: a damaged row left behind would be kept and
        // spoil the next case. With the table empty, both signatures are written afresh.
        exec(QStringLiteral("DELETE FROM tab_rezepte_ar_dsig"));
    }
}

TEST_F(TeilnahmebestaetigungTest, InsurerProviderAndCertifiedCourseTexts)
{
    // Insurer: the number behind "10", compared as a number; anything else finds nothing.
    EXPECT_EQ(GetKassenName(Conn(), QStringLiteral("101234567")), QStringLiteral("Kasse Süd"));
    exec(QStringLiteral(
        "INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name) VALUES ('01234568','Kasse Null')"));
    // Behind "10" stands 1234568, while the stored number is '01234568'. As texts they differ; as
    // numbers they are equal.
    EXPECT_EQ(GetKassenName(Conn(), QStringLiteral("101234568")), QStringLiteral("Kasse Null"));
    EXPECT_EQ(GetKassenName(Conn(), QStringLiteral("109999999")), QString());
    // Text that is not a plain number gives no name, rather than being cut down to the digits in
    // front.
    EXPECT_EQ(GetKassenName(Conn(), QStringLiteral("10123 OR 1")), QString());
    EXPECT_EQ(GetKassenName(Conn(), QString()), QString());

    // Provider: the IK row of the prescription; the address of the location before the one
    // for all locations.
    addFall(QStringLiteral("RR00000030"), QStringLiteral("604503"));
    exec(QStringLiteral("UPDATE tab_iknummern SET AnzeigeRE='Reha Nord' WHERE IK_lfd=1 AND Standort_ID=1"));
    // Three candidates: one for location 0, which stands for all locations, one for location 1,
    // and one of another IK at location 1 that must never be picked.
    exec(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                        "('SIG_IK123456789_A','Allgemein 1',0),('SIG_IK123456789','Hier 2',1),"
                        "('SIG_IK999999999','Fremd',1)"));
    QString name, anschrift;
    GetLEBDaten(Conn(), kIK, name, anschrift, 1, QStringLiteral("RR00000030"));
    EXPECT_EQ(name, QStringLiteral("Reha Nord"));
    EXPECT_EQ(anschrift, QStringLiteral("Hier 2"));
    // Removes both rows of location 1, so the general address is the one left to fall back on.
    exec(QStringLiteral("DELETE FROM systab_global_values WHERE Standort_ID=1"));
    GetLEBDaten(Conn(), kIK, name, anschrift, 1, QStringLiteral("RR00000030"));
    EXPECT_EQ(anschrift, QStringLiteral("Allgemein 1"));

    // Certified courses of the visits in the open billing window, once each, by number.
    exec(QStringLiteral(
        "INSERT INTO tab_kurse (Kurs_ID, Standort_ID, Bezeichnung, GueltigAb, zertKurs, zertAngNr, "
        "zertAngebot) VALUES ('KL00000001',1,'Rücken','2024-01-01',1,'KU-0002','Rückenfit'),"
        "('KL00000002',1,'Wasser','2024-01-01',1,'KU-0001','Wassergymnastik'),"
        "('KL00000003',1,'Offen','2024-01-01',0,'KU-0005','nicht zertifiziert'),"
        "('KL00000004',1,'Ohne','2024-01-01',1,'','ohne Nummer'),"
        "('KL00000005',1,'Später','2024-01-01',1,'KU-0009','nach der Bereitstellung')"));
    // The loop number fills both IDs, tying series KS00000001 to course KL00000001 and so on up to
    // 5.
    for (int i = 1; i <= 5; ++i)
        exec(QStringLiteral("INSERT INTO tab_kurs_serien (Serien_ID, Standort_ID, Kurs_ID, GueltigAb) VALUES "
                            "('KS0000000%1',1,'KL0000000%1','2024-01-01')")
                 .arg(i));
    // With the three visits from addFall this makes six. The last, on 2 April, lies after the
    // provision of 31 March.
    AddVisits(QStringLiteral("RR00000030"),
              {QStringLiteral("2024-02-26"), QStringLiteral("2024-03-04"), QStringLiteral("2024-04-02")});
    const TSqlRows visits = Conn().Select(
        QStringLiteral("SELECT Verlauf_ID FROM tab_besuchsverlauf WHERE RKV_ID='RR00000030' ORDER BY Datum"));
    // Has to be fatal: the loop below reads rows 0 to 5.
    ASSERT_EQ(visits.Rows.size(), 6);
    // Assigned by visit date. Course 1 occurs on 5 and 19 February and must be listed once; course
    // 2 follows on 12 February; course 3 is not certified, course 4 has no number, and course 5
    // belongs to the visit after the provision.
    const char* series[] = {"KS00000001", "KS00000002", "KS00000001",
                            "KS00000003", "KS00000004", "KS00000005"};
    for (int i = 0; i < 6; ++i)
        exec(QStringLiteral(
                 "INSERT INTO tab_besuchsverlauf_details (Verlauf_ID, Standort_ID, Serien_ID) VALUES "
                 "(%1,1,'%2')")
                 .arg(Conn().Literal(visits.Rows[i].value(0)), QLatin1String(series[i])));
    // KU-0001 leads although its course was visited a week after the one with KU-0002, so the
    // number decides. Each offer ends with \n\r, the last one included.
    EXPECT_EQ(GetZertAngebote(Conn(), 1, QStringLiteral("RR00000030")),
              QStringLiteral("KU-0001 - Wassergymnastik\n\rKU-0002 - Rückenfit\n\r"));
    EXPECT_EQ(GetZertAngebote(Conn(), 1, QStringLiteral("RR00000031")), QString());

    // On the form, one offer a line.
    const TPreparedReport r = seiten(QStringLiteral("RR00000030"));
    // The form turns the \n\r between the offers into one line feed and drops the pair at the end,
    // so no blank line follows.
    EXPECT_EQ(textOf(r, QStringLiteral("Memo_ZertAngData")),
              QStringLiteral("KU-0001 - Wassergymnastik\nKU-0002 - Rückenfit"));
}
