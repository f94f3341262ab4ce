// Contract invoices: the due period and payment kind of a contract, the list's filter and
// selection, the status writes and the list loaded from the database.
#include "contractfixture.h"
#include "contracts/vertragsrechnungen.h"
#include "contracttesthelpers.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace {

// A contract that is due for direct debit without obstacles: both accounts are present and the
// mandate starts with the contract and has no end. Contract end and last invoice stay unset. Tests
// change single fields of it, so a different result can be traced to that change.
TFaelligerVertrag monthly(TDateTime ab)
{
    TFaelligerVertrag v;
    v.Vertrag_ID = QStringLiteral("VG00000001");
    v.Standort_ID = 1;
    v.GueltigAb = ab;
    // The interval codes used in these tests are 12 for monthly, 16 for the contract year and 18
    // for four weeks.
    v.ZahlungsIntervall = 12;
    v.ZahlungsArt = zaLastschrift;
    v.LastschriftErteilt = true;
    v.LastschriftVon = ab;
    v.BK_ID = QStringLiteral("BK00000001");
    v.BK_ID_Dienstleister = QStringLiteral("BK00000900");
    return v;
}

} // namespace

TEST(Vertragsrechnungen, DuePeriodRunsFromTheLastInvoiceToThePeriodOfTheBillingDate)
{
    struct Case
    {
        const char* name;
        int code;
        // ab and bis bound the contract, last is the end of the newest invoice and billing the day
        // the list is made for. NullDate means no contract end or no invoice yet.
        TDateTime ab, bis, last, billing;
        bool due;
        TDateTime from, to;
    };
    // The period starts the day after the last invoice, or with the contract if there is none, and
    // ends with the interval that contains the billing date, so missed intervals are joined. The
    // first contract-year case is billed on 2 May 2024, inside the second year, and so covers 10
    // March 2023 to 9 March 2025. In the last case the next period would begin on 1 April, after
    // the contract's end, so nothing is due.
    const Case cases[] = {
        {"monthly from the 15th", 12, D(2024, 5, 15), NullDate, NullDate, D(2024, 5, 20), true,
         D(2024, 5, 15), D(2024, 5, 31)},
        {"monthly two months behind", 12, D(2024, 1, 1), NullDate, D(2024, 2, 29), D(2024, 4, 2), true,
         D(2024, 3, 1), D(2024, 4, 30)},
        {"contract year", 16, D(2023, 3, 10), NullDate, NullDate, D(2024, 5, 2), true, D(2023, 3, 10),
         D(2025, 3, 9)},
        {"contract year billed on its last day", 16, D(2023, 3, 10), NullDate, D(2024, 3, 9), D(2025, 3, 9),
         true, D(2024, 3, 10), D(2025, 3, 9)},
        {"four weeks", 18, D(2024, 1, 1), NullDate, D(2024, 1, 28), D(2024, 2, 1), true, D(2024, 1, 29),
         D(2024, 2, 25)},
        {"ended before the next period", 12, D(2024, 1, 1), D(2024, 3, 31), D(2024, 3, 31), D(2024, 5, 2),
         false, NullDate, NullDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFaelligerVertrag v = monthly(c.ab);
        v.ZahlungsIntervall = c.code;
        v.GueltigBis = c.bis;
        v.EndOfLastIntervall = c.last;
        TDateTime from = NullDate, to = NullDate;
        // The added half day makes the billing time noon. Only the day may count, or a contract
        // billed on 9 March 2025, the last day of its year, would slip into the next period.
        ASSERT_EQ(FaelligerZeitraum(v, c.billing + 0.5, from, to), c.due);
        if (c.due) {
            EXPECT_EQ(text(from), text(c.from));
            EXPECT_EQ(text(to), text(c.to));
        }
    }
}

TEST(Vertragsrechnungen, DueInvoiceIsProRataAndLeftOutWithoutCosts)
{
    TFaelligerVertrag v = monthly(D(2024, 4, 16));
    TFaelligeRechnung r;
    // The cost entry holds interval code 12 (written 10 + 2), the amount and an open validity
    // range. The contract covers 16 to 30 April, 15 of 30 days, so 30.00 becomes 15.00.
    ASSERT_TRUE(FaelligeRechnung(v, {{10 + 2, 30.0, NullDate, NullDate}}, D(2024, 4, 20), r));
    EXPECT_EQ(text(r.IntervallBeginn), QStringLiteral("16.04.2024"));
    EXPECT_EQ(text(r.IntervallEnde), QStringLiteral("30.04.2024"));
    EXPECT_DOUBLE_EQ(r.ZahlungsBetrag, 15.0);
    EXPECT_EQ(r.FSEL, selWaehlbar);
    EXPECT_FALSE(FaelligeRechnung(v, {}, D(2024, 4, 20), r));
    // The only cost entry starts in June, after the billed period has ended, which has the same
    // result as no costs at all: no invoice.
    EXPECT_FALSE(FaelligeRechnung(v, {{12, 30.0, D(2024, 6, 1), NullDate}}, D(2024, 4, 20), r));
}

TEST(Vertragsrechnungen, PaymentKindAndSelectabilityOfADueRow)
{
    struct Case
    {
        const char* name;
        std::function<void(TFaelligerVertrag&)> change;
        int kind;
        int sel;
    };
    // The checks have an order. A missing provider account forces cash, even for a card contract.
    // Next, a debit without a customer account or a mandate valid on the billing day falls back to
    // per invoice, and an account id of blanks counts as missing. Only a debit that passes every
    // check can be selected; a card payment keeps its kind but stays locked.
    const Case cases[] = {
        {"debit with mandate", [](TFaelligerVertrag&) {}, zaLastschrift, selWaehlbar},
        {"no provider account", [](TFaelligerVertrag& v) { v.BK_ID_Dienstleister.clear(); }, zaBarzahlung,
         selGesperrt},
        {"no customer account", [](TFaelligerVertrag& v) { v.BK_ID = QStringLiteral("  "); }, zaPerRechnung,
         selGesperrt},
        {"no mandate", [](TFaelligerVertrag& v) { v.LastschriftErteilt = false; }, zaPerRechnung,
         selGesperrt},
        {"mandate starts later", [](TFaelligerVertrag& v) { v.LastschriftVon = D(2024, 6, 1); },
         zaPerRechnung, selGesperrt},
        {"mandate ended", [](TFaelligerVertrag& v) { v.LastschriftBis = D(2024, 5, 1); }, zaPerRechnung,
         selGesperrt},
        {"card stays card", [](TFaelligerVertrag& v) { v.ZahlungsArt = zaKartenzahlung; }, zaKartenzahlung,
         selGesperrt},
        {"card without provider account",
         [](TFaelligerVertrag& v) {
             v.ZahlungsArt = zaKartenzahlung;
             v.BK_ID_Dienstleister.clear();
         },
         zaBarzahlung, selGesperrt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFaelligerVertrag v = monthly(D(2024, 1, 1));
        c.change(v);
        int kind = 0, sel = -1;
        // The billing day is 10 May 2024, so a mandate from 1 June has not started yet and one
        // until 1 May is already over.
        FaelligeZahlungsArt(v, D(2024, 5, 10), kind, sel);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(sel, c.sel);
    }
}

TEST(Vertragsrechnungen, FilterAndExportStateFollowTheBoxes)
{
    TMemTable t;
    CreateRechnungsListe(t);
    const auto add = [&t](const char* nr, const char* kunde, int status, int kind, int fsel, int tag) {
        TRechnungsZeile z;
        z.VertragNr = QString::fromLatin1(nr);
        z.Kunde = QString::fromUtf8(kunde);
        z.Status = status;
        z.ZahlungsArt = kind;
        z.FSEL = fsel;
        z.Abrechnung_Am = tag;
        z.ZahlungsBetrag = 10;
        AppendRechnungsZeile(t, z);
    };
    add("0100000001", "O'Neill, Anna", rsFaellig, zaLastschrift, selWaehlbar, 5);
    add("0100000002", "Berg, Bea", rsFaellig, zaLastschrift, selWaehlbar, 20);
    add("0100000003", "Claus, Carl", rsGefordert, zaLastschrift, selGesperrt, 0);
    add("0100000004", "Dorn, Dora", rsFaellig, zaBarzahlung, selGesperrt, 0);
    add("0100000005", "Eck, Emil", rsBezahlt, zaLastschrift, selGesperrt, 0);

    // Shows due and claimed debits of the first account. Row 4 is hidden because cash is not
    // ticked, row 5 because paid is not.
    TRechnungsAnzeige a;
    a.Faellig = a.Gefordert = a.Lastschrift = true;
    a.Konto[0] = true;
    a.MonatsTage = 29;
    // Swaps the filter while filtering is off, then walks the visible rows and returns the last
    // digit of each contract number. The table stays filtered afterwards, so the calls that follow
    // work on the same rows, but its cursor is left at the end.
    const auto visible = [&t](const TRechnungsAnzeige& A) {
        t.SetFiltered(false);
        t.SetFilter(RechnungsFilter(A));
        t.SetFiltered(true);
        QStringList out;
        for (t.First(); !t.Eof(); t.Next())
            out << t.FieldByName(QStringLiteral("VertragNr")).AsString().right(1);
        return out.join(QLatin1Char(','));
    };
    EXPECT_EQ(visible(a), QStringLiteral("1,2,3"));
    EXPECT_TRUE(ExportMoeglich(a, false));
    EXPECT_FALSE(ExportMoeglich(a, true));
    // Rows 1 and 2 are selected; row 3 is visible but locked and is passed over.
    EXPECT_EQ(SetExportSelection(t, true), 2);
    // Moves to row 2, which has just been selected, so the toggle clears it and reports a change
    // of -1.
    t.First();
    t.Next();
    int delta = 0;
    ASSERT_TRUE(ToggleExportSelection(t, delta));
    EXPECT_EQ(delta, -1);
    EXPECT_EQ(InvertExportSelection(t), 2); // three choosable rows, one was selected
    // Inverting walks the table but must put the cursor back on the row the user was on.
    EXPECT_EQ(t.FieldByName(QStringLiteral("VertragNr")).AsString(), QStringLiteral("0100000002"));
    // Adds up the three visible rows of 10 each, whether selected or not; the hidden rows 4 and 5
    // are left out.
    EXPECT_DOUBLE_EQ(SummeBetraege(t), 30.0);

    // Row 1 is due on the 5th and stays, row 2 on the 20th goes. Row 3 has no day set (0) and
    // stays visible.
    a.Zahltag = 10;
    EXPECT_EQ(visible(a), QStringLiteral("1,3"));
    a.Zahltag = 29; // the month's last day shows every day up to 31
    EXPECT_EQ(visible(a), QStringLiteral("1,2,3"));
    // The apostrophe has to be escaped when the search text goes into the filter, as it would
    // otherwise end the quoted string there.
    a.Suche = QStringLiteral("O'N");
    EXPECT_EQ(visible(a), QStringLiteral("1"));
    // The search covers the contract number as well as the customer's name.
    a.Suche = QStringLiteral("00000003");
    EXPECT_EQ(visible(a), QStringLiteral("3"));

    // Two accounts, paid rows or cash rows turn exports off and free every selection.
    for (const auto& change : std::initializer_list<std::function<void(TRechnungsAnzeige&)>>{
             [](TRechnungsAnzeige& x) { x.Konto[1] = true; }, [](TRechnungsAnzeige& x) { x.Bezahlt = true; },
             [](TRechnungsAnzeige& x) { x.Barzahlung = true; },
             [](TRechnungsAnzeige& x) { x.AndereKonten = true; }}) {
        TRechnungsAnzeige b = a;
        change(b);
        EXPECT_FALSE(ExportMoeglich(b, false));
    }
    // Search and day are emptied again so that rows 1 to 3 are visible for the bulk deselect.
    a.Suche.clear();
    a.Zahltag = 0;
    visible(a);
    EXPECT_EQ(SetExportSelection(t, false), 0);
    t.Locate(QStringLiteral("VertragNr"), QStringLiteral("0100000003"));
    // Clearing all selections must leave a locked row locked and not turn it into a selectable
    // one; the toggle below refuses it too.
    EXPECT_EQ(t.FieldByName(QStringLiteral("FSEL")).AsInteger(), selGesperrt);
    EXPECT_FALSE(ToggleExportSelection(t, delta));
}

TEST(Vertragsrechnungen, TextsOfARow)
{
    TRechnungsZeile z;
    z.Vertrag_ID = QStringLiteral("VG00000123");
    z.VertragNr = z.Vertrag_ID;
    z.ModellName = QStringLiteral("Fitness");
    z.GueltigAb = D(2024, 1, 1);
    z.ZahlungsBetrag = 1234.5;
    z.IntervallBeginn = D(2024, 5, 1);
    z.IntervallEnde = D(2024, 5, 31);
    z.ZahlungsArt = zaLastschrift;
    z.ZahlungsIntervall = 12;
    z.Abrechnung_Am = 15;
    z.Status = rsGefordert;
    z.StatusDatum = D(2024, 6, 2);
    z.Kunde = QStringLiteral("Muster, Max");
    z.BLZKD = QStringLiteral("37040044");
    z.KTOKD = QStringLiteral("532013000");
    EXPECT_EQ(GetVertragText(z), QStringLiteral("Nr. VG00000123,  Fitness,  ab 01.01.2024"));
    // The IBAN is built from bank code and account number: the account is padded with zeros to ten
    // digits, 0532013000, put after 37040044, and the check digits 89 go in front.
    EXPECT_EQ(GetKundeText(z), QStringLiteral("Muster, Max / IBAN: DE89370400440532013000"));
    // Combines the amount with a decimal comma, the period, the kind with its interval and billing
    // day, and the status with its date.
    EXPECT_EQ(GetAbrechnungText(z),
              QStringLiteral("1234,50 EUR, 01.05.2024 - 31.05.2024, Lastschrift (monatlich zum "
                             "15.), Gefordert seit 02.06.2024"));
}

TEST(Vertragsrechnungen, StatusDialogOffersThePaymentKindsTheRowAllows)
{
    struct Case
    {
        const char* name;
        int kind;
        const char* dl;
        TDateTime billing;
        const char* offered;
    };
    // The row's mandate runs from 1 to 20 May, so direct debit is offered on the 10th but not on
    // the 25th. The kind the row already has is offered in any case, as the debit on the 25th
    // shows. Without a provider account only cash is left, plus the row's own kind.
    const Case cases[] = {
        {"mandate valid on the 10th", zaPerRechnung, "BK00000900", D(2024, 5, 10),
         "Barzahlung,Lastschrift,per Rechnung,Kartenzahlung"},
        {"mandate over on the 25th", zaPerRechnung, "BK00000900", D(2024, 5, 25),
         "Barzahlung,per Rechnung,Kartenzahlung"},
        {"own debit kept", zaLastschrift, "BK00000900", D(2024, 5, 25),
         "Barzahlung,Lastschrift,per Rechnung,Kartenzahlung"},
        {"no provider account", zaBarzahlung, "", D(2024, 5, 10), "Barzahlung"},
        {"no provider account, own card", zaKartenzahlung, "", D(2024, 5, 10), "Barzahlung,Kartenzahlung"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRechnungsZeile z;
        z.ZahlungsArt = c.kind;
        z.BKID_Dienstleister = QString::fromLatin1(c.dl);
        z.BKID_Kunde = QStringLiteral("BK00000001");
        z.LastschriftErteilt = 1;
        z.LastschriftVon = D(2024, 5, 1);
        z.LastschriftBis = D(2024, 5, 20);
        QStringList texts;
        for (const TZahlungsArtAngebot& o : AngeboteneZahlungsArten(z, c.billing))
            texts << o.Text;
        EXPECT_EQ(texts.join(QLatin1Char(',')), QString::fromLatin1(c.offered));
    }
}

// --- with the database ---

class InvoiceTest : public ContractTest
{
protected:
    // Every test starts with one provider that has two accounts, and with today set to 2 May 2024.
    // Contracts and invoices are added by the tests themselves.
    void SetUp() override
    {
        ContractTest::SetUp();
        exec(QStringLiteral(
            "INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID,Name_1,Name_2,BK1_ID,BK2_ID)"
            " VALUES ('DL00000001','Sport','GmbH','BK00000900','BK00000901')"));
        bank("BK00000900", 1, "37040044", "532013000", "Sport GmbH");
        bank("BK00000901", 1, "50010517", "5407324924", "Sport GmbH Zwei");
        // The entry's name joins the provider id and the account id, so it belongs to the first
        // account; the second has none.
        exec(QStringLiteral("INSERT INTO systab_global_values (name,value) VALUES"
                            " ('GID_DL00000001_BK00000900','DE98ZZZ09999999999')"));
        setToday("2024-05-02");
    }

    static void bank(const char* id, int standort, const char* blz, const char* kto, const char* inhaber)
    {
        exec(
            QStringLiteral("INSERT INTO tab_bankverbindungen (BK_ID,Standort_ID,BLZ,Kontonummer,Kontoinhaber)"
                           " VALUES (%1,%2,%3,%4,%5)")
                .arg(q(id))
                .arg(standort)
                .arg(q(blz), q(kto), q(inhaber)));
    }

    // A customer with an account at the location, a monthly debit contract of 30 EUR a month.
    static void contract(const char* id, const char* kunde, const char* name, int standort = 1,
                         const char* ab = "2024-04-01", const char* dlKonto = "BK00000900",
                         int kind = zaLastschrift)
    {
        // IGNORE lets several contracts share a customer: the rows of the first call are kept.
        exec(
            QStringLiteral(
                "INSERT IGNORE INTO tab_kunden (Kunden_ID,StandortID,Name_1,Name_2) VALUES (%1,%2,'Anna',%3)")
                .arg(q(kunde))
                .arg(standort)
                .arg(q(name)));
        // The account id is B plus the last nine characters of the customer id, so KD00000001
        // gives BD00000001, which cannot clash with the provider's BK ids.
        const QString bk = QStringLiteral("B") + QString::fromLatin1(kunde).right(9);
        exec(QStringLiteral(
                 "INSERT IGNORE INTO tab_bankverbindungen (BK_ID,Standort_ID,BLZ,Kontonummer,Kontoinhaber)"
                 " VALUES (%1,%2,'37040044','532013000',%3)")
                 .arg(q(bk.toUtf8().constData()))
                 .arg(standort)
                 .arg(q(name)));
        // Placeholder %7 appears twice and is filled by a single arg call, so the mandate starts
        // on the same day as the contract.
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege (Rezept_ID,StandortID,Kunden_ID,Dienstleister_ID,BK_ID,"
                 "BK_ID_Dienstleister,ZahlungsIntervall,ZahlungsArt,Abrechnung_Am,LastschriftErteilt,"
                 "LastschriftVon,GueltigAb,Modellname) VALUES "
                 "(%1,%2,%3,'DL00000001',%4,%5,12,%6,1,1,%7,%7,'Fit')")
                 .arg(q(id))
                 .arg(standort)
                 .arg(q(kunde), q(bk.toUtf8().constData()), q(dlKonto))
                 .arg(kind)
                 .arg(q(ab)));
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege_kosten (Vertrag_ID,Standort_ID,Kosten_LFN,Kosten_Betrag,"
                 "Kosten_Intervall) VALUES (%1,%2,1,30,12)")
                 .arg(q(id))
                 .arg(standort));
    }

    // Writes the row directly, without the checks of SpeichereRechnungen, and can therefore stand
    // for a change made elsewhere. Only the end of the period is stored; its beginning is worked
    // out when the list is loaded.
    static void invoice(const char* id, const char* ende, int status, double betrag = 30,
                        int kind = zaLastschrift, int standort = 1)
    {
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege_rechnungen (Vertrag_ID,Standort_ID,IntervallEnde,"
                 "ZahlungsIntervall,ZahlungsBetrag,ZahlungsArt,Status,StatusDatum,BKID_Dienstleister)"
                 " VALUES (%1,%2,%3,12,%4,%5,%6,'2024-04-30','BK00000900')")
                 .arg(q(id))
                 .arg(standort)
                 .arg(q(ende))
                 .arg(betrag)
                 .arg(kind)
                 .arg(status));
    }

    // The user's view of the list: only the first account ticked, two locations, and a billing
    // time of 09:36 on 2 May (0.4 of a day), which must be treated as the plain date.
    TRechnungsQuelle source(QStringList standorte = {QStringLiteral("1"), QStringLiteral("2")}) const
    {
        TRechnungsQuelle s;
        s.Dienstleister_ID = QStringLiteral("DL00000001");
        s.Konto[0] = QStringLiteral("BK00000900");
        s.Konto[1] = QStringLiteral("BK00000901");
        s.KontoGewaehlt[0] = true;
        s.Standorte = standorte;
        s.Abrechnungsdatum = D(2024, 5, 2) + 0.4;
        return s;
    }

    // The rows as "contract status end amount".
    static QStringList describe(const QList<TRechnungsZeile>& rows)
    {
        // Uses the last two digits of the contract id, and the status as its number: 1 is due, 2
        // is claimed. The order of the list is kept, so comparing the result checks the sorting
        // too.
        QStringList out;
        for (const TRechnungsZeile& z : rows)
            out << QStringLiteral("%1 %2 %3-%4 %5")
                       .arg(z.Vertrag_ID.right(2))
                       .arg(z.Status)
                       .arg(text(z.IntervallBeginn), text(z.IntervallEnde))
                       .arg(z.ZahlungsBetrag, 0, 'f', 2);
        return out;
    }
};

