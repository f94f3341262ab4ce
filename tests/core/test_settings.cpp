/*
 * Drives the settings dialog with mouse clicks and key presses and checks what ends up in the
 * database row and in the settings store, which is a file in a temporary directory. A test first
 * puts the stored values in place, then opens the dialog, changes controls found by object name,
 * presses one of the closing buttons and reads both stores back. The fixture's helpers share one
 * dialog pointer, so opening must come before toggling, typing or changing pages. What is written
 * after the opening stands for a change the dialog has not loaded.
 */
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/mainwindow/konfiguration.h"
#include "core/mainwindow/workplaceservices.h"
#include "core/settings/form_dlg_einstellungen.h"
#include "core/settings/frame_einstellungen_allgemein.h"
#include "core/settings/frame_einstellungen_cardreader.h"
#include "core/settings/frame_einstellungen_checkin.h"
#include "core/settings/ostradevproperty.h"
#include "core/settings/settingscontrols.h"
#include "core/startup/registrysettings.h"
#include "platform/adoquery.h"
#include "platform/colors.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Stands for a value that does not exist, so that an absent entry and one stored as an empty text
// compare differently; the case "edit emptied" expects the latter.
const QString Missing = QStringLiteral("<fehlt>");

// Both arguments go into the text as they are, without escaping, so a caller has to pass
// well-formed XML fragments. An empty checkIn gives a "CheckIn" element without settings, which is
// not the same as a document lacking that element.
QString document(const QString& checkIn,
                 const QString& jingle = QStringLiteral("<sounddevice VALUE=\"auto\"/>"))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration><Jingle>") + jingle +
           QStringLiteral("</Jingle><CheckIn>") + checkIn + QStringLiteral("</CheckIn></configuration>");
}

// Gives each test its own database state, settings store, logged-in administrator and location.
// Tests change m_user, m_standort or the store's file name to reach the other situations.
class SettingsTest : public DbTest
{
protected:
    void SetUp() override
    {
        // The base class comes first, because the connection parameters and Conn() are used from
        // here on.
        DbTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // The call returns the file name used until now, which TearDown puts back so that later
        // tests do not work on this temporary directory.
        m_previousRegistry = SetRegistryFileName(m_dir.filePath(QStringLiteral("Quorvel.ini")));
        m_dm.ADOConnection.Open(Params());
        // An administrator is the normal case here, since the check-in page is disabled for anyone
        // else and its controls could not take the focus.
        m_user.b_istAdmin = true;
        SetLoggedInUser(&m_user);
        // The lambda reads m_standort when it is called, not now, so a test can still choose
        // another location before it opens the dialog.
        m_helper.ActiveStandortSource = [this] { return m_standort; };
    }
    void TearDown() override
    {
        // The dialog goes first, while the user and the settings store it was opened with are
        // still in place.
        m_dialog.reset();
        SetLoggedInUser(nullptr);
        SetRegistryFileName(m_previousRegistry);
    }

    // Leaves exactly one row for the location, whatever was there before, including rows with
    // another terminal number. The text is set through a field and not pasted into SQL, so a quote
    // in it needs no escaping.
    static void setRow(int standort, const QString& data, int terminal = 0)
    {
        Conn().ExecSQL(QStringLiteral("DELETE FROM systab_ini WHERE Standort_ID=%1").arg(standort));
        TADOQuery q(&Conn());
        // The condition is never true, so the query yields the table's columns without rows, and
        // Append has an empty result to add to.
        q.SQL.Add(QStringLiteral("SELECT * FROM systab_ini WHERE 1=0"));
        q.Open();
        q.Append();
        q.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(standort);
        q.FieldByName(QStringLiteral("Terminal_ID")).SetAsInteger(terminal);
        q.FieldByName(QStringLiteral("Data")).SetAsString(data);
        q.Post();
    }
    // Reads through the tests' connection and not through m_dm.ADOConnection, which SetUp opens
    // separately.
    static QString storedData(int standort)
    {
        return Conn()
            .SelectValue(QStringLiteral("SELECT Data FROM systab_ini WHERE Standort_ID=%1").arg(standort))
            .toString();
    }
    // The VALUE of a "CheckIn" setting as stored, or Missing.
    static QString storedCheckIn(int standort, const QString& name)
    {
        // A text that cannot be parsed gets its own marker, so that a damaged document is not
        // mistaken for one that merely lacks the setting.
        QDomDocument doc;
        if (!doc.setContent(storedData(standort)))
            return QStringLiteral("<kein XML>");
        // Asking a null element for a child yields a null element again, so a document without
        // "CheckIn" ends up as Missing without a check of its own.
        const QDomElement e =
            doc.documentElement().firstChildElement(QStringLiteral("CheckIn")).firstChildElement(name);
        return e.isNull() ? Missing : e.attribute(QStringLiteral("VALUE"));
    }
    // Every value of the settings store as "section\name=value".
    static QStringList registryValues()
    {
        // Walks the store recursively from the base key, so a test comparing the whole list also
        // notices values it did not expect. If the base key does not exist yet, the list is empty.
        QStringList values;
        // The lambda calls itself through the captured variable, which is why it is held in a
        // std::function and not in an auto variable.
        std::function<void(const QString&)> walk = [&](const QString& key) {
            TRegistry registry;
            if (!registry.OpenKeyReadOnly(QStringLiteral("\\") + key))
                return;
            // The mid() call cuts off the base path and the separator after it: "CTAPI\KVK"
            // remains for a subkey, nothing for the base key itself. A value directly in the base
            // key therefore begins with a backslash, as in "\QuestCloseApp=-1".
            for (const QString& name : registry.GetValueNames())
                values << key.mid(RegistryBasePath.size() + 1) + QLatin1Char('\\') + name + QLatin1Char('=') +
                              registry.ReadString(name);
            for (const QString& sub : registry.GetKeyNames())
                walk(key + QLatin1Char('\\') + sub);
        };
        walk(RegistryBasePath);
        // Sorting makes the result independent of the order in which the store lists its keys.
        // Expected lists have to be written sorted too, with a leading backslash after the capital
        // letters.
        values.sort();
        return values;
    }

