/*
 * Drives bound labels, edits, memos, combo boxes, lookup boxes and radio groups with key and mouse
 * events and checks when input reaches the record. The tests fill in-memory tables, bind controls
 * through a data source and move the focus, because edits, memos and plain combo boxes hold their
 * text until they are left, or until Enter in the single-line ones, while lookup boxes and radio
 * groups write at once. The first change puts the record into edit; Post, Cancel, Escape or a
 * refused value then settles what field and control show. A button group without a field is tested
 * last.
 */
#include "platform/clientdataset.h"
#include "platform/datetime.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dbradiogroup.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window with the controls under test and a second edit to move the focus to.
struct Window
{
    // Becomes the parent of each control passed to add(), so the controls are deleted with it and
    // the tests keep plain pointers. Tests declare the Window after their tables, so the controls
    // go before the data they are bound to.
    QWidget window;
    // Bound to no field, so moving the focus here makes another control write without touching the
    // record itself.
    QLineEdit* other = nullptr;

    Window()
    {
        // Passing the widget to the constructor installs the layout; add() needs it, so this has
        // to come first.
        new QVBoxLayout(&window);
        other = add(new QLineEdit);
    }
    template <class W> W* add(W* w)
    {
        window.layout()->addWidget(w);
        return w;
    }
    void show()
    {
        window.show();
        // A widget gets the keyboard focus only inside the active window, and the tests depend on
        // the focus events.
        QApplication::setActiveWindow(&window);
    }
    static void focus(QWidget* w)
    {
        w->setFocus(Qt::TabFocusReason);
        // Lets work queued by the focus change finish before the caller checks its effect.
        QApplication::processEvents();
    }
};

// Types text key by key as a keyboard does, umlauts included.
void typeKeys(QWidget* w, const QString& text)
{
    // Qt's key codes for letters are those of the upper-case form: ö is sent with the code U+00D6,
    // which is Qt::Key_Odiaeresis, while the text of the event stays ö.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

// Kunden: ID, Name (string 10), Anzahl (integer), Betrag (float), Datum (date), Notiz (memo),
// Art (integer code), Ort_ID (integer key).
struct Kunden
{
    TMemTable ds;
    // Declared after ds, so it is built on a finished table and destroyed before it.
    TDataSource src{&ds};

    Kunden()
    {
        ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("Name"), ftString, 10);
        ds.FieldDefs().Add(QStringLiteral("Anzahl"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("Betrag"), ftFloat);
        ds.FieldDefs().Add(QStringLiteral("Datum"), ftDate);
        ds.FieldDefs().Add(QStringLiteral("Notiz"), ftMemo);
        ds.FieldDefs().Add(QStringLiteral("Art"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("Ort_ID"), ftInteger);
        ds.CreateDataSet();
        // The two rows differ in every column, so a control that fails to follow the cursor is
        // noticed. Their Ort_ID values 20 and 30 match rows of the Orte table further down.
        ds.AppendRecord(
            {1, QStringLiteral("Meier"), 3, 12.5, QDate(2024, 3, 5), QStringLiteral("eins"), 1, 20});
        ds.AppendRecord(
            {2, QStringLiteral("Schulz"), 7, 1.25, QDate(2023, 1, 2), QStringLiteral("zwei"), -1, 30});
        ds.First();
    }
    // Looks the field up in the current record, so the same call reads another row after Next().
    TField& F(const char* name) { return ds.FieldByName(QString::fromLatin1(name)); }
};

} // namespace

// A label on a calculated or lookup field follows the field it is computed from while the record
// is edited or inserted, not only after the post; a label whose value stays the same is left alone.
TEST(DBText, CalculatedFieldsFollowTheFieldTheyAreComputedFrom)
{
    TMemTable orte;
    orte.FieldDefs().Add(QStringLiteral("Ort_ID"), ftInteger);
    orte.FieldDefs().Add(QStringLiteral("Ort"), ftString, 30);
    orte.CreateDataSet();
    orte.AppendRecord({20, QStringLiteral("Dresden")});
    TMemTable t;
    TDataSource src{&t};
    t.FieldDefs().Add(QStringLiteral("Name"), ftString, 10);
    t.FieldDefs().Add(QStringLiteral("Geburt"), ftString, 8);
    t.FieldDefs().Add(QStringLiteral("Ort_ID"), ftInteger);
    t.AddCalcField(QStringLiteral("Calc_Geburt"), ftDate);
    t.AddLookupField(QStringLiteral("Ort"), ftString, 30, QStringLiteral("Ort_ID"), &orte,
                     QStringLiteral("Ort_ID"), QStringLiteral("Ort"));
    // Geburt holds a date as eight digits: "12031955" is parsed as 12 March 1955 and shown as
    // 12.03.1955. Text that is no valid date leaves the calculated field unset.
    t.OnCalcFields = [](TDataSet& ds) {
        const QDate d = QDate::fromString(ds.FieldByName(QStringLiteral("Geburt")).AsString(),
                                          QStringLiteral("ddMMyyyy"));
        if (d.isValid())
            ds.FieldByName(QStringLiteral("Calc_Geburt")).SetAsDateTime(FromQDate(d));
    };
    t.CreateDataSet();
    Window w;
    const auto label = [&](const char* field) {
        auto* text = w.add(new TDBText);
        text->SetDataSource(&src);
        text->SetDataField(QString::fromLatin1(field));
        return text;
    };
    TDBText* geburt = label("Calc_Geburt");
    TDBText* ort = label("Ort");
    int geburtChanges = 0;
    src.OnDataChange = [&](TDataSource&, TField* field) {
        // The field is null when a notification does not concern one particular field, so it is
        // tested before use.
        if (field && field->FieldName() == QLatin1String("Calc_Geburt"))
            ++geburtChanges;
    };
    // The insert pass must come first: the table starts empty, and the edit pass works on the row
    // that the first one posted.
    for (const bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "insert" : "edit");
        if (insert)
            t.Append();
        else
            t.Edit();
        t.FieldByName(QStringLiteral("Geburt"))
            .SetAsString(insert ? QStringLiteral("12031955") : QStringLiteral("01021970"));
        EXPECT_EQ(geburt->text(), insert ? QStringLiteral("12.03.1955") : QStringLiteral("01.02.1970"));
        // Key 20 exists in orte and gives Dresden. Key 21 does not, so the label must become empty
        // instead of keeping the old town.
        t.FieldByName(QStringLiteral("Ort_ID")).SetAsInteger(insert ? 20 : 21);
        EXPECT_EQ(ort->text(), insert ? QStringLiteral("Dresden") : QString());
        // Setting Geburt above has already raised the count, so it restarts here. Writing Name
        // must then report no change of Calc_Geburt, since its value stays the same.
        geburtChanges = 0;
        t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Müßig"));
        EXPECT_EQ(geburtChanges, 0);
        t.Post();
    }
}