TEST_F(InvoiceTest, ListHoldsStoredAndDueInvoicesOfTheUsersLocationsAndTickedAccounts)
{
    // Each contract tests one condition: the first has an invoice, the second is at another
    // permitted location, the third at one that is not, the fourth on the unticked account, and
    // the fifth has no provider account.
    contract("VG00000001", "KD00000001", "Adler");
    contract("VG00000002", "KD00000002", "Berg", 2);
    contract("VG00000003", "KD00000003", "Cramer", 3);
    contract("VG00000004", "KD00000004", "Dach", 1, "2024-04-01", "BK00000901");
    contract("VG00000005", "KD00000005", "Eibe", 1, "2024-04-01", "");
    invoice("VG00000001", "2024-04-30", rsGefordert);
    invoice("VG00000003", "2024-04-30", rsGefordert, 30, zaLastschrift, 3);

    // With true the list also holds the due periods. Contract 1 is billed up to 30 April and owes
    // May, 30.00; contracts 2 and 5 have no invoice and owe April and May together, 60.00.
    const QList<TRechnungsZeile> rows = LadeRechnungen(conn(), source(), true);
    // Stored invoices first, then the due ones, the never billed before the others.
    EXPECT_EQ(describe(rows), (QStringList{QStringLiteral("01 2 01.04.2024-30.04.2024 30.00"),
                                           QStringLiteral("02 1 01.04.2024-31.05.2024 60.00"),
                                           QStringLiteral("05 1 01.04.2024-31.05.2024 60.00"),
                                           QStringLiteral("01 1 01.05.2024-31.05.2024 30.00")}));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].EndOfLastIntervall, D(2024, 4, 30));
    EXPECT_EQ(rows[0].FSEL, selGesperrt);
    // The contract says debit, but without a provider account its due row becomes cash and is
    // locked.
    EXPECT_EQ(rows[2].ZahlungsArt, zaBarzahlung);
    EXPECT_EQ(rows[2].FSEL, selGesperrt);
    EXPECT_EQ(rows[3].FSEL, selWaehlbar);
    EXPECT_EQ(rows[3].VertragNr, QStringLiteral("VG00000001"));
    EXPECT_EQ(rows[3].Kunde, QStringLiteral("Adler, Anna"));
    EXPECT_EQ(rows[3].KIHDL, QStringLiteral("Sport GmbH"));
    EXPECT_EQ(rows[3].KTOKD, QStringLiteral("532013000"));

    TRechnungsQuelle all = source();
    all.AlleStandorte = true;
    // Both stored invoices are on the first account, which is now unticked. AndereKonten does not
    // bring them back, since that account is one of the provider's two, and false leaves out the
    // due rows, so the list is empty.
    all.KontoGewaehlt[0] = false;
    all.AndereKonten = true;
    EXPECT_EQ(describe(LadeRechnungen(conn(), all, false)), QStringList{});
    // Ticking the second account brings in contract 4. Contract 5 has no provider account and is
    // listed here as it was under the first.
    all.KontoGewaehlt[1] = true;
    EXPECT_EQ(describe(LadeRechnungen(conn(), all, true)),
              (QStringList{QStringLiteral("04 1 01.04.2024-31.05.2024 60.00"),
                           QStringLiteral("05 1 01.04.2024-31.05.2024 60.00")}));
}

