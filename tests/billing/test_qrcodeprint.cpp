// The QR slips of a billing run, driven as the user does: the run's cases listed, ticked, sorted
// and exported, and "Drucken" making pages of six codes whose matrices carry each case's act.
#include "billing/form_dlg_qrcodeprint.h"
#include "billing/qrcodeprint.h"
#include "billing/teilnahmenquery.h"
#include "billingfixture.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm.h"
#include "platform/qrcode.h"
#include "platform/report/report.h"
#include "support/scripteddialogs.h"
#include "support/sourcedir.h"
#include "support/whenmodal.h"

#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kRun = QStringLiteral("2024-04-02 14:05:09");
const QString kIK = QStringLiteral("123456789");
const QString kLEB = QStringLiteral("Reha & Sport am Rhein");

struct TFall
{
    QString Name; // Name_2; the customer's Name_1 is always "Erika"
    QString Position = QStringLiteral("604503");
    QStringList Visits = {QStringLiteral("2024-03-05")};
    QString BSNR = QStringLiteral("123456700");
    int IK_lfd = 1;
    QString AR_Bis = QStringLiteral("2024-03-31");
    QString Run = kRun;
};

const TPageItem* Item(const TPreparedPage& Page, const QString& Name)
{
    for (const TPageItem& it : Page.Items)
        if (it.Name == Name)
            return &it;
    return nullptr;
}

QString Text(const TPreparedPage& Page, const QString& Name)
{
    const TPageItem* it = Item(Page, Name);
    return it ? it->Text : QStringLiteral("<none>");
}

// The matrix as black and white pixels, whatever format the picture came in.
QImage Matrix(const QImage& Image)
{
    return Image.convertToFormat(QImage::Format_RGB32);
}