TEST(DBEdit, TypedTextReachesEachKindOfFieldOnEnter)
{
    struct Case
    {
        const char* field;
        const char* shown;
        const char* typed;
        const char* stored;
    };
    // Shown and typed texts use the German forms: 12.5 appears as "12,5", and a typed "7,25" has
    // to be read back with the comma as decimal separator.
    const Case cases[] = {
        {"Name", "Meier", "Neumann", "Neumann"},
        {"Anzahl", "3", "42", "42"},
        {"Betrag", "12,5", "7,25", "7,25"},
        {"Datum", "05.03.2024", "24.12.2025", "24.12.2025"},
    };
    // Table and window are built anew for each case, so no pending edit carries over to the next
    // field.
    for (const Case& c : cases) {
        Kunden k;
        Window w;
        auto* edit = w.add(new TDBEdit);
        edit->SetDataSource(&k.src);
        edit->SetDataField(QString::fromLatin1(c.field));
        w.show();
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown)) << c.field;

        Window::focus(edit);
        edit->selectAll();
        typeKeys(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(k.ds.State(), dsEdit) << c.field << ": the first key puts the record into edit";
        EXPECT_EQ(k.F(c.field).AsString(), QString::fromUtf8(c.shown))
            << c.field << ": written only on Enter";
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(k.F(c.field).AsString(), QString::fromUtf8(c.stored)) << c.field;
        k.ds.Post();
        k.ds.Next();
        // Works because no typed text equals the second row's value, for example 42 against 7 for
        // Anzahl.
        EXPECT_NE(edit->text(), QString::fromUtf8(c.typed)) << c.field << ": the next record is shown";
    }
}

