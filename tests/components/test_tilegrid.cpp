/*
 * Tests a tile, which is a small table with title bar, column header, rows and check boxes, and
 * the scrolling collection that stacks such tiles. Tiles are filled column by column and row by
 * row, then resized, toggled, clicked or painted, and the tests compare cell states, geometry,
 * pixels and the order of the callbacks. Positions rest on one layout: 22 pixels of title, one
 * header row, then the data rows. In the collection, creating a tile does not place it;
 * ArrangeGrids does, and folding or closing a tile arranges the stack again.
 */
#include "components/tilegrid/ostradevgridcollection.h"
#include "mousedriver.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"
#include "textrecorder.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A tile of one group with three member rows: text column, check-box column.
struct GroupTile
{
    TGridControl tile;
    // The cells belong to the tile's rows; these pointers are for looking at them and hold as long
    // as the tile keeps its rows.
    TGridCell* group = nullptr;
    std::vector<TGridCell*> members;

    // Cells are appended in column order, so the text has to come before the check box in each
    // row. The group row is added first and is therefore row 0, and member i sits in row i + 1.
    explicit GroupTile(std::vector<TCheckedState> states)
    {
        tile.resize(300, 200);
        tile.AddColumn(QStringLiteral("Leistung"), 100);
        tile.AddColumn(QStringLiteral("X"), 30);
        TGridRow* g = tile.AddGroupRow();
        g->AddCell(ctText, QStringLiteral("Rezept"));
        group = g->AddCell(ctCheckbox);
        for (TCheckedState s : states) {
            TGridRow* r = tile.AddRow();
            r->AddCell(ctText, QStringLiteral("KG"));
            TGridCell* box = r->AddCell(ctCheckbox);
            box->SetCheckedState(s);
            members.push_back(box);
        }
        // Derives the group box from the members, so it has to follow once all of them have their
        // states. It ends checked if every member is checked; a locked one counts as not checked.
        tile.GroupsCheckedAllUpdate();
    }
    // Puts the group first and the members behind it in row order, the same order as the expected
    // results in the table of check-box rules.
    std::vector<TCheckedState> states() const
    {
        std::vector<TCheckedState> out{group->CheckedState()};
        for (auto* m : members)
            out.push_back(m->CheckedState());
        return out;
    }
    // The centre of a cell as the mouse finds it.
    QPoint at(int col, int row) const
    {
        const auto [l, r] = tile.ColumnEdges(col);
        // Skips 22 pixels of title, the header, which is one row high, and the rows above, then
        // goes half a row down. With the row height of 18, row 1 gives 22 + 36 + 9 = 67.
        return {(l + r) / 2, 22 + (row + 1) * tile.RowHeight() + tile.RowHeight() / 2};
    }
};

} // namespace