QByteArray Reference(const char* Name)
{
    QFile file(SourceDir() + QStringLiteral("/tests/billing/data/qrprint/") + QString::fromLatin1(Name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Name;
    return file.readAll();
}

class QrPrintTest : public BillingRunFixture
{
protected:
    void SetUp() override
    {
        BillingRunFixture::SetUp();
        dm.ADOConnection.Open(Params());
        exec(QStringLiteral(
            "INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung, Wert, "
            "WertInCent) VALUES (1,'704505','2023-01-01','Wassergymnastik',12.40,1240)"));
        exec(QStringLiteral("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, "
                            "Beschreibung, IK_ID) VALUES (3,1,1,'987654321','Zweigstelle',8)"));
        TReport::SetPreviewHandler([this](TReport& r) { previews.push_back(r.Prepared()); });
    }
    void TearDown() override { TReport::SetPreviewHandler(nullptr); }

    // Ids count from 1 in every test, so the codes' references do not depend on the tests before.
    QString AddFall(const TFall& f)
    {
        ++next;
        const QString id = QStringLiteral("RR%1").arg(next, 8, 10, QLatin1Char('0'));
        const QString kunde = QStringLiteral("KQ%1").arg(next, 8, 10, QLatin1Char('0'));
        const QString kvk = QStringLiteral("KW%1").arg(next, 8, 10, QLatin1Char('0'));
        exec(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Geburtsdatum) "
                            "VALUES (%1,1,'Erika',%2,'1950-02-01')")
                 .arg(Conn().Literal(kunde), Conn().Literal(f.Name)));
        exec(QStringLiteral("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer, "
                            "VersichertenNr, Familienname, Vorname, Geburtsdatum) VALUES "
                            "(%1,1,%2,'1234567','A123456789',%3,'Erika','01021950')")
                 .arg(Conn().Literal(kvk), Conn().Literal(kunde), Conn().Literal(f.Name)));
        exec(
            QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Arzt_ID, "
                           "BSNR, KVK_ID, IK_lfd, Ausstellungsdatum, GueltigAb, GueltigBis, RehaKatNr, "
                           "RehaPosNr) VALUES (%1,1,%2,%3,'MD00000001',%4,%5,%6,'2024-01-10','2024-01-15',"
                           "'2025-07-14',1,%7)")
                .arg(Conn().Literal(id), Conn().Literal(kunde),
                     f.Position.startsWith(QLatin1Char('7')) ? QStringLiteral("2") : QStringLiteral("1"),
                     f.BSNR.isEmpty() ? QStringLiteral("NULL") : Conn().Literal(f.BSNR), Conn().Literal(kvk))
                .arg(f.IK_lfd)
                .arg(Conn().Literal(f.Position)));
        AddVisits(id, f.Visits);
        Bill(id, f.AR_Bis, f.Run, f.IK_lfd);
        return id;
    }

    static void Bill(const QString& Rezept_ID, const QString& AR_Bis, const QString& Run, int IK_lfd = 1)
    {
        exec(QStringLiteral(
                 "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd, "
                 "BN) VALUES (%1,1,%2,'TA',%3,%4,'07000001')")
                 .arg(Conn().Literal(Rezept_ID), Conn().Literal(AR_Bis), Conn().Literal(Run))
                 .arg(IK_lfd));
    }

    void AddFaelle(int Count)
    {
        for (int i = 1; i <= Count; ++i)
            AddFall({QStringLiteral("Kunde %1").arg(i, 2, 10, QLatin1Char('0'))});
    }

    // Opens the slips of the run as the runs list does; Body acts in the dialog before "Drucken" is
    // clicked.
    void Print(const std::function<void(TForm_DLG_QRCodePrint&)>& Body = {})
    {
        bool shown = false;
        WhenModal<TForm_DLG_QRCodePrint>([&](TForm_DLG_QRCodePrint& d) {
            shown = true;
            if (Body)
                Body(d);
            QTest::mouseClick(d.Button_PrintPreview, Qt::LeftButton);
            // Whatever happened, the dialog is gone afterwards.
            EXPECT_FALSE(d.isVisible());
            if (d.isVisible())
                d.reject();
        });
        ShowQRCodePrint(nullptr, kRun, kIK, kLEB);
        EXPECT_TRUE(shown);
    }

    // A click on the cell of a list row (0-based, in the shown order) and a column of the grid.
    static void ClickCell(TOstraDevDbGrid& Grid, int Row, int Column)
    {
        const QRect cell =
            Grid.CellRect(Grid.GridColOfColumn(Column), Grid.FixedRows() + Row - Grid.TopRow());
        QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, cell.center());
    }

    static QStringList Kunden(TForm_DLG_QRCodePrint& d)
    {
        QStringList out;
        TADOQuery& q = d.ADOQuery_QRCode_Print;
        for (int row = 0; row < q.RecordCount(); ++row)
            out << q.RowValue(row, q.FieldByName(QStringLiteral("Kunde"))).toString();
        return out;
    }

    TDM dm;
    std::vector<TPreparedReport> previews;
    int next = 0;
};

} // namespace

// Six codes a page; the page texts count the pages; 13 cases need a third page, unless the
// thirteenth is unticked: a page without a ticked case is not printed nor counted.
TEST_F(QrPrintTest, TwelveCasesFillTwoPagesAndThirteenThree)
{
    const struct
    {
        int Count;
        bool UntickLast;
        int Pages;
    } cases[] = {{12, false, 2}, {13, false, 3}, {13, true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Count);
        SCOPED_TRACE(c.UntickLast);
        exec(QStringLiteral("DELETE FROM tab_rezepte_ar"));
        previews.clear();
        AddFaelle(c.Count);
        Print([&c](TForm_DLG_QRCodePrint& d) {
            if (c.UntickLast)
                ClickCell(*d.OstraDevDbGrid_QRCode_Print, c.Count - 1, 0);
        });
        ASSERT_EQ(previews.size(), 1u);
        const TPreparedReport& report = previews.front();
        ASSERT_EQ(report.PageCount(), c.Pages);
        for (int p = 0; p < c.Pages; ++p) {
            EXPECT_EQ(Text(report.Pages[size_t(p)], QStringLiteral("NumOfPages")),
                      QStringLiteral("Seite %1 von %2").arg(p + 1).arg(c.Pages));
            EXPECT_EQ(Text(report.Pages[size_t(p)], QStringLiteral("Memo_IK_LEB")), kIK);
            EXPECT_EQ(Text(report.Pages[size_t(p)], QStringLiteral("Memo_LEB")), kLEB);
            EXPECT_EQ(Text(report.Pages[size_t(p)], QStringLiteral("Memo_AR_Datum")), kRun);
        }
        const TPreparedPage& last = report.Pages.back();
        const bool third = c.Pages == 3;
        EXPECT_EQ(Text(last, QStringLiteral("Memo_Lfd_Nr_6")), third ? QString() : QStringLiteral("12"));
        EXPECT_EQ(Text(last, QStringLiteral("Memo_Kunde_1")),
                  third ? QStringLiteral("Kunde 13, Erika") : QStringLiteral("Kunde 07, Erika"));
    }
}

