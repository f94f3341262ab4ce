/*
 * Draws a strip of tabs and handles their clicks, hovering and horizontal scrolling. The control
 * keeps the captions, images and look as its own settings and rebuilds the tab widgets from them
 * whenever the list, images, tab size or orientation changes, then lays them out from left to
 * right. A click on an inactive tab goes through the same index setter that outside callers use,
 * where one handler can veto the change and another is told of it. A timer that also runs when
 * idle decides whether the two scroll buttons are needed and moves the tabs while one is held
 * down. Stacking order matters throughout: the active tab lies over its neighbours, and the scroll
 * buttons are raised above the tabs again after changes.
 */
#include "components/ostradevtabscontrol.h"

#include "components/painting.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>

namespace {

// The order is that of the indexes SetColor takes, and SetDefaultColors copies the whole table
// over the start of m_colors, so entries can't be moved or added on their own.
const TColor kDefaultColors[18] = {
    RGB(172, 204, 242), RGB(204, 224, 249), RGB(204, 223, 249), RGB(221, 234, 251), RGB(255, 252, 217),
    RGB(255, 231, 147), RGB(255, 214, 73),  RGB(255, 226, 130), RGB(253, 213, 170), RGB(250, 173, 96),
    RGB(248, 152, 55),  RGB(250, 204, 125), RGB(111, 157, 217), RGB(239, 159, 38),  RGB(75, 94, 124),
    RGB(75, 94, 124),   RGB(19, 44, 81),    RGB(0, 0, 0)};

const TColor kTabsColor = RGB(191, 219, 254);
const TColor kTabsLineColor = RGB(75, 94, 124);

QFont DefaultFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    return font;
}

QPolygon Points(std::initializer_list<QPoint> points)
{
    return QPolygon(QList<QPoint>(points));
}

} // namespace

// ---------------------------------------------------------------------------------------------

void TOstraDevTabColors::SetDefaultColors()
{
    // Doesn't call FOnChangeColors; whoever resets the colours passes the change on, as
    // TOstraDevTabsControl::SetDefaultColors does.
    std::copy(std::begin(kDefaultColors), std::end(kDefaultColors), m_colors.begin());
}

void TOstraDevTabColors::Assign(const TOstraDevTabColors& other)
{
    // Copies the colours but not the callback. If a tab also took over the control's callback,
    // giving it the colours would call TabColorsChanged again, which assigns to the tabs again,
    // without end.
    m_colors = other.m_colors;
    if (FOnChangeColors)
        FOnChangeColors();
}

void TOstraDevTabColors::SetColor(int index, TColor value)
{
    // The index is a precondition: it has to lie inside the colour array, as nothing here checks
    // it.
    m_colors[std::size_t(index)] = value;
    if (FOnChangeColors)
        FOnChangeColors();
}

// ---------------------------------------------------------------------------------------------

TOstraDevTabItem::TOstraDevTabItem(QWidget* parent)
    : QWidget(parent), m_font(DefaultFont()), m_color(kTabsColor), m_lineColor(kTabsLineColor),
      m_caption(QStringLiteral("OstraDevTabItem"))
{
    resize(100, 24);
}

void TOstraDevTabItem::SetFont(const QFont& value)
{
    m_font = value;
    UpdateSize();
    update();
}

void TOstraDevTabItem::SetColor(TColor value)
{
    m_color = value;
    update();
}

void TOstraDevTabItem::SetLineColor(TColor value)
{
    m_lineColor = value;
    update();
}

void TOstraDevTabItem::SetTabColors(const TOstraDevTabColors& value)
{
    m_tabColors.Assign(value);
    update();
}

void TOstraDevTabItem::SetCaption(const QString& value)
{
    // Trimmed so that outer spaces don't count in the measured tab width.
    m_caption = value.trimmed();
    UpdateSize();
    update();
}