    // Replaces the dialog still held from an earlier call, so references to that one or to its
    // pages must not be used afterwards. The new dialog is constructed before the old one is
    // destroyed; tests that need the old one gone first reset m_dialog themselves.
    TFORM_DLG_Einstellungen& open()
    {
        m_dialog = std::make_unique<TFORM_DLG_Einstellungen>();
        m_dialog->show();
        m_dialog->activateWindow();
        // Without an active window QApplication::focusWidget() would not name the control, and the
        // check in focus() would fail.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        return *m_dialog;
    }
    // Brings the control's page to front with a click on its tab, as a user would.
    void showPageOf(QWidget* control)
    {
        // The index is the position of the tab. A control on neither of the first two pages is
        // taken to be on the check-in page.
        const int page = m_dialog->Frame_Allgemein->isAncestorOf(control)    ? 0
                         : m_dialog->Frame_Cardreader->isAncestorOf(control) ? 1
                                                                             : 2;
        QTabBar* tabs = m_dialog->TabSet_Einstellungen;
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(m_dialog->OstraDevPanelControl_Einstellungen->ActiveIndex(), page);
    }
    // Returns the widget that really has the focus, so keys go where a user's would go. A disabled
    // control does not take the focus, which fails the check here; inputs that depend on a check
    // box need that box set first. The result is null if the name is unknown or nothing has the
    // focus.
    QWidget* focus(const QString& name)
    {
        auto* control = m_dialog->findChild<QWidget*>(name);
        EXPECT_NE(control, nullptr) << name.toStdString();
        if (!control)
            return nullptr;
        showPageOf(control);
        control->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), control) << name.toStdString();
        return QApplication::focusWidget();
    }
    // Flips the check box from its present state, so the outcome depends on what was loaded: a
    // setting that is missing but shown ticked becomes unticked.
    void toggle(const QString& name)
    {
        if (QWidget* w = focus(name))
            QTest::keyClick(w, Qt::Key_Space);
    }
    // Replaces an edit's text by typing.
    void retype(const QString& name, const QString& text)
    {
        QWidget* w = focus(name);
        if (!w)
            return;
        // Selecting all and deleting happens even if the new text is empty; that is how a test
        // empties an edit. The new text is then typed key by key and passes through the edit's own
        // filtering.
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Backspace);
        QTest::keyClicks(w, text);
    }
    // Does not bring a page to front. For a button on one of the pages, showPageOf has to be
    // called before.
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    QTemporaryDir m_dir;
    QString m_previousRegistry;
    TDM m_dm;
    TOstraBenutzerClass m_user;
    TOstraHelperClass m_helper;
    // Holds the answers for message boxes and file dialogs. An answer has to be entered before the
    // click that opens the box, since that click does not return until the box is closed.
    ScriptedDialogs m_dialogs;
    int m_standort = 1;
    // Declared last and therefore destroyed first, before the user, the data module and the
    // directory above.
    std::unique_ptr<TFORM_DLG_Einstellungen> m_dialog;
};

