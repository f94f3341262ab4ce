/*
 * Checks how a check box bound to a dataset field turns the field's value into one of three
 * states, and how a click travels back into the record. The in-memory tests share one helper that
 * fills four rows; each binds a box through a data source, moves the cursor or clicks, then
 * compares box, field and dataset state. The query tests run the same path against a MySQL table.
 * Click handlers are attached after binding, so the counts cover only what happens from then on.
 */
#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/dbcheckbox.h"
#include "support/dbfixture.h"

#include <gtest/gtest.h>

namespace {

// ID, Erst (integer code), Text, Flag (Boolean)
void fill(TMemTable& t)
{
    t.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("Erst"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("Text"), ftString, 10);
    t.FieldDefs().Add(QStringLiteral("Flag"), ftBoolean);
    t.CreateDataSet();
    // One case per row: a value for checked, one for unchecked, null, and one that neither list
    // contains. The table of expected states in the first test depends on this order.
    t.AppendRecord({1, 1, QStringLiteral("ja"), true});
    t.AppendRecord({2, 2, QStringLiteral(" JA "), false});
    t.AppendRecord({3, NullVariant(), QStringLiteral("nein"), NullVariant()});
    t.AppendRecord({4, 7, QStringLiteral("vielleicht"), true});
    // Tests that click without moving first rely on standing on row 1.
    t.First();
}

// Counts OnClick calls. The handler captures this, so the counter must stay in place for as long
// as the box can still fire.
struct Clicks
{
    int count = 0;
    void attach(TDBCheckBox& box)
    {
        box.OnClick = [this](QObject*) { ++count; };
    }
};

} // namespace

TEST(DBCheckBox, ShowsTheCurrentRecordThroughValueLists)
{
    TMemTable t;
    fill(t);
    TDataSource src(&t);

    TDBCheckBox erst;
    erst.SetValueChecked(QStringLiteral("1"));
    // The blank before the 3 is deliberate: the second dataset below holds a 3, which must be
    // found here although the entry is not trimmed in the list.
    erst.SetValueUnchecked(QStringLiteral("0;2; 3"));
    erst.SetDataSource(&src);
    erst.SetDataField(QStringLiteral("Erst"));
    TDBCheckBox text;
    text.SetValueChecked(QStringLiteral("Ja"));
    text.SetValueUnchecked(QStringLiteral("Nein"));
    // Field first, source second, the reverse of the other two boxes: both orders have to bind.
    text.SetDataField(QStringLiteral("Text"));
    text.SetDataSource(&src);
    TDBCheckBox flag; // the default "True"/"False" are not used for a Boolean field
    flag.SetDataSource(&src);
    flag.SetDataField(QStringLiteral("Flag"));
    Clicks clicks;
    clicks.attach(erst);

    // Columns are erst, text and flag. In row 2, Erst is 2 and matches the second entry of "0;2;
    // 3", while " JA " matches "Ja".
    const TCheckBoxState expected[][3] = {
        {cbChecked, cbChecked, cbChecked},
        {cbUnchecked, cbChecked, cbUnchecked}, // trimmed, any case
        {cbGrayed, cbUnchecked, cbGrayed},     // null
        {cbGrayed, cbGrayed, cbChecked},       // listed nowhere
    };
    for (int row = 0; row < 4; ++row) {
        t.SetRecNo(row + 1);
        EXPECT_EQ(erst.State(), expected[row][0]) << row;
        EXPECT_EQ(text.State(), expected[row][1]) << row;
        EXPECT_EQ(flag.State(), expected[row][2]) << row;
    }
    // Moving between records changes the state without counting as a click.
    EXPECT_EQ(clicks.count, 0);

    t.Close();
    // A closed dataset shows unchecked, unlike a null value, which shows grayed.
    EXPECT_EQ(erst.State(), cbUnchecked);
    t.Open(); // in memory: opens empty
    t.AppendRecord({5, 1, QString(), true});
    EXPECT_EQ(erst.State(), cbChecked);

    // Another dataset with a field of the same name: the box reads the new one.
    TMemTable other;
    other.FieldDefs().Add(QStringLiteral("Erst"), ftInteger);
    other.CreateDataSet();
    other.AppendRecord({3});
    TDataSource otherSrc(&other);
    erst.SetDataSource(&otherSrc);
    EXPECT_EQ(erst.State(), cbUnchecked);
    // The box follows the field while the edit is still unposted.
    other.Edit();
    other.FieldByName(QStringLiteral("Erst")).SetAsInteger(1);
    EXPECT_EQ(erst.State(), cbChecked);
}

TEST(DBCheckBox, ClickEditsTheRecordAndWritesTheFirstListedValue)
{
    TMemTable t;
    fill(t);
    TDataSource src(&t);
    TDBCheckBox box;
    box.SetValueChecked(QStringLiteral("1"));
    box.SetValueUnchecked(QStringLiteral("0;2;3"));
    box.SetDataSource(&src);
    box.SetDataField(QStringLiteral("Erst"));
    TField& erst = t.FieldByName(QStringLiteral("Erst"));
    QStringList seen; // field value and box state as the click handler sees them
    // The handler must run after the write: the first click goes from 1 to unchecked, stores "0",
    // the first entry of "0;2;3", and records "0/0".
    box.OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, &box);
        seen << erst.AsString() + QLatin1Char('/') + QString::number(int(box.State()));
    };

    box.click();
    EXPECT_EQ(t.State(), dsEdit);
    EXPECT_EQ(erst.AsString(), QStringLiteral("0"));
    box.click();
    EXPECT_EQ(erst.AsString(), QStringLiteral("1"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("0/0"), QStringLiteral("1/1")}));
    t.Post();

    t.SetRecNo(3); // null: grayed, a click checks it
    EXPECT_EQ(box.State(), cbGrayed);
    box.click();
    EXPECT_EQ(erst.AsInteger(), 1);
    EXPECT_EQ(box.State(), cbChecked);
    t.Cancel();
    EXPECT_EQ(box.State(), cbGrayed);

    TDBCheckBox flag;
    flag.SetDataSource(&src);
    flag.SetDataField(QStringLiteral("Flag"));
    t.First();
    flag.click();
    // Checked separately because a null field could also read as false.
    EXPECT_FALSE(t.FieldByName(QStringLiteral("Flag")).IsNull());
    EXPECT_FALSE(t.FieldByName(QStringLiteral("Flag")).AsBoolean());
}