// A column given width 0 gets 10 until AutoSizeColumns hands it the rest of the tile, here 300 -
// 100 = 200. A row takes no more cells than there are columns: the third AddCell throws and leaves
// the two existing cells alone.
TEST(TileGrid, HeightColumnsAndHitTests)
{
    TGridControl tile;
    tile.resize(300, 100);
    EXPECT_TRUE(tile.AddColumn(QStringLiteral("Name"), 100));
    EXPECT_TRUE(tile.AddColumn(QStringLiteral("Rest"), 0, true));
    EXPECT_EQ(tile.Header().Columns[1]->Width, 10);
    for (int i = 0; i < 3; ++i) {
        TGridRow* r = tile.AddRow();
        r->AddCell(ctText, QString::number(i));
        r->AddCell(ctBlank);
        EXPECT_THROW(r->AddCell(ctText), ERangeError);
        EXPECT_EQ(r->Cells.size(), 2u);
    }
    // Three rows of 18, the header of 18 and 24 for the title and borders make 96.
    EXPECT_EQ(tile.GetGridHeight(), 18 * 3 + 18 + 24);
    tile.AutoSizeColumns();
    EXPECT_EQ(tile.Header().Columns[1]->Width, 200);

    // Row under the mouse: header and title give none.
    const struct
    {
        // Rows start at 22 + 18 = 40, so y 57 is the last pixel of row 0 and 58 the first of row
        // 1. The row number is not limited to existing rows: y 94 gives 3 although the last row is
        // 2.
        int y, row;
    } rows[] = {{5, -1}, {30, -1}, {39, -1}, {40, 0}, {57, 0}, {58, 1}, {93, 2}, {94, 3}};
    for (const auto& r : rows)
        EXPECT_EQ(tile.MousePosToRow(50, r.y), r.row) << r.y;
    EXPECT_EQ(tile.MousePosToCell(50, 45), tile.GetCell(0, 0));
    // The first column is 100 wide but reaches to x 101; the second begins at 102. Below the last
    // row there is no cell, so the lookup returns null even though MousePosToRow still gives a
    // number.
    EXPECT_EQ(tile.MousePosToCell(101, 45), tile.GetCell(0, 0));
    EXPECT_EQ(tile.MousePosToCell(102, 80), tile.GetCell(1, 2));
    EXPECT_EQ(tile.MousePosToCell(50, 100), nullptr);
    EXPECT_EQ(tile.GetCellCol(tile.GetCell(1, 2)), 1);
    EXPECT_EQ(tile.GetCellRow(tile.GetCell(1, 2)), 2);
    EXPECT_EQ(tile.GetCellColumn(tile.GetCell(1, 2)), tile.Header().Columns[1].get());
    EXPECT_EQ(tile.GetCell(2, 0), nullptr);
    EXPECT_EQ(tile.GetGridRow(3), nullptr);

    // A folded tile keeps its title of 22 pixels, and the widget itself shrinks along with the
    // calculated height.
    tile.SetExpand(false);
    EXPECT_EQ(tile.GetGridHeight(), 22);
    EXPECT_EQ(tile.height(), 22);

    // Without an auto-size column the widths stay, the last one not stretched.
    TGridControl fixed;
    fixed.resize(300, 100);
    fixed.AddColumn(QStringLiteral("A"), 50);
    fixed.AddColumn(QStringLiteral("B"), 60);
    fixed.AutoSizeColumns();
    EXPECT_EQ(fixed.Header().Columns[1]->Width, 60);

    // A tile holds up to 99 columns; the next AddColumn returns false instead of throwing.
    TGridControl many;
    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE(many.AddColumn(QString::number(i), 10));
    EXPECT_FALSE(many.AddColumn(QStringLiteral("100")));
}

// Zero and negative heights fall back to 18, which also keeps the division in the hit test sound:
// y 100 gives (100 - 40) / 18, so row 3, even on a tile without rows. The collection applies the
// same rule and passes its height on to the tiles it creates.
TEST(TileGrid, RowHeightBelowOneBecomes18)
{
    for (int h : {0, -1, -20, -100}) {
        TGridControl tile;
        tile.SetRowHeight(h);
        EXPECT_EQ(tile.RowHeight(), 18) << h;
        EXPECT_EQ(tile.MousePosToRow(10, 100), 3) << h;

        TOstraDevGridCollection coll;
        coll.SetRowHeight(h);
        EXPECT_EQ(coll.RowHeight(), 18);
        EXPECT_EQ(coll.CreateGrid(QStringLiteral("x"))->RowHeight(), 18);
    }
    TGridControl tile;
    tile.SetRowHeight(25);
    EXPECT_EQ(tile.RowHeight(), 25);
}