// What a user's change does to a setting's value and whether the save counts it as changed:
// the loaded text is compared with the control's text, so "-1" against "True" is a change.
TEST_F(SettingsTest, ChangeDetectionComparesTheTextsAsLoaded)
{
    // ToggleTwice brings a check box back to the state it was shown in, which separates a changed
    // state from a changed text.
    enum Action
    {
        None,
        Toggle,
        ToggleTwice,
        Type,
        ChooseDown
    };
    struct Case
    {
        // Shown by SCOPED_TRACE when a check fails, to tell which case it was.
        const char* what;
        // An empty text is a valid section and means the base key itself; only a null pointer
        // selects the document.
        const char* section; // nullptr: the location's "CheckIn" element
        const char* name;
        const char* stored; // nullptr: missing
        const char* control;
        Action action;
        const char* typed;
        // Compared with the property before saving and, for document settings, also with whether
        // the stored text has become a different one.
        bool changed;
        const char* expected; // after "Schließen"; nullptr: missing
    };
    // Take "registry 1 toggled twice": "1" is shown as ticked, two toggles tick the box again, its
    // text is now "-1", this differs from "1", and "-1" is written. With "-1" stored, the same two
    // toggles end at the loaded text and nothing counts as changed. In the document a ticked box
    // is written as "True", in the registry as "-1".
    const Case cases[] = {
        {"registry -1 toggled twice", "", "QuestCloseApp", "-1", "CheckBox_Fragen_Programmende", ToggleTwice,
         "", false, "-1"},
        {"registry -1 toggled", "", "QuestCloseApp", "-1", "CheckBox_Fragen_Programmende", Toggle, "", true,
         "0"},
        {"registry missing untouched", "Update", "CheckOnAppStart", nullptr, "CheckBox_UpdateCheck", None, "",
         false, nullptr},
        {"registry missing ticked", "Update", "CheckOnAppStart", nullptr, "CheckBox_UpdateCheck", Toggle, "",
         true, "-1"},
        {"registry 1 toggled twice", "CTAPI\\KVK", "ctapi_active", "1", "CheckBox_KVK_Aktiv", ToggleTwice, "",
         true, "-1"},
        {"document True toggled twice", nullptr, "ZertKursMsg", "True", "CheckBox_MsgZertKurs", ToggleTwice,
         "", true, "True"},
        {"document False toggled", nullptr, "ZertKursMsg", "False", "CheckBox_MsgZertKurs", Toggle, "", true,
         "True"},
        {"document -1 toggled twice", nullptr, "NoWarnQuery", "-1", "CheckBox_FastEncloseML", ToggleTwice, "",
         false, "-1"},
        {"document False untouched", nullptr, "AlwaysToFront", "False", "CheckBox_MLOnTop", None, "", false,
         "False"},
        {"edit retyped the same", "CTAPI\\KUNDEN", "ctapi_dllname", "libct.so", "Edit_CIK_dllName", Type,
         "libct.so", false, "libct.so"},
        {"edit emptied", "CTAPI\\KUNDEN", "ctapi_dllname", "libct.so", "Edit_CIK_dllName", Type, "", true,
         ""},
        {"document minutes typed", nullptr, "MaxMin_nach_Kurs", "15", "OstraSoftEdit_CheckIn_NachKB", Type,
         "20", true, "20"},
        {"combo index one down", "CTAPI\\KUNDEN", "ctapi_pollmode", "1", "ComboBox_Pollspeed", ChooseDown, "",
         true, "2"},
    };
    // Numbers the store files, so a value written by one case cannot be loaded by the next.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on a store of its own.
        SetRegistryFileName(m_dir.filePath(QStringLiteral("case%1.ini").arg(++n)));
        // The minute edits are used only while course times count.
        QString checkIn = QStringLiteral("<Ignore_Kurszeit VALUE=\"False\"/>");
        // A document setting whose stored value is null is left out here, so the dialog meets a
        // document without it.
        if (c.stored && !c.section)
            checkIn +=
                QStringLiteral("<%1 VALUE=\"%2\"/>").arg(QLatin1String(c.name), QLatin1String(c.stored));
        setRow(1, document(checkIn));
        // Read back from the database and not taken from the composed text, so the later
        // comparison sees only what the dialog did.
        const QString before = storedData(1);
        if (c.stored && c.section)
            WriteRegString(QLatin1String(c.section), QLatin1String(c.name), QLatin1String(c.stored));
        // The check-in terminal's inputs are used only while it is active.
        if (QLatin1String(c.control).startsWith(QLatin1String("Edit_CIK")) ||
            QLatin1String(c.control) == QLatin1String("ComboBox_Pollspeed"))
            WriteRegString(QStringLiteral("CTAPI\\KUNDEN"), QStringLiteral("ctapi_active"),
                           QStringLiteral("-1"));

        TFORM_DLG_Einstellungen& dialog = open();
        switch (c.action) {
        case None:
            break;
        // Toggles once and falls through to the next case for the second time.
        case ToggleTwice:
            toggle(QLatin1String(c.control));
            [[fallthrough]];
        case Toggle:
            toggle(QLatin1String(c.control));
            break;
        case Type:
            retype(QLatin1String(c.control), QLatin1String(c.typed));
            break;
        case ChooseDown:
            // One step down moves the selection from index 1 to index 2, and the index is what
            // gets stored.
            if (QWidget* w = focus(QLatin1String(c.control)))
                QTest::keyClick(w, Qt::Key_Down);
            break;
        }
        // The property is found through the control it is bound to. Properties without a control
        // are skipped.
        TOstraDevProperty* property = nullptr;
        for (auto* p : dialog.findChildren<TOstraDevProperty*>())
            if (p->Control() && p->Control()->objectName() == QLatin1String(c.control))
                property = p;
        ASSERT_NE(property, nullptr);
        // Has to be asked before the click below, because after a save the written value counts as
        // the loaded one.
        EXPECT_EQ(property->Changed(), c.changed);

        click(dialog.BitBtn_Schliessen);
        EXPECT_EQ(dialog.result(), mrOk);
        const QString expected = c.expected ? QString::fromLatin1(c.expected) : Missing;
        if (c.section) {
            const QString section = QLatin1String(c.section);
            TRegistry registry;
            // Existence is checked separately from the value, so that an absent value becomes
            // Missing while an emptied one stays an empty text. An empty section opens the base
            // key.
            const bool exists =
                registry.OpenKeyReadOnly(QStringLiteral("\\") + RegistryBasePath +
                                         (section.isEmpty() ? QString() : QLatin1Char('\\') + section)) &&
                registry.ValueExists(QLatin1String(c.name));
            EXPECT_EQ(exists ? registry.ReadString(QLatin1String(c.name)) : Missing, expected);
        } else {
            // In "document True toggled twice" the value ends as "True" again, yet the document's
            // text is still expected to differ from before, because the save writes it anew.
            EXPECT_EQ(storedCheckIn(1, QLatin1String(c.name)), expected);
            // An unchanged document is not written at all.
            EXPECT_EQ(storedData(1) != before, c.changed);
        }
        // The dialog has to be gone before the next case switches the store and replaces the row.
        m_dialog.reset();
    }
}

