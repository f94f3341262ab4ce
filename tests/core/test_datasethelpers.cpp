/*
 * Tries the dataset helpers on small in-memory tables, which each test builds by adding field
 * definitions, creating the dataset and appending records. Besides the results it checks the side
 * effects a caller depends on: the record position, the edit state, and whether controls are
 * enabled again after an error. Helpers that report through a message box get their answers
 * scripted before the call.
 */
#include "core/data/datasethelpers.h"

#include "platform/clientdataset.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"

#include <gtest/gtest.h>

namespace {

// FieldCentToEuro raises an error for a wrong type or a null pointer, while the other conversions
// answer with a fallback: 0, NaN or the text k.A.
TEST(DataSetHelpers, FieldConversions)
{
    TMemTable table;
    table.FieldDefs().Add(QStringLiteral("Cent"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("Text"), ftString, 10);
    table.FieldDefs().Add(QStringLiteral("Datum"), ftDate);
    table.FieldDefs().Add(QStringLiteral("Leer"), ftDateTime);
    table.CreateDataSet();
    table.AppendRecord({1999, QStringLiteral("x"), QDate(2026, 12, 12), QVariant()});
    TField* cent = &table.FieldByName(QStringLiteral("Cent"));
    TField* text = &table.FieldByName(QStringLiteral("Text"));
    TField* date = &table.FieldByName(QStringLiteral("Datum"));
    TField* empty = &table.FieldByName(QStringLiteral("Leer"));

    EXPECT_DOUBLE_EQ(FieldCentToEuro(cent), 19.99);
    // The cast gives both list elements the same pointer type, which a bare nullptr would prevent.
    for (const TField* wrong : {text, static_cast<TField*>(nullptr)}) {
        try {
            FieldCentToEuro(wrong);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("kein gültiges Integerfeld"));
        }
    }
    EXPECT_EQ(FieldAsIntegerOr0(cent), 1999);
    EXPECT_EQ(FieldAsIntegerOr0(text), 0);
    EXPECT_EQ(FieldAsDateTimeOrNaN(date), EncodeDate(2026, 12, 12));
    // NaN is unequal even to itself, so an equality check could not confirm it.
    EXPECT_TRUE(std::isnan(FieldAsDateTimeOrNaN(empty)));
    EXPECT_TRUE(std::isnan(FieldAsDateTimeOrNaN(cent)));
    EXPECT_EQ(DateFieldToStrKA(date), QStringLiteral("12.12.2026"));
    EXPECT_EQ(DateFieldToStrKA(empty), QStringLiteral("k.A."));
    EXPECT_EQ(DateFieldToStrKA(nullptr), QStringLiteral("k.A."));
}

// Holds the two tables that the mask helpers connect: rows has one record per grid line, master
// has a single record whose field keeps the mask.
class GridMask : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The table name is part of the error text that the test for too many rows expects.
        rows.Name = QStringLiteral("MemTable_Wochentage");
        rows.FieldDefs().Add(QStringLiteral("Check"), ftInteger);
        rows.CreateDataSet();
        master.FieldDefs().Add(QStringLiteral("Maske"), ftInteger);
        master.CreateDataSet();
        master.AppendRecord({0});
    }

    TMemTable rows;
    TMemTable master;
};

TEST_F(GridMask, RowsToMaskAndBack)
{
    // Row n stands for bit n-1. Rows 1, 3 and 5 are set, which gives 1 + 4 + 16 = 21; the value 2
    // in the last row counts as checked because it is not zero.
    for (const int check : {1, 0, 1, 0, 2})
        rows.AppendRecord({check});
    // Starting away from the first and last row shows that the helper returns to where it was
    // after walking through the table.
    rows.SetRecNo(2);
    TField* check = &rows.FieldByName(QStringLiteral("Check"));
    TField* mask = &master.FieldByName(QStringLiteral("Maske"));
    ASSERT_TRUE(GridRowsToBitmask(check, mask));
    // The helper opens the edit on the master record but does not post it; that is left to the
    // caller.
    EXPECT_EQ(master.State(), dsEdit);
    EXPECT_EQ(mask->AsInteger(), 1 | 4 | 16);
    EXPECT_EQ(rows.RecNo(), 2);

    // 2 | 8 selects rows 2 and 4. The other rows are written as 0, so the 2 in the last row is
    // lost on the way back.
    mask->SetAsInteger(2 | 8);
    ASSERT_TRUE(BitmaskToGridRows(check, mask));
    QList<int> checks;
    for (rows.First(); !rows.Eof(); rows.Next())
        checks << check->AsInteger();
    EXPECT_EQ(checks, (QList<int>{0, 1, 0, 1, 0}));
}

