/*
 * Exercises the dataset classes through their public calls, from filtering, sorting and searching
 * to events, change state, typed conversion, derived fields and the links that keep controls
 * informed. Many tests load the same five records with fill() and read the visible rows back as ID
 * values with ids(), so the numbers in those expectations refer to that table. The remaining tests
 * build small tables of their own where other field types or key combinations are needed. A test
 * usually walks one dataset through several steps, so later expectations depend on the cursor
 * position, edit state and handlers left by earlier ones.
 */
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/sortkeys.h"
#include "support/fakeclock.h"
#include "support/printers.h"

#include <QDate>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// ID, Name, Ort, Betrag, istFertig
void fill(TMemTable& t)
{
    // Clearing drops stored field definitions but leaves calculated and lookup fields added
    // beforehand; CalculatedAndLookupFields counts 5 + 2 = 7 fields after this call.
    t.FieldDefs().Clear();
    t.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("Name"), ftString, 30);
    t.FieldDefs().Add(QStringLiteral("Ort"), ftString, 30);
    t.FieldDefs().Add(QStringLiteral("Betrag"), ftFloat);
    t.FieldDefs().Add(QStringLiteral("istFertig"), ftSmallint);
    t.CreateDataSet();
    // The values are chosen for their edge cases: "Meier" and "meier" differ in case alone, Berlin
    // occurs twice, record 4 has no Ort and record 5 no Betrag. Changing one of them shifts
    // expected ID lists in many tests.
    t.AppendRecord({1, QStringLiteral("Müller"), QStringLiteral("Berlin"), 10.5, 0});
    t.AppendRecord({2, QStringLiteral("Schulz"), QStringLiteral("Köln"), 2.0, 1});
    t.AppendRecord({3, QStringLiteral("Meier"), QStringLiteral("Berlin"), 3.0, 0});
    t.AppendRecord({4, QStringLiteral("meier"), NullVariant(), 7.0, 1});
    t.AppendRecord({5, QStringLiteral("Maier"), QStringLiteral("Hamburg"), NullVariant(), 0});
    // Callers rely on starting at ID 1, for example when they edit without moving first.
    t.First();
}

// Collects the IDs by walking the dataset itself, so the result reflects the active filter and
// sort order. The walk moves the cursor, and a bookmark brings it back; since navigation posts a
// pending edit, call this in browse state.
QList<int> ids(TDataSet& ds)
{
    QList<int> out;
    const TBookmark keep = ds.GetBookmark();
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName(QStringLiteral("ID")).AsInteger();
    // GotoBookmark throws for a record that is gone, hence the check; without a usable bookmark
    // the cursor stays where the walk ended.
    if (keep && ds.BookmarkValid(keep))
        ds.GotoBookmark(keep);
    return out;
}

// Counts notifications by kind, so a test can check both that one arrived and that no surplus one
// did.
class CountingLink : public TDataLink
{
public:
    // The states counter rises on entering and on leaving an edit, so one Edit with its Post adds
    // 2.
    int changes = 0, scrolls = 0, records = 0, states = 0;

protected:
    void DataSetChanged() override { ++changes; }
    void DataSetScrolled(int) override { ++scrolls; }
    void RecordChanged(TField*) override { ++records; }
    void EditingChanged() override { ++states; }
};

} // namespace

// Applies filter texts one after another to the same table and compares the visible IDs. A
// comparison with NULL does not match, whichever operator is used: "Ort <> 'Berlin'" yields 2 and
// 5 but not 4, and "Betrag < 3" leaves out 5.
TEST(DataSet, FilterTexts)
{
    struct Case
    {
        const char* filter;
        QList<int> expected;
        // Without this option texts compare by case, which is why UPPER(Name) is needed to find
        // both 3 and 4 in the other case with 'MEIER'.
        bool caseInsensitive = false;
    };
    // Both * and % act as wildcards in LIKE. Parentheses bind before AND: the two towns select 1,
    // 2 and 3, then istFertig = 0 removes 2 and leaves 1 and 3.
    const Case cases[] = {
        {"Ort = 'Berlin'", {1, 3}},
        {"Ort <> 'Berlin'", {2, 5}},
        {"Betrag > 5", {1, 4}},
        {"Betrag >= 7", {1, 4}},
        {"Betrag < 3", {2}},
        {"Betrag <= 3", {2, 3}},
        {"Name LIKE 'Sch*'", {2}},
        {"Name LIKE '%ier'", {3, 4, 5}},
        {"Ort = 'Berlin' AND Betrag > 5", {1}},
        {"Ort = 'Köln' OR Betrag < 4", {2, 3}},
        {"NOT (istFertig = 0)", {2, 4}},
        {"(Ort = 'Berlin' OR Ort = 'Köln') AND istFertig = 0", {1, 3}},
        {"UPPER(Name) = 'MEIER'", {3, 4}},
        {"Ort IS NULL", {4}},
        {"Betrag IS NULL", {5}},
        {"istFertig=0", {1, 3, 5}},
        {"Name = 'MEIER'", {3, 4}, true},
    };
    TMemTable t;
    fill(t);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // Filtering is switched off while options and text change, so the previous text is not
        // applied with the options of the next case.
        t.SetFiltered(false);
        t.SetFilterOptions(c.caseInsensitive ? TFilterOptions(TFilterOption::CaseInsensitive)
                                             : TFilterOptions());
        // The literals hold UTF-8 and one contains an umlaut, so a Latin-1 conversion would look
        // for the wrong town.
        t.SetFilter(QString::fromUtf8(c.filter));
        t.SetFiltered(true);
        EXPECT_EQ(ids(t), c.expected);
        // RecordCount follows the filter too: it gives the number of visible rows, not the five
        // stored ones.
        EXPECT_EQ(t.RecordCount(), c.expected.size());
    }
}