TEST_F(SettingsTest, OpeningAndClosingOrCancellingWritesNothing)
{
    // The document holds one setting and lacks the others, so writing defaults for the missing
    // ones would show up in the comparison.
    setRow(1, document(QStringLiteral("<ZertKursMsg VALUE=\"True\"/>")));
    const QString before = storedData(1);
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Abbrechen" : "Schließen");
        TFORM_DLG_Einstellungen& dialog = open();
        if (cancel) {
            // One change for each store, the registry and the document, so cancelling has
            // something to discard in both.
            toggle(QStringLiteral("CheckBox_Fragen_Programmende"));
            toggle(QStringLiteral("CheckBox_MsgZertKurs"));
            click(dialog.BitBtn_Abbrechen);
            EXPECT_EQ(dialog.result(), mrAbort);
        } else {
            click(dialog.BitBtn_Schliessen);
            EXPECT_EQ(dialog.result(), mrOk);
        }
        // An empty list means that not even defaults for missing values were written.
        EXPECT_EQ(registryValues(), QStringList());
        EXPECT_EQ(storedData(1), before);
    }
    // Escape cancels as well.
    TFORM_DLG_Einstellungen& dialog = open();
    // Sent to the dialog itself and not to one of its controls.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), mrAbort);
}

TEST_F(SettingsTest, SavingWritesExactlyTheChangedValues)
{
    // A second location's row and a text with quote and backslash elsewhere in the document.
    setRow(1,
           document(QStringLiteral("<MaxMin_vor_Kurs VALUE=\"15\"/><AlwaysToFront VALUE=\"False\"/>"),
                    QStringLiteral("<sounddevice VALUE=\"it's C:\\Sound\"/>")),
           3);
    // A neighbouring location, to show that the save is limited to the current one.
    setRow(2, document(QString()));
    const QString other = storedData(2);
    // Stored beforehand and not touched in the dialog; it has to come through the save unchanged.
    WriteRegString(QStringLiteral("CTAPI\\KVK"), QStringLiteral("ctapi_dllname"), QStringLiteral("kvk.so"));

    TFORM_DLG_Einstellungen& dialog = open();
    toggle(QStringLiteral("CheckBox_Fragen_Programmende"));
    // Must come before the edit below, which can take the focus only while this terminal is
    // active.
    toggle(QStringLiteral("CheckBox_CIK_Aktiv"));
    retype(QStringLiteral("Edit_CIK_dllName"), QStringLiteral("libctapi.so"));
    // Missing from the document, shown ticked; unticked it is written.
    toggle(QStringLiteral("CheckBox_KurszeitIgno"));
    // The background picture is offered, not stored.
    m_dialogs.AnswerOpenFile(QStringLiteral("/opt/quorvel/hintergrund.png"));
    // Nothing has taken the focus on this page since the check-in page was brought to front, so
    // the button would be hidden without this step.
    showPageOf(dialog.Frame_Allgemein->Button_Hintergrundgrafik);
    click(dialog.Frame_Allgemein->Button_Hintergrundgrafik);
    EXPECT_EQ(dialog.Frame_Allgemein->Edit_Hintergrundgrafik->text(),
              QStringLiteral("/opt/quorvel/hintergrund.png"));
    click(dialog.BitBtn_Schliessen);
    EXPECT_EQ(dialog.result(), mrOk);

    // The full content of the store: three values changed here and the one written beforehand. The
    // chosen background picture would appear as a further entry if it were stored.
    EXPECT_EQ(registryValues(), (QStringList{QStringLiteral("CTAPI\\KUNDEN\\ctapi_active=-1"),
                                             QStringLiteral("CTAPI\\KUNDEN\\ctapi_dllname=libctapi.so"),
                                             QStringLiteral("CTAPI\\KVK\\ctapi_dllname=kvk.so"),
                                             QStringLiteral("\\QuestCloseApp=-1")}));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(storedData(1)));
    QStringList settings;
    // Reads the settings in document order. The two existing ones keep their place and their
    // values, and the one that was missing is added at the end.
    for (QDomElement e =
             doc.documentElement().firstChildElement(QStringLiteral("CheckIn")).firstChildElement();
         !e.isNull(); e = e.nextSiblingElement())
        settings << e.tagName() + QLatin1Char('=') + e.attribute(QStringLiteral("VALUE"));
    EXPECT_EQ(settings,
              (QStringList{QStringLiteral("MaxMin_vor_Kurs=15"), QStringLiteral("AlwaysToFront=False"),
                           QStringLiteral("Ignore_Kurszeit=False")}));
    // Saving takes the whole document through parsing and writing again, so a part the dialog does
    // not edit has to survive with its quote and backslash.
    EXPECT_EQ(doc.documentElement()
                  .firstChildElement(QStringLiteral("Jingle"))
                  .firstChildElement(QStringLiteral("sounddevice"))
                  .attribute(QStringLiteral("VALUE")),
              QStringLiteral("it's C:\\Sound"));
    // The row was created with terminal 3; finding it again shows that saving leaves the row's
    // other column alone.
    EXPECT_EQ(
        Conn().SelectValue(QStringLiteral("SELECT Terminal_ID FROM systab_ini WHERE Standort_ID=1")).toInt(),
        3);
    EXPECT_EQ(storedData(2), other);
}

// Two workstations change the same location's settings: each save keeps what the other saved
// while its dialog was open.
TEST_F(SettingsTest, SavingKeepsWhatAnotherWorkstationSavedMeanwhile)
{
    setRow(1, document(QStringLiteral("<ZertKursMsg VALUE=\"False\"/><AlwaysToFront VALUE=\"False\"/>")));
    TFORM_DLG_Einstellungen& dialog = open();
    // Changed but not saved yet, so the update below falls between loading and saving.
    toggle(QStringLiteral("CheckBox_MsgZertKurs"));

    // The other workstation's save, on its own connection.
    Conn().ExecSQL(
        QStringLiteral("UPDATE systab_ini SET Data=REPLACE(Data,'<AlwaysToFront VALUE=\"False\"/>',"
                       "'<AlwaysToFront VALUE=\"True\"/>') WHERE Standort_ID=1"));
    // REPLACE does nothing if the searched text does not match exactly. Without this check the
    // test could go on with no foreign change to keep.
    ASSERT_EQ(storedCheckIn(1, QStringLiteral("AlwaysToFront")), QStringLiteral("True"));

    click(dialog.BitBtn_Schliessen);
    EXPECT_EQ(dialog.result(), mrOk);
    // Both hold only if the save puts its one change into the document as stored now; writing back
    // the document loaded at opening would turn AlwaysToFront back to "False".
    EXPECT_EQ(storedCheckIn(1, QStringLiteral("ZertKursMsg")), QStringLiteral("True"));
    EXPECT_EQ(storedCheckIn(1, QStringLiteral("AlwaysToFront")), QStringLiteral("True"));
}