// Each case builds a fresh tile, plays its clicks and compares the group box and all members. A
// click on a locked member asks OnLockedCheckboxClick, and a yes checks it while the tile
// remembers the lock for when it is unchecked again.
TEST(TileGrid, CheckBoxRules)
{
    using S = std::vector<TCheckedState>;
    struct Step
    {
        int member; // -1: the group box
        bool allowLocked;
    };
    const struct
    {
        const char* why;
        S start;
        std::vector<Step> clicks;
        S result; // group first
    } cases[] = {
        {"checking the last unchecked member checks the group",
         {csChecked, csUnchecked},
         {{1, true}},
         {csChecked, csChecked, csChecked}},
        {"a locked member keeps the group unchecked",
         {csChecked, csLocked},
         {},
         {csUnchecked, csChecked, csLocked}},
        {"the group checks its members but not a locked one",
         {csUnchecked, csLocked},
         {{-1, true}},
         {csUnchecked, csChecked, csLocked}},
        {"a locked member allowed, then the group unchecked: back to locked",
         {csChecked, csLocked, csChecked},
         {{1, true}, {-1, true}},
         {csUnchecked, csUnchecked, csLocked, csUnchecked}},
        {"checked by the group in between, the member forgets the lock",
         {csUnchecked, csLocked},
         {{1, true}, {-1, true}, {-1, true}},
         {csUnchecked, csUnchecked, csUnchecked}},
        {"a locked member refused stays locked", {csLocked}, {{0, false}}, {csUnchecked, csLocked}},
        {"a member that was locked goes back to locked when unchecked",
         {csLocked},
         {{0, true}, {0, true}},
         {csUnchecked, csLocked}},
    };
    for (const auto& c : cases) {
        GroupTile t(c.start);
        for (const Step& s : c.clicks) {
            // Set anew for each step because the handler refers to that step's own answer and must
            // not be used after the step ends.
            t.tile.OnLockedCheckboxClick = [&](TGridCell*) { return s.allowLocked; };
            t.tile.ToggleCell(s.member < 0 ? t.group : t.members[size_t(s.member)]);
        }
        EXPECT_EQ(t.states(), c.result) << c.why;
    }
}

// Follows a single tile through its remembered lock: unchecking by the group brings the lock back,
// while a state set from outside removes it for good.
TEST(TileGrid, GroupCheckedByTheGroupForgetsTheLock)
{
    GroupTile t({csChecked, csLocked});
    t.tile.OnLockedCheckboxClick = [](TGridCell*) { return true; };
    t.tile.ToggleCell(t.members[1]); // allowed: checked, the group too
    EXPECT_EQ(t.group->CheckedState(), csChecked);
    t.tile.ToggleCell(t.group); // unchecked: the member returns to locked
    EXPECT_EQ(t.members[1]->CheckedState(), csLocked);
    t.members[1]->SetCheckedState(csUnchecked); // from outside: the lock is forgotten
    // The first toggle checks both members and the second unchecks them. Had the lock survived,
    // the second member would end as locked.
    t.tile.ToggleCell(t.group);
    t.tile.ToggleCell(t.group);
    EXPECT_EQ(t.members[1]->CheckedState(), csUnchecked);
}

// One click reports in a fixed order: the question about a locked box, then the cell, the mouse
// release and the click. A refused box still reports its cell. Check-box cells have no text, hence
// the bare "cell " entries.
TEST(TileGrid, MouseClicksToggleAndReport)
{
    GroupTile t({csUnchecked, csLocked});
    t.tile.show();
    std::vector<std::string> events;
    t.tile.OnCellClick = [&](QObject*, TGridCell* c) { events.push_back("cell " + c->Text.toStdString()); };
    t.tile.OnLockedCheckboxClick = [&](TGridCell*) {
        events.push_back("locked?");
        return false;
    };
    t.tile.OnGridMouseUp = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        events.push_back("up");
    };
    t.tile.OnGridClick = [&](QObject*) { events.push_back("click"); };
    ClickAt(&t.tile, t.at(1, 1));
    EXPECT_EQ(t.members[0]->CheckedState(), csChecked);
    ClickAt(&t.tile, t.at(1, 2));
    EXPECT_EQ(t.members[1]->CheckedState(), csLocked);
    // A click on the text column reports the cell but asks no question and toggles nothing.
    ClickAt(&t.tile, t.at(0, 1));
    EXPECT_EQ(events, (std::vector<std::string>{"cell ", "up", "click", "locked?", "cell ", "up", "click",
                                                "cell KG", "up", "click"}));

    // The title: left of the cross folds, the cross asks to close.
    int closes = 0;
    t.tile.OnCloseClick = [&](QObject*) { ++closes; };
    // The title takes up the first 22 pixels, so y 10 hits it. The cross, near the right edge,
    // reports the wish to close and must leave the folding as it is.
    ClickAt(&t.tile, {50, 10});
    EXPECT_FALSE(t.tile.Expand());
    ClickAt(&t.tile, {t.tile.width() - 10, 10});
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(t.tile.Expand());
}