// A filter is not a snapshot: posted edits and new records are tested against it at once. The
// handler part then runs with an empty filter text, so that OnFilterRecord alone decides.
TEST(DataSet, FilterFollowsPostsAndOnFilterRecord)
{
    TMemTable t;
    fill(t);
    t.SetFilter(QStringLiteral("istFertig=0"));
    t.SetFiltered(true);
    ASSERT_EQ(t.FieldByName(QStringLiteral("ID")).AsInteger(), 1);
    t.Edit();
    t.FieldByName(QStringLiteral("istFertig")).SetAsInteger(1);
    t.Post();
    // Record 1 now has istFertig 1 and drops out of the view on Post, while record 6, appended
    // below with 0, joins it.
    EXPECT_EQ(ids(t), (QList<int>{3, 5}));
    t.AppendRecord({6, QStringLiteral("Neu"), QStringLiteral("Ulm"), 1.0, 0});
    EXPECT_EQ(ids(t), (QList<int>{3, 5, 6}));

    t.SetFiltered(false);
    t.SetFilter(QString());
    // The handler is given the dataset and reads fields by name, so those fields must deliver the
    // record under test. Of the IDs 1 to 6 it accepts 2, 4 and 6.
    t.OnFilterRecord = [](TDataSet& ds, bool& accept) {
        accept = ds.FieldByName(QStringLiteral("ID")).AsInteger() % 2 == 0;
    };
    t.SetFiltered(true);
    EXPECT_EQ(ids(t), (QList<int>{2, 4, 6}));
    // An expression without its right-hand side is refused as soon as it is set, here with
    // filtering switched on.
    EXPECT_THROW(t.SetFilter(QStringLiteral("Ort = ")), EDatabaseError);
}

// NULL sorts before other values when ascending and after them when descending, so record 5 starts
// "Betrag" and ends "Betrag DESC".
TEST(DataSet, SortOrders)
{
    struct Case
    {
        const char* sort;
        QList<int> expected;
    };
    // Semicolon and comma both separate keys, and a direction belongs to its own key. For
    // "istFertig;Betrag" the rows with 0 come first as 5 (NULL), 3 (3.0), 1 (10.5), then those
    // with 1 as 2 (2.0), 4 (7.0). An empty text returns to the order of insertion.
    const Case cases[] = {
        {"Betrag", {5, 2, 3, 4, 1}},
        {"Betrag DESC", {1, 4, 3, 2, 5}},
        {"istFertig;Betrag", {5, 3, 1, 2, 4}},
        {"istFertig DESC, Betrag ASC", {2, 4, 5, 3, 1}},
        {"istFertig ASC, ID DESC", {5, 3, 1, 4, 2}},
        {"", {1, 2, 3, 4, 5}},
    };
    TMemTable t;
    fill(t);
    // Starting away from the first row makes a cursor reset by sorting visible. ids() restores the
    // position, so the next case starts on ID 2 as well.
    t.Next(); // on ID 2
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sort);
        t.SetIndexFieldNames(QString::fromUtf8(c.sort));
        EXPECT_EQ(t.FieldByName(QStringLiteral("ID")).AsInteger(), 2) << "sorting keeps the current record";
        EXPECT_EQ(ids(t), c.expected);
    }
    // SetSort and SetIndexFieldNames work on the same setting, as IndexFieldNames() shows below.
    // The sort also applies to later records: 5.0 goes between 7.0 (ID 4) and 3.0 (ID 3).
    t.SetSort(QStringLiteral("Betrag DESC"));
    t.AppendRecord({6, QStringLiteral("Neu"), QStringLiteral("Ulm"), 5.0, 0});
    EXPECT_EQ(ids(t), (QList<int>{1, 4, 6, 3, 2, 5}));
    EXPECT_THROW(t.SetIndexFieldNames(QStringLiteral("Gibtsnicht")), EDatabaseError);
    // A refused sort text leaves the previous one in force.
    EXPECT_EQ(t.IndexFieldNames(), QStringLiteral("Betrag DESC"));
}

// A sort by texts orders exactly as comparing the values one by one does (collation keys made
// once per row stand in for the comparisons): umlauts, ß, case, blanks, digits and NULL; in a short
// list and in a long one, whose keys are made on several threads.
TEST(DataSet, TextSortOrdersAsTheValuesCompare)
{
    // The list holds 20 values. The repeated NULL, and the null string beside the empty one, probe
    // how rows with equal or nearly equal keys are ordered.
    const QVariantList someNames{QStringLiteral("Müller"),
                                 QStringLiteral("Muller"),
                                 QStringLiteral("Mueller"),
                                 QStringLiteral("müller"),
                                 NullVariant(),
                                 QStringLiteral("Maß"),
                                 QStringLiteral("Mass"),
                                 QStringLiteral("Masse"),
                                 QString(),
                                 QStringLiteral(""),
                                 QStringLiteral(" Anna"),
                                 QStringLiteral("Ärger"),
                                 QStringLiteral("Arger"),
                                 QStringLiteral("Zoë"),
                                 QStringLiteral("Öztürk"),
                                 QStringLiteral("Oz"),
                                 QStringLiteral("10 Adler"),
                                 QStringLiteral("9 Adler"),
                                 QStringLiteral("ÄRGER"),
                                 NullVariant()};
    const QVariantList towns{QStringLiteral("Köln"), QStringLiteral("Koeln"), NullVariant(),
                             QStringLiteral("Berlin")};
    // One copy gives 20 rows and 1700 copies give 34000, which covers the short and the long way
    // of making keys.
    for (const int copies : {1, 1700}) {
        SCOPED_TRACE(copies);
        QVariantList names;
        for (int c = 0; c < copies; ++c)
            names << someNames;
        QVariantList orte;
        TMemTable t;
        t.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        t.FieldDefs().Add(QStringLiteral("Name"), ftString, 30);
        t.FieldDefs().Add(QStringLiteral("Ort"), ftString, 30);
        t.CreateDataSet();
        for (int i = 0; i < names.size(); ++i) {
            orte << towns[i % towns.size()];
            // The ID equals the row's index in names and orte, so the IDs read back can be
            // compared directly with a list of sorted indices.
            t.AppendRecord({i, names[i], orte[i]});
        }
        for (const QString& sort :
             {QStringLiteral("Name"), QStringLiteral("Name DESC"), QStringLiteral("Ort DESC;Name")}) {
            SCOPED_TRACE(sort.toStdString());
            const QList<TSortKey> keys = ParseSortSpec(sort);
            // The reference starts in append order and is sorted stably, so rows with equal keys
            // must keep their append order in the dataset as well. With 1700 copies of every name
            // such ties are plentiful.
            QList<int> expected;
            for (int i = 0; i < names.size(); ++i)
                expected << i;
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                for (const TSortKey& k : keys) {
                    // The three sort texts use Name and Ort alone, so a key that is not Name must
                    // be Ort. A further column in those texts needs a branch here.
                    const QVariantList& column = k.Field == QLatin1String("Name") ? names : orte;
                    const int c = CompareVariants(column[a], column[b], k.CaseInsensitive);
                    // The first differing key decides. Descending turns the comparison round
                    // instead of reversing the finished list, which would also reverse the order
                    // of ties.
                    if (c != 0)
                        return k.Descending ? c > 0 : c < 0;
                }
                // Equal rows must compare as not less in both directions, as std::stable_sort
                // requires.
                return false;
            });
            t.SetIndexFieldNames(sort);
            EXPECT_EQ(ids(t), expected);
        }
    }
}

