// Printing on a fresh installation: the report dialog of every screen offers something to preview,
// and the program's own invoice templates of the seed print what a centre sends out.
#include "billing/verordnungenrechnungsnummern.h"
#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "contracts/frame_vertraege_rechnungen.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/globaldbvalues.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/frames/frame_default.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/reports/form_print_reports_dlg.h"
#include "core/startup/startup.h"
#include "platform/datasource.h"
#include "platform/registry.h"
#include "platform/report/report.h"
#include "platform/report/reportpreview.h"
#include "registration.h"
#include "reportdialog.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// One preview as the report dialog showed it: the pages, and for every text bound to a field of
// the data set its band walks, the values of that field row by row as the report formats them.
struct TShownPreview
{
    TPreparedReport Pages;
    std::map<QString, QStringList> Rows;
};

TShownPreview shown(TReport& report)
{
    TShownPreview preview;
    preview.Pages = report.Prepared();
    for (const auto& page : report.Template().Pages)
        for (const auto& band : page->Bands) {
            if (band->Type != TReportBandType::MasterData || band->DataSet.isEmpty())
                continue;
            TReportDataSet* rds = report.FindDataSet(band->DataSet);
            TDataSet* ds = rds ? rds->DataSet : nullptr;
            if (!ds || !ds->Active())
                continue;
            const int here = ds->RecNo();
            for (ds->First(); !ds->Eof(); ds->Next())
                for (const auto& o : band->Objects)
                    if (o->Type == TReportObjectType::Memo && !o->DataField.isEmpty() &&
                        o->DataSet.compare(band->DataSet, Qt::CaseInsensitive) == 0)
                        preview.Rows[o->Name]
                            << ReportFormatValue(ds->FieldByName(o->DataField).Value(), o->DisplayFormat);
            if (here > 0)
                ds->SetRecNo(here);
        }
    return preview;
}

// Every text of the pages that does not lie whole inside its rectangle.
QStringList cutTexts(const TPreparedReport& pages)
{
    QStringList out;
    for (const TPreparedPage& page : pages.Pages)
        for (const TPageItem& item : page.Items)
            if (!ReportTextFits(item))
                out << item.Name + QStringLiteral(": ") + item.Text;
    return out;
}

QString pageText(const TPreparedPage& page)
{
    QStringList out;
    for (const TPageItem& item : page.Items)
        if (item.Type == TPageItemType::Text && !item.Text.isEmpty())
            out << item.Text;
    return out.join(QLatin1Char('\n'));
}

class PrintingTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        LoadSeed();
        dm.ADOConnection.Open(Params());
        GlobalDbValues().SetConnection(&dm.ADOConnection);
        GlobalDbValues().Reset();
        RegisterProgramModules();
        lookup = std::make_unique<TDM_GlobalLookup>(nullptr, &dm);
        ASSERT_TRUE(lookup->Load_LookupdataOnStart());
        window = std::make_unique<TFORM_HF>();
        window->OnTerminate = [] {};
        window->LoginDialogExists = [] { return false; };
        SetShowMainForm(false);
        SetMainWindow(window.get());
        ASSERT_TRUE(window->LoadStandort(1, QStringLiteral("Standort 1")));
        TOstraBenutzerClass& user = *window->OstraBenutzerClass;
        user.i_BenutzerID = 1;
        user.str_Benutzername = QStringLiteral("admin");
        user.i_BenutzergruppenID = 1;
        user.b_istAdmin = true;
        user.FistSupervisor = true;
        window->FillTreeViews();
        window->resize(1280, 960);
        window->show();
        TReport::SetPreviewHandler([this](TReport& r) { previews.push_back(shown(r)); });
    }
    void TearDown() override
    {
        TReport::SetPreviewHandler(nullptr);
        SetMainWindow(nullptr);
        window.reset();
        lookup.reset();
        GlobalDbValues().Reset();
        GlobalDbValues().SetConnection(nullptr);
        SetRegistryFileName(previousRegistry);
    }

    static void exec(const char* sql) { Conn().ExecSQL(QString::fromUtf8(sql)); }

    // The frame of a navigation node, opened as the user does.
    QWidget* openNode(const char* node, const char* frame)
    {
        const QList<QTreeWidgetItem*> items = window->TreeView_Navigation->findItems(
            QString::fromUtf8(node), Qt::MatchExactly | Qt::MatchRecursive);
        if (items.isEmpty() || !NavNodeAction(items.first()))
            return nullptr;
        NavNodeAction(items.first())->trigger();
        QApplication::processEvents();
        return window->ActiveFrameManager()->FindComponent(QString::fromLatin1(frame));
    }

    TReportDialogSeen printActiveFrame() { return PrintActiveFrame(*window); }

    QTemporaryDir dir;
    QString previousRegistry;
    TDM dm;
    std::unique_ptr<TDM_GlobalLookup> lookup;
    std::unique_ptr<TFORM_HF> window;
    std::vector<TShownPreview> previews;
};

} // namespace