// Another workstation is saving the location's settings and holds their row: "Schließen" waits
// a few seconds a try, then says so in German within a quarter of a minute with nothing written
// and the dialog open with the change; once the other workstation is done it saves.
TEST_F(SettingsTest, SettingsHeldAtAnotherWorkstationAreRefusedWithinSeconds)
{
    setRow(1, document(QStringLiteral("<ZertKursMsg VALUE=\"False\"/>")));
    TFORM_DLG_Einstellungen& dialog = open();
    toggle(QStringLiteral("CheckBox_MsgZertKurs"));
    {
        // The row stays held until this block ends, so the first click meets it and the click
        // after the block does not.
        THeldRows held(QStringLiteral("SELECT 1 FROM systab_ini WHERE Standort_ID = 1"));
        // Set up before the click, because the refusal appears while the click is still being
        // handled.
        TRefusalExpected refusal(EinstellungenGesperrtText());
        click(dialog.BitBtn_Schliessen);
        refusal.Verify();
        // The refused save has left the stored value as it was, while the checks below show that
        // the user's change is still in the dialog.
        EXPECT_EQ(storedCheckIn(1, QStringLiteral("ZertKursMsg")), QStringLiteral("False"));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.findChild<QCheckBox*>(QStringLiteral("CheckBox_MsgZertKurs"))->isChecked());
    }
    // The same click as before, without toggling again: the pending change must have outlived the
    // refusal.
    click(dialog.BitBtn_Schliessen);
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(storedCheckIn(1, QStringLiteral("ZertKursMsg")), QStringLiteral("True"));
}

// After "Übernehmen" the written value counts as loaded, so changing it back is saved too.
TEST_F(SettingsTest, ApplyThenChangingBackSavesTheValueChangedBack)
{
    // Starts at "0" so that the second toggle returns to the value loaded at opening. If the
    // dialog still compared with that one, the way back from "-1" to "0" would look unchanged and
    // "-1" would remain stored.
    WriteRegString(QString(), QStringLiteral("QuestCloseApp"), QStringLiteral("0"));
    setRow(1, document(QStringLiteral("<ZertKursMsg VALUE=\"False\"/>")));
    TFORM_DLG_Einstellungen& dialog = open();
    toggle(QStringLiteral("CheckBox_Fragen_Programmende"));
    toggle(QStringLiteral("CheckBox_MsgZertKurs"));
    // Saves like closing does, but leaves the dialog open for the second round.
    click(dialog.BitBtn_Uebernehmen);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ReadRegString(QString(), QStringLiteral("QuestCloseApp")), QStringLiteral("-1"));
    EXPECT_EQ(storedCheckIn(1, QStringLiteral("ZertKursMsg")), QStringLiteral("True"));

    toggle(QStringLiteral("CheckBox_Fragen_Programmende"));
    toggle(QStringLiteral("CheckBox_MsgZertKurs"));
    click(dialog.BitBtn_Schliessen);
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(ReadRegString(QString(), QStringLiteral("QuestCloseApp")), QStringLiteral("0"));
    EXPECT_EQ(storedCheckIn(1, QStringLiteral("ZertKursMsg")), QStringLiteral("False"));
}