void TOstraDevTabItem::SetActive(bool value)
{
    // Neighbouring tabs can overlap, so the active one goes to the front and the others to the
    // back. raise() also lifts it above the scroll buttons, which is why SetTabIndex ends with
    // RaiseScrollButtons.
    m_active = value;
    if (m_active)
        raise();
    else
        lower();
    UpdateSize();
    update();
}

void TOstraDevTabItem::SetSymbol(const QPixmap& value)
{
    m_symbol = value;
    UpdateSize();
    update();
}

void TOstraDevTabItem::SetTabWidth(int value)
{
    m_tabWidth = value;
    UpdateSize();
    update();
}

void TOstraDevTabItem::SetTabHeight(int value)
{
    m_tabHeight = std::max(16, value);
    UpdateSize();
    update();
}

void TOstraDevTabItem::SetOrientation(TTabsOrientation value)
{
    m_orientation = value;
    update();
}

// Sets the fields directly, so that the closing SetActive does the resizing and repainting once
// for the lot instead of once per setter.
void TOstraDevTabItem::Allocate(const QString& ACaption, TColor AColor, TColor ALineColor, const QFont& AFont,
                                bool AActive, TTabsOrientation AOrientation, const QPixmap& ASymbol,
                                const TOstraDevTabColors& ATabColors, int ATabWidth, int ATabHeight)
{
    m_caption = ACaption.trimmed();
    m_color = AColor;
    m_lineColor = ALineColor;
    m_font = AFont;
    m_orientation = AOrientation;
    m_symbol = ASymbol;
    m_tabColors.Assign(ATabColors);
    m_tabWidth = ATabWidth;
    m_tabHeight = std::max(16, ATabHeight);
    SetActive(AActive);
}

int TOstraDevTabItem::CaptionWidth() const
{
    // Measured in bold even for an inactive tab, because the caption turns bold on activation; the
    // tab then keeps its width and its neighbours stay in place.
    QFont bold = m_font;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(m_caption);
}

// The step from this tab to the next, not the widget's width. With automatic width it is 4 less
// than what UpdateSize gives (14 against 18), so slanted edges overlap: a 50 pixel caption without
// symbol makes a widget of 68 and a step of 64. A fixed width is used for both.
int TOstraDevTabItem::ArrangeWidth() const
{
    if (m_tabWidth != 0)
        return m_tabWidth;
    return CaptionWidth() + 14 + m_symbol.width() - m_squeeze;
}

void TOstraDevTabItem::SetSqueeze(int value)
{
    // The clamp limits how far captions can be crowded; a caller asking for more gets MaxSqueeze,
    // and the tabs may then still be too wide for the control.
    value = std::clamp(value, 0, MaxSqueeze);
    if (value == m_squeeze)
        return;
    m_squeeze = value;
    UpdateSize();
    update();
}

QRect TOstraDevTabItem::CaptionRect() const
{
    // Half of the squeeze is taken from the left margin and the rest is left to the right one.
    // With a squeeze of 6, no symbol and a 50 pixel caption, the text starts at 7 instead of 10
    // and the widget is 62 wide, leaving 5 instead of 8 after the text.
    const int x = m_symbol.width() + 10 - m_squeeze / 2;
    return QRect(x, 0, std::max(0, width() - x), height());
}

void TOstraDevTabItem::UpdateSize()
{
    const int w = m_tabWidth >= 1 ? m_tabWidth : CaptionWidth() + m_symbol.width() + 18 - m_squeeze;
    resize(w, m_tabHeight);
}