// Unticking the first case of a page leaves its slot empty; the other five keep their numbers.
TEST_F(QrPrintTest, AnUntickedCaseLeavesItsSlotEmpty)
{
    AddFaelle(6);
    Print([](TForm_DLG_QRCodePrint& d) {
        TOstraDevDbGrid& grid = *d.OstraDevDbGrid_QRCode_Print;
        // One click unticks a row; Space on the current check box ticks it again.
        ClickCell(grid, 0, 0);
        ClickCell(grid, 1, 0);
        EXPECT_EQ(d.SelectedCount(), 4);
        QTest::keyClick(&grid, Qt::Key_Space);
        EXPECT_EQ(d.SelectedCount(), 5);
    });
    ASSERT_EQ(previews.size(), 1u);
    ASSERT_EQ(previews.front().PageCount(), 1);
    const TPreparedPage& page = previews.front().Pages.front();
    EXPECT_EQ(Text(page, QStringLiteral("Memo_Lfd_Nr_1")), QString());
    EXPECT_EQ(Text(page, QStringLiteral("Memo_Kunde_1")), QString());
    EXPECT_TRUE(Item(page, QStringLiteral("Picture_QRCode_1"))->Image.isNull());
    EXPECT_EQ(Item(page, QStringLiteral("Memo_Label_AD_1")), nullptr);
    for (int slot = 2; slot <= 6; ++slot) {
        const QString n = QString::number(slot);
        EXPECT_EQ(Text(page, QStringLiteral("Memo_Lfd_Nr_") + n), n);
        EXPECT_EQ(Text(page, QStringLiteral("Memo_Kunde_") + n),
                  QStringLiteral("Kunde 0%1, Erika").arg(slot));
        EXPECT_FALSE(Item(page, QStringLiteral("Picture_QRCode_") + n)->Image.isNull());
        EXPECT_EQ(Text(page, QStringLiteral("Memo_Label_AD_") + n), QStringLiteral("AD:"));
    }
}