// The page shows for every setting what the check-in applies for the same document, also for
// settings the document lacks.
TEST_F(SettingsTest, CheckInPageShowsWhatTheCheckInApplies)
{
    struct Case
    {
        const char* what;
        const char* data; // nullptr: no row
    };
    // Mixes present and missing settings and has "0" in place of "False", so both the defaults and
    // the other spelling are compared.
    const QString partly =
        document(QStringLiteral("<MaxMin_vor_Kurs VALUE=\"15\"/><OnlyErrorJingles VALUE=\"True\"/>"
                                "<WarnOutOfUnits VALUE=\"0\"/>"));
    const QString empty = document(QString());
    const QString noCategory = QStringLiteral("<configuration><Jingle/></configuration>");
    const QString full = document(QStringLiteral(
        "<Ignore_Kurszeit VALUE=\"False\"/><MaxMin_vor_Kurs VALUE=\"10\"/><MaxMin_nach_Kurs VALUE=\"45\"/>"
        "<ZertKursMsg VALUE=\"True\"/><NoWarnQuery VALUE=\"-1\"/><AlwaysToFront VALUE=\"True\"/>"
        "<WarnVisitsInWeek VALUE=\"False\"/><OnlyErrorJingles VALUE=\"False\"/><WarnOutOfUnits "
        "VALUE=\"False\"/>"
        "<AlwaysIntoInfopanel VALUE=\"True\"/>"));
    // Pointers, because the last case needs null for "no row", which is something else than an
    // empty text.
    const std::pair<const char*, const QString*> cases[] = {{"empty CheckIn", &empty},
                                                            {"no CheckIn", &noCategory},
                                                            {"partly", &partly},
                                                            {"full", &full},
                                                            {"no row", nullptr}};
    for (const auto& [what, data] : cases) {
        SCOPED_TRACE(what);
        // Removes the rows of all locations, so nothing is left that could be used instead of the
        // missing row.
        Conn().ExecSQL(QStringLiteral("DELETE FROM systab_ini"));
        if (data)
            setRow(1, *data);
        TCheckInOutBase applied;
        TKonfiguration konfiguration(nullptr, &Conn());
        // The expected values come from the function that configures the check-in and not from
        // constants. If a default changes there and not on the page, the comparisons below fail.
        ApplyCheckInConfiguration(konfiguration, 1, nullptr, &applied);

        TFORM_DLG_Einstellungen& dialog = open();
        const TFrame_Einstellungen_CheckIn& page = *dialog.Frame_CheckIn;
        EXPECT_EQ(page.CheckBox_KurszeitIgno->isChecked(), applied.paramIgnore_Kurs_CheckInZeit);
        EXPECT_EQ(page.OstraSoftEdit_CheckIn_VorKB->text(),
                  QString::number(applied.paramMaxMinutes_before_Kurs));
        EXPECT_EQ(page.OstraSoftEdit_CheckIn_NachKB->text(),
                  QString::number(applied.paramMaxMinutes_after_Kurs));
        // The up-down keeps a position of its own beside the edit's text, and both have to start
        // at the same number.
        EXPECT_EQ(page.UpDown_CheckIn_VorKB->Position(), applied.paramMaxMinutes_before_Kurs);
        EXPECT_EQ(page.CheckBox_MsgZertKurs->isChecked(), applied.paramZertKursMsg);
        EXPECT_EQ(page.CheckBox_FastEncloseML->isChecked(), applied.paramNoWarnQuery);
        EXPECT_EQ(page.CheckBox_MLOnTop->isChecked(), applied.paramAlwaysToFront);
        EXPECT_EQ(page.CheckBox_AnzProWoche->isChecked(), applied.paramWarnVisitsInWeek);
        // The check box has the opposite sense of the parameter: it is ticked when not all jingles
        // are played.
        EXPECT_EQ(page.CheckBox_PlayJingleCheckIn->isChecked(), !applied.paramPlayAllJingles);
        EXPECT_EQ(page.CheckBox_MsgOofUnit->isChecked(), applied.paramWarnOutOfUnits);
        EXPECT_EQ(page.CheckBox_BemInfopanel->isChecked(), applied.paramAlwaysIntoInfopanel);
        // Course times ignored: the tolerance is not used.
        EXPECT_EQ(page.OstraSoftEdit_CheckIn_VorKB->isEnabledTo(&page),
                  !applied.paramIgnore_Kurs_CheckInZeit);
        // Showing defaults for missing settings must not store them, so after closing the document
        // is still the same text.
        click(dialog.BitBtn_Schliessen);
        EXPECT_EQ(data ? storedData(1) : QString(), data ? *data : QString());
        m_dialog.reset();
    }
}

// A location without a row, or whose document has no "CheckIn" element, still keeps what the
// user changes; a document that is no XML is left alone and the dialog stays open.
TEST_F(SettingsTest, CheckInChangesAreKeptWhateverTheStoredDocumentLacks)
{
    // Another location than the fixture's default, so a save that used a fixed number would not be
    // found here.
    m_standort = 5;
    // The cast gives all list elements the type const char*; a plain nullptr beside string
    // literals would not let the list's type be deduced.
    for (const char* data :
         {static_cast<const char*>(nullptr), "", "<configuration><Jingle/></configuration>"}) {
        SCOPED_TRACE(data ? data : "no row");
        Conn().ExecSQL(QStringLiteral("DELETE FROM systab_ini"));
        if (data)
            setRow(5, QString::fromLatin1(data));
        TFORM_DLG_Einstellungen& dialog = open();
        // With nothing stored, course times are ignored and the minute edits are disabled.
        // Unticking this box enables the edit used next.
        toggle(QStringLiteral("CheckBox_KurszeitIgno"));
        retype(QStringLiteral("OstraSoftEdit_CheckIn_VorKB"), QStringLiteral("12"));
        click(dialog.BitBtn_Schliessen);
        EXPECT_EQ(dialog.result(), mrOk);
        // Read back the way the check-in does it, so the test depends on the effect of the new
        // document and not on its layout.
        TCheckInOutBase applied;
        TKonfiguration konfiguration(nullptr, &Conn());
        ApplyCheckInConfiguration(konfiguration, 5, nullptr, &applied);
        EXPECT_FALSE(applied.paramIgnore_Kurs_CheckInZeit);
        EXPECT_EQ(applied.paramMaxMinutes_before_Kurs, 12);
        // Exactly one row: a missing one has been inserted, an existing one has been updated and
        // not doubled.
        EXPECT_EQ(
            Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_ini WHERE Standort_ID=5")).toInt(),
            1);
        m_dialog.reset();
    }

    // Both elements are left open, so parsing fails, unlike the documents above that only lack a
    // part.
    const QString broken = QStringLiteral("<configuration><CheckIn>");
    setRow(5, broken);
    TFORM_DLG_Einstellungen& dialog = open();
    toggle(QStringLiteral("CheckBox_MsgZertKurs"));
    // Entered before the click; VerifyAllUsed then shows that the message really came up.
    m_dialogs.Answer(mrOk, "kein gültiges XML-Dokument");
    click(dialog.BitBtn_Schliessen);
    m_dialogs.VerifyAllUsed();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(storedData(5), broken);
}