TEST_F(GridMask, TooManyRowsAndWrongFields)
{
    // 33 rows need one bit more than a 32-bit mask has.
    for (int n = 0; n < 33; ++n)
        rows.AppendRecord({1});
    rows.SetRecNo(5);
    TField* check = &rows.FieldByName(QStringLiteral("Check"));
    TField* mask = &master.FieldByName(QStringLiteral("Maske"));
    try {
        GridRowsToBitmask(check, mask);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Zu viele Gridzeilen in \"MemTable_Wochentage\""));
    }
    // The error must not leave the table on another record or with its controls disabled, or a
    // grid bound to it would stop updating.
    EXPECT_EQ(rows.RecNo(), 5);
    EXPECT_FALSE(rows.ControlsDisabled());
    EXPECT_THROW(BitmaskToGridRows(check, mask), Exception);

    TMemTable texts;
    texts.FieldDefs().Add(QStringLiteral("T"), ftString, 1);
    texts.CreateDataSet();
    // A field of the wrong type is answered with false, unlike too many rows, which raise an
    // error.
    EXPECT_FALSE(GridRowsToBitmask(&texts.FieldByName(QStringLiteral("T")), mask));
}

// DataSetHasChanges compares values, so writing the same value again is no change. It also acts on
// the dataset: without a difference it ends the edit and the table is back in dsBrowse, with one
// the edit stays open. A caller must not go on writing fields after it returned false.
TEST(DataSetHelpers, ChangesAreFoundOrTheEditEnds)
{
    TMemTable table;
    table.FieldDefs().Add(QStringLiteral("Gross"), ftLargeint);
    table.FieldDefs().Add(QStringLiteral("Betrag"), ftBCD);
    table.FieldDefs().Add(QStringLiteral("Name"), ftString, 20);
    table.CreateDataSet();
    // 5000000000 does not fit into 32 bits, so this field has to be handled as a 64-bit value.
    table.AppendRecord({qlonglong(5000000000), 2.5, QStringLiteral("Alt")});

    table.Edit();
    table.FieldByName(QStringLiteral("Gross")).SetAsLargeInt(5000000000);
    table.FieldByName(QStringLiteral("Betrag")).SetAsFloat(2.5);
    EXPECT_FALSE(DataSetHasChanges(&table));
    EXPECT_EQ(table.State(), dsBrowse);

    table.Edit();
    table.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Neu"));
    EXPECT_TRUE(DataSetHasChanges(&table));
    EXPECT_EQ(table.State(), dsEdit);
    table.Cancel();

    table.Edit();
    // Emptying a field that had a value counts as a change.
    table.FieldByName(QStringLiteral("Name")).Clear();
    EXPECT_TRUE(DataSetHasChanges(&table));
    table.Cancel();
    // A table that is not being edited has no changes to report.
    EXPECT_FALSE(DataSetHasChanges(&table));
}

// A variant field compares as the kind its stored text reads as.
TEST(DataSetHelpers, VariantFieldsCompareByTheKindOfTheirStoredText)
{
    // Stored 7 reads as a number, so 007 is equal to it. True and true match as booleans, and 2,50
    // equals 2,5 with a decimal comma. Text that is none of these is compared with its case, and
    // going from NULL to a text is a change.
    const struct
    {
        QVariant stored;
        QVariant edited;
        bool changed;
    } cases[] = {
        {QStringLiteral("7"), QStringLiteral("007"), false},
        {QStringLiteral("7"), QStringLiteral("8"), true},
        {QStringLiteral("True"), QStringLiteral("true"), false},
        {QStringLiteral("True"), QStringLiteral("False"), true},
        {QStringLiteral("2,50"), QStringLiteral("2,5"), false},
        {QStringLiteral("Text"), QStringLiteral("text"), true},
        {QVariant(), QStringLiteral("x"), true},
    };
    for (const auto& c : cases) {
        // Each case gets a new table, because the check leaves the edit open or closed depending
        // on its result.
        TMemTable table;
        table.FieldDefs().Add(QStringLiteral("Wert"), ftVariant);
        table.CreateDataSet();
        table.AppendRecord({c.stored});
        table.Edit();
        table.FieldByName(QStringLiteral("Wert")).SetValue(c.edited);
        EXPECT_EQ(DataSetHasChanges(&table), c.changed)
            << c.stored.toString().toStdString() << " -> " << c.edited.toString().toStdString();
    }
}

// Only 0 and 1 are swapped; the 2 in row 3 is left alone. The cursor starts on that row and has to
// be there again afterwards.
TEST(DataSetHelpers, InvertCheckFieldKeepsPosition)
{
    TMemTable table;
    table.FieldDefs().Add(QStringLiteral("Sel"), ftInteger);
    table.CreateDataSet();
    for (const int v : {0, 1, 2, 1})
        table.AppendRecord({v});
    table.SetRecNo(3);
    InvertCheckField(&table, &table.FieldByName(QStringLiteral("Sel")));
    EXPECT_EQ(table.RecNo(), 3);
    QList<int> values;
    for (table.First(); !table.Eof(); table.Next())
        values << table.FieldByName(QStringLiteral("Sel")).AsInteger();
    EXPECT_EQ(values, (QList<int>{1, 0, 2, 0}));
}