void TOstraDevTabItem::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    const TOstraDevTabColors& c = m_tabColors;
    TColor c1, c2, c3, c4, frame, fontColor;
    // Active wins over hovered, so the pointer doesn't change the colours of the active tab.
    if (m_active) {
        c1 = c.ActiveColor1(), c2 = c.ActiveColor2(), c3 = c.ActiveColor3(), c4 = c.ActiveColor4();
        frame = c.FrameActiveColor(), fontColor = c.FontActiveColor();
    } else if (!m_enter) {
        c1 = c.Color1(), c2 = c.Color2(), c3 = c.Color3(), c4 = c.Color4();
        frame = c.FrameColor(), fontColor = c.FontColor();
    } else {
        c1 = c.HoverColor1(), c2 = c.HoverColor2(), c3 = c.HoverColor3(), c4 = c.HoverColor4();
        frame = c.FrameHoverColor(), fontColor = c.FontHoverColor();
    }
    const bool top = m_orientation == foTop;

    QPainter p(this);
    // The tab's outline, slanted at the foot and cut at the corners; for tabs at the bottom it is
    // the same shape upside down. It serves as clip, since the gradients below are plain
    // rectangles.
    const QPolygon shape =
        top ? Points({{0, h}, {3, h - 3}, {3, 3}, {6, 0}, {w - 6, 0}, {w - 3, 3}, {w - 3, h - 3}, {w, h}})
            : Points({{0, 0}, {3, 3}, {3, h - 3}, {6, h}, {w - 6, h}, {w - 3, h - 3}, {w - 3, 3}, {w, 0}});
    QPainterPath clip;
    clip.addPolygon(shape);
    p.save();
    p.setClipPath(clip);
    // The upper gradient covers two thirds of an idle tab but one third of a hovered or active
    // one: 16 against 8 pixels at a height of 24.
    const int split = (m_enter || m_active) ? h / 3 : h - h / 3;
    GradientFill(p, QRect(0, 0, w, split), c1, c2, true);
    GradientFill(p, QRect(0, split, w, h - split), c3, c4, true);
    // The clip has to go before the frame is drawn, or it could cut into the border line.
    p.restore();

    p.setPen(QPen(ToQColor(frame), 1));
    // Unlike the fill, the line has to stay on the last pixel inside the widget, hence w - 1 and h
    // - 1. It is left open at the foot, where the tab meets the line of the strip.
    p.drawPolyline(top ? Points({{0, h - 1},
                                 {3, h - 4},
                                 {3, 3},
                                 {6, 0},
                                 {w - 7, 0},
                                 {w - 4, 3},
                                 {w - 4, h - 4},
                                 {w - 1, h - 1}})
                       : Points({{0, 1},
                                 {3, 4},
                                 {3, h - 4},
                                 {6, h - 1},
                                 {w - 7, h - 1},
                                 {w - 4, h - 4},
                                 {w - 4, 4},
                                 {w - 1, 1}}));
    // The active tab gets a second edge on its right side and no line at its foot, so it looks
    // joined to the area next to it.
    if (m_active) {
        p.setPen(ToQColor(ColorAdjustLuma(m_color, -40)));
        p.drawPolyline(top ? Points({{w - 6, 0}, {w - 3, 3}, {w - 3, h - 4}, {w, h - 1}})
                           : Points({{w, 1}, {w - 3, 4}, {w - 3, h - 4}, {w - 6, h - 1}}));
    } else {
        p.setPen(ToQColor(m_lineColor));
        // Lands on the row of the control's own edge line. On top, a 24 pixel tab in a 30 pixel
        // control sits at y 6, so its row 23 is row 29 of the control; at the bottom the tab sits
        // at y -1, so its row 1 is row 0.
        const int y = top ? h - 1 : 1;
        p.drawLine(0, y, w, y);
    }

    // The symbol starts at 5 and an unsqueezed caption at symbol width + 10, which leaves 5 pixels
    // between them.
    if (!m_symbol.isNull())
        p.drawPixmap(5, (h - m_symbol.height()) / 2, m_symbol);
    if (!m_caption.isEmpty()) {
        QFont font = m_font;
        font.setBold(m_active);
        p.setFont(font);
        p.setPen(ToQColor(fontColor));
        p.drawText(CaptionRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_caption);
    }
}

void TOstraDevTabItem::enterEvent(QEnterEvent*)
{
    m_enter = true;
    update();
}