// A settings store that cannot be written: the error is shown, the dialog stays open and the
// pages after the failing one are not saved.
TEST_F(SettingsTest, FailedRegistryWriteIsShownAndTheDialogStaysOpen)
{
    setRow(1, document(QString()));
    const QString before = storedData(1);
    TFORM_DLG_Einstellungen& dialog = open();
    // One change on a registry page and one on the check-in page, which is saved later. Only with
    // both can the test show that saving stops at the first failure.
    toggle(QStringLiteral("CheckBox_UpdateCheck"));
    toggle(QStringLiteral("CheckBox_MsgZertKurs"));
    // An ordinary file under a name that is then used as a directory: no file can be created below
    // it, whatever rights the test runs with.
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Switched after opening, so loading still worked and only the writing fails.
    SetRegistryFileName(m_dir.filePath(QStringLiteral("blocker/Quorvel.ini")));
    m_dialogs.Answer(mrOk);
    click(dialog.BitBtn_Schliessen);
    m_dialogs.VerifyAllUsed();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(storedData(1), before);
}

TEST_F(SettingsTest, MinuteEditsTakeDigitsAndTheUpDownsKeepTheirRange)
{
    // Course times have to count, or the edits would be disabled. The values lie one step inside
    // the limits: 99 below the upper 100, and 6 above the lower 5.
    setRow(1, document(QStringLiteral("<Ignore_Kurszeit VALUE=\"False\"/><MaxMin_vor_Kurs VALUE=\"99\"/>"
                                      "<MaxMin_nach_Kurs VALUE=\"6\"/>")));
    TFORM_DLG_Einstellungen& dialog = open();
    TFrame_Einstellungen_CheckIn& page = *dialog.Frame_CheckIn;
    QWidget* vor = focus(QStringLiteral("OstraSoftEdit_CheckIn_VorKB"));
    // Puts the cursor behind "99", so that accepted characters are appended.
    QTest::keyClick(vor, Qt::Key_End);
    // Of the four characters only the 9 is taken, which makes "999". Typing is therefore filtered
    // by character but not held to the range of the up-down.
    QTest::keyClicks(vor, QStringLiteral("x-9 "));
    EXPECT_EQ(page.OstraSoftEdit_CheckIn_VorKB->text(), QStringLiteral("999"));
    QTest::keyClick(vor, Qt::Key_Backspace);
    QTest::keyClick(vor, Qt::Key_Backspace);
    EXPECT_EQ(page.OstraSoftEdit_CheckIn_VorKB->text(), QStringLiteral("9"));
    retype(QStringLiteral("OstraSoftEdit_CheckIn_VorKB"), QStringLiteral("99"));
    // The first click goes from 99 to 100 and the other two have no effect. Below, the same
    // happens from 6 down to 5.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(page.UpDown_CheckIn_VorKB->Button_Up, Qt::LeftButton);
    EXPECT_EQ(page.OstraSoftEdit_CheckIn_VorKB->text(), QStringLiteral("100"));
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(page.UpDown_CheckIn_NachKB->Button_Down, Qt::LeftButton);
    EXPECT_EQ(page.OstraSoftEdit_CheckIn_NachKB->text(), QStringLiteral("5"));
    click(dialog.BitBtn_Schliessen);
    EXPECT_EQ(storedCheckIn(1, QStringLiteral("MaxMin_vor_Kurs")), QStringLiteral("100"));
    EXPECT_EQ(storedCheckIn(1, QStringLiteral("MaxMin_nach_Kurs")), QStringLiteral("5"));
}

// Course times counted: the tolerance is editable for an administrator; for anyone else the
// whole page is, and stays, disabled.
TEST_F(SettingsTest, CheckInPageIsReadOnlyForNonAdministrators)
{
    setRow(1, document(QStringLiteral("<Ignore_Kurszeit VALUE=\"False\"/>")));
    // Collects what a user can operate: check boxes, edits and the small up and down buttons.
    // Labels are left out, as they are not inputs.
    const auto inputs = [](TFrame_Einstellungen_CheckIn& page) {
        QList<QWidget*> found;
        for (QWidget* w : page.findChildren<QWidget*>())
            if (qobject_cast<QCheckBox*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QToolButton*>(w))
                found << w;
        return found;
    };
    {
        TFORM_DLG_Einstellungen& dialog = open();
        TFrame_Einstellungen_CheckIn& page = *dialog.Frame_CheckIn;
        // isEnabledTo looks only at the widget and its parents below the page, so the answer does
        // not depend on the state of the page itself or of the dialog around it.
        for (QWidget* w : inputs(page))
            EXPECT_TRUE(w->isEnabledTo(&page)) << w->objectName().toStdString();
        // Ticks the box loaded as "False", so the tolerance is no longer used and its edits,
        // buttons and labels go grey.
        toggle(QStringLiteral("CheckBox_KurszeitIgno"));
        for (QWidget* w : std::initializer_list<QWidget*>{
                 page.OstraSoftEdit_CheckIn_VorKB, page.OstraSoftEdit_CheckIn_NachKB,
                 page.UpDown_CheckIn_VorKB->Button_Up, page.Label_Toleranz, page.Label_Nach})
            EXPECT_FALSE(w->isEnabledTo(&page)) << w->objectName().toStdString();
        m_dialog.reset();
    }
    // Changed between two dialogs, after the first is gone, so the next one is built for a user
    // without the right.
    m_user.b_istAdmin = false;
    TFORM_DLG_Einstellungen& dialog = open();
    TFrame_Einstellungen_CheckIn& page = *dialog.Frame_CheckIn;
    EXPECT_TRUE(page.ReadOnly());
    // Guards the loops below, which would pass without checking anything if no inputs were found.
    EXPECT_GE(inputs(page).size(), 14);
    // The document counts course times, which enabled all of these for the administrator above;
    // here that must not switch the tolerance on again.
    for (QWidget* w : inputs(page))
        EXPECT_FALSE(w->isEnabledTo(&page)) << w->objectName().toStdString();
    // Shown, the page offers nothing to change.
    showPageOf(page.CheckBox_KurszeitIgno);
    for (QWidget* w : inputs(page))
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The restriction belongs to the check-in page alone; the general page stays usable.
    EXPECT_TRUE(dialog.Frame_Allgemein->CheckBox_UpdateCheck->isEnabledTo(dialog.Frame_Allgemein));
    click(dialog.BitBtn_Schliessen);
    EXPECT_EQ(storedCheckIn(1, QStringLiteral("Ignore_Kurszeit")), QStringLiteral("False"));
}