TEST_F(InvoiceTest, StatusWritesInsertUpdateAndCancelOnlyTheLatestInvoice)
{
    contract("VG00000001", "KD00000001", "Adler");
    QList<TRechnungsZeile> rows = LadeRechnungen(conn(), source(), true);
    ASSERT_EQ(rows.size(), 1);
    // Kept as a copy that goes stale with the first write; storing it a second time must then be
    // refused.
    TRechnungsZeile due = rows[0];
    // The first write of a due row inserts it, with the new status, the chosen payment kind and
    // the status date. The invoice date stays null until the row is paid.
    SpeichereRechnungen(conn(), {{due, rsGefordert, zaBarzahlung}}, D(2024, 5, 2));
    EXPECT_EQ(strings(QStringLiteral(
                  "SELECT CONCAT_WS(' ',Status,ZahlungsArt,StatusDatum,IFNULL(RechnungsDatum,'-'))"
                  " FROM tab_vertraege_rechnungen")),
              QStringList{QStringLiteral("2 1 2024-05-02 00:00:00 -")});

    // The same due row stored again from a list loaded before: the period is taken.
    EXPECT_THROW(SpeichereRechnungen(conn(), {{due, rsBezahlt, zaBarzahlung}}, D(2024, 5, 2)),
                 EAbrechnungGeaendert);

    // The list has to be loaded again before the next write, because the row is now a stored
    // invoice and no longer a due period. Being paid then sets the invoice date to 3 May, and the
    // later reminder changes the status and its date but keeps the invoice date.
    rows = LadeRechnungen(conn(), source(), true);
    ASSERT_EQ(rows.size(), 1);
    SpeichereRechnungen(conn(), {{rows[0], rsBezahlt, zaBarzahlung}}, D(2024, 5, 3));
    rows = LadeRechnungen(conn(), source(), true);
    SpeichereRechnungen(conn(), {{rows[0], rsGemahnt, zaBarzahlung}}, D(2024, 5, 4));
    EXPECT_EQ(strings(QStringLiteral("SELECT CONCAT_WS(' ',Status,StatusDatum,RechnungsDatum)"
                                     " FROM tab_vertraege_rechnungen")),
              QStringList{QStringLiteral("3 2024-05-04 00:00:00 2024-05-03 00:00:00")});

    // A later period stored elsewhere after the list was loaded: the cancel is refused.
    rows = LadeRechnungen(conn(), source(), true);
    ASSERT_TRUE(StornierenMoeglich(rows[0]));
    invoice("VG00000001", "2024-06-30", rsGefordert);
    EXPECT_THROW(SpeichereRechnungen(conn(), {{rows[0], rsStorniert, 0}}, D(2024, 5, 4)),
                 EAbrechnungGeaendert);
    // Both invoices are still there, so the refused cancel has deleted nothing.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_vertraege_rechnungen")).toInt(), 2);

    TRechnungsQuelle later = source();
    later.Abrechnungsdatum = D(2024, 7, 1);
    rows = LadeRechnungen(conn(), later, false);
    ASSERT_EQ(rows.size(), 2);
    // Only the newest invoice of a contract can be cancelled. Removing the one up to 31 May while
    // June is stored would leave a gap that no later period covers.
    EXPECT_FALSE(StornierenMoeglich(rows[0]));
    ASSERT_TRUE(StornierenMoeglich(rows[1]));
    // Cancelling deletes the row, so the next due period starts on 1 June again and reaches to the
    // end of July, the month of the billing date: 2 x 30 = 60.00.
    SpeichereRechnungen(conn(), {{rows[1], rsStorniert, 0}}, D(2024, 7, 1));
    // The cancelled period is due again, joined with the one after it.
    EXPECT_EQ(describe(LadeRechnungen(conn(), later, true)).last(),
              QStringLiteral("01 1 01.06.2024-31.07.2024 60.00"));
}