TEST(DBEdit, LeavingWritesAndEscapeRestores)
{
    Kunden k;
    Window w;
    auto* edit = w.add(new TDBEdit);
    edit->SetDataSource(&k.src);
    edit->SetDataField(QStringLiteral("Name"));
    // Room for the field's size in characters, two units each at most (CutToCharacters keeps the count).
    EXPECT_EQ(edit->maxLength(), 2 * 10) << "the field's size";
    edit->SetMaxLength(4);
    EXPECT_EQ(edit->maxLength(), 2 * 4);
    // Zero hands the limit back to the field's size, as the cut to ten characters at the end of
    // this test shows.
    edit->SetMaxLength(0);
    w.show();

    Window::focus(edit);
    edit->selectAll();
    typeKeys(edit, QStringLiteral("Xaver"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), QStringLiteral("Meier"));
    // After Escape nothing is pending, so leaving the edit must not write the discarded text.
    Window::focus(w.other);
    EXPECT_EQ(k.F("Name").AsString(), QStringLiteral("Meier"));

    Window::focus(edit);
    // Focus gained by Tab selects the whole text of a QLineEdit. Going to the end drops that
    // selection, so the keys are appended instead of replacing Meier.
    edit->end(false);
    // Meier already takes five of the ten characters, so only "-Lüde" still fits. The ü counts as
    // one character.
    typeKeys(edit, QStringLiteral("-Lüdenscheid")); // cut at the field's size
    Window::focus(w.other);
    EXPECT_EQ(k.F("Name").AsString(), QStringLiteral("Meier-Lüde"));
}

TEST(DBEdit, TextHandlersReadOnlyAndKeyFilter)
{
    Kunden k;
    // Adds the unit only to the display text; the edit text stays a bare number that can be typed
    // over. A null field keeps the text it was given.
    k.F("Anzahl").OnGetText = [](TField& f, QString& text, bool display) {
        if (!f.IsNull())
            text = display ? f.AsString() + QStringLiteral(" Stück") : f.AsString();
    };
    // The factor ten makes the handler visible: a typed 5 arrives as 50, which a direct write
    // could not produce.
    k.F("Anzahl").OnSetText = [](TField& f, const QString& text) {
        f.SetAsInteger(QString(text).remove(QStringLiteral(" Stück")).toInt() * 10);
    };
    Window w;
    auto* anzahl = w.add(new TDBEdit);
    anzahl->SetDataSource(&k.src);
    anzahl->SetDataField(QStringLiteral("Anzahl"));
    auto* text = w.add(new TDBText);
    text->SetDataSource(&k.src);
    text->SetDataField(QStringLiteral("Anzahl"));
    auto* name = w.add(new TDBEdit);
    name->SetDataSource(&k.src);
    name->SetDataField(QStringLiteral("Name"));
    // A filter that capitalises the first letter of an empty edit and drops digits.
    name->OnKeyPress = [](QObject* sender, QChar& key) {
        // A null character swallows the key.
        if (key.isDigit())
            key = QChar();
        else if (static_cast<QLineEdit*>(sender)->text().isEmpty())
            key = key.toUpper();
    };
    w.show();

    EXPECT_EQ(anzahl->text(), QStringLiteral("3 Stück")) << "display text while not focused";
    EXPECT_EQ(text->text(), QStringLiteral("3 Stück"));
    Window::focus(anzahl);
    EXPECT_EQ(anzahl->text(), QStringLiteral("3")) << "edit text while focused";
    anzahl->selectAll();
    typeKeys(anzahl, QStringLiteral("5"));
    Window::focus(name);
    EXPECT_EQ(k.F("Anzahl").AsInteger(), 50) << "written through OnSetText";
    EXPECT_EQ(text->text(), QStringLiteral("50 Stück"));

    name->selectAll();
    // The edit must be empty when the ö arrives, or the filter would not capitalise it. Then the 1
    // is dropped and the z passes unchanged, which gives "Öz".
    QTest::keyClick(name, Qt::Key_Backspace);
    typeKeys(name, QStringLiteral("ö1z"));
    QTest::keyClick(name, Qt::Key_Enter);
    EXPECT_EQ(k.F("Name").AsString(), QStringLiteral("Öz"));
    k.ds.Post();

    // Read-only by the control, by the field, or a disabled edit: typing changes nothing.
    for (int kind = 0; kind < 3; ++kind) {
        // Each pass switches on exactly one of the three obstacles and clears the other two.
        name->SetReadOnly(kind == 0);
        k.F("Name").ReadOnly = kind == 1;
        name->setEnabled(kind != 2);
        // Moving away and back loads the edit from the record again, so the check below starts
        // from the stored text.
        k.ds.Next();
        k.ds.First();
        Window::focus(name);
        typeKeys(name, QStringLiteral("abc"));
        EXPECT_EQ(k.ds.State(), dsBrowse) << kind;
        EXPECT_EQ(name->text(), QStringLiteral("Öz")) << kind;
    }
}

