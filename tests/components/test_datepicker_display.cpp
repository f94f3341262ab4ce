// A date typed over a filled-in date field as the window system delivers a user's clicks and keys:
// on a display with a window manager, the pointer and the keyboard driven through XTest.
#include "components/ostradevdbctrls.h"
#include "platform/clientdataset.h"
#include "support/wmdisplay.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int WaitMs = 15000;

// The keyboard of the display: keys pressed and let go through XTest, found in the server's
// keyboard map (with Shift where the character lies on the second level).
class XKeyboard
{
public:
    XKeyboard() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        m_min = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, m_min, uint8_t(count)), nullptr);
        if (!map)
            return;
        m_perCode = map->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        m_syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
        std::free(map);
    }
    ~XKeyboard() { xcb_disconnect(m_connection); }
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    static constexpr xcb_keysym_t Control = 0xffe3, Shift = 0xffe1;

    // A key with the modifiers held (keysyms), or nothing when the map lacks it.
    bool Press(xcb_keysym_t sym, const std::vector<xcb_keysym_t>& held = {})
    {
        bool shifted = false;
        const xcb_keycode_t code = codeOf(sym, shifted);
        if (!code)
            return false;
        std::vector<xcb_keycode_t> modifiers;
        for (const xcb_keysym_t m : held) {
            bool unused = false;
            modifiers.push_back(codeOf(m, unused));
        }
        if (shifted) {
            bool unused = false;
            modifiers.push_back(codeOf(Shift, unused));
        }
        for (const xcb_keycode_t m : modifiers)
            fake(XCB_KEY_PRESS, m);
        fake(XCB_KEY_PRESS, code);
        fake(XCB_KEY_RELEASE, code);
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
            fake(XCB_KEY_RELEASE, *m);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return true;
    }
    // Printable Latin-1 characters are their own keysyms.
    bool Type(const QString& text)
    {
        for (const QChar c : text)
            if (!Press(c.unicode()))
                return false;
        return true;
    }

private:
    xcb_keycode_t codeOf(xcb_keysym_t sym, bool& shifted) const
    {
        for (int level = 0; level < std::min(m_perCode, 2); ++level)
            for (size_t code = 0; code * size_t(m_perCode) < m_syms.size(); ++code)
                if (m_syms[code * size_t(m_perCode) + size_t(level)] == sym) {
                    shifted = level == 1;
                    return xcb_keycode_t(m_min + code);
                }
        return 0;
    }
    void fake(uint8_t type, xcb_keycode_t code)
    {
        xcb_test_fake_input(m_connection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    }

    xcb_connection_t* m_connection;
    xcb_keycode_t m_min = 0;
    int m_perCode = 0;
    std::vector<xcb_keysym_t> m_syms;
};

// A click between the month's digits of a field that shows 14.12.2026, Ctrl+A and "30.01.2024",
// then a click on the button that saves. The window manager may pass the click on after keys
// typed later, so the walk waits for each step.
void TypeOverThenSave(TXDisplay& x, QWidget& window, TOstraDevDateTimeEdit* field, QPushButton* save)
{
    XKeyboard keys;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    layout->addWidget(save);
    window.resize(300, 120);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return x.StackingIndex(&window) >= 0 && QApplication::activeWindow() == &window; }, WaitMs));
    QLineEdit* edit = field->findChild<QLineEdit*>();
    QPoint month(0, edit->height() / 2);
    while (month.x() < edit->width() && edit->cursorPositionAt(month) < 4)
        month.rx()++;
    x.Click(edit, month);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return field->hasFocus() && edit->selectedText() == QLatin1String("12"); }, WaitMs))
        << edit->selectedText().toStdString();
    ASSERT_TRUE(keys.Press('a', {XKeyboard::Control}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->selectedText() == edit->text(); }, WaitMs));
    ASSERT_TRUE(keys.Type(QStringLiteral("30.01.2024")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->text() == QLatin1String("30.01.2024"); }, WaitMs))
        << edit->text().toStdString();
    x.Click(save, save->rect().center());
}

} // namespace

// The picker stores the typed date with the record.
TEST(DatePickerOnDisplay, DISABLED_TypedOverAFilledDate)
{
    TXDisplay x;
    ASSERT_TRUE(x.Connected()) << "runs on a display with a window manager only";
    TMemTable ds;
    ds.FieldDefs().Add(QStringLiteral("Datum"), ftDate);
    ds.CreateDataSet();
    ds.AppendRecord({DateTimeToVariant(EncodeDate(2026, 12, 14))});
    ds.First();
    TDataSource src(&ds);
    QWidget window;
    auto* picker = new TOstraDevDbDateTimePicker(&window);
    picker->SetFormat(QStringLiteral("dd.MM.yyyy"));
    picker->SetDataSource(&src);
    picker->SetDataField(QStringLiteral("Datum"));
    auto* save = new QPushButton(QStringLiteral("Speichern"), &window);
    QObject::connect(save, &QPushButton::clicked, &window, [&ds] { ds.CheckBrowseMode(); });
    TypeOverThenSave(x, window, picker, save);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ds.State() == dsBrowse; }, WaitMs));
    EXPECT_EQ(
        FormatDateTime(QStringLiteral("dd.mm.yyyy"), ds.FieldByName(QStringLiteral("Datum")).AsDateTime()),
        QStringLiteral("30.01.2024"));
}

TEST(DatePickerOnDisplay, TypedOverAFilledDate)
{
    RunOnWmDisplay(QStringLiteral("DatePickerOnDisplay.DISABLED_TypedOverAFilledDate"));
}

// The field without a data link: the save reads the typed date.
TEST(DateTimeEditOnDisplay, DISABLED_TypedOverAFilledDate)
{
    TXDisplay x;
    ASSERT_TRUE(x.Connected()) << "runs on a display with a window manager only";
    QStringList saved;
    QWidget window;
    auto* field = new TOstraDevDateTimeEdit(&window);
    field->setDate(QDate(2026, 12, 14));
    auto* save = new QPushButton(QStringLiteral("Speichern"), &window);
    QObject::connect(save, &QPushButton::clicked, &window,
                     [&] { saved << field->date().toString(QStringLiteral("dd.MM.yyyy")); });
    TypeOverThenSave(x, window, field, save);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saved.isEmpty(); }, WaitMs));
    EXPECT_EQ(saved, QStringList{QStringLiteral("30.01.2024")});
}

TEST(DateTimeEditOnDisplay, TypedOverAFilledDate)
{
    RunOnWmDisplay(QStringLiteral("DateTimeEditOnDisplay.DISABLED_TypedOverAFilledDate"));
}