void TOstraDevTabItem::leaveEvent(QEvent*)
{
    m_enter = false;
    update();
}

void TOstraDevTabItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the tab cancels the click. The handler runs last because it may rebuild
    // the tabs and take this one out of the control.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick(this);
}

// ---------------------------------------------------------------------------------------------

TOstraDevScrollButton::TOstraDevScrollButton(QWidget* parent) : QWidget(parent)
{
    resize(12, 23);
    // Starts hidden; the control's ScrollTimerTimer shows it when there are tabs to scroll to.
    hide();
}

void TOstraDevScrollButton::SetButtonStyle(TScrollButtonStyle value)
{
    m_buttonStyle = value;
    update();
}

void TOstraDevScrollButton::paintEvent(QPaintEvent*)
{
    struct Look
    {
        TColor upper1, upper2, lower1, lower2, frame, arrow;
    };
    static const Look pressed{RGB(159, 180, 187), RGB(187, 201, 206), RGB(191, 205, 209),
                              RGB(221, 229, 231), RGB(111, 132, 132), RGB(93, 106, 114)};
    static const Look normal{RGB(234, 238, 238), RGB(203, 215, 217), RGB(191, 206, 209),
                             RGB(222, 229, 230), RGB(111, 132, 132), RGB(93, 106, 114)};
    static const Look hovered{RGB(239, 242, 242), RGB(219, 227, 228), RGB(207, 218, 221),
                              RGB(234, 238, 239), RGB(122, 143, 143), RGB(74, 86, 93)};
    // Looks pressed only while the pointer is over it, although m_down stays set until the button
    // is released.
    const Look& look = (m_down && m_enter) ? pressed : (m_enter ? hovered : normal);

    const int w = width();
    const int h = height();
    const int cx = w / 2;
    const int cy = h / 2;
    QPainter p(this);
    GradientFill(p, QRect(0, 0, w, h / 2), look.upper1, look.upper2, true);
    // The lower half takes what the integer division leaves, so an odd height has no gap: 23
    // splits into 11 and 12.
    GradientFill(p, QRect(0, h / 2, w, h - h / 2), look.lower1, look.lower2, true);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(ToQColor(look.frame));
    p.setBrush(Qt::NoBrush);
    // An outline is drawn one pixel beyond its rectangle to the right and below, so the size is
    // reduced by 1 to keep it inside the widget.
    p.drawRoundedRect(QRect(0, 0, w - 1, h - 1), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(look.arrow));
    p.drawPolygon(m_buttonStyle == sbsLeft ? Points({{cx + 2, cy - 4}, {cx - 2, cy}, {cx + 2, cy + 4}})
                                           : Points({{cx - 2, cy - 4}, {cx - 2, cy + 4}, {cx + 2, cy}}));
}

void TOstraDevScrollButton::enterEvent(QEnterEvent*)
{
    m_enter = true;
    update();
}

void TOstraDevScrollButton::leaveEvent(QEvent*)
{
    m_enter = false;
    update();
}

void TOstraDevScrollButton::mousePressEvent(QMouseEvent*)
{
    m_down = true;
    update();
    if (OnMouseDown)
        OnMouseDown(this);
}

void TOstraDevScrollButton::mouseReleaseEvent(QMouseEvent*)
{
    // Qt sends the release to the widget that got the press, even when the pointer has left it, so
    // scrolling ends wherever the user lets go.
    m_down = false;
    update();
    if (OnMouseUp)
        OnMouseUp(this);
}

// ---------------------------------------------------------------------------------------------