// The invoice before a due period cancelled on another workstation after the list was loaded:
// storing the due period then would leave the cancelled one out of the chain, never billed.
TEST_F(InvoiceTest, ADuePeriodWhoseInvoiceBeforeWasCancelledMeanwhileIsRefused)
{
    contract("VG00000001", "KD00000001", "Adler");
    invoice("VG00000001", "2024-04-30", rsGefordert);
    const QList<TRechnungsZeile> rows = LadeRechnungen(conn(), source(), true);
    ASSERT_EQ(describe(rows), (QStringList{QStringLiteral("01 2 01.04.2024-30.04.2024 30.00"),
                                           QStringLiteral("01 1 01.05.2024-31.05.2024 30.00")}));
    // Deletes the April invoice, while rows[1] still describes May as the period that follows it.
    SpeichereRechnungen(conn(), {{rows[0], rsStorniert, 0}}, D(2024, 5, 2));

    EXPECT_THROW(SpeichereRechnungen(conn(), {{rows[1], rsBezahlt, zaBarzahlung}}, D(2024, 5, 2)),
                 EAbrechnungGeaendert);
    // April was removed by the cancel and May was not written, so the table is empty and the next
    // load bills both months from the start of the contract.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_vertraege_rechnungen")).toInt(), 0);
    EXPECT_EQ(describe(LadeRechnungen(conn(), source(), true)),
              QStringList{QStringLiteral("01 1 01.04.2024-31.05.2024 60.00")});
}