TEST(DBEdit, ARefusedValueKeepsTheOldOne)
{
    Kunden k;
    // Refuses names that begin with X by throwing, so the tests below can provoke a failed write
    // through typing alone.
    k.F("Name").OnValidate = [](TField& f) {
        if (f.AsString().startsWith(QLatin1Char('X')))
            throw EDatabaseError(QStringLiteral("Name ungültig"));
    };
    Window w;
    auto* edit = w.add(new TDBEdit);
    edit->SetDataSource(&k.src);
    edit->SetDataField(QStringLiteral("Name"));
    // Shares the Name field with the edit, so a refusal has to restore the old text in either
    // control.
    auto* memo = w.add(new TDBMemo);
    memo->SetDataSource(&k.src);
    memo->SetDataField(QStringLiteral("Name"));
    w.show();

    Window::focus(edit);
    edit->selectAll();
    typeKeys(edit, QStringLiteral("Xaver"));
    {
        ScriptedDialogs dialogs;
        // A refusal while the edit is being left ends in a message box instead of an exception to
        // the caller, so the answer is queued before the focus moves.
        dialogs.Answer(mrOk, "Name ungültig");
        Window::focus(w.other);
    }
    EXPECT_EQ(k.F("Name").AsString(), QStringLiteral("Meier"));
    EXPECT_EQ(edit->text(), QStringLiteral("Meier"));
    EXPECT_TRUE(edit->hasFocus()) << "the user stays in the edit";

    // The same through Enter, and through a post that collects the memo's pending text.
    typeKeys(edit, QStringLiteral("Xanten"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Name ungültig");
        QTest::keyClick(edit, Qt::Key_Return);
    }
    EXPECT_EQ(edit->text(), QStringLiteral("Meier"));
    Window::focus(memo);
    memo->selectAll();
    typeKeys(memo, QStringLiteral("Xylophon"));
    // The memo still has the focus and has written nothing yet. Post fetches its text first, so
    // the refusal surfaces here as an exception.
    EXPECT_THROW(k.ds.Post(), EDatabaseError);
    EXPECT_EQ(memo->Text(), QStringLiteral("Meier"));
    EXPECT_EQ(k.F("Name").AsString(), QStringLiteral("Meier"));
}

TEST(DBMemo, EnterStartsALineAndLeavingWrites)
{
    Kunden k;
    Window w;
    auto* memo = w.add(new TDBMemo);
    memo->SetDataSource(&k.src);
    memo->SetDataField(QStringLiteral("Notiz"));
    memo->MaxLength = 12;
    w.show();
    EXPECT_EQ(memo->Text(), QStringLiteral("eins"));

    Window::focus(memo);
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    typeKeys(memo, QStringLiteral("zwei drei vier"));
    // Return only adds a line in a memo, so the field is still unchanged.
    EXPECT_EQ(k.F("Notiz").AsString(), QStringLiteral("eins"));
    Window::focus(w.other);
    // The line break counts as one character: 4 for "eins", 1 for the break and 7 for "zwei dr"
    // make the limit of 12.
    EXPECT_EQ(k.F("Notiz").AsString(), QStringLiteral("eins\nzwei dr")) << "at most MaxLength characters";
    // Leaving has written the text to the field but not posted it, so Cancel brings both back to
    // the stored memo.
    k.ds.Cancel();
    EXPECT_EQ(memo->Text(), QStringLiteral("eins"));
}

TEST(DBComboBox, ChoiceAndTypedTextAreWrittenOnLeaving)
{
    Kunden k;
    Window w;
    auto* list = w.add(new TDBComboBox);
    list->SetStyle(csDropDownList);
    list->SetItems({QStringLiteral("Meier"), QStringLiteral("Schulz"), QStringLiteral("Weber")});
    list->SetDataSource(&k.src);
    list->SetDataField(QStringLiteral("Name"));
    auto* typed = w.add(new TDBComboBox);
    // The record's 3 is not among these items. An editable box must show it all the same, as text.
    typed->SetItems({QStringLiteral("1"), QStringLiteral("2")});
    typed->SetDataSource(&k.src);
    typed->SetDataField(QStringLiteral("Anzahl"));
    w.show();
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(typed->Text(), QStringLiteral("3"));

    Window::focus(list);
    // The key selects Schulz and starts the edit, but the field gets the name only when the focus
    // moves on.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(k.ds.State(), dsEdit);
    Window::focus(typed);
    EXPECT_EQ(k.F("Name").AsString(), QStringLiteral("Schulz"));
    typed->lineEdit()->selectAll();
    typeKeys(typed, QStringLiteral("12"));
    QTest::keyClick(typed, Qt::Key_Return);
    EXPECT_EQ(k.F("Anzahl").AsInteger(), 12);
    k.ds.Post();

    k.ds.Next();
    EXPECT_EQ(list->currentIndex(), 1);
    // Set after the post, with the second record showing Schulz. An accepted Down would move on to
    // Weber at index 2.
    k.F("Name").ReadOnly = true;
    Window::focus(list);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(k.ds.State(), dsBrowse) << "a read-only field is not changed by keys";
    EXPECT_EQ(list->currentIndex(), 1);
}

namespace {

// The list side of the lookup. No customer uses its first key, 10, so a box that merely shows the
// first row would fail. Its cursor is left on row 1, which the test compares later.
struct Orte
{
    TMemTable ds;
    TDataSource src{&ds};

    Orte()
    {
        ds.FieldDefs().Add(QStringLiteral("Ort_ID"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("Ort"), ftString, 40);
        ds.CreateDataSet();
        ds.AppendRecord({10, QStringLiteral("Aachen")});
        ds.AppendRecord({20, QStringLiteral("Berlin")});
        ds.AppendRecord({30, QStringLiteral("Celle")});
        ds.First();
    }
};

} // namespace

TEST(DBLookupComboBox, ShowsTheListTextAndWritesTheKey)
{
    Kunden k;
    Orte o;
    Window w;
    auto* box = w.add(new TDBLookupComboBox);
    // The box works with two sources: this one supplies the keys and texts to choose from, while
    // the data source below holds the record that receives the key.
    box->SetListSource(&o.src);
    box->SetKeyField(QStringLiteral("Ort_ID"));
    box->SetListField(QStringLiteral("Ort"));
    box->SetDataSource(&k.src);
    box->SetDataField(QStringLiteral("Ort_ID"));
    box->SetDropDownRows(12);
    box->NullValueKey = Qt::Key_Delete;
    w.show();
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->DropDownRows(), 12);
    EXPECT_EQ(box->Text(), QStringLiteral("Berlin"));
    k.ds.Next();
    EXPECT_EQ(box->Text(), QStringLiteral("Celle"));
    k.ds.First();

    Window::focus(box);
    // One step down from Berlin is Celle, so key 30 replaces 20 without waiting for the focus to
    // leave.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(k.F("Ort_ID").AsInteger(), 30) << "a choice is written at once";
    EXPECT_EQ(o.ds.RecNo(), 1) << "the list's dataset does not move";
    // NullValueKey was set to Delete above, so this key clears the field, and the box then has no
    // selected row.
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_TRUE(k.F("Ort_ID").IsNull());
    EXPECT_EQ(box->currentIndex(), -1);
    k.ds.Cancel();
    EXPECT_EQ(box->Text(), QStringLiteral("Berlin"));

    // The list is read again (another order, rows gone and added): the field keeps its key.
    o.ds.Close();
    // The in-memory table opens empty. Once key 20 is appended again, now in second place, the box
    // must find it there and show the new text, without writing to the customer or starting an
    // edit.
    o.ds.Open();
    o.ds.AppendRecord({40, QStringLiteral("Dessau")});
    o.ds.AppendRecord({20, QStringLiteral("Berlin-Mitte")});
    EXPECT_EQ(k.ds.State(), dsBrowse);
    EXPECT_EQ(k.F("Ort_ID").AsInteger(), 20);
    EXPECT_EQ(box->Text(), QStringLiteral("Berlin-Mitte"));
    o.ds.Close();
    EXPECT_EQ(box->currentIndex(), -1) << "a key the list lacks shows nothing";
    EXPECT_EQ(k.F("Ort_ID").AsInteger(), 20);
    EXPECT_EQ(k.ds.State(), dsBrowse);

    // A refused key leaves the field and the box on the old one.
    o.ds.Open();
    o.ds.AppendRecord({20, QStringLiteral("Berlin")});
    // Placed directly below key 20, so a single Down picks the key that the handler refuses.
    o.ds.AppendRecord({66, QStringLiteral("Nirgendwo")});
    k.F("Ort_ID").OnValidate = [](TField& f) {
        if (f.AsInteger() == 66)
            throw EDatabaseError(QStringLiteral("Ort gesperrt"));
    };
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Ort gesperrt");
        QTest::keyClick(box, Qt::Key_Down);
    }
    EXPECT_EQ(k.F("Ort_ID").AsInteger(), 20);
    EXPECT_EQ(box->Text(), QStringLiteral("Berlin"));
}