TOstraDevTabsControl::TOstraDevTabsControl(QWidget* parent)
    : QWidget(parent), m_lineColor(kTabsLineColor), m_color(kTabsColor), m_font(DefaultFont())
{
    resize(200, 30);
    setMinimumHeight(m_tabHeight + 4);
    setAutoFillBackground(false);
    // A changed colour in m_tabColors reaches the tabs through this callback, as each tab holds
    // its own copy.
    m_tabColors.FOnChangeColors = [this] { TabColorsChanged(); };

    m_scrollButtonLeft = new TOstraDevScrollButton(this);
    m_scrollButtonLeft->SetButtonStyle(sbsLeft);
    m_scrollButtonLeft->move(m_leftSpace, 6);
    m_scrollButtonRight = new TOstraDevScrollButton(this);
    m_scrollButtonRight->SetButtonStyle(sbsRight);
    m_scrollButtonRight->move(width() - m_scrollButtonRight->width(), 6);
    for (TOstraDevScrollButton* b : {m_scrollButtonLeft, m_scrollButtonRight}) {
        b->OnMouseDown = [this](QObject* sender) {
            SetScrollMode(sender == m_scrollButtonLeft ? smLeft : smRight);
        };
        b->OnMouseUp = [this](QObject*) { SetScrollMode(smNone); };
    }

    m_scrollTimer = new QTimer(this);
    // The idle pace, at which the timer just keeps the buttons' visibility up to date;
    // SetScrollMode shortens it while a button is held.
    m_scrollTimer->setInterval(300);
    connect(m_scrollTimer, &QTimer::timeout, this, [this] { ScrollTimerTimer(); });
    m_scrollTimer->start();
}

TOstraDevTabsControl::~TOstraDevTabsControl()
{
    m_scrollTimer->stop();
}

void TOstraDevTabsControl::Loaded()
{
    // TabIndex is accepted from now on; the owner activates a tab by setting it.
}

// Returns nullptr for an index outside the list, which SetTabIndex relies on to accept -1 as no
// tab.
TOstraDevTabItem* TOstraDevTabsControl::TabItem(int index) const
{
    if (index < 0 || index >= int(m_tabItem.size()))
        return nullptr;
    return m_tabItem[std::size_t(index)];
}

void TOstraDevTabsControl::SetTabItems(const QStringList& value)
{
    m_tabList = value;
    TabListChanged();
}

void TOstraDevTabsControl::AddTab(const QString& ACaption, bool DoUpdate)
{
    // Holds back just the rebuild that follows. The caption is stored, but gets its widget with
    // the next rebuild: three calls with false and a fourth with true build four tabs at once.
    if (!DoUpdate)
        m_updateDisabled = true;
    m_tabList.append(ACaption);
    TabListChanged();
}

void TOstraDevTabsControl::ClearTabs()
{
    m_tabList.clear();
    TabListChanged();
    // The rebuild has already set the index to -1; this call lets OnBeforeChange hear of it.
    // OnChange isn't called, as there is no tab at -1.
    SetTabIndex(-1);
}

void TOstraDevTabsControl::TabListChanged()
{
    UpdateTabItems();
}

void TOstraDevTabsControl::DestroyTabItems()
{
    // A click on a tab may rebuild the tabs from its change handlers while that tab is still
    // handling the click, so the old tabs leave the control now and are freed afterwards.
    for (TOstraDevTabItem* item : m_tabItem) {
        // Without its handler, a tab waiting to be deleted can't call back into the control.
        item->OnClick = nullptr;
        item->hide();
        item->setParent(nullptr);
        item->deleteLater();
    }
    m_tabItem.clear();
}