// A grid of the frame that shows columns of a data set: rows the frame can list.
bool showsList(const QWidget* frame)
{
    for (const TOstraDevDbGrid* grid : frame->findChildren<TOstraDevDbGrid*>()) {
        if (!grid->DataSource() || !grid->DataSource()->DataSet())
            continue;
        for (int i = 0; i < grid->Columns().Count(); ++i)
            if (grid->Columns()[i]->Visible())
                return true;
    }
    return false;
}

// Every screen of the program, opened on the seed as its class is loaded, prints: "Drucken" opens
// the report dialog with a template chosen and "Vorschau" ready, and the preview shows the rows the
// screen shows, each text whole. A screen that shows no rows (the start page, the check-in tiles, a
// statistic before it has run) says so in the dialog, or when its template is chosen.
TEST_F(PrintingTest, EveryScreenPreviewsItsRowsOnTheSeed)
{
    // A customer and a place, so that the lists that show customers have a row.
    exec("INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (7, '01067', 'Dresden')");
    exec("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Strasse, Ort_ID)"
         " VALUES ('KN00000001', 1, 'Anna', 'Adler', 'Hauptstraße 1', 7)");
    lookup->Load_Orte();
    ScriptedDialogs dialogs;
    QStringList failures;
    int printed = 0, withoutRows = 0;
    QStringList withRows;
    for (const QString& cls : RegisteredClasses()) {
        {
            std::unique_ptr<QWidget> probe(CreateByClassName(cls, nullptr));
            const bool isFrame = dynamic_cast<TFRAME_DEFAULT*>(probe.get()) != nullptr;
            probe.reset();
            // A second main window made and freed on the way takes the logged-in user with it.
            SetLoggedInUser(window->OstraBenutzerClass.get());
            SetMainWindow(window.get());
            if (!isFrame)
                continue;
        }
        SCOPED_TRACE(cls.toStdString());
        QWidget* frame = nullptr;
        const QString name = QStringLiteral("FRAME_Druck_") + cls;
        ASSERT_TRUE(window->ActiveFrameManager()->ShowFrame(frame, name, TOstraDevFrame(cls), nullptr, true));
        if (const auto& hook = FrameClassHooks(cls).AfterShow)
            hook(frame, true);
        QApplication::processEvents();
        const size_t before = previews.size();
        // The invoicing list lists nothing before its provider is chosen: its invoices say so
        // rather than print an empty page.
        const bool nothingListed = cls == QLatin1String("TFRAME_VERTRAEGE_RECHNUNGEN");
        if (nothingListed)
            dialogs.Answer(mrOk, mtInformation, "Es werden keine Abrechnungen angezeigt");
        const TReportDialogSeen seen = printActiveFrame();
        if (nothingListed) {
            EXPECT_TRUE(seen.Ready);
            EXPECT_EQ(previews.size(), before);
            dialogs.VerifyAllUsed();
        } else if (seen.Rows == QStringList{QStringLiteral("Neuen Report erstellen")} && !showsList(frame)) {
            EXPECT_FALSE(seen.Ready);
            EXPECT_EQ(seen.FirstRowNote, QStringLiteral("Keine Liste zum Drucken"));
            ++withoutRows;
        } else if (!seen.Opened || !seen.Ready || previews.size() != before + 1) {
            failures << cls + (seen.Opened ? QStringLiteral(": ") + seen.Rows.join(QStringLiteral(" | "))
                                           : QStringLiteral(": kein Dialog"));
        } else {
            ++printed;
            EXPECT_NE(seen.Chosen, QStringLiteral("Neuen Report erstellen"));
            const TShownPreview& p = previews.back();
            EXPECT_GE(p.Pages.PageCount(), 1);
            EXPECT_EQ(cutTexts(p.Pages), QStringList());
            for (const auto& [object, rows] : p.Rows)
                EXPECT_EQ(::printed(p.Pages, object), rows) << object.toStdString();
            if (!p.Rows.empty() && !p.Rows.begin()->second.isEmpty())
                withRows << cls;
        }
        window->ActiveFrameManager()->CloseFrame(frame);
        QApplication::processEvents();
    }
    EXPECT_EQ(failures, QStringList());
    EXPECT_GE(printed, 20);
    EXPECT_LE(withoutRows, 5);
    // The seed's location and administrator, the customer.
    EXPECT_GE(withRows.size(), 3) << withRows.join(QLatin1Char(' ')).toStdString();
}