TEST(DataSetHelpers, RequiredFieldsAndLocate)
{
    TMemTable table;
    table.FieldDefs().Add(QStringLiteral("Name_1"), ftString, 50);
    table.FieldDefs().Add(QStringLiteral("Name_2"), ftString, 50);
    table.FieldDefs().Add(QStringLiteral("Ort_ID"), ftInteger);
    table.CreateDataSet();
    table.FieldByName(QStringLiteral("Name_1")).SetDisplayLabel(QStringLiteral("Vorname"));
    table.FieldByName(QStringLiteral("Name_2")).SetDisplayLabel(QStringLiteral("Nachname"));
    // The first row lacks two values: a name made of blanks counts as missing, just like NULL.
    table.AppendRecord({QStringLiteral("   "), QStringLiteral("Maier"), QVariant()});
    table.AppendRecord({QStringLiteral("Anna"), QStringLiteral("Roth"), 7});

    ScriptedDialogs dialogs;
    // The message names a field by its display label, and Ort_ID appears under its field name
    // because no label was set. The second answer belongs to the last LocateByFields call, which
    // passes two fields but one value.
    dialogs.Answer(mrOk, mtError, "Ergänzen Sie nachfolgende Angaben!\r\n\r\nVorname\r\nOrt_ID")
        .Answer(mrOk, "Unterschiedliche Anzahl von Argumenten!");
    table.First();
    EXPECT_FALSE(CheckRequiredFields(
        &table, {QStringLiteral("Name_1"), QStringLiteral("Name_2"), QStringLiteral("Ort_ID")}));
    table.Last();
    EXPECT_TRUE(CheckRequiredFields(&table, {QStringLiteral("Name_1"), QStringLiteral("Ort_ID")}));

    table.First();
    EXPECT_TRUE(LocateByFields(&table, {QStringLiteral("Name_2"), QStringLiteral("Ort_ID")},
                               {QStringLiteral("Roth"), 7}));
    EXPECT_EQ(table.RecNo(), 2);
    // The cursor is on row 2 and the match is in row 1, so the search covers the rows before the
    // current one too.
    EXPECT_TRUE(
        LocateByFields(&table, {QStringLiteral("Name_2")}, {QStringLiteral("maier")}, loCaseInsensitive));
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_FALSE(LocateByFields(&table, {QStringLiteral("Name_2"), QStringLiteral("Ort_ID")},
                                {QStringLiteral("Roth")}));
}

TEST(DataSetHelpers, SalutationAndNamesOfCustomerRows)
{
    TMemTable table;
    table.FieldDefs().Add(QStringLiteral("Anrede_ID"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("Kunde"), ftString, 100);
    table.AddCalcField(QStringLiteral("AnredeBrief"), ftString, 30);
    // With a width of 5 the surname Schmidtbauer is cut to Schmi instead of raising an error.
    table.AddCalcField(QStringLiteral("Nachname"), ftString, 5);
    table.AddCalcField(QStringLiteral("Vorname"), ftString, 30);
    table.AddCalcField(QStringLiteral("Standort_ID"), ftInteger);
    bool filled = false;
    // The helper runs inside the calculation event, because the fields it fills are calculated
    // ones.
    table.OnCalcFields = [&filled](TDataSet& ds) { filled = FillAnredeFromKunde(&ds, 4); };
    table.CreateDataSet();
    // Kunde is split at the comma into surname and first name, without the blank after it, and the
    // value 2 in Anrede_ID selects the form of address for a woman.
    table.AppendRecord({2, QStringLiteral("Schmidtbauer, Erika")});
    EXPECT_TRUE(filled);
    EXPECT_EQ(table.FieldByName(QStringLiteral("AnredeBrief")).AsString(),
              QStringLiteral("Sehr geehrte Frau"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("Nachname")).AsString(), QStringLiteral("Schmi"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("Vorname")).AsString(), QStringLiteral("Erika"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("Standort_ID")).AsInteger(), 4);

    // A row without the target fields, or no dataset at all, gives false and no error.
    TMemTable withoutFields;
    withoutFields.FieldDefs().Add(QStringLiteral("Kunde"), ftString, 100);
    withoutFields.CreateDataSet();
    EXPECT_FALSE(FillAnredeFromKunde(&withoutFields, 1));
    EXPECT_FALSE(FillAnredeFromKunde(nullptr, 1));
}

} // namespace