// The title shares its line with a button and a time, so a long caption is shortened with "..."
// and has to end before the button. A short one comes back unchanged.
TEST(TileGrid, TitleCaptionIsCutBeforeTheButtonAndTime)
{
    TGridControl tile;
    tile.resize(250, 100);
    tile.SetCaption(QStringLiteral("Mustermann-Lüdenscheidt, Maximiliane Friederike"));
    tile.TimeStamp = EncodeTime(9, 5, 0, 0);
    tile.TitleButton()->SetCaption(QStringLiteral("Bemerkung"));
    tile.TitleButton()->show();
    const QString shown = tile.ShownCaption();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("...")));
    // Has to match the font the title is written in, otherwise the measured width says nothing
    // about what is painted.
    QFont bold(QStringLiteral("Tahoma"));
    bold.setPointSize(8);
    bold.setBold(true);
    EXPECT_LT(6 + QFontMetrics(bold).horizontalAdvance(shown), tile.TitleButton()->x());
    EXPECT_EQ(tile.TitleButton()->width(), tile.TitleButton()->GetWidth());

    tile.SetCaption(QStringLiteral("Kurz"));
    EXPECT_EQ(tile.ShownCaption(), QStringLiteral("Kurz"));
}

// The caption starts at x 6 and may use the free space up to its end (W - 40 without time or
// button); a cut caption keeps the characters that fit with "..." in that room.
TEST(TileGrid, TitleCaptionUsesTheWholeFreeSpace)
{
    QFont bold(QStringLiteral("Tahoma"));
    bold.setPointSize(8);
    bold.setBold(true);
    const QString caption = QStringLiteral("Mustermann, Erika");
    const int cw = TextWidth(bold, caption), dots = TextWidth(bold, QStringLiteral("..."));
    // What the title bar writes, as painted.
    auto painted = [](TGridControl& tile) {
        TextRecorder recorder(tile.width(), tile.height());
        tile.render(&recorder);
        QStringList texts;
        for (const TextRecorder::Text& t : recorder.Texts())
            if (t.bold && t.topLeft.x() == 6)
                texts << t.text;
        return texts.join(QLatin1Char('|'));
    };
    // With spare 0 the caption fits to the pixel and must still be whole, which catches a limit
    // that is off by one.
    for (int spare : {0, 1, 5}) {
        SCOPED_TRACE(spare);
        TGridControl tile;
        tile.resize(6 + cw + spare + 40, 60);
        tile.SetCaption(caption);
        EXPECT_EQ(painted(tile), caption);
    }
    TGridControl tile;
    // One pixel less than the caption needs, so it has to be cut. The room left for its characters
    // is then the caption width minus 1 minus the width of the dots.
    tile.resize(6 + cw - 1 + 40, 60);
    tile.SetCaption(caption);
    const QString shown = painted(tile);
    ASSERT_TRUE(shown.endsWith(QStringLiteral("...")));
    const QString kept = shown.chopped(3);
    const int room = tile.width() - 40 - dots - 6;
    EXPECT_LE(TextWidth(bold, kept), room);
    // One more character would no longer fit, so the cut takes away no more than it must.
    EXPECT_GT(TextWidth(bold, caption.left(kept.size() + 1)), room);
}