void TOstraDevTabsControl::UpdateTabItems()
{
    // The flag works once: the first rebuild after it was set is skipped, whichever setter asked
    // for it, and the next one runs.
    if (m_updateDisabled) {
        m_updateDisabled = false;
        return;
    }
    DestroyTabItems();
    m_tabCount = int(m_tabList.size());
    if (m_tabCount == 0) {
        m_tabIndex = -1;
        return;
    }

    // Stops repainting while the tabs are half built and still unplaced.
    setUpdatesEnabled(false);
    m_tabItem.reserve(std::size_t(m_tabCount));
    for (int i = 0; i < m_tabCount; ++i) {
        auto* item = new TOstraDevTabItem(this);
        // There may be fewer images than tabs; the rest get a null pixmap, whose width of 0 adds
        // nothing to the tab.
        const QPixmap symbol = i < m_images.size() ? m_images.at(i) : QPixmap();
        item->Allocate(m_tabList.at(i), m_color, m_lineColor, m_font, false, m_tabsOrientation, symbol,
                       m_tabColors, m_tabWidth, m_tabHeight);
        item->SetItemIndex(i);
        item->OnClick = [this](QObject* sender) { TabClick(sender); };
        // Each new tab goes below the earlier ones, so where two overlap the left one covers the
        // right one.
        item->lower();
        item->show();
        m_tabItem.push_back(item);
    }
    ArrangeTabItems();
    setUpdatesEnabled(true);
    update();

    // The index is only recorded here. The tabs were built inactive and no change handler has run,
    // so a tab becomes active through a later SetTabIndex.
    m_tabIndex = 0;
    RaiseScrollButtons();
}

void TOstraDevTabsControl::ArrangeTabItems()
{
    // Tabs too many for the width give up the margins around their captions before the scroll
    // buttons are needed: the last one ends 8 pixels before the right edge.
    int natural = 0;
    int count = 0;
    for (TOstraDevTabItem* item : m_tabItem)
        if (!item->isHidden()) {
            // A squeeze left from an earlier layout would spoil the measuring, so it is reset
            // before the natural widths are summed.
            item->SetSqueeze(0);
            natural += item->ArrangeWidth() + m_tabSpace;
            ++count;
        }
    if (m_tabWidth == 0 && count > 0) {
        // The pixels by which the last tab passes its limit: the last gap doesn't count, 4 is what
        // a widget has over its step, and 8 the free edge. Three tabs with steps of 64, no spaces
        // and a width of 200 give 8 + 192 + 4 + 8 - 200 = 12.
        const int over = m_leftSpace + 8 + natural - m_tabSpace + 4 + 8 - width();
        // Rounded up so that the tabs surely fit if the squeeze isn't capped. An excess of 12 over
        // three tabs gives 4 each: the steps become 60, the last tab starts at 128 and, 64 wide,
        // ends at 192, 8 before the edge of 200.
        const int squeeze = over > 0 ? (over + count - 1) / count : 0;
        for (TOstraDevTabItem* item : m_tabItem)
            item->SetSqueeze(squeeze);
    }
    int x = m_leftSpace + 8;
    const int top = m_tabsOrientation == foTop ? height() - m_tabHeight : -1;
    for (TOstraDevTabItem* item : m_tabItem) {
        // Hidden tabs take no space. isHidden tells whether the tab itself was hidden, so the
        // layout also works before the control is on screen, when isVisible would be false for
        // every tab.
        if (item->isHidden())
            continue;
        item->move(x, top);
        x += item->ArrangeWidth() + m_tabSpace;
    }
}

void TOstraDevTabsControl::ShowTab(int ATabIndex, bool AVisible)
{
    TOstraDevTabItem* item = TabItem(ATabIndex);
    // True when the tab is already in the wanted state, which saves a new layout; that would also
    // undo the scrolling.
    if (!item || item->isHidden() == !AVisible)
        return;
    item->setVisible(AVisible);
    ArrangeTabItems();
}

void TOstraDevTabsControl::SetTabIndex(int value)
{
    // An index set while loading is dropped, not kept for later.
    if (IsLoading())
        return;
    bool allow = true;
    // Asked before anything changes, so the handler still finds the old index and tab; clearing
    // allow leaves both as they are.
    if (OnBeforeChange)
        OnBeforeChange(this, value, allow);
    if (!allow)
        return;
    m_tabIndex = value;
    // Each SetActive(false) sends its tab to the back, so going from left to right also restores
    // the order in which a left tab covers the one after it.
    for (TOstraDevTabItem* item : m_tabItem)
        item->SetActive(false);
    // An index without a tab, such as -1, leaves no tab active and doesn't call OnChange. For an
    // existing tab OnChange runs even if the index is the same as before. The handler may rebuild
    // the tabs, so item isn't used after it.
    if (TOstraDevTabItem* item = TabItem(value)) {
        item->SetActive(true);
        if (OnChange)
            OnChange(this, value);
    }
    RaiseScrollButtons();
}