// Parts run once each, on threads of their own; an error of one part reaches the caller only after
// every part has ended, so no thread is left running over the caller's data.
TEST(DataSet, PartsOnThreadsEachRunOnceAndHandOnTheirError)
{
    // Atomics can be neither copied nor moved, so the vector gets its full size at construction;
    // the counters start at zero.
    std::vector<std::atomic<int>> runs(6);
    RunParts(runs.size(), [&](size_t t) { ++runs[t]; });
    for (const auto& r : runs)
        EXPECT_EQ(r.load(), 1);
    std::atomic<int> ended{0};
    EXPECT_THROW(RunParts(4,
                          [&](size_t t) {
                              if (t == 2)
                                  throw EDatabaseError(QStringLiteral("Teil 2"));
                              // The delay keeps the other three parts busy after part 2 has
                              // thrown. If RunParts came back early, ended would still be below 3
                              // and the threads would be using a local variable of this test.
                              std::this_thread::sleep_for(std::chrono::milliseconds(20));
                              ++ended;
                          }),
                 EDatabaseError);
    // Four parts less the one that throws before counting gives 3.
    EXPECT_EQ(ended.load(), 3);
}

// Locate moves the cursor to the first match and reports whether there was one, while Lookup
// returns values and leaves the cursor alone.
TEST(DataSet, LocateAndLookup)
{
    TMemTable t;
    fill(t);
    struct Case
    {
        // Several field names are separated by semicolons and take a list of values in the same
        // order; a single field takes the bare value.
        QString fields;
        QVariant values;
        TLocateOptions options;
        int expectedId; // 0: not found
    };
    // Without options case and full length count: "meier" finds 4 and "Mei" finds nothing.
    // Ignoring case, "MEIER" stops at 3, the earlier of two matches. An empty variant finds the
    // NULL in record 4, the integer 3 matches the float 3.0, the text "2" matches a number, and
    // "zwei" is simply not found instead of raising a conversion error.
    const Case cases[] = {
        {QStringLiteral("Name"), QStringLiteral("meier"), {}, 4},
        {QStringLiteral("Name"), QStringLiteral("MEIER"), loCaseInsensitive, 3},
        {QStringLiteral("Name"), QStringLiteral("Mü"), loPartialKey, 1},
        {QStringLiteral("Name"), QStringLiteral("mai"), loPartialKey | loCaseInsensitive, 5},
        {QStringLiteral("Name"), QStringLiteral("mai"), loPartialKey, 0},
        {QStringLiteral("Name"), QStringLiteral("Mei"), {}, 0},
        {QStringLiteral("Ort;istFertig"), QVariantList{QStringLiteral("Berlin"), 0}, {}, 1},
        {QStringLiteral("Name;istFertig"), QVariantList{QStringLiteral("meier"), 1}, loCaseInsensitive, 4},
        {QStringLiteral("Ort"), QVariant(), {}, 4},
        {QStringLiteral("Betrag"), 3, {}, 3},
        {QStringLiteral("ID"), QStringLiteral("2"), {}, 2},
        {QStringLiteral("ID"), QStringLiteral("zwei"), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.toStdString() + " " + c.values.toString().toStdString());
        // Starting on the last record shows that the search covers the whole table, not just the
        // rows after the cursor.
        t.Last();
        const bool found = t.Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.expectedId != 0);
        EXPECT_EQ(t.FieldByName(QStringLiteral("ID")).AsInteger(), c.expectedId ? c.expectedId : 5)
            << "a failed search stays on the current record";
    }
    t.First();
    // One result field gives its plain value, two give a list in the order named, and a missing
    // key gives an invalid variant.
    EXPECT_EQ(t.Lookup(QStringLiteral("ID"), 3, QStringLiteral("Name")).toString(), QStringLiteral("Meier"));
    EXPECT_EQ(t.Lookup(QStringLiteral("ID"), 3, QStringLiteral("Name;Ort")).toList().value(1).toString(),
              QStringLiteral("Berlin"));
    EXPECT_FALSE(t.Lookup(QStringLiteral("ID"), 99, QStringLiteral("Name")).isValid());
    EXPECT_EQ(t.RecNo(), 1) << "Lookup does not move";
}

// A bookmark belongs to a record, not to a position: it survives re-sorting and becomes invalid
// once the record is deleted.
TEST(DataSet, BookmarksRecNoAndNavigationEdges)
{
    TMemTable t;
    fill(t);
    EXPECT_TRUE(t.Bof());
    t.Prior();
    EXPECT_EQ(t.RecNo(), 1);
    t.SetRecNo(4);
    const TBookmark b = t.GetBookmark();
    t.Last();
    EXPECT_TRUE(t.Eof());
    t.Next();
    EXPECT_EQ(t.RecNo(), 5);
    // MoveBy returns the distance actually covered: from record 5 only four steps back are
    // possible, so -10 yields -4.
    EXPECT_EQ(t.MoveBy(-10), -4);
    EXPECT_TRUE(t.Bof());
    t.GotoBookmark(b);
    EXPECT_EQ(t.FieldByName(QStringLiteral("ID")).AsInteger(), 4);
    t.SetIndexFieldNames(QStringLiteral("ID DESC"));
    // In descending order the IDs run 5, 4, 3, 2, 1, so the current record, ID 4, is now at
    // position 2.
    EXPECT_EQ(t.RecNo(), 2);
    t.GotoBookmark(b);
    t.Delete();
    EXPECT_FALSE(t.BookmarkValid(b));
    EXPECT_THROW(t.GotoBookmark(b), EDatabaseError);
    t.Close();
    EXPECT_THROW(t.First(), EDatabaseError);
}