TEST(DBCheckBox, SettingTheStateFiresClickButDoesNotWrite)
{
    TMemTable t;
    fill(t);
    TDataSource src(&t);
    TDBCheckBox box;
    box.SetValueChecked(QStringLiteral("1"));
    box.SetValueUnchecked(QStringLiteral("0"));
    box.SetDataSource(&src);
    box.SetDataField(QStringLiteral("Erst"));
    Clicks clicks;
    clicks.attach(box);

    // Setting the state the box already has is no change and fires nothing.
    box.SetChecked(true); // already checked
    EXPECT_EQ(clicks.count, 0);
    box.SetChecked(false);
    EXPECT_EQ(clicks.count, 1);
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Erst")).AsInteger(), 1);
    // Leaving the row and coming back loads the box from the record again, so the state set by
    // code is lost, and this reload fires no click.
    t.Next();
    t.Prior();
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(clicks.count, 1);
}

TEST(DBCheckBox, RefusesClicksWhereTheValueCannotChange)
{
    TMemTable t;
    fill(t);
    TDataSource src(&t);
    TDBCheckBox box;
    box.SetValueChecked(QStringLiteral("1"));
    box.SetValueUnchecked(QStringLiteral("0"));
    box.SetDataSource(&src);
    box.SetDataField(QStringLiteral("Erst"));
    Clicks clicks;
    clicks.attach(box);
    TField& erst = t.FieldByName(QStringLiteral("Erst"));

    // Expects row 1 in browse state with the value 1. Each case below sets one obstacle and lifts
    // it before the next, so a refusal has a single cause.
    const auto expectRefused = [&](const char* what) {
        box.click();
        EXPECT_EQ(t.State(), dsBrowse) << what;
        EXPECT_EQ(erst.AsInteger(), 1) << what;
        EXPECT_TRUE(box.Checked()) << what;
        EXPECT_EQ(clicks.count, 0) << what;
    };
    box.SetReadOnly(true);
    expectRefused("read-only box");
    box.SetReadOnly(false);
    erst.ReadOnly = true;
    expectRefused("read-only field");
    erst.ReadOnly = false;
    src.AutoEdit = false;
    expectRefused("no automatic edit");
    src.AutoEdit = true;

    TDBCheckBox unbound;
    unbound.click();
    EXPECT_FALSE(unbound.Checked());
}

namespace {

// Resets the table to two opposite rows before each test. The query is only prepared here; the
// tests open it themselves, so they can still change its settings.
class DBCheckBoxQueryTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        Conn().ExecSQL(
            QStringLiteral("CREATE TABLE IF NOT EXISTS t_cbx (id INT PRIMARY KEY, aktiv TINYINT(1) NULL, "
                           "erledigt INT NULL) ENGINE=InnoDB"));
        // The table may survive from an earlier run, since it is created only if absent.
        Conn().ExecSQL(QStringLiteral("DELETE FROM t_cbx"));
        Conn().ExecSQL(QStringLiteral("INSERT INTO t_cbx VALUES (1, 1, 0), (2, 0, 1)"));
        q.SQL.Add(QStringLiteral("SELECT id, aktiv, erledigt FROM t_cbx ORDER BY id"));
    }

    TADOQuery q{&Conn()};
    TDataSource src{&q};
};

} // namespace

TEST_F(DBCheckBoxQueryTest, ClickedValuesReachTheServer)
{
    q.Open();
    TDBCheckBox aktiv;
    aktiv.SetDataSource(&src);
    // No value lists are set for this TINYINT(1) column, yet 1 must show as checked and a click
    // must store 0; the plain INT column below gets explicit lists.
    aktiv.SetDataField(QStringLiteral("aktiv"));
    TDBCheckBox erledigt;
    erledigt.SetValueChecked(QStringLiteral("1"));
    erledigt.SetValueUnchecked(QStringLiteral("0"));
    erledigt.SetDataSource(&src);
    erledigt.SetDataField(QStringLiteral("erledigt"));
    EXPECT_TRUE(aktiv.Checked());
    EXPECT_FALSE(erledigt.Checked());

    aktiv.click();
    erledigt.click();
    q.Post();
    // Reads the row with a separate statement, so the result comes from the server and not from
    // the rows held by q.
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT CONCAT(aktiv, '/', erledigt) FROM t_cbx WHERE id = 1"))
                  .toString(),
              QStringLiteral("0/1"));
    q.Next();
    EXPECT_FALSE(aktiv.Checked());
    EXPECT_TRUE(erledigt.Checked());
}

TEST_F(DBCheckBoxQueryTest, ReadOnlyQueryKeepsItsValue)
{
    q.LockType = ltReadOnly;
    q.Open();
    TDBCheckBox aktiv;
    aktiv.SetDataSource(&src);
    aktiv.SetDataField(QStringLiteral("aktiv"));
    aktiv.click();
    EXPECT_EQ(q.State(), dsBrowse);
    EXPECT_TRUE(aktiv.Checked());
    EXPECT_TRUE(q.FieldByName(QStringLiteral("aktiv")).AsBoolean());
}