void TOstraDevTabsControl::TabClick(QObject* sender)
{
    auto* item = static_cast<TOstraDevTabItem*>(sender);
    if (!item->Active())
        SetTabIndex(item->ItemIndex());
}

void TOstraDevTabsControl::SetTabWidth(int value)
{
    // 0 stands for a width taken from the caption; negative values become 0, and 1 to 14 are
    // raised to 15.
    if (value < 0)
        value = 0;
    else if (value >= 1 && value < 15)
        value = 15;
    m_tabWidth = value;
    UpdateTabItems();
}

void TOstraDevTabsControl::SetTabHeight(int value)
{
    m_tabHeight = qBound(16, value, 24);
    // The control keeps room for its tabs and its lines.
    setMinimumHeight(m_tabHeight + 4);
    UpdateTabItems();
    for (TOstraDevScrollButton* b : {m_scrollButtonLeft, m_scrollButtonRight})
        b->resize(b->width(), m_tabHeight - 1);
}

void TOstraDevTabsControl::SetTabSpace(int value)
{
    // Values outside 0 to 5 are ignored, not clamped, and the old space stays.
    if (value < 0 || value > 5)
        return;
    m_tabSpace = value;
    ArrangeTabItems();
}

void TOstraDevTabsControl::SetLeftSpace(int value)
{
    m_leftSpace = std::max(0, value);
    // The layout starts again from the left, so any scrolling is undone.
    ArrangeTabItems();
    m_scrollButtonLeft->move(m_leftSpace, m_scrollButtonLeft->y());
}

void TOstraDevTabsControl::SetTopLine(bool value)
{
    m_topLine = value;
    update();
}

void TOstraDevTabsControl::SetBottomLine(bool value)
{
    m_bottomLine = value;
    update();
}

void TOstraDevTabsControl::SetLineColor(TColor value)
{
    if (value == m_lineColor)
        return;
    m_lineColor = value;
    update();
    for (TOstraDevTabItem* item : m_tabItem)
        item->SetLineColor(value);
}

void TOstraDevTabsControl::SetColor(TColor value)
{
    if (value == m_color)
        return;
    m_color = value;
    update();
    for (TOstraDevTabItem* item : m_tabItem)
        item->SetColor(value);
}

void TOstraDevTabsControl::TabColorsChanged()
{
    for (TOstraDevTabItem* item : m_tabItem)
        item->SetTabColors(m_tabColors);
}

void TOstraDevTabsControl::SetDefaultColors()
{
    m_tabColors.SetDefaultColors();
    // Needed because resetting the colours doesn't call the change callback.
    TabColorsChanged();
}

void TOstraDevTabsControl::SetFont(const QFont& value)
{
    m_font = value;
    for (TOstraDevTabItem* item : m_tabItem)
        item->SetFont(value);
    // The new font changes the measured widths, so the tabs have to be placed again.
    ArrangeTabItems();
}

void TOstraDevTabsControl::SetImages(const QList<QPixmap>& value)
{
    // Compares by cacheKey, which copies of a pixmap share, so passing the same images again
    // doesn't rebuild the tabs and lose the active one. The same picture loaded twice has two keys
    // and counts as different.
    auto same = [](const QList<QPixmap>& a, const QList<QPixmap>& b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a.at(i).cacheKey() != b.at(i).cacheKey())
                return false;
        }
        return true;
    };
    if (same(value, m_images))
        return;
    m_images = value;
    UpdateTabItems();
}