// Records the events of edit, post, append, cancel and delete in one list, so that missing, extra
// and misplaced events all show up.
TEST(DataSet, EventsInOrder)
{
    TMemTable t;
    QStringList log;
    // The returned handler keeps the name as a pointer and the log as a reference, so names must
    // be literals and the log must outlive the calls.
    auto logger = [&](const char* name) {
        return [&log, name](TDataSet&) { log << QString::fromLatin1(name); };
    };
    t.BeforeOpen = logger("BeforeOpen");
    t.AfterOpen = logger("AfterOpen");
    t.BeforeScroll = logger("BeforeScroll");
    t.AfterScroll = logger("AfterScroll");
    t.BeforeEdit = logger("BeforeEdit");
    t.AfterEdit = logger("AfterEdit");
    t.BeforeInsert = logger("BeforeInsert");
    t.AfterInsert = logger("AfterInsert");
    // Runs inside the insert, between BeforeScroll and AfterInsert, and may set defaults there
    // without the record counting as modified.
    t.OnNewRecord = [&](TDataSet& ds) {
        log << QStringLiteral("OnNewRecord");
        ds.FieldByName(QStringLiteral("istFertig")).SetAsInteger(0);
    };
    t.BeforePost = logger("BeforePost");
    t.AfterPost = logger("AfterPost");
    t.BeforeCancel = logger("BeforeCancel");
    t.AfterCancel = logger("AfterCancel");
    t.BeforeDelete = logger("BeforeDelete");
    t.AfterDelete = logger("AfterDelete");
    fill(t);
    // fill() has already raised open, insert, post and scroll events, which would otherwise
    // precede the expected ones.
    log.clear();

    t.Edit();
    t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("x"));
    t.Post();
    t.Append();
    EXPECT_FALSE(t.Modified()) << "values set by OnNewRecord do not count as a change";
    EXPECT_EQ(t.FieldByName(QStringLiteral("istFertig")).AsInteger(), 0);
    t.Cancel();
    t.Delete();
    // The list reads in groups of 2 for Edit, 2 for Post, 5 for Append, 3 for Cancel and 4 for
    // Delete. Cancelling an insert ends with AfterScroll because the cursor returns to an existing
    // record.
    EXPECT_EQ(log, QStringList({"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeInsert",
                                "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforeCancel",
                                "AfterCancel", "AfterScroll", "BeforeDelete", "BeforeScroll", "AfterDelete",
                                "AfterScroll"}));

    // A failing BeforePost keeps the record in edit state.
    t.BeforePost = [](TDataSet&) { Abort(); };
    t.Edit();
    t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("y"));
    EXPECT_THROW(t.Post(), EAbort);
    EXPECT_EQ(t.State(), dsEdit);
    // The aborting handler is still set, so another Post would fail as well; Cancel is what ends
    // this edit and drops the "y".
    t.Cancel();
    EXPECT_NE(t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("y"));
}

// Next stores the edit as an explicit Post would. Returning to the first record reads the value
// back from the stored row rather than from the edit.
TEST(DataSet, NavigationPostsAPendingEdit)
{
    TMemTable t;
    fill(t);
    t.Edit();
    t.FieldByName(QStringLiteral("Ort")).SetAsString(QStringLiteral("Bonn"));
    t.Next();
    EXPECT_EQ(t.State(), dsBrowse);
    t.First();
    EXPECT_EQ(t.FieldByName(QStringLiteral("Ort")).AsString(), QStringLiteral("Bonn"));
}

// OldValue and NewValue tell three cases apart: no value assigned, assigned NULL, and an actual
// value.
TEST(DataSet, OldAndNewValues)
{
    TClientDataSet t;
    fill(t);
    // Appended rows count as pending inserts, and new records have no old values. Merging makes
    // the five rows the baseline from which OldValue is taken.
    t.MergeChangeLog();
    TField& ort = t.FieldByName(QStringLiteral("Ort"));
    t.Edit();
    ort.SetAsString(QStringLiteral("Bonn"));
    EXPECT_EQ(ort.OldValue().toString(), QStringLiteral("Berlin"));
    EXPECT_EQ(ort.NewValue().toString(), QStringLiteral("Bonn"));
    t.Post();
    // The posted "Bonn" is itself still a pending change, so a second edit reports "Berlin" from
    // the baseline, not "Bonn".
    t.Edit();
    ort.SetAsString(QStringLiteral("Trier"));
    EXPECT_EQ(ort.OldValue().toString(), QStringLiteral("Berlin")) << "the value before the pending change";
    t.Cancel();
    t.Append();
    EXPECT_FALSE(VarIsAssigned(ort.OldValue())) << "a new record has no old values";
    // Clearing is a change too: NewValue becomes an assigned NULL, which differs from a field that
    // was not touched.
    ort.Clear();
    EXPECT_TRUE(VarIsAssigned(ort.NewValue()));
    EXPECT_TRUE(ort.NewValue().isNull());
    t.Cancel();
    // Record 4 is stored with a NULL Ort, so its old value is assigned and null, unlike that of
    // the new record above.
    t.SetRecNo(4);
    EXPECT_TRUE(VarIsAssigned(ort.OldValue()));
    EXPECT_TRUE(ort.OldValue().isNull());
}