// The contract invoices of the invoicing list on the seed's template: one page per stored invoice
// (due rows have none yet) with the customer's address under the provider's, the invoice's date,
// the period, the amount to the cent and how it is paid; a direct debit names the debtor's IBAN,
// the mandate reference, the creditor id, the amount and the day it is collected, as the SEPA
// file carries them.
TEST_F(PrintingTest, TheSeedsContractInvoicePrintsEachStoredInvoiceWithItsDebitNotice)
{
    const QDate today = Conn().SelectValue(QStringLiteral("SELECT CURDATE()")).toDate();
    const QDate billing = today.addDays(10);
    exec("INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (7, '01067', 'Dresden'), (8, '04109', 'Leipzig')");
    exec(
        "INSERT INTO tab_bankverbindungen (BK_ID, Standort_ID, KLM_ID, BLZ, Kontonummer, Kontoinhaber) VALUES"
        " ('BK00000001', 1, 'DL00000001', 85050300, '3120012345', 'Fit und Gesund GmbH'),"
        " ('BK00000002', 1, 'KN00000001', 37040044, '532013000', 'Max Mustermann')");
    exec("INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID, Name_1, Name_2, Strasse, Ort_ID, BK1_ID)"
         " VALUES ('DL00000001', 'Fit und Gesund', 'GmbH', 'Hauptstraße 1', 8, 'BK00000001')");
    exec("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES"
         " ('GID_DL00000001_BK00000001', 'DE98ZZZ09999999999', 0)");
    exec(
        "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Titel_ID, Name_1, Name_2, Strasse, Ort_ID)"
        " VALUES ('KN00000001', 1, 1, 1, 'Max', 'Mustermann', 'Königsbrücker Straße 12', 7),"
        " ('KN00000002', 1, 2, NULL, 'Erika', 'Musterfrau', 'Am Markt 3', 7)");
    exec(
        "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, Modellname, Dienstleister_ID, BK_ID,"
        " BK_ID_Dienstleister, ZahlungsIntervall, ZahlungsArt, LastschriftErteilt, LastschriftVon, GueltigAb,"
        " Abrechnung_Am) VALUES"
        " ('VG00000001', 1, 'KN00000001', 'Gesundheitstraining Premium', 'DL00000001', 'BK00000002',"
        "  'BK00000001', 12, 2, 1, '2024-03-15', '2024-04-01', 15),"
        " ('VG00000002', 1, 'KN00000002', 'Rückenkurs', 'DL00000001', NULL, 'BK00000001', 12, 1, 0, NULL,"
        "  '2024-05-01', 1)");
    exec("INSERT INTO tab_vertraege_kosten (Vertrag_ID, Standort_ID, Kosten_LFN, Kosten_Betrag, "
         "Kosten_Intervall)"
         " VALUES ('VG00000001', 1, 1, 1234.50, 12), ('VG00000002', 1, 1, 39.90, 12)");
    // April collected by debit, May demanded by debit, Erika's May paid in cash; both contracts are
    // due again from June.
    exec(
        "INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde, ZahlungsIntervall,"
        " ZahlungsBetrag, ZahlungsArt, Status, StatusDatum, RechnungsDatum, BKID_Kunde, BKID_Dienstleister)"
        " VALUES ('VG00000001', 1, '2024-04-30', 12, 1234.50, 2, 4, '2024-04-02', '2024-04-02', 'BK00000002',"
        "  'BK00000001'),"
        " ('VG00000001', 1, '2024-05-31', 12, 1234.50, 2, 2, '2024-05-03', NULL, 'BK00000002', 'BK00000001'),"
        " ('VG00000002', 1, '2024-05-31', 12, 39.90, 1, 4, '2024-05-06', '2024-05-06', NULL, 'BK00000001')");
    ScriptedDialogs dialogs;
    auto* f =
        dynamic_cast<TFRAME_VERTRAEGE_RECHNUNGEN*>(openNode("Rechnungen", "FRAME_Vertraege_Rechnungen"));
    ASSERT_NE(f, nullptr);
    f->DateTimePicker_Buchungsdatum->SetDateTime(EncodeDate(billing.year(), billing.month(), billing.day()));
    f->Action_RefreshVertraegeRechnungen->trigger();
    f->ComboBox_Dienstleister->setCurrentIndex(1);
    for (QCheckBox* box : {f->CheckBox_Konto[0], f->CheckBox_Faellig, f->CheckBox_Gefordert,
                           f->CheckBox_Bezahlt, f->CheckBox_Lastschrift, f->CheckBox_Barzahlung})
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    ASSERT_EQ(f->ADOQuery_Vertraege_Rechnungen.RecordCount(), 5);

    // The two due rows print no invoice, and the user is told so.
    dialogs.Answer(mrOk, mtInformation,
                   "Diese 2 angezeigten Abrechnungen werden nicht gedruckt, da sie erst fällig sind und noch "
                   "keine Rechnung haben:\n");
    const TReportDialogSeen seen = printActiveFrame();
    dialogs.VerifyAllUsed();
    for (const char* row :
         {"\nMustermann, Max, Vertr.Nr. VG00000001, ", "\nMusterfrau, Erika, Vertr.Nr. VG00000002, "})
        EXPECT_TRUE(dialogs.ShownDialogs().back().Text.contains(QString::fromUtf8(row)));
    EXPECT_EQ(seen.Rows, (QStringList{"Neuen Report erstellen", "Vertragsrechnung (Vorlage)"}));
    EXPECT_EQ(seen.Chosen, QStringLiteral("Vertragsrechnung (Vorlage)"));
    ASSERT_EQ(previews.size(), 1u);
    const TPreparedReport& pages = previews[0].Pages;
    ASSERT_EQ(pages.PageCount(), 3);
    EXPECT_EQ(cutTexts(pages), QStringList());
    // The list's order: due date, then customer.
    const QString max = QStringLiteral("Herr Dr.\nMax Mustermann\nKönigsbrücker Straße 12\n01067 Dresden");
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Anschrift")),
              (QStringList{max, "Frau\nErika Musterfrau\nAm Markt 3\n01067 Dresden", max}));
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Angaben_Werte")),
              (QStringList{"02.04.2024\nVG00000001\nKN00000001", "06.05.2024\nVG00000002\nKN00000002",
                           "03.05.2024\nVG00000001\nKN00000001"}));
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Zeitraum")),
              (QStringList{"01.04.2024 – 30.04.2024", "01.05.2024 – 31.05.2024", "01.05.2024 – 31.05.2024"}));
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Betrag")),
              (QStringList{"1.234,50 €", "39,90 €", "1.234,50 €"}));
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Rechnungssteller")),
              QStringList(3, QStringLiteral("Fit und Gesund GmbH\nHauptstraße 1\n04109 Leipzig")));
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Hinweis_Barzahlung")).size(), 1);
    EXPECT_FALSE(pageText(pages.Pages[1]).contains(QStringLiteral("Lastschrift")));
    // The April debit was collected on the day it was booked as paid and says so; only the open
    // May debit is announced, for the day the list's next export asks for.
    const QString debtor = QStringLiteral(
        " per SEPA-Lastschrift von Ihrem Konto IBAN DE89370400440532013000 (Kontoinhaber: Max Mustermann)");
    const QString mandate = QStringLiteral(
        "\nMandatsreferenz: KN00000001001\nGläubiger-Identifikationsnummer: DE98ZZZ09999999999");
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Hinweis_Lastschrift_Eingezogen")),
              QStringList{QStringLiteral("Der Rechnungsbetrag von 1.234,50 € wurde am 02.04.2024") + debtor +
                          QStringLiteral(" eingezogen.") + mandate});
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Hinweis_Lastschrift")),
              QStringList{QStringLiteral("Den Rechnungsbetrag von 1.234,50 € ziehen wir am ") +
                          billing.toString(QStringLiteral("dd.MM.yyyy")) + debtor +
                          QStringLiteral(" ein. Bitte sorgen Sie für die Deckung des Kontos.") + mandate});
    EXPECT_FALSE(pageText(pages.Pages[0]).contains(QStringLiteral("ziehen wir")));
}