void TOstraDevTabsControl::SetTabsOrientation(TTabsOrientation value)
{
    if (value == m_tabsOrientation)
        return;
    m_tabsOrientation = value;
    UpdateTabItems();
    // Leaves the row of the edge line free. With a control of 30, tabs of 24 and buttons of 23,
    // the buttons cover rows 6 to 28 on top and 1 to 23 at the bottom.
    const int y = value == foBottom ? 1 : height() - m_tabHeight;
    for (TOstraDevScrollButton* b : {m_scrollButtonLeft, m_scrollButtonRight})
        b->move(b->x(), y);
}

void TOstraDevTabsControl::SetScrollMode(TTabsScrollMode mode)
{
    m_scrollMode = mode;
    // At 10 ms per step of 5 pixels the tabs move smoothly while the button is held.
    m_scrollTimer->setInterval(mode == smNone ? 300 : 10);
}

void TOstraDevTabsControl::RaiseScrollButtons()
{
    for (TOstraDevScrollButton* b : {m_scrollButtonLeft, m_scrollButtonRight}) {
        if (!b->isHidden())
            b->raise();
    }
}

void TOstraDevTabsControl::ScrollTimerTimer()
{
    TOstraDevTabItem* first = nullptr;
    TOstraDevTabItem* last = nullptr;
    for (TOstraDevTabItem* item : m_tabItem) {
        if (item->isHidden())
            continue;
        if (!first)
            first = item;
        last = item;
    }
    // right() is the last pixel inside the tab, hence + 1. The 8 is the free edge ArrangeTabItems
    // aims for, so a tab ending at 192 in a width of 200 doesn't bring up the button.
    m_scrollButtonRight->setVisible(last && last->geometry().right() + 1 + 8 > width());
    m_scrollButtonLeft->setVisible(first && first->x() < m_leftSpace + 8);

    int shift = 0;
    // Scrolling depends on the visibility set just above: once the end tab is in view its button
    // hides and the tabs stop, even if the mouse is still down.
    if (m_scrollMode == smLeft && !m_scrollButtonLeft->isHidden())
        shift = 5;
    else if (m_scrollMode == smRight && !m_scrollButtonRight->isHidden())
        shift = -5;
    if (shift != 0) {
        for (TOstraDevTabItem* item : m_tabItem)
            item->move(item->x() + shift, item->y());
    }
    RaiseScrollButtons();
}

void TOstraDevTabsControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The control fills its own background, since autoFillBackground is turned off.
    p.fillRect(rect(), ToQColor(m_color));
    p.setPen(ToQColor(m_lineColor));
    if (m_topLine)
        p.drawLine(0, 0, width() - 1, 0);
    if (m_bottomLine)
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
}

void TOstraDevTabsControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scrollButtonRight->move(width() - m_scrollButtonRight->width(), m_scrollButtonRight->y());
    // The tabs are arranged for the new width; the scroll offset is kept, and tabs on top stay on
    // the bottom edge when the height changes.
    const TOstraDevTabItem* first = nullptr;
    const TOstraDevTabItem* last = nullptr;
    for (const TOstraDevTabItem* item : m_tabItem)
        if (!item->isHidden()) {
            first = first ? first : item;
            last = item;
        }
    // Has to be read before ArrangeTabItems puts the first tab back at its start. With a start of
    // 8 and the first tab at -32 the offset is -40; it is applied again only if the tabs still
    // don't fit the new width.
    const int offset = first ? first->x() - (m_leftSpace + 8) : 0;
    ArrangeTabItems();
    if (offset != 0 && last && last->geometry().right() + 1 + 8 > width())
        for (TOstraDevTabItem* item : m_tabItem)
            item->move(item->x() + offset, item->y());
    // Called directly so that the scroll buttons fit the new width at once instead of at the next
    // timer tick.
    ScrollTimerTimer();
}

void TOstraDevTabsControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Gets clicks on the free part of the strip; the tabs and scroll buttons handle releases
    // themselves and don't pass them on.
    if (event->button() == Qt::LeftButton && OnClick)
        OnClick(this);
}