// Runs all conversions within one unposted record. Texts follow German notation, with a decimal
// comma and dates as day.month.year, and a text that does not fit the field's type raises
// EConvertError.
TEST(DataSet, TypedAccessAndConversions)
{
    TMemTable t;
    t.FieldDefs().Add(QStringLiteral("I"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("F"), ftFloat);
    t.FieldDefs().Add(QStringLiteral("D"), ftDate);
    t.FieldDefs().Add(QStringLiteral("DT"), ftDateTime);
    t.FieldDefs().Add(QStringLiteral("B"), ftBoolean);
    t.FieldDefs().Add(QStringLiteral("S"), ftString, 20);
    t.CreateDataSet();
    t.Append();
    TField& i = t.FieldByName(QStringLiteral("I"));
    TField& f = t.FieldByName(QStringLiteral("F"));
    TField& d = t.FieldByName(QStringLiteral("D"));
    TField& dt = t.FieldByName(QStringLiteral("DT"));
    TField& b = t.FieldByName(QStringLiteral("B"));
    TField& s = t.FieldByName(QStringLiteral("S"));
    EXPECT_THROW(i.SetAsString(QStringLiteral("abc")), EConvertError);
    EXPECT_THROW(d.SetAsString(QStringLiteral("32.13.2020")), EConvertError);
    // Surrounding blanks are ignored, and an empty text stores NULL rather than 0.
    i.SetAsString(QStringLiteral(" 42 "));
    EXPECT_EQ(i.AsInteger(), 42);
    EXPECT_EQ(i.AsString(), QStringLiteral("42"));
    i.SetAsString(QString());
    EXPECT_TRUE(i.IsNull());
    f.SetAsString(QStringLiteral("1,25"));
    EXPECT_DOUBLE_EQ(f.AsFloat(), 1.25);
    EXPECT_EQ(f.AsString(), QStringLiteral("1,25"));
    EXPECT_EQ(f.AsInteger(), 1);
    // Date values count days, with the time as a fraction: 36526 is 2000-01-01 and .75 of a day is
    // 18:00. A date field drops the fraction, while the date-time field below keeps it.
    d.SetAsDateTime(36526.75); // 2000-01-01 18:00
    EXPECT_EQ(d.Value().toDate(), QDate(2000, 1, 1));
    EXPECT_DOUBLE_EQ(d.AsDateTime(), 36526.0);
    dt.SetAsDateTime(36526.75);
    EXPECT_EQ(dt.AsString(), QStringLiteral("01.01.2000 18:00:00"));
    EXPECT_DOUBLE_EQ(dt.AsDateTime(), 36526.75);
    // A text without a time gives midnight, and midnight is left out when the value is shown.
    dt.SetAsString(QStringLiteral("24.12.2020"));
    EXPECT_EQ(dt.AsString(), QStringLiteral("24.12.2020"));
    // NaN stands for "no date" and becomes NULL instead of being stored.
    dt.SetAsDateTime(std::nan(""));
    EXPECT_TRUE(dt.IsNull());
    b.SetAsInteger(1);
    EXPECT_TRUE(b.AsBoolean());
    EXPECT_EQ(b.AsString(), QStringLiteral("True"));
    s.SetAsBoolean(false);
    EXPECT_EQ(s.AsString(), QStringLiteral("False"));
    s.SetAsInteger(7);
    EXPECT_EQ(s.AsInteger(), 7);
    s.SetAsString(QStringLiteral("x"));
    EXPECT_THROW(s.AsInteger(), EConvertError);
    t.Cancel();
    // The field reference stays usable after Cancel, but writing needs an edit or insert in
    // progress.
    EXPECT_THROW(s.SetAsString(QStringLiteral("nicht im Editiermodus")), EDatabaseError);
}

// Follows a derived value from lookup to calculated field to filter: Ort finds Land in the other
// dataset, and OnCalcFields builds Anzeige from Name and Land.
TEST(DataSet, CalculatedAndLookupFields)
{
    // The lookup field refers to this dataset by pointer, so it is declared before t and therefore
    // destroyed after it.
    TClientDataSet orte;
    orte.FieldDefs().Add(QStringLiteral("Ort"), ftString, 30);
    orte.FieldDefs().Add(QStringLiteral("Land"), ftString, 30);
    orte.CreateDataSet();
    orte.AppendRecord({QStringLiteral("Berlin"), QStringLiteral("BE")});
    orte.AppendRecord({QStringLiteral("Köln"), QStringLiteral("NW")});

    TMemTable t;
    int calcRuns = 0;
    t.AddCalcField(QStringLiteral("Anzeige"), ftString, 60);
    t.AddLookupField(QStringLiteral("Land"), ftString, 30, QStringLiteral("Ort"), &orte,
                     QStringLiteral("Ort"), QStringLiteral("Land"));
    // The handler reads Land, so lookup fields must be resolved before it runs. Writing Anzeige is
    // possible without an Edit because the dataset is in dsCalcFields for the duration.
    t.OnCalcFields = [&](TDataSet& ds) {
        ++calcRuns;
        EXPECT_EQ(ds.State(), dsCalcFields);
        ds.FieldByName(QStringLiteral("Anzeige"))
            .SetAsString(ds.FieldByName(QStringLiteral("Name")).AsString() + QStringLiteral(" / ") +
                         ds.FieldByName(QStringLiteral("Land")).AsString());
    };
    fill(t);
    ASSERT_EQ(t.FieldCount(), 7);
    // The added fields come after the stored ones although they were added first, so positional
    // access still starts at ID.
    EXPECT_EQ(t.Fields(0).FieldName(), QStringLiteral("ID"));
    EXPECT_EQ(t.FieldByName(QStringLiteral("Anzeige")).FieldKind(), fkCalculated);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Anzeige")).AsString(), QStringLiteral("Müller / BE"));
    t.Next();
    EXPECT_EQ(t.FieldByName(QStringLiteral("Land")).AsString(), QStringLiteral("NW"));
    t.SetRecNo(4);
    // Record 4 has no Ort, and a NULL key finds nothing.
    EXPECT_TRUE(t.FieldByName(QStringLiteral("Land")).IsNull());
    // Changing a field recalculates during the edit.
    t.Edit();
    t.FieldByName(QStringLiteral("Ort")).SetAsString(QStringLiteral("Köln"));
    EXPECT_EQ(t.FieldByName(QStringLiteral("Anzeige")).AsString(), QStringLiteral("meier / NW"));
    t.Post();
    // RowDisplayText counts rows from 0, so row 3 is the record at RecNo 4.
    EXPECT_EQ(t.RowDisplayText(3, t.FieldByName(QStringLiteral("Land"))), QStringLiteral("NW"));
    // Calculated fields can be filtered on.
    t.SetFilter(QStringLiteral("Land = 'NW'"));
    t.SetFiltered(true);
    // Record 2 was in Köln from the start, and record 4 has been since the edit above.
    EXPECT_EQ(ids(t), (QList<int>{2, 4}));
    // The state check sits inside the handler and would pass unnoticed if the handler did not run
    // at all.
    EXPECT_GT(calcRuns, 0);
}

// A calculated field that shows a row's change state (a "*" on rows not yet written) loses it when
// the changes are merged after they were written, in the field and in the grid's reading of a row.
TEST(DataSet, ACalculatedChangeMarkGoesWhenTheChangesAreMerged)
{
    TClientDataSet t;
    t.AddCalcField(QStringLiteral("Stand"), ftString, 1);
    t.OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Stand"))
            .SetAsString(ds.UpdateStatus() == usUnmodified ? QString() : QStringLiteral("*"));
    };
    fill(t);
    // The five appended rows would otherwise count as inserted and carry the mark from the start.
    t.MergeChangeLog();
    const TField& stand = t.FieldByName(QStringLiteral("Stand"));
    EXPECT_EQ(stand.AsString(), QString());
    t.Edit();
    t.FieldByName(QStringLiteral("Ort")).SetAsString(QStringLiteral("Potsdam"));
    t.Post();
    t.AppendRecord({6, QStringLiteral("Ott"), QStringLiteral("Bonn"), 1.0, 0});
    EXPECT_EQ(t.RowDisplayText(0, stand), QStringLiteral("*"));
    EXPECT_EQ(stand.AsString(), QStringLiteral("*"));
    // Merging changes no stored field, yet UpdateStatus, and with it the handler's result, becomes
    // different. Values calculated earlier must therefore be discarded here, both for the current
    // record and for rows read by RowDisplayText.
    t.MergeChangeLog();
    EXPECT_EQ(t.RowDisplayText(0, stand), QString());
    EXPECT_EQ(stand.AsString(), QString());
}