TEST(DBRadioGroup, ItemsStandForTheirValues)
{
    Kunden k;
    Window w;
    auto* group = w.add(new TDBRadioGroup(QStringLiteral("Kontakt privat?"), nullptr));
    group->SetItems({QStringLiteral("privat"), QStringLiteral("geschäftlich"), QStringLiteral("unbestimmt")});
    // Values pair with the items by position: Art 1 selects "privat" at index 0 and Art -1 selects
    // "unbestimmt" at index 2. Clicking the button at index 1 therefore stores 0.
    group->SetValues({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("-1")});
    group->SetDataSource(&k.src);
    group->SetDataField(QStringLiteral("Art"));
    int clicks = 0;
    group->OnClick = [&](QObject*) { ++clicks; };
    w.show();
    EXPECT_EQ(group->ItemIndex(), 0);
    k.ds.Next();
    EXPECT_EQ(group->ItemIndex(), 2);

    QTest::mouseClick(group->Button(1), Qt::LeftButton);
    EXPECT_EQ(k.ds.State(), dsEdit);
    EXPECT_EQ(k.F("Art").AsInteger(), 0);
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    k.ds.Post();

    k.F("Art").OnValidate = [](TField& f) {
        if (f.AsInteger() == 1)
            throw EDatabaseError(QStringLiteral("nicht erlaubt"));
    };
    // The posted record holds 0, and index 0 would store the forbidden 1. Set from code, the
    // refusal reaches the caller as an exception, and both the index and the buttons must return
    // to item 1.
    EXPECT_THROW(group->SetItemIndex(0), EDatabaseError);
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_TRUE(group->Button(1)->isChecked());
    EXPECT_FALSE(group->Button(0)->isChecked());
    // Ends any edit the refused attempt began, so the browse state checked below can be put down
    // to the read-only field.
    k.ds.Cancel();

    k.F("Art").ReadOnly = true;
    // A radio button checks itself when clicked, so the group has to set it back once the field
    // turns out not to be writable.
    QTest::mouseClick(group->Button(2), Qt::LeftButton);
    EXPECT_EQ(k.ds.State(), dsBrowse);
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_FALSE(group->Button(2)->isChecked());
}

TEST(ButtonGroup, ClickedButtonBecomesTheItem)
{
    TButtonGroup group;
    group.SetButtonHeight(32);
    // AddItem returns the position of the new button, the same number that Button() takes and the
    // click handler receives.
    EXPECT_EQ(group.AddItem(QStringLiteral("Aufgaben")), 0);
    EXPECT_EQ(group.AddItem(QStringLiteral("Termine"), QStringLiteral("Termine anzeigen")), 1);
    std::vector<int> clicked;
    group.OnButtonClicked = [&](QObject*, int index) { clicked.push_back(index); };
    // The height is checked only after showing, when the layout has given the buttons their sizes.
    group.show();
    EXPECT_EQ(group.Button(1)->height(), 32);
    // Clicked in the order 1, 0, so the recorded list proves the order of the events and the last
    // button alone stays checked.
    QTest::mouseClick(group.Button(1), Qt::LeftButton);
    QTest::mouseClick(group.Button(0), Qt::LeftButton);
    EXPECT_EQ(clicked, (std::vector<int>{1, 0}));
    EXPECT_EQ(group.ItemIndex(), 0);
    EXPECT_TRUE(group.Button(0)->isChecked());
    EXPECT_FALSE(group.Button(1)->isChecked());
}
