/*
 * Checks the drop-info list from the outside: messages are built by hand, given to the control by
 * posted window message or by direct call, and the resulting items are examined for order,
 * geometry, texts, menu entries and callbacks. The fixture holds a window that is not shown at
 * first, the list inside it and a counter fed by the change callback. Items are addressed by index
 * in order of arrival, although the newest is drawn at the top. Ownership of a message passes to
 * the list, so tests keep only raw or weak pointers to it.
 */
#include "components/ostradevdropinfoscontrol.h"
#include "mousedriver.h"
#include "platform/datetime.h"
#include "support/berlintime.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>

// The main window posts its notices under this number.
static_assert(WM_INFOPANELMSG == 1036);

namespace {

// NaN stands for "no time": such a message shows an empty time and gets no stamp line in the
// clipboard text.
constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();
// 12.12.2026 09:05
const double kMorning = 46368.0 + (9 * 60 + 5) / 1440.0;

// Every line gets its own properties object of status msStandard. Without lines the message still
// carries an empty list, not a null one.
std::unique_ptr<TInfoPanelMsg> Message(const QString& title, QStringList lines = {}, double time = kNoTime)
{
    auto msg = std::make_unique<TInfoPanelMsg>(stStandard);
    msg->Titel = title;
    msg->TimeStamp = time;
    msg->MsgList = std::make_unique<TMsgList>();
    for (const QString& line : lines)
        msg->MsgList->AddObject(line, std::make_unique<TMsgProperties>(msStandard));
    return msg;
}

// Tells when a message has been destroyed: its menu entry holds the token.
std::weak_ptr<int> Watch(TInfoPanelMsg& msg)
{
    // The local pointer ends with this function, so the copy captured by the handler is the only
    // owner left. The weak pointer therefore expires exactly when the menu entry is destroyed.
    // Call this before the message is moved away.
    auto token = std::make_shared<int>(0);
    msg.MenuList->AddObject(QString(), std::make_unique<TInfoMenuItem>([token](QObject*) {}));
    return token;
}

struct DropInfoFixture : ::testing::Test
{
    QWidget window;
    TOstraDevDropInfosControl* list = new TOstraDevDropInfosControl(&window);
    int changes = 0;

    DropInfoFixture()
    {
        // The size matters to the tests: the title of 80 letters must not fit into it. The window
        // stays hidden here, so that a test can see a message bring it up.
        window.resize(300, 400);
        list->SetFocusBackMainForm(false);
        list->OnChange = [this](QObject*) { ++changes; };
    }

    // Hands over ownership and delivers the posted events for the list at once, so the caller can
    // check the result on the next line without running an event loop.
    void Post(std::unique_ptr<TInfoPanelMsg> msg)
    {
        PostOwned(list, WM_INFOPANELMSG, std::move(msg));
        QCoreApplication::sendPostedEvents(list);
    }
};

} // namespace

TEST_F(DropInfoFixture, PostedMessagesAreTakenOverNewestFirst)
{
    auto first = Message(QStringLiteral("Erster"));
    const std::weak_ptr<int> firstAlive = Watch(*first);
    Post(std::move(first));
    Post(Message(QStringLiteral("Zweiter")));
    ASSERT_EQ(list->GetDropInfosCount(), 2);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(window.isVisible()) << "a message brings the list into view";
    EXPECT_FALSE(firstAlive.expired());

    // The index follows arrival, the position does the reverse: item 1 sits at the top margin and
    // item 0 below it, one item height plus the spacing further down.
    TOstraDevDropInfoItem* older = list->Item(0);
    TOstraDevDropInfoItem* newer = list->Item(1);
    EXPECT_EQ(newer->InfoPanelMsg()->Titel, QStringLiteral("Zweiter"));
    EXPECT_EQ(newer->y(), list->Margin());
    EXPECT_EQ(older->y(), list->Margin() + newer->height() + list->Space());
    EXPECT_EQ(older->toolTip(), QStringLiteral("Erster"));

    EXPECT_TRUE(list->DeleteDropInfo(0));
    EXPECT_TRUE(firstAlive.expired()) << "the message dies with its item";
    EXPECT_EQ(list->GetDropInfosCount(), 1);
}