// Checks how many notifications reach a link and the data source, that DisableControls holds them
// back, and that a link can hand over text of its own before a post.
TEST(DataSet, DataLinksAndDisableControls)
{
    TMemTable t;
    fill(t);
    TDataSource src(&t);
    CountingLink link;
    link.SetDataSource(&src);
    int dataChanges = 0;
    src.OnDataChange = [&](TDataSource&, TField*) { ++dataChanges; };
    // Attaching the link raises notifications of its own, which are removed here. The other two
    // counters are not reset, so the checks below also show that attaching left them at 0.
    link.changes = link.scrolls = 0;

    t.Next();
    EXPECT_EQ(link.scrolls, 1);
    t.Edit();
    EXPECT_EQ(link.states, 1);
    t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("z"));
    EXPECT_EQ(link.records, 1);
    t.Post();
    EXPECT_EQ(link.states, 2);

    // The sum is compared because re-enabling may report either a change or a scroll; what matters
    // is that exactly one arrives.
    const int before = link.changes + link.scrolls;
    const int dataBefore = dataChanges;
    // Disabling nests: after two calls the first EnableControls changes nothing, and the second
    // sends one notification in place of those for the whole loop.
    t.DisableControls();
    t.DisableControls();
    EXPECT_TRUE(t.ControlsDisabled());
    for (t.First(); !t.Eof(); t.Next()) {
    }
    t.EnableControls();
    EXPECT_TRUE(t.ControlsDisabled());
    EXPECT_EQ(link.changes + link.scrolls, before);
    t.EnableControls();
    EXPECT_FALSE(t.ControlsDisabled());
    EXPECT_EQ(link.changes + link.scrolls, before + 1);
    EXPECT_EQ(dataChanges, dataBefore + 1);

    // A link's pending edit reaches the record before the post.
    struct EditLink : TDataLink
    {
        QString pending;
        // Post calls this before storing the record, while the dataset can still be written. With
        // nothing pending it leaves the field as it is.
        void UpdateData() override
        {
            if (!pending.isEmpty())
                DataSet()->FieldByName(QStringLiteral("Ort")).SetAsString(pending);
        }
    } editor;
    editor.SetDataSource(&src);
    ASSERT_TRUE(editor.Edit());
    editor.pending = QStringLiteral("Essen");
    t.Post();
    EXPECT_EQ(t.FieldByName(QStringLiteral("Ort")).AsString(), QStringLiteral("Essen"));
    // Without AutoEdit a link cannot start an edit through its source.
    src.AutoEdit = false;
    EXPECT_FALSE(editor.Edit());
}

// Follows one field through the link a control uses: shown holds what the control would display,
// and typed is what it would write back.
TEST(DataSet, FieldDataLinkShowsAndWritesItsField)
{
    TMemTable t;
    TDataSource src(&t);
    TFieldDataLink link;
    QString shown;
    QString typed;
    // Field() is null while the dataset is closed, and the handler also runs then, so the check is
    // needed.
    link.OnDataChange = [&](TFieldDataLink& l) {
        shown = l.Field() ? l.Field()->AsString() : QStringLiteral("-");
    };
    link.OnUpdateData = [&](TFieldDataLink& l) { l.Field()->SetAsString(typed); };
    link.SetDataSource(&src);
    link.SetFieldName(QStringLiteral("Ort"));
    EXPECT_EQ(shown, QStringLiteral("-"));
    // The link was set up by name on a closed dataset; opening it binds the field, and fill() ends
    // on the first record, Berlin.
    fill(t);
    EXPECT_EQ(shown, QStringLiteral("Berlin"));
    t.Next();
    EXPECT_EQ(shown, QStringLiteral("Köln"));

    // The control starts an edit, types, and the post takes its text.
    ASSERT_TRUE(link.Edit());
    typed = QStringLiteral("Kassel");
    // Tells the link that the control holds text the record lacks; the flag must be false again
    // once the post has taken it over.
    link.Modified = true;
    t.Post();
    EXPECT_EQ(t.FieldByName(QStringLiteral("Ort")).AsString(), QStringLiteral("Kassel"));
    EXPECT_EQ(shown, QStringLiteral("Kassel"));
    EXPECT_FALSE(link.Modified);

    // A change of another field leaves the control alone; a cancel shows the stored value again.
    t.Edit();
    // Emptying the text makes a needless refresh visible, since the handler would fill it again.
    shown.clear();
    t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("x"));
    EXPECT_TRUE(shown.isEmpty());
    t.FieldByName(QStringLiteral("Ort")).SetAsString(QStringLiteral("Gera"));
    EXPECT_EQ(shown, QStringLiteral("Gera"));
    t.Cancel();
    EXPECT_EQ(shown, QStringLiteral("Kassel"));

    // Moving to another open dataset binds the field of that dataset.
    TMemTable other;
    fill(other);
    TDataSource otherSrc(&other);
    link.SetDataSource(&otherSrc);
    // Both datasets have a field called Ort, so the addresses are compared to show that the link
    // did not keep the one from t.
    EXPECT_EQ(link.Field(), &other.FieldByName(QStringLiteral("Ort")));
    EXPECT_EQ(shown, QStringLiteral("Berlin"));
    // other and otherSrc are destroyed before link, whereas src outlives it. The link must also be
    // back on t for the Close below to matter.
    link.SetDataSource(&src);

    t.Close();
    EXPECT_EQ(link.Field(), nullptr);
}