// The invoices of a billing run on the seed's template: one per cost bearer the run bills (the
// IK its cases' insurers are billed to), each with that cost bearer's address, invoice number,
// cases and sum alone, sent by the provider under the name it invoices with; a cost bearer whose
// cases have no invoice number is not asked to quote one. A case that no invoice would reach is
// named before anything prints.
TEST_F(PrintingTest, TheSeedsInsurerInvoiceGoesToEachInsurerWithItsOwnCases)
{
    const QDate today = Conn().SelectValue(QStringLiteral("SELECT CURDATE()")).toDate();
    const auto day = [&today](int days) {
        return today.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    };
    exec("INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (7, '01067', 'Dresden'), (9, '10709', 'Berlin'),"
         " (8, '04109', 'Leipzig')");
    exec("INSERT INTO tab_adressen (Adress_ID, StandortID, Strasse, Ort_ID) VALUES"
         " ('AD00000001', 60000, 'Ruhrstraße 2', 9), ('AD00000002', 60000, 'Sternplatz 7', 7),"
         " ('AD00000003', 60000, 'Am Ring 1', 9), ('AD00000004', 60000, 'Markt 3', 8),"
         " ('AD00000009', 1, 'Ostra-Allee 5', 7)");
    exec("UPDATE tab_standorte SET Adress_ID = 'AD00000009' WHERE Standort_ID = 1");
    exec("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, Beschreibung, IK_ID,"
         " AnzeigeRE) VALUES (1, 1, 1, '123456789', 'IK Reha Zwinger intern', 7, 'Rehasport am Zwinger "
         "e.V.')");
    exec("INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung, Wert, WertInCent)"
         " VALUES (1, '604503', '2000-01-01', 'allg. Rehasport', 16.50, 1650)");
    // Two card numbers billed to one IK, written with and without its "10": the cost bearer is the
    // insurer of that IK, not the branch on the card.
    exec("INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name, KassenNrAR, Adress_ID) VALUES"
         " ('1234567', 'Deutsche Rentenversicherung Bund', '1234567', 'AD00000001'),"
         " ('7654321', 'AOK PLUS', '107654321', 'AD00000002'),"
         " ('7654399', 'AOK PLUS Geschäftsstelle Leipzig', '7654321', 'AD00000004'),"
         " ('5555555', 'BKK Drittkasse', '5555555', 'AD00000003')");
    const struct
    {
        const char* rezept;
        const char* kasse; // null: no insurance-card data
        const char* name;
        const char* vorname;
        const char* bn;
        const char* rn;
        int visits;
        int run; // days before today
    } cases[] = {
        {"RR00000001", "1234567", "Müller", "Jürgen", "00000001", "AZH240101101234567", 60, -20},
        {"RR00000002", "7654321", "Weber", "Klaus", "00000002", "", 10, -20},
        {"RR00000003", "1234567", "Schmidt", "Anna", "00000003", "AZH240101101234567", 15, -20},
        {"RR00000004", "7654399", "Fischer", "Eva", "00000004", "", 4, -20},
        {"RR00000005", "5555555", "Wagner", "Paul", "00000005", "AZH240101105555555", 8, -30},
        {"RR00000006", nullptr, "Lehmann", "Otto", "00000006", "", 6, -20},
    };
    int visit = 0, n = 0;
    for (const auto& c : cases) {
        ++n;
        const QString kvk = QStringLiteral("KV%1").arg(n, 8, 10, QLatin1Char('0'));
        const QString kunde = QStringLiteral("KN%1").arg(n, 8, 10, QLatin1Char('0'));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2) VALUES"
                                      " ('%1', 1, '%2', '%3')")
                           .arg(kunde, QString::fromUtf8(c.vorname), QString::fromUtf8(c.name)));
        if (c.kasse)
            Conn().ExecSQL(
                QStringLiteral("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer,"
                               " Familienname, Vorname) VALUES ('%1', 1, '%2', '%3', '%4', '%5')")
                    .arg(kvk, kunde, QLatin1String(c.kasse), QString::fromUtf8(c.name),
                         QString::fromUtf8(c.vorname)));
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, KVK_ID,"
                           " IK_lfd, Ausstellungsdatum, RehaKatNr, RehaPosNr) VALUES ('%1', 1, '%2',"
                           " 1, '%3', 1, '2024-01-10', 1, '604503')")
                .arg(QLatin1String(c.rezept), kunde, kvk));
        for (int i = 0; i < c.visits; ++i)
            Conn().ExecSQL(
                QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum,"
                               " Leistung) VALUES ('BV%1', 1, '%2', '%3 10:00:00', 2)")
                    .arg(++visit, 8, 10, QLatin1Char('0'))
                    .arg(QLatin1String(c.rezept), day(-100 + i)));
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum,"
                           " IK_lfd, BN, RN, EP, ATN) VALUES ('%1', 1, '%2', 'TA', '%3 09:00:00', 1, '%4',"
                           " '%5', 1650, %6)")
                .arg(QLatin1String(c.rezept), day(-35), day(c.run), QLatin1String(c.bn), QLatin1String(c.rn))
                .arg(c.visits));
    }
    ScriptedDialogs dialogs;
    auto* f = dynamic_cast<TFRAME_VerordnungenRechnungsnummern_Liste*>(
        openNode("Bisherige Abrechnungen", "FRAME_VerordnungenRechnungsnummern"));
    ASSERT_NE(f, nullptr);
    // The latest run: five cases, one of them without insurance-card data.
    ASSERT_EQ(f->ADOQuery_ListItem->RecordCount(), 5);

    dialogs.Answer(
        mrOk, mtWarning,
        "Die Rechnungen an die Kostenträger können nicht gedruckt werden, weil nicht jeder "
        "Abrechnungsfall einen Kostenträger mit Anschrift hat:\n\n"
        "Beleg Nr. 00000006, Lehmann, Otto: keine Kasse mit Abrechnungs-IK in den Versichertendaten"
        "\n\nBitte ergänzen Sie die Versichertendaten der Kunden oder die Anschrift in der Liste "
        "der Krankenkassen.");
    EXPECT_TRUE(printActiveFrame().Ready);
    dialogs.VerifyAllUsed();
    EXPECT_TRUE(previews.empty());

    // Her card names the Leipzig branch; read again, the list prints.
    exec("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer, Familienname,"
         " Vorname) VALUES ('KV00000006', 1, 'KN00000006', '7654399', 'Lehmann', 'Otto')");
    window->Action_Refresh_View->trigger();
    ASSERT_EQ(f->ADOQuery_ListItem->RecordCount(), 5);
    const TReportDialogSeen seen = printActiveFrame();
    EXPECT_EQ(seen.Rows, (QStringList{"Neuen Report erstellen", "Kostenträgerrechnung (Vorlage)"}));
    ASSERT_EQ(previews.size(), 1u);
    const TPreparedReport& pages = previews[0].Pages;
    ASSERT_EQ(pages.PageCount(), 2);
    EXPECT_EQ(cutTexts(pages), QStringList());
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Anschrift")),
              (QStringList{"AOK PLUS\nSternplatz 7\n01067 Dresden",
                           "Deutsche Rentenversicherung Bund\nRuhrstraße 2\n10709 Berlin"}));
    EXPECT_TRUE(pages.FindText(QStringLiteral("Leipzig")).empty());
    // The preview's side list names each invoice by its cost bearer.
    {
        TPreparedReport shownPages = pages;
        TReportPreview preview(shownPages);
        const auto* outline = preview.findChild<QTreeWidget*>(QStringLiteral("TreeWidget_Outline"));
        ASSERT_NE(outline, nullptr);
        ASSERT_EQ(outline->topLevelItemCount(), 2);
        QStringList groups;
        for (int p = 0; p < 2; ++p)
            for (int i = 0; i < outline->topLevelItem(p)->childCount(); ++i)
                groups << outline->topLevelItem(p)->child(i)->text(0);
        EXPECT_EQ(groups, (QStringList{"AOK PLUS (IK 107654321)",
                                       "Deutsche Rentenversicherung Bund (IK 101234567)"}));
    }
    // Each page holds its cost bearer's cases and sum alone.
    const QStringList own[] = {{"Fischer, Eva", "Lehmann, Otto", "Weber, Klaus"},
                               {"Müller, Jürgen", "Schmidt, Anna"}};
    const QStringList names = {"Müller", "Weber", "Schmidt", "Fischer", "Wagner", "Lehmann"};
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        TPreparedReport one;
        one.Pages = {pages.Pages[size_t(p)]};
        QStringList versicherte = printed(one, QStringLiteral("Memo_Versicherter"));
        versicherte.sort();
        EXPECT_EQ(versicherte, own[p]);
        for (const QString& name : names)
            EXPECT_EQ(pageText(pages.Pages[size_t(p)]).contains(name),
                      own[p].join(QLatin1Char(' ')).contains(name))
                << name.toStdString();
    }
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Summe")), (QStringList{"330,00 €", "1.237,50 €"}));
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Anzahl")),
              (QStringList{"Anzahl Belege: 3", "Anzahl Belege: 2"}));
    // The stored invoice number of each insurer; none for the insurer whose cases have none.
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Rechnungsnummer")),
              QStringList{QStringLiteral("AZH240101101234567")});
    EXPECT_FALSE(pageText(pages.Pages[0]).contains(QStringLiteral("Rechnungs-Nr.")));
    EXPECT_FALSE(pageText(pages.Pages[0]).contains(QStringLiteral("AZH")));
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Hinweis_OhneNummer")),
              QStringList{QStringLiteral("Bitte überweisen Sie den Rechnungsbetrag.")});
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Hinweis")),
              QStringList{QStringLiteral("Bitte überweisen Sie den Rechnungsbetrag unter Angabe der "
                                         "Rechnungsnummer AZH240101101234567.")});
    // The sender is the provider with its location's address.
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Leistungserbringer")),
              QStringList(2, QStringLiteral(
                                 "Rehasport am Zwinger e.V.\nOstra-Allee 5\n01067 Dresden\nIK 123456789")));
    EXPECT_EQ(printed(pages, QStringLiteral("Memo_Absenderzeile")),
              QStringList(2, QStringLiteral("Rehasport am Zwinger e.V., Ostra-Allee 5, 01067 Dresden")));
    EXPECT_TRUE(pages.FindText(QStringLiteral("IK Reha Zwinger intern")).empty());
    // Both IKs: the provider's and that of the invoice's cost bearer.
    EXPECT_EQ(
        printed(pages, QStringLiteral("Memo_Angaben")),
        QStringList(2, QStringLiteral("Datum:\nAbrechnung vom:\nIK Leistungserbringer:\nIK Kostenträger:")));
    QStringList iks;
    for (const QString& values : printed(pages, QStringLiteral("Memo_Angaben_Werte")))
        iks << values.section(QLatin1Char('\n'), 2);
    EXPECT_EQ(iks, (QStringList{"123456789\n107654321", "123456789\n101234567"}));
}