// Tiles keep their numbers in order of creation while the newest lies on top, so GetGrid(0) is the
// lowest tile on screen. Closing asks first; a refusal ends there, and a yes runs before, after
// and change in that order.
TEST(TileGridCollection, NewestOnTopAndCloseEvents)
{
    TOstraDevGridCollection coll;
    coll.resize(300, 400);
    coll.SetMargin(4);
    coll.SetSpace(3);
    TGridControl* first = coll.CreateGrid(QStringLiteral("Erster"));
    first->AddColumn(QStringLiteral("A"), 100);
    first->AddRow()->AddCell(ctText, QStringLiteral("x"));
    TGridControl* second = coll.CreateGrid(QStringLiteral("Zweiter"));
    // isVisibleTo answers as if the collection itself were shown, so the test needs no window on
    // screen.
    EXPECT_FALSE(second->isVisibleTo(&coll)); // creating does not arrange
    coll.ArrangeGrids();
    EXPECT_EQ(second->pos(), QPoint(4, 4));
    EXPECT_EQ(first->pos(), QPoint(4, 4 + second->GetGridHeight() + 3));
    // The scroll bar's width is taken off even if no bar shows, then the margin of 4 on both sides
    // and 2 more pixels.
    EXPECT_EQ(first->width(), 300 - coll.verticalScrollBar()->sizeHint().width() - 8 - 2);
    EXPECT_EQ(coll.GetGrid(0), first);
    EXPECT_EQ(coll.GetGrid(2), nullptr);

    // Folding a tile re-arranges the stack.
    second->SetExpand(false);
    // The folded tile above is 22 high: margin 4 + 22 + space 3 puts the first tile at 29.
    EXPECT_EQ(first->y(), 4 + 22 + 3);

    std::vector<std::string> events;
    coll.OnGridCloseQuery = [&](TGridControl* g, bool& canClose) {
        events.push_back("query " + g->Caption().toStdString());
        canClose = g == first;
    };
    coll.OnGridBeforeClose = [&](TGridControl*) { events.push_back("before"); };
    coll.OnGridAfterClose = [&](QObject*) { events.push_back("after"); };
    coll.OnChange = [&](QObject*) { events.push_back("change"); };
    // The handler refuses this tile, so the log gets its query and nothing more, and both tiles
    // remain.
    ClickAt(second, {second->width() - 10, 10});
    EXPECT_EQ(coll.GetGridsCount(), 2);
    ClickAt(first, {first->width() - 10, 10});
    EXPECT_EQ(events,
              (std::vector<std::string>{"query Zweiter", "query Erster", "before", "after", "change"}));
    EXPECT_EQ(coll.GetGridsCount(), 1);
    EXPECT_EQ(second->pos(), QPoint(4, 4));
    EXPECT_FALSE(coll.CloseGrid(nullptr));

    QPointer<TGridControl> gone = second;
    // Clears the collection although the query handler above would still refuse this tile. The
    // tile is deleted later, so the deferred deletion has to be delivered before the pointer turns
    // null.
    EXPECT_TRUE(coll.ClearGrids());
    EXPECT_EQ(coll.GetGridsCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

// Presses and releases anywhere on a tile, its title bar included, reach the collection's mouse
// events with their arguments; a click anywhere focuses the collection.
TEST(TileGridCollection, MouseEventsOfTheWholeTileAndTheFocus)
{
    QWidget top;
    top.resize(400, 400);
    // Takes the focus before each case, so that a focus on the collection afterwards must come
    // from the click under test.
    auto* other = new QLineEdit(&top);
    other->setGeometry(0, 0, 80, 20);
    auto* coll = new TOstraDevGridCollection(&top);
    coll->setGeometry(0, 30, 300, 300);
    TGridControl* tile = coll->CreateGrid(QStringLiteral("Musterfrau, Erika"));
    tile->AddColumn(QStringLiteral("Leistung"), 100);
    tile->AddRow()->AddCell(ctText, QStringLiteral("KG"));
    coll->ArrangeGrids();
    top.show();
    QApplication::setActiveWindow(&top);
    // Keyboard focus needs an active window; without this wait hasFocus could be false for reasons
    // that have nothing to do with the tile.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top));

    std::vector<std::string> events;
    // Builds a handler that writes all its arguments into one line of text, so a wrong button,
    // modifier or position shows up in the comparison. The events are captured by reference
    // because each case clears and reuses them.
    auto log = [&](const char* what) {
        return [&events, what](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
            events.push_back(QStringLiteral("%1 %2 %3 %4 %5,%6")
                                 .arg(QLatin1String(what), static_cast<TGridControl*>(s)->Caption())
                                 .arg(b == Qt::LeftButton ? "L" : "R")
                                 .arg(m == Qt::ShiftModifier ? "shift" : "-")
                                 .arg(x)
                                 .arg(y)
                                 .toStdString());
        };
    };
    coll->OnGridMouseDown = log("down");
    coll->OnGridMouseUp = log("up");
    coll->OnGridClick = [&](QObject*) { events.push_back("click"); };

    // The cases share one tile and run in order, so folding it has to come last. Presses on the
    // title bar report down and up but no click, and the right button neither folds the tile nor
    // moves the focus.
    const struct
    {
        Qt::MouseButton button;
        QPoint at;
        std::vector<std::string> events;
        bool focused; // the collection has the focus afterwards
        bool expanded;
    } cases[] = {
        // The body: the row.
        {Qt::LeftButton,
         {50, 49},
         {"down Musterfrau, Erika L shift 50,49", "up Musterfrau, Erika L shift 50,49", "click"},
         true,
         true},
        // The title bar: the right button only reports, the left one also folds the tile.
        {Qt::RightButton,
         {50, 10},
         {"down Musterfrau, Erika R shift 50,10", "up Musterfrau, Erika R shift 50,10"},
         false,
         true},
        {Qt::LeftButton,
         {50, 10},
         {"down Musterfrau, Erika L shift 50,10", "up Musterfrau, Erika L shift 50,10"},
         true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        other->setFocus();
        ASSERT_TRUE(other->hasFocus());
        events.clear();
        QTest::mouseClick(tile, c.button, Qt::ShiftModifier, c.at);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(coll->hasFocus(), c.focused);
        EXPECT_EQ(tile->Expand(), c.expanded);
    }
}

// Folding all tiles reports each one and arranges the stack without a call to ArrangeGrids. The
// newer tile b lies on top and is 22 high when folded, so a starts at 22.
TEST(TileGridCollection, FoldAllBlinkAndColours)
{
    TOstraDevGridCollection coll;
    coll.resize(300, 400);
    TGridControl* a = coll.CreateGrid(QStringLiteral("A"));
    TGridControl* b = coll.CreateGrid(QStringLiteral("B"));
    int collapsed = 0;
    coll.OnGridCollapsed = [&](QObject*) { ++collapsed; };
    coll.CollapseGrids();
    EXPECT_EQ(collapsed, 2);
    EXPECT_EQ(a->y(), 22);
    coll.ExpandGrids();
    EXPECT_TRUE(a->Expand() && b->Expand());

    a->BlinkTitleButton = true;
    // Calls the timer's handler directly, so the blinking can be checked without waiting 500 ms.
    // Just the tile that asked for it blinks, and the text colour differs from one tick to the
    // next.
    coll.BlinkTimer_Timer();
    EXPECT_TRUE(a->TitleButton()->BlinkMode);
    EXPECT_FALSE(b->TitleButton()->BlinkMode);
    const TColor on = a->TitleButton()->CurrentTextColor();
    coll.BlinkTimer_Timer();
    EXPECT_NE(a->TitleButton()->CurrentTextColor(), on);
    EXPECT_EQ(coll.BlinkTimer()->interval(), 500);

    // The frame colour reaches tiles that already exist; the hover colour is taken over when a
    // tile is created.
    coll.GridsColors().SetFrameColor(clRed);
    coll.GridsColors().SetGridHoverColor(clLime);
    EXPECT_EQ(a->FrameColor, clRed);
    EXPECT_NE(a->GridHoverColor, clLime); // reaches only tiles created later
    EXPECT_EQ(coll.CreateGrid(QStringLiteral("C"))->GridHoverColor, clLime);
}

TEST(TileGridCollection, CheckboxPicturesMustBe16x16)
{
    TOstraDevGridCollection coll;
    QPixmap ok(16, 16);
    ok.fill(Qt::green);
    coll.CheckboxImages().SetCheckedBitmap(ok);
    EXPECT_EQ(coll.CheckboxImages().CheckedBitmap().size(), QSize(16, 16));
    {
        // Must exist before the call that opens the message, since it supplies the answer;
        // otherwise the test would have nobody to close the dialog.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Nur Bitmaps 16x16 Pixel!");
        // Only the width is wrong here, which is enough for a refusal: the message appears and the
        // earlier picture stays in place.
        coll.CheckboxImages().SetCheckedBitmap(QPixmap(20, 16));
    }
    EXPECT_EQ(coll.CheckboxImages().CheckedBitmap().size(), QSize(16, 16));
    EXPECT_EQ(coll.CreateGrid(QStringLiteral("x"))->CheckedBitmap.size(), QSize(16, 16));
    // An empty pixmap is no wrong size but removes the picture.
    coll.CheckboxImages().SetCheckedBitmap(QPixmap());
    EXPECT_TRUE(coll.CheckboxImages().CheckedBitmap().isNull());
}

TEST(TileGridCollection, WheelScrollsThirtyPixels)
{
    TOstraDevGridCollection coll;
    coll.resize(300, 100);
    // Each tile needs 18 * 4 + 18 + 24 = 114 pixels, so five of them are far taller than the
    // collection's 100 and there is room to scroll.
    for (int i = 0; i < 5; ++i) {
        TGridControl* g = coll.CreateGrid(QString::number(i));
        g->AddColumn(QStringLiteral("A"));
        for (int r = 0; r < 4; ++r)
            g->AddRow()->AddCell(ctText, QStringLiteral("x"));
    }
    coll.show();
    coll.ArrangeGrids();
    QScrollBar* bar = coll.verticalScrollBar();
    // If the range were shorter, the bar would stop before 60 and the values below would prove
    // nothing about the step.
    ASSERT_GT(bar->maximum(), 60);
    auto wheel = [&](int delta) {
        // Qt gives the wheel angle in eighths of a degree, so 120 is one notch of a common mouse;
        // a negative value scrolls down. The event goes to the viewport, where a scroll area
        // receives its mouse input.
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(coll.viewport(), &e);
    };
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(bar->value(), 60);
    wheel(120);
    EXPECT_EQ(bar->value(), 30);
    wheel(120);
    EXPECT_EQ(bar->value(), 0);
}

// Draws a group with a checked, a locked and an unchecked member in each style, together with
// time, caption and title button, so every branch of the states is painted at least once.
TEST(TileGrid, PaintsEveryCheckBoxStyle)
{
    for (TCheckBoxStyle style : {cbsSTANDARD, cbsFLAT, cbsDEFAULT}) {
        GroupTile t({csChecked, csLocked, csUnchecked});
        t.tile.CheckBoxStyle = style;
        t.tile.TimeStamp = EncodeTime(14, 30, 0, 0);
        t.tile.SetCaption(QStringLiteral("Musterfrau, Erika"));
        t.tile.TitleButton()->SetCaption(QStringLiteral("Info"));
        t.tile.TitleButton()->show();
        // Gives the tile its full height so that no row is cut off: the group and three members
        // make four rows, 114 pixels in all.
        t.tile.resize(300, t.tile.GetGridHeight());
        const QImage image = t.tile.grab().toImage();
        EXPECT_EQ(image.size(), QSize(300, 18 * 4 + 18 + 24));
        if (style == cbsDEFAULT) { // missing pictures show a red cross
            EXPECT_EQ(image.pixelColor(t.at(1, 1)), QColor(Qt::red));
        }
        // Writes the pictures to disk for viewing, and only when the environment variable is set,
        // so a normal run leaves no files behind.
        if (qEnvironmentVariableIsSet("QV_SAVE_TILE"))
            image.save(QStringLiteral("/tmp/tile_%1.png").arg(int(style)));
    }
}