// Both key parts must match. The combinations share values in either part, so a search by one key
// alone would return the wrong number or find one where NULL is expected.
TEST(DataSet, LookupFieldWithTwoKeyFields)
{
    TMemTable ik;
    ik.FieldDefs().Add(QStringLiteral("IK_lfd"), ftSmallint);
    ik.FieldDefs().Add(QStringLiteral("Standort_ID"), ftInteger);
    ik.FieldDefs().Add(QStringLiteral("IK_Nummer"), ftString, 9);
    ik.CreateDataSet();
    ik.AppendRecord({1, 1, QStringLiteral("510000001")});
    ik.AppendRecord({1, 2, QStringLiteral("510000002")});
    ik.AppendRecord({2, 1, QStringLiteral("510000003")});

    TMemTable rezept;
    rezept.FieldDefs().Add(QStringLiteral("IK_lfd"), ftSmallint);
    rezept.FieldDefs().Add(QStringLiteral("StandortID"), ftInteger);
    // Key fields pair up by position, not by name: StandortID here belongs to Standort_ID there.
    rezept.AddLookupField(QStringLiteral("IK"), ftString, 9, QStringLiteral("IK_lfd;StandortID"), &ik,
                          QStringLiteral("IK_lfd;Standort_ID"), QStringLiteral("IK_Nummer"));
    rezept.CreateDataSet();
    // The two values fill the stored fields, and IK is looked up. Keys 1 and 2 give 510000002, 2
    // and 1 give 510000003, and 2 and 2 have no match.
    rezept.AppendRecord({1, 2});
    rezept.AppendRecord({2, 1});
    rezept.AppendRecord({2, 2});
    rezept.First();
    EXPECT_EQ(rezept.FieldByName(QStringLiteral("IK")).AsString(), QStringLiteral("510000002"));
    rezept.Next();
    EXPECT_EQ(rezept.FieldByName(QStringLiteral("IK")).AsString(), QStringLiteral("510000003"));
    rezept.Next();
    EXPECT_TRUE(rezept.FieldByName(QStringLiteral("IK")).IsNull());
}

// OnGetText and OnSetText come between the stored value and the text shown or typed, both for the
// current record and for other rows being painted.
TEST(DataSet, TextHandlersShapeShownAndTypedTexts)
{
    TMemTable t;
    fill(t);
    TField& ort = t.FieldByName(QStringLiteral("Ort"));
    TField& betrag = t.FieldByName(QStringLiteral("Betrag"));
    // Empty places show "---"; the amount is hidden for finished rows, read from the row shown.
    ort.OnGetText = [](TField& f, QString& text, bool displayText) {
        if (displayText && f.IsNull())
            text = QStringLiteral("---");
    };
    // The handler reads a second field through the dataset, so while row 1 is painted istFertig
    // must come from row 1 and not from the current record.
    betrag.OnGetText = [](TField& f, QString& text, bool) {
        if (f.DataSet()->FieldByName(QStringLiteral("istFertig")).AsInteger() == 1)
            text.clear();
    };
    QStringList typed;
    // This handler replaces the default storing, so it must write the value itself. It uses
    // SetAsString, which does not call the handler again: typed ends with one entry.
    ort.OnSetText = [&](TField& f, const QString& text) {
        typed << text;
        f.SetAsString(text.trimmed().toUpper());
    };

    struct Case
    {
        int row;
        const char* ort;
        const char* betrag;
    };
    // Rows 1 and 3 hide their amount because istFertig is 1, whereas row 4 shows none because its
    // Betrag is NULL.
    const Case cases[] = {{0, "Berlin", "10,5"}, {1, "Köln", ""}, {3, "---", ""}, {4, "Hamburg", ""}};
    t.SetRecNo(3); // the current record (row 2) is not among the painted rows
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(t.RowDisplayText(c.row, ort), QString::fromUtf8(c.ort));
        EXPECT_EQ(t.RowDisplayText(c.row, betrag), QString::fromUtf8(c.betrag));
    }
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_EQ(betrag.DisplayText(), QStringLiteral("3")) << "the current row after painting others";

    t.SetRecNo(4);
    EXPECT_EQ(ort.DisplayText(), QStringLiteral("---"));
    EXPECT_EQ(ort.Text(), QString()) << "the edit text of an empty field stays empty";
    t.Edit();
    ort.SetText(QStringLiteral(" essen "));
    t.Post();
    EXPECT_EQ(typed, QStringList{QStringLiteral(" essen ")});
    EXPECT_EQ(ort.AsString(), QStringLiteral("ESSEN"));
    // Without a handler SetText stores the text as typed, hence "Gera" and not "GERA".
    ort.OnSetText = nullptr;
    t.Edit();
    ort.SetText(QStringLiteral("Gera"));
    t.Post();
    EXPECT_EQ(ort.AsString(), QStringLiteral("Gera"));
}