// Each code carries its case's act as one would decode it: a Funktionstraining act (type 14,
// profession 62), a Rehasport one (type 13, profession 61) whose prescription has no practice
// number and whose customer's name holds "&", and a case billed twice whose code lists only the
// visits of this run's period. Compared as matrices with the code of the reference text.
TEST_F(QrPrintTest, EachCodeCarriesItsCasesAct)
{
    AddFall({QStringLiteral("Kunde 01"),
             QStringLiteral("704505"),
             {QStringLiteral("2024-03-05"), QStringLiteral("2024-03-12")}});
    AddFall({QStringLiteral("Kunde 02 & Söhne"),
             QStringLiteral("604503"),
             {QStringLiteral("2024-02-27"), QStringLiteral("2024-03-05")},
             QString()});
    TFall twice{QStringLiteral("Kunde 03")};
    twice.Visits = {QStringLiteral("2024-02-05"), QStringLiteral("2024-02-26"), QStringLiteral("2024-03-04"),
                    QStringLiteral("2024-03-25")};
    twice.AR_Bis = QStringLiteral("2024-02-29");
    twice.Run = QStringLiteral("2024-03-01 08:00:00");
    const QString id = AddFall(twice);
    Bill(id, QStringLiteral("2024-03-31"), kRun);

    TTeilnahmenSumme summe;
    auto besuche = CreateAbgerechneteTeilnahmenQuery(Conn(), id, 1, FromQDate(QDate(2024, 3, 31)),
                                                     VariantToDateTime(kRun), summe);
    EXPECT_EQ(summe.Anzahl, 2);
    EXPECT_DOUBLE_EQ(summe.Summe, 33.0);
    ASSERT_EQ(besuche->RecordCount(), 2);
    EXPECT_EQ(besuche->FieldByName(QStringLiteral("LARDatum")).AsVariant().toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(besuche->FieldByName(QStringLiteral("Datum")).AsVariant().toDateTime(),
              QDateTime(QDate(2024, 3, 4), QTime(10, 0)));

    Print();
    ASSERT_EQ(previews.size(), 1u);
    const TPreparedPage& page = previews.front().Pages.front();
    const char* references[] = {"act_funktionstraining.xml", "act_ohne_bsnr.xml", "act_zweiter_zeitraum.xml"};
    for (int slot = 1; slot <= 3; ++slot) {
        SCOPED_TRACE(slot);
        const TPageItem* picture = Item(page, QStringLiteral("Picture_QRCode_%1").arg(slot));
        ASSERT_NE(picture, nullptr);
        const QImage expected = QRCodeImage(Reference(references[slot - 1]));
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(Matrix(picture->Image), Matrix(expected));
    }
    EXPECT_EQ(Text(page, QStringLiteral("Memo_Kunde_2")), QStringLiteral("Kunde 02 & Söhne, Erika"));
    EXPECT_EQ(Text(page, QStringLiteral("Memo_HM_1")), QStringLiteral("704505"));
    EXPECT_EQ(Text(page, QStringLiteral("Memo_AD_1")), QStringLiteral("10.01.2024"));
    EXPECT_EQ(Text(page, QStringLiteral("Memo_AB_1")), QStringLiteral("24,80 EUR"));
    EXPECT_EQ(Text(page, QStringLiteral("Memo_AB_2")), QStringLiteral("31,50 EUR"));
    EXPECT_EQ(Text(page, QStringLiteral("Memo_AB_3")), QStringLiteral("33,00 EUR"));
    EXPECT_EQ(Text(page, QStringLiteral("NumOfPages")), QStringLiteral("Seite 1 von 1"));
}

// Another IK billed in the same second is another run: its case is neither listed nor coded
// with this provider's IK.
TEST_F(QrPrintTest, OnlyTheCasesOfTheRunsIkAreListed)
{
    AddFall({QStringLiteral("Kunde 01")});
    TFall other{QStringLiteral("Kunde 02")};
    other.IK_lfd = 3;
    AddFall(other);
    AddFall({QStringLiteral("Kunde 03")});
    Print([](TForm_DLG_QRCodePrint& d) {
        EXPECT_EQ(Kunden(d),
                  QStringList({QStringLiteral("Kunde 01, Erika"), QStringLiteral("Kunde 03, Erika")}));
    });
    ASSERT_EQ(previews.size(), 1u);
    const TPreparedPage& page = previews.front().Pages.front();
    EXPECT_EQ(Text(page, QStringLiteral("Memo_Kunde_2")), QStringLiteral("Kunde 03, Erika"));
    EXPECT_EQ(Text(page, QStringLiteral("Memo_Kunde_3")), QString());
}

// A case whose act cannot become a code is named in a German message, and no page of the run is
// printed, not even the codes that would fit: an act with more visits than one code holds, and
// one that fails its checks (an insurance number too short).
TEST_F(QrPrintTest, ACaseThatCannotBeCodedIsNamedAndNothingIsPrinted)
{
    QStringList visits;
    for (int day = 0; day < 40; ++day)
        visits << QDate(2024, 2, 1).addDays(day).toString(Qt::ISODate);
    const struct
    {
        QStringList Visits;
        QString VersichertenNr;
        const char* Message; // a pattern; %1 the prescription id
    } cases[] = {
        {visits, QStringLiteral("A123456789"),
         R"(Die Verordnungsdaten von Kunde 02, Erika \(%1\) passen nicht in einen QR-Code \(\d{4} Bytes, )"
         R"(höchstens 2953 Bytes\); es wird nichts gedruckt\.)"},
        {{QStringLiteral("2024-03-05")},
         QStringLiteral("A123"),
         R"(Kunde 02, Erika \(%1\): KV-Nummer des Patienten nicht korrekt oder unvollständig)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        exec(QStringLiteral("DELETE FROM tab_rezepte_ar"));
        previews.clear();
        AddFall({QStringLiteral("Kunde 01")});
        const QString id = AddFall({QStringLiteral("Kunde 02"), QStringLiteral("604503"), c.Visits});
        exec(QStringLiteral("UPDATE tab_kundendaten_kvk SET VersichertenNr=%1 WHERE Familienname='Kunde 02'")
                 .arg(Conn().Literal(c.VersichertenNr)));
        ScriptedDialogs dialogs;
        dialogs.Answer(
            mrOk, mtError,
            QRegularExpression(QRegularExpression::anchoredPattern(QString::fromUtf8(c.Message).arg(id))));
        Print();
        EXPECT_TRUE(previews.empty());
        dialogs.VerifyAllUsed();
    }
}

// A click on a column title sorts by it, a second one the other way round; the list exports as
// CSV in the order shown. With nothing ticked, "Drucken" says so and the dialog stays.
TEST_F(QrPrintTest, TitleClicksSortAndTheListExportsAsCsv)
{
    AddFaelle(3);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("faelle.csv"));
    ScriptedDialogs dialogs;
    dialogs.AnswerSaveFile(file);
    dialogs.Answer(mrOk, QStringLiteral("mindestens einen Abrechnungsfall"));
    WhenModal<TForm_DLG_QRCodePrint>([&](TForm_DLG_QRCodePrint& d) {
        TOstraDevDbGrid& grid = *d.OstraDevDbGrid_QRCode_Print;
        const QPoint title =
            grid.CellRect(grid.GridColOfColumn(1), 0).center(); // "Kunde", sorted ascending at first
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, title);
        EXPECT_EQ(Kunden(d),
                  QStringList({QStringLiteral("Kunde 03, Erika"), QStringLiteral("Kunde 02, Erika"),
                               QStringLiteral("Kunde 01, Erika")}));
        std::unique_ptr<QMenu> menu = grid.BuildTopLeftMenu();
        QAction* csv = nullptr;
        for (QAction* a : menu->findChildren<QAction*>())
            if (a->text() == QStringLiteral("CSV-Datei (*.csv)"))
                csv = a;
        ASSERT_NE(csv, nullptr);
        csv->trigger();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, title);
        EXPECT_EQ(Kunden(d).first(), QStringLiteral("Kunde 01, Erika"));

        for (int row = 0; row < 3; ++row)
            ClickCell(grid, row, 0);
        EXPECT_EQ(d.SelectedCount(), 0);
        QTest::mouseClick(d.Button_PrintPreview, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        d.reject();
    });
    ShowQRCodePrint(nullptr, kRun, kIK, kLEB);
    EXPECT_TRUE(previews.empty());
    dialogs.VerifyAllUsed();
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(csv.readAll());
    EXPECT_LT(text.indexOf(QStringLiteral("Kunde 03")), text.indexOf(QStringLiteral("Kunde 02")));
    EXPECT_LT(text.indexOf(QStringLiteral("Kunde 02")), text.indexOf(QStringLiteral("Kunde 01")));
    EXPECT_TRUE(text.contains(QStringLiteral("Kostenträger")));
}