TEST_F(SettingsTest, CardReaderPageFollowsTheReaderBoxesAndStoresThePollSpeed)
{
    // "1" counts as active just like "-1". Nothing is stored for the other reader, so it starts
    // inactive.
    WriteRegString(QStringLiteral("CTAPI\\KUNDEN"), QStringLiteral("ctapi_active"), QStringLiteral("1"));
    TFORM_DLG_Einstellungen& dialog = open();
    TFrame_Einstellungen_Cardreader& page = *dialog.Frame_Cardreader;
    // No poll speed stored: none is shown.
    EXPECT_EQ(page.ComboBox_Pollspeed->currentIndex(), -1);
    EXPECT_FALSE(page.Edit_KVK_dllName->isEnabledTo(&page));
    EXPECT_TRUE(page.Edit_CIK_dllName->isEnabledTo(&page));

    QWidget* combo = focus(QStringLiteral("ComboBox_Pollspeed"));
    // Typing selects the entry beginning with these letters. It is the one at index 2, which the
    // store and the loaded settings show further down.
    QTest::keyClicks(combo, QStringLiteral("sc"));
    EXPECT_EQ(page.ComboBox_Pollspeed->currentText(), QStringLiteral("schnell"));

    const QList<QWidget*> cik{page.Edit_CIK_dllName, page.Edit_CIK_PortNr, page.Edit_CIK_TerminalNr,
                              page.ComboBox_Pollspeed};
    // Unticking disables the edits and the combo box but does not discard the chosen poll speed,
    // which is still saved.
    toggle(QStringLiteral("CheckBox_CIK_Aktiv"));
    EXPECT_FALSE(page.GroupBox_CIK->isEnabled());
    EXPECT_FALSE(page.Label_Pollspeed->isEnabled());
    for (QWidget* w : cik) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // Disabled inputs also take the colour of the surrounding face, and enabled ones go back
        // to the window colour, as the other reader shows below.
        EXPECT_EQ(w->palette().color(QPalette::Base), ToQColor(clBtnFace)) << w->objectName().toStdString();
    }
    toggle(QStringLiteral("CheckBox_KVK_Aktiv"));
    EXPECT_TRUE(page.Edit_KVK_TerminalNr->isEnabled());
    EXPECT_EQ(page.Edit_KVK_TerminalNr->palette().color(QPalette::Base), ToQColor(clWindow));
    click(dialog.BitBtn_Schliessen);

    // Just the three changed values. The edits that were never filled in leave no empty entries
    // behind.
    EXPECT_EQ(registryValues(), (QStringList{QStringLiteral("CTAPI\\KUNDEN\\ctapi_active=0"),
                                             QStringLiteral("CTAPI\\KUNDEN\\ctapi_pollmode=2"),
                                             QStringLiteral("CTAPI\\KVK\\ctapi_active=-1")}));
    // Reads the stored values with the function that loads the readers' settings; it yields the
    // check-in terminal first and the other reader second.
    std::vector<TCTAPISettings> readers;
    ASSERT_TRUE(LoadCTAPISettings(readers));
    ASSERT_EQ(readers.size(), 2u);
    EXPECT_FALSE(readers[0].CtapiActive);
    EXPECT_EQ(readers[0].CtapiPollMode, 2);
    EXPECT_TRUE(readers[1].CtapiActive);
}

TEST_F(SettingsTest, EveryPageShowsItsTextsWhole)
{
    TFORM_DLG_Einstellungen& dialog = open();
    for (int page = 0; page < 3; ++page) {
        QTest::mouseClick(dialog.TabSet_Einstellungen, Qt::LeftButton, {},
                          dialog.TabSet_Einstellungen->tabRect(page).center());
        QWidget* shown = dialog.OstraDevPanelControl_Einstellungen->Panels(page);
        ASSERT_TRUE(shown->isVisible());
        // Searches all levels below the page, so labels inside group boxes are included.
        for (QWidget* w : shown->findChildren<QWidget*>()) {
            const auto* button = qobject_cast<QAbstractButton*>(w);
            // Only visible widgets that carry text are measured. Buttons without a text, such as
            // those with just an arrow, are skipped.
            if (!w->isVisible() || !((button && !button->text().isEmpty()) || qobject_cast<QLabel*>(w) ||
                                     qobject_cast<QGroupBox*>(w)))
                continue;
            // The size hint is the width the text needs in the current font, so a narrower widget
            // would cut it off.
            EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
            // Maps the widget's right edge into the dialog's coordinates: a label 120 wide that
            // starts at 300 in the dialog ends at 420, which must not exceed the dialog's width.
            EXPECT_LE(w->mapTo(&dialog, QPoint(w->width(), 0)).x(), dialog.width())
                << w->objectName().toStdString();
        }
    }
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quorvel [ Einstellungen ]"));
    EXPECT_TRUE(dialog.BitBtn_Schliessen->isDefault());
}

} // namespace