TEST_F(DropInfoFixture, MessageWithoutObjectIsIgnored)
{
    PostMessage(list, WM_INFOPANELMSG, 0, 0);
    // Posting null also delivers the bare message queued just before it, so both cases are handled
    // in this call. The payload after it needs its own delivery.
    Post(nullptr);
    // Another payload class under the same number is not a message for the list.
    PostOwned(list, WM_INFOPANELMSG, std::make_unique<QString>(QStringLiteral("x")));
    QCoreApplication::sendPostedEvents(list);
    EXPECT_EQ(list->GetDropInfosCount(), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(list->AddInfoMessage(nullptr));
}

TEST(DropInfoList, NewMessageGivesTheFocusBackToTheMainWindow)
{
    QMainWindow mainForm;
    mainForm.show();
    QWidget infoPanel;
    auto* list = new TOstraDevDropInfosControl(&infoPanel);
    // The order counts: the first pass leaves the panel visible and active, so in the second pass
    // only the list can have moved the activation to the main window. Events are processed after
    // each step because activation may arrive late.
    for (bool focusBack : {false, true}) {
        list->SetFocusBackMainForm(focusBack);
        infoPanel.activateWindow();
        QCoreApplication::processEvents();
        list->AddInfoMessage(Message(QStringLiteral("Hinweis")));
        QCoreApplication::processEvents();
        EXPECT_TRUE(infoPanel.isVisible());
        EXPECT_EQ(QApplication::activeWindow(), focusBack ? static_cast<QWidget*>(&mainForm) : &infoPanel);
    }
}

TEST_F(DropInfoFixture, LinesAndHeight)
{
    list->AddInfoMessage(
        Message(QStringLiteral("Check-in"),
                {QStringLiteral("Rezept läuft ab"), QStringLiteral("  "), QStringLiteral("Beitrag offen")}));
    TOstraDevDropInfoItem* item = list->Item(0);
    // The blank line keeps an empty rectangle in the result, so the indexes still match those of
    // the message lines.
    const QList<QRect> rects = item->LineRects();
    ASSERT_EQ(rects.size(), 3);
    EXPECT_EQ(rects[0].top(), 24);
    EXPECT_TRUE(rects[1].isEmpty()) << "a blank line takes no place";
    EXPECT_EQ(rects[2].top(), rects[0].bottom() + 1 + 5);

    // The last line ends as far above the frame as the lines are apart.
    EXPECT_EQ(item->GetItemHeight(), rects[2].bottom() + 1 + 5 + 1);
    EXPECT_EQ(item->height(), item->GetItemHeight());

    // A height of 10 lies within the title, which is all that remains (22) once the click has
    // collapsed the item.
    ClickAt(item, QPoint(20, 10));
    EXPECT_FALSE(item->Expand());
    EXPECT_EQ(item->height(), 22);
    EXPECT_TRUE(item->LineRects().isEmpty());
}

TEST_F(DropInfoFixture, TimeInTitleAndClipboard)
{
    const struct
    {
        double time;
        QString shown;
        QString clipboard;
    } cases[] = {
        {kNoTime, QString(), QStringLiteral("Karte\r\n\r\nZeile 1\r\n")},
        {kMorning, QStringLiteral("09:05"),
         QStringLiteral("12.12.2026 09:05 Uhr\r\nKarte\r\n\r\nZeile 1\r\n")},
    };
    for (const auto& c : cases) {
        list->AddInfoMessage(Message(QStringLiteral("Karte"), {QStringLiteral("Zeile 1")}, c.time));
        // The list keeps growing over the cases, so the message just added is the one with the
        // highest index.
        TOstraDevDropInfoItem* item = list->Item(list->GetDropInfosCount() - 1);
        EXPECT_EQ(item->ShownTime(), c.shown);
        item->CopyTextToClipboard();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
    }
}

TEST_F(DropInfoFixture, TimesAreShownAsStoredInSummerAndWinter)
{
    const BerlinTime berlin;
    // One date lies in summer time and one in winter time. A conversion between UTC and local time
    // on the way to the display would shift the hour in at least one of them.
    const struct
    {
        double time;
        const char* shown;
        const char* stamp;
    } cases[] = {
        {EncodeDateTime(2026, 7, 15, 14, 30, 0, 0), "14:30", "15.07.2026 14:30 Uhr"},
        {EncodeDateTime(2026, 1, 20, 8, 5, 0, 0), "08:05", "20.01.2026 08:05 Uhr"},
    };
    for (const auto& c : cases) {
        list->AddInfoMessage(Message(QStringLiteral("Karte"), {}, c.time));
        TOstraDevDropInfoItem* item = list->Item(list->GetDropInfosCount() - 1);
        EXPECT_EQ(item->ShownTime(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(item->ClipboardText().startsWith(QString::fromLatin1(c.stamp)))
            << item->ClipboardText().toStdString();
    }
}

TEST_F(DropInfoFixture, LongTitleIsCutWithDots)
{
    list->AddInfoMessage(Message(QString(80, QLatin1Char('W'))));
    const QString shown = list->Item(0)->ShownTitle();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("...")));
    EXPECT_LT(shown.size(), 80);
}

TEST_F(DropInfoFixture, PopupMenuEntriesAndRemoval)
{
    auto msg = Message(QStringLiteral("Kunde"));
    // Kept for comparing addresses only, since the list owns the message after the move below.
    TInfoPanelMsg* raw = msg.get();
    std::vector<QString> picked;
    msg->MenuList->AddObject(QStringLiteral("A"), std::make_unique<TInfoMenuItem>([&](QObject* sender) {
                                 EXPECT_EQ(InfoPanelMsgOf(sender), raw)
                                     << "the handler reaches the message of its item";
                                 picked.push_back(QStringLiteral("A"));
                             }));
    msg->MenuList->AddObject(QStringLiteral("B"), std::make_unique<TInfoMenuItem>([&](QObject*) {
                                 picked.push_back(QStringLiteral("B"));
                             }));
    // An entry with neither caption nor object yields no action: the menu below has six actions,
    // and four once A and B are gone.
    msg->MenuList->AddObject(QString(), nullptr);
    list->AddInfoMessage(std::move(msg));
    list->AddInfoMessage(Message(QStringLiteral("Andere")));

    TOstraDevDropInfosPopupMenu* menu = list->PopupMenu();
    menu->PrepareFor(list->Item(0));
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Own entries are put in at the front one after the other, so they appear in reverse order, B
    // before A. That is why index 1 triggers A.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("-"),
                                  QStringLiteral("Hinweis entfernen"),
                                  QStringLiteral("Hinweis in die Zwischenablage"),
                                  QStringLiteral("Alle Hinweise einklappen")}));
    menu->actions().at(1)->trigger();
    EXPECT_EQ(picked, std::vector<QString>{QStringLiteral("A")});

    // Opening over another item drops the entries of the first.
    menu->PrepareFor(list->Item(1));
    EXPECT_EQ(menu->actions().size(), 4);
    // An entry that no item owns has no message to report.
    int strayClicks = 0;
    menu->AddMenuItemEx(&window, QStringLiteral("C"), [&](QObject*) { ++strayClicks; });
    EXPECT_EQ(menu->actions().first()->objectName(), QStringLiteral("PopItemEx2"));
    menu->actions().first()->trigger();
    EXPECT_EQ(strayClicks, 0);
    menu->ClearMenuItemsEx();

    int before = 0, after = 0;
    // The return value decides whether the item may go: the first call gives 1 > 1, a veto, and
    // the second 2 > 1, consent.
    list->OnBeforeCloseInfo = [&](TOstraDevDropInfoItem*) {
        ++before;
        return before > 1;
    };
    list->OnAfterCloseInfo = [&](QObject*) { ++after; };
    changes = 0;
    menu->PrepareFor(list->Item(0));
    menu->RemoveAction()->trigger();
    EXPECT_EQ(list->GetDropInfosCount(), 2) << "a veto keeps the item";
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(after, 0);
    // The menu is not prepared again. The item survived the veto, so the action still refers to
    // it.
    menu->RemoveAction()->trigger();
    EXPECT_EQ(list->GetDropInfosCount(), 1);
    EXPECT_EQ(list->Item(0)->InfoPanelMsg()->Titel, QStringLiteral("Andere"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(after, 1);
}

TEST_F(DropInfoFixture, CloseCrossAndTextClick)
{
    list->AddInfoMessage(Message(QStringLiteral("Eins"), {QStringLiteral("Text")}));
    list->AddInfoMessage(Message(QStringLiteral("Zwei"), {QStringLiteral("Text")}));
    TInfoPanelMsg* clicked = nullptr;
    list->OnTextClick = [&](TInfoPanelMsg* sender) { clicked = sender; };
    TOstraDevDropInfoItem* item = list->Item(0);
    // Text lines start at 24, so a height of 30 hits the first line and not the title.
    ClickAt(item, QPoint(20, 30));
    EXPECT_EQ(clicked, item->InfoPanelMsg());
    EXPECT_EQ(list->DropInfoIndex(), 0);

    // The cross sits at the right end of the title. The item must not be used after this click;
    // the deferred deletions are then flushed before the remaining item is checked.
    ClickAt(item, QPoint(item->width() - 10, 10));
    EXPECT_EQ(list->GetDropInfosCount(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list->Item(0)->InfoPanelMsg()->Titel, QStringLiteral("Zwei"));
}

TEST_F(DropInfoFixture, DeleteLeavesOthersInPlaceAndCollapseAll)
{
    for (int i = 0; i < 3; ++i)
        list->AddInfoMessage(Message(QStringLiteral("M%1").arg(i), {QStringLiteral("Zeile")}));
    // Item 0 is the oldest and thus the lowest, so removing item 2 at the top would move it up if
    // the list closed the gap.
    const int oldTop = list->Item(0)->y();
    EXPECT_TRUE(list->DeleteDropInfo(2));
    EXPECT_EQ(list->Item(0)->y(), oldTop) << "no re-arranging on delete";
    // An index out of range also returns true and removes nothing, so the result does not prove
    // that an item was deleted.
    EXPECT_TRUE(list->DeleteDropInfo(7));
    EXPECT_EQ(list->GetDropInfosCount(), 2);

    int collapsed = 0;
    list->OnCollapsedInfo = [&](QObject*) { ++collapsed; };
    list->PopupMenu()->CollapseAllAction()->trigger();
    EXPECT_EQ(collapsed, 2);
    // Collapsing arranges the items anew, which also closes the gap left by the deletion: item 1
    // moves to the top margin, and item 0 follows after a title height of 22 and the spacing.
    EXPECT_EQ(list->Item(1)->y(), list->Margin());
    EXPECT_EQ(list->Item(0)->y(), list->Margin() + 22 + list->Space());

    EXPECT_TRUE(list->ClearDropInfos());
    EXPECT_EQ(list->GetDropInfosCount(), 0);
}

TEST(InfoPanelMsg, LevelColours)
{
    // Statuses may share a colour: warning and error are both red, and no status looks like
    // standard.
    const struct
    {
        TMsgStatus status;
        TColor color;
    } cases[] = {
        {msNone, clBlack}, {msStandard, clBlack}, {msNotify, clGreen}, {msWarning, clRed}, {msError, clRed}};
    for (const auto& c : cases)
        EXPECT_EQ(TMsgProperties(c.status).GetColor(), c.color) << c.status;
}