// The text typed into a date or time field (a text edit, a grid cell's text) is read by the entry
// rule of every date field, from the value the field holds or from today (now for a time) when it
// is empty: never as a time of 30.12.1899, and a text that is no date by the rule is refused in
// German with the value kept.
TEST(DataSet, TheTypedTextOfADateOrTimeFieldFollowsTheEntryRule)
{
    // Fixes today at 20.05.2026 and the time at 14:25:30, from which empty fields take their
    // missing parts.
    const FakeClock clock(2026, 5, 20, 14, 25, 30);
    const QVariant filled[] = {QDate(2024, 3, 5), QTime(8, 40, 59),
                               QDateTime(QDate(2024, 3, 5), QTime(10, 15))};
    // Missing parts come from the held value: "12" on 05.03.2024 gives 12.03.2024, and "7" on
    // 08:40:59 gives 07:40:59. In an empty field they come from the clock, so "12" gives
    // 12.05.2026 and "7" gives 07:25:30. A date typed into a date-time field keeps the held 10:15,
    // but in an empty one the time is 00:00 and not the current time.
    const struct
    {
        TFieldType type;
        bool empty;
        const char* typed;
        QVariant stored; // invalid: refused
        const char* refusal = "";
    } cases[] = {
        {ftDate, false, "12", QDate(2024, 3, 12)},
        {ftDate, false, "7", QDate(2024, 3, 7)},
        {ftDate, false, "30011974", QDate(1974, 1, 30)},
        {ftDate, false, " 30.01.1974 ", QDate(1974, 1, 30)},
        {ftDate, false, "1.2.03", QDate(2003, 2, 1)},
        {ftDate, true, "12", QDate(2026, 5, 12)},
        {ftDate, true, "3006", QDate(2026, 6, 30)},
        {ftDate, false, "", NullVariant()},
        {ftDate, false, "31022024", {}, "„31.02.2024“ ist kein gültiges Datum."},
        {ftDate, false, "12:30", {}, "„12:30“ ist kein gültiges Datum."},
        {ftDate, false, "30.01.197415.06.1974", {}, "„30.01.197415.06.1974“ ist kein gültiges Datum."},
        {ftDate, false, "2024-01-30", {}, "„2024-01-30“ ist kein gültiges Datum."},
        {ftDate, false, "morgen", {}, "„morgen“ ist kein gültiges Datum."},
        {ftTime, false, "0915", QTime(9, 15, 59)},
        {ftTime, false, "09:15:00", QTime(9, 15)},
        {ftTime, false, "7", QTime(7, 40, 59)},
        {ftTime, true, "7", QTime(7, 25, 30)},
        {ftTime, false, "25:00", {}, "„25:00:59“ ist keine gültige Uhrzeit."},
        {ftDateTime, false, "30.01.2024", QDateTime(QDate(2024, 1, 30), QTime(10, 15))},
        {ftDateTime, false, "30.01.2024 08:05", QDateTime(QDate(2024, 1, 30), QTime(8, 5))},
        {ftDateTime, true, "30.01.2024", QDateTime(QDate(2024, 1, 30), QTime(0, 0))},
        {ftDateTime, false, "12", QDateTime(QDate(2024, 3, 12), QTime(10, 15))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.type)) + (c.empty ? " empty " : " filled ") + c.typed);
        // A new table for each case provides the field type and starting value, and the edit left
        // open by a refused text ends with it.
        TMemTable t;
        t.FieldDefs().Add(QStringLiteral("Wert"), c.type);
        t.CreateDataSet();
        // Picks the starting value from filled, whose order is date, time, date and time.
        const int kind = c.type == ftDate ? 0 : c.type == ftTime ? 1 : 2;
        t.AppendRecord({c.empty ? NullVariant() : filled[kind]});
        TField& field = t.FieldByName(QStringLiteral("Wert"));
        const QVariant before = field.Value();
        t.Edit();
        // Must come before the isNull() check below, because an invalid QVariant is null as well
        // and a refusal would pass for a cleared field.
        if (!c.stored.isValid()) {
            // Caught by hand rather than with EXPECT_THROW, so that the German message can be
            // compared too.
            try {
                field.SetText(QString::fromUtf8(c.typed));
                ADD_FAILURE() << "taken as " << field.AsString().toStdString();
            } catch (const EConvertError& e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.refusal));
            }
            EXPECT_EQ(field.Value(), before);
            continue;
        }
        field.SetText(QString::fromUtf8(c.typed));
        t.Post();
        if (c.stored.isNull())
            EXPECT_TRUE(field.IsNull());
        else
            EXPECT_EQ(field.Value(), c.stored);
    }
}

// A number's display format shapes the shown text only: editing starts from the plain number.
TEST(DataSet, ANumbersDisplayFormatShapesItsShownText)
{
    // The format also applies to rows painted by RowDisplayText. An empty amount stays empty, so
    // row 4 shows "" and not "0,00 EUR", while ID 1 becomes "001" through "000".
    TMemTable t;
    fill(t);
    TField& betrag = t.FieldByName(QStringLiteral("Betrag"));
    TField& id = t.FieldByName(QStringLiteral("ID"));
    betrag.DisplayFormat = QStringLiteral("#0.00 EUR");
    id.DisplayFormat = QStringLiteral("000");
    const struct
    {
        int row;
        const char* betrag;
        const char* id;
    } cases[] = {{0, "10,50 EUR", "001"}, {1, "2,00 EUR", "002"}, {4, "", "005"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(t.RowDisplayText(c.row, betrag), QString::fromUtf8(c.betrag));
        EXPECT_EQ(t.RowDisplayText(c.row, id), QString::fromUtf8(c.id));
    }
    t.First();
    EXPECT_EQ(betrag.DisplayText(), QStringLiteral("10,50 EUR"));
    EXPECT_EQ(betrag.Text(), QStringLiteral("10,5"));
    EXPECT_EQ(betrag.AsString(), QStringLiteral("10,5"));
}

// OnValidate can refuse a value by throwing; the field then falls back to what it held just
// before, and the edit goes on.
TEST(DataSet, RefusedValueIsNotKeptInTheRecord)
{
    TMemTable t;
    fill(t);
    TField& betrag = t.FieldByName(QStringLiteral("Betrag"));
    QVariant seen;
    // The handler runs with the new value already readable in the field, so a refusal has to take
    // it back. It notes the value before checking it, which is why seen holds -1 afterwards.
    betrag.OnValidate = [&](TField& f) {
        seen = f.Value();
        if (f.AsFloat() < 0)
            throw EDatabaseError(QStringLiteral("Betrag darf nicht negativ sein"));
    };
    t.Edit();
    betrag.SetAsFloat(20.0);
    EXPECT_THROW(betrag.SetAsFloat(-1.0), EDatabaseError);
    EXPECT_EQ(seen.toDouble(), -1.0) << "the handler sees the value being set";
    // The fallback is 20.0, set earlier in the same edit, and not the stored 10.5.
    EXPECT_EQ(betrag.AsFloat(), 20.0);
    t.Post();
    EXPECT_EQ(betrag.AsFloat(), 20.0);

    // A refused first value of a new row leaves the field empty.
    t.Append();
    t.FieldByName(QStringLiteral("ID")).SetAsInteger(9);
    EXPECT_THROW(betrag.SetAsFloat(-5.0), EDatabaseError);
    // The refused amount does not block the new record: it is posted with its ID and a NULL
    // Betrag.
    t.Post();
    EXPECT_TRUE(betrag.IsNull());
}
