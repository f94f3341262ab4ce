/*
 * Shows incoming info messages as a scrolling stack of collapsible boxes, the newest on top. A
 * message event hands its payload to the control, which wraps it in an item, hooks the item's
 * callbacks and lays out the stack again. Each item owns its message and derives its height from
 * its width and the wrapped text, so the width has to be set before the height is asked for.
 * Expanding or collapsing an item reports back to the control, which moves the others. Closing
 * takes an item out of the list at once but deletes it later, because the request usually comes
 * from that item's own mouse handler.
 */
#include "components/ostradevdropinfoscontrol.h"

#include "components/painting.h"
#include "platform/datetime.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace {

// Height of a collapsed item, and the limit above which the mouse counts as being over the title.
constexpr int kTitleHeight = 22;
// Where the first line of the text starts, and the gap below each line.
constexpr int kLinesTop = 24;
constexpr int kLineGap = 5;

// The program's main window: its one QMainWindow (the info panel is a window of its own).
QWidget* ApplicationMainForm()
{
    // The first top-level QMainWindow found is taken; without one the result is null, which the
    // caller checks.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}

} // namespace

// --- colours ---------------------------------------------------------------------------

void TOstraDevDropInfosColors::SetDefaultColors()
{
    // Puts the defaults back and reports it even if nothing differed. The control's handler then
    // copies the colours into its items, which hold their own copy.
    m_v = Values();
    if (OnChangeColors)
        OnChangeColors();
}

// --- item ------------------------------------------------------------------------------

TOstraDevDropInfoItem::TOstraDevDropInfoItem(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover colours
    // would not follow the mouse.
    setMouseTracking(true);
    // Qt skips erasing the background, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, kTitleHeight);
}

TOstraDevDropInfoItem::~TOstraDevDropInfoItem() = default;

void TOstraDevDropInfoItem::SetColors(const TOstraDevDropInfosColors::Values& value)
{
    m_colors = value;
    update();
}

void TOstraDevDropInfoItem::SetShowTime(bool value)
{
    m_showTime = value;
    RenderDropInfo();
}

// Takes ownership; the message held before is destroyed. The tool tip carries the full title
// because the drawn one may be shortened. Without a message RenderDropInfo returns at once and the
// height stays as it was.
void TOstraDevDropInfoItem::SetInfoPanelMsg(std::unique_ptr<TInfoPanelMsg> value)
{
    m_msg = std::move(value);
    setToolTip(m_msg ? m_msg->Titel : QString());
    RenderDropInfo();
}

// Setting the present state again calls nobody. On a change the new height is set first, so that
// the OnExpandChange handler, which stacks the items by their heights, already finds it; the
// expanded or collapsed notice comes last.
void TOstraDevDropInfoItem::SetExpand(bool value)
{
    if (value == m_expand)
        return;
    m_expand = value;
    RenderDropInfo();
    if (OnExpandChange)
        OnExpandChange(this);
    if (m_expand) {
        if (OnExpanded)
            OnExpanded(this);
    } else if (OnCollapsed) {
        OnCollapsed(this);
    }
}

// Measuring and painting both take this font. If they differed, the text would no longer fit the
// rectangles and the item height worked out for it.
QFont TOstraDevDropInfoItem::ItemFont() const
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    return f;
}

// A TimeStamp of NaN means the message has no time.
bool TOstraDevDropInfoItem::HasTime() const
{
    return m_showTime && m_msg && !std::isnan(m_msg->TimeStamp);
}

int TOstraDevDropInfoItem::GetItemHeight() const
{
    if (!m_msg || !m_expand)
        return kTitleHeight;
    // The lines as they are drawn, the last one followed by the same gap as between two lines
    // and the frame.
    int bottom = kLinesTop;
    // Blank lines have empty rectangles and are passed over, so the last visible line decides the
    // bottom.
    for (const QRect& r : LineRects())
        if (!r.isEmpty())
            bottom = r.bottom() + 1;
    return bottom + kLineGap + 1;
}

// Gives one rectangle for each entry of the list, blank ones included, so that paintEvent can use
// the same index for text and rectangle. A blank entry gets an empty rectangle and takes up no
// height.
QList<QRect> TOstraDevDropInfoItem::LineRects() const
{
    QList<QRect> rects;
    if (!m_msg || !m_expand || !m_msg->MsgList)
        return rects;
    const QFont f = ItemFont();
    int y = kLinesTop;
    for (int i = 0; i < m_msg->MsgList->Count(); ++i) {
        const QString& line = m_msg->MsgList->Strings(i);
        if (line.trimmed().isEmpty()) {
            rects << QRect();
            continue;
        }
        // The text keeps 6 pixels clear on both sides, so an item 180 wide wraps at 168. The large
        // height leaves room for any number of wrapped lines.
        const QRect r = MeasureText(f, QRect(6, y, width() - 12, 100000), line, tfWordBreak);
        rects << r;
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: a line from 24 with
        // height 13 has bottom 36, and the next one starts at 42.
        y = r.bottom() + 1 + kLineGap;
    }
    return rects;
}

TOstraDevDropInfoItem::TitleLayout TOstraDevDropInfoItem::LayoutTitle() const
{
    TitleLayout t;
    if (!m_msg)
        return t;
    // The 40 pixels on the right belong to the arrow and the cross. With a width of 200, 160
    // remain; a time 30 wide starts at 130 and leaves free at 118, so the title, starting at 6,
    // gets 112 and ends 12 pixels before the time.
    int free = width() - 40;
    QFont f = ItemFont();
    if (HasTime()) {
        t.time = FormatDateTime(QStringLiteral("hh:nn"), m_msg->TimeStamp);
        const int tw = QFontMetrics(f).horizontalAdvance(t.time);
        t.timeRect = QRect(free - tw, 4, tw, QFontMetrics(f).height());
        free -= tw + 12;
    }
    // The time is measured in the normal font and the title in bold, just as paintEvent draws
    // them.
    f.setBold(true);
    t.title = EllipsisText(QFontMetrics(f), m_msg->Titel, free - 6);
    return t;
}

QString TOstraDevDropInfoItem::ShownTitle() const
{
    return LayoutTitle().title;
}

QString TOstraDevDropInfoItem::ShownTime() const
{
    return LayoutTitle().time;
}

// Fits the height to the content and repaints. Since a new width can wrap the text differently,
// resizeEvent calls this too; m_rendering stops the resize made here from starting it again.
void TOstraDevDropInfoItem::RenderDropInfo()
{
    if (!m_msg || m_rendering)
        return;
    m_rendering = true;
    const int h = std::max(20, GetItemHeight());
    if (h != height())
        resize(width(), h);
    m_rendering = false;
    update();
}

void TOstraDevDropInfoItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RenderDropInfo();
}

void TOstraDevDropInfoItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const TOstraDevDropInfosColors::Values& c = m_colors;
    // Done before the return for a missing message, so that even an empty item paints its full
    // area.
    p.fillRect(rect(), ToQColor(m_textHover ? c.TextFocusBackColor : c.TextBackColor));
    if (!m_msg)
        return;
    const int w = width();
    FrameBox(p, m_expand ? rect() : QRect(0, 0, w, kTitleHeight), c.FrameColor, false);
    GradientFill(p, QRect(2, 2, w - 4, 19), c.TitleStartColor, c.TitleEndColor, true);

    const TColor title = m_titleHover ? c.TitleFocusText : c.TitleTextColor;
    // The arrow points up while expanded and down while collapsed, showing what a click will do.
    if (m_expand)
        FillTriangle(p, {w - 32, 12}, {w - 28, 8}, {w - 24, 12}, title);
    else
        FillTriangle(p, {w - 32, 8}, {w - 28, 12}, {w - 24, 8}, title);
    p.save();
    p.setPen(QPen(ToQColor(title), 2));
    p.drawLine(w - 14, 7, w - 8, 13);
    p.drawLine(w - 8, 7, w - 14, 13);
    p.restore();

    const TitleLayout t = LayoutTitle();
    QFont f = ItemFont();
    p.setFont(f);
    if (!t.time.isEmpty())
        DrawText(p, t.timeRect, t.time, tfSingleLine | tfRight, title);
    f.setBold(true);
    p.setFont(f);
    DrawText(p, QRect(6, 4, std::max(0, w - 12), 16), t.title, tfSingleLine, title);

    if (!m_expand || !m_msg->MsgList)
        return;
    p.setFont(ItemFont());
    // Worked out from the same width and font as the item height, so the lines end above the lower
    // frame.
    const QList<QRect> rects = LineRects();
    for (int i = 0; i < m_msg->MsgList->Count(); ++i) {
        if (rects[i].isEmpty())
            continue;
        const TMsgProperties* props = m_msg->MsgList->Objects(i);
        DrawText(p, rects[i], m_msg->MsgList->Strings(i), tfWordBreak, props ? props->GetColor() : clBlack);
    }
}

void TOstraDevDropInfoItem::mouseMoveEvent(QMouseEvent* event)
{
    const int y = int(event->position().y());
    const bool title = y < kTitleHeight;
    // Repaints only when the mouse crosses between title and text. The second test is needed after
    // leaveEvent, which clears both flags: entering over the text, title and m_titleHover are both
    // false, and only m_textHover shows the change.
    if (title != m_titleHover || !title != m_textHover) {
        m_titleHover = title;
        m_textHover = !title;
        setCursor(title ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TOstraDevDropInfoItem::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // A press on the text is reported twice, first as a text press and then as a general one; a
    // press on the title only as the latter.
    if (pos.y() > 20 && pos.y() < height() && OnTextMouseDown)
        OnTextMouseDown(this, event->button(), event->modifiers(), pos.x(), pos.y());
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers(), pos.x(), pos.y());
    QWidget::mousePressEvent(event);
}

void TOstraDevDropInfoItem::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // The handlers may close this item; it is deleted only once they have returned.
    const QPointer<TOstraDevDropInfoItem> self(this);
    // Qt sends the release to the widget that was pressed even if the mouse has left it, so a
    // release outside the item must not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(pos))
        Click(pos);
    // Closing through the control uses deleteLater and leaves the item alive here; this catches a
    // handler that deleted it directly.
    if (!self)
        return;
    if (pos.y() > 20 && pos.y() < height() && OnTextMouseUp)
        OnTextMouseUp(this, event->button(), event->modifiers(), pos.x(), pos.y());
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->modifiers(), pos.x(), pos.y());
    QWidget::mouseReleaseEvent(event);
}

// OnClick runs first, so the control has noted the item's index before anything expands, closes or
// reacts to the text. In an item 200 wide, a title click at x below 186 toggles it and one from
// 186 on asks to close it. Rows 0 and 20 belong to neither area and lead to OnClick alone.
void TOstraDevDropInfoItem::Click(QPoint pos)
{
    if (OnClick)
        OnClick(this);
    if (pos.y() > 0 && pos.y() < 20) {
        if (pos.x() < width() - 14)
            SetExpand(!m_expand);
        else if (OnCloseClick)
            OnCloseClick(this);
    } else if (pos.y() > 20 && pos.y() < height()) {
        if (OnTextClick)
            OnTextClick(this);
    }
}

void TOstraDevDropInfoItem::enterEvent(QEnterEvent* event)
{
    if (OnEnterChange)
        OnEnterChange(this);
    QWidget::enterEvent(event);
}

void TOstraDevDropInfoItem::leaveEvent(QEvent* event)
{
    m_titleHover = m_textHover = false;
    unsetCursor();
    update();
    if (OnLeaveChange)
        OnLeaveChange(this);
    QWidget::leaveEvent(event);
}

void TOstraDevDropInfoItem::contextMenuEvent(QContextMenuEvent* event)
{
    if (OnPopup)
        OnPopup(this, event->globalPos());
}

// The time is copied whenever the message has one, even if the item does not show it. An empty
// line goes before each entry: title A with entry B gives A, an empty line and B, each ended by CR
// LF.
QString TOstraDevDropInfoItem::ClipboardText() const
{
    if (!m_msg)
        return QString();
    QStringList lines;
    if (!std::isnan(m_msg->TimeStamp))
        lines << FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), m_msg->TimeStamp) +
                     QStringLiteral(" Uhr");
    lines << m_msg->Titel;
    if (m_msg->MsgList)
        for (int i = 0; i < m_msg->MsgList->Count(); ++i)
            lines << QString() << m_msg->MsgList->Strings(i);
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void TOstraDevDropInfoItem::CopyTextToClipboard()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(ClipboardText());
}

// --- popup menu ------------------------------------------------------------------------

TMenuItemEx::TMenuItemEx(QObject* owner) : QAction(owner)
{
    // The owner given to the constructor is the action's parent, and it is passed to the handler
    // as the sender. With an owner that is not an item, the click does nothing.
    connect(this, &QAction::triggered, this, [this] {
        auto* item = dynamic_cast<TOstraDevDropInfoItem*>(parent());
        if (item && OnExClick)
            OnExClick(item);
    });
}

TInfoPanelMsg* InfoPanelMsgOf(QObject* Sender)
{
    auto* item = dynamic_cast<TOstraDevDropInfoItem*>(Sender);
    return item ? item->InfoPanelMsg() : nullptr;
}

TOstraDevDropInfosPopupMenu::TOstraDevDropInfosPopupMenu(QWidget* parent) : QMenu(parent)
{
    // The separator stays the first fixed action; a message's own entries are inserted above it.
    addSeparator();
    m_remove = addAction(QStringLiteral("Hinweis entfernen"));
    m_copy = addAction(QStringLiteral("Hinweis in die Zwischenablage"));
    m_collapseAll = addAction(QStringLiteral("Alle Hinweise einklappen"));
}

bool TOstraDevDropInfosPopupMenu::AddMenuItemEx(QObject* AOwner, const QString& ACaption,
                                                TNotifyEvent AOnClick)
{
    auto* item = new TMenuItemEx(AOwner);
    item->setObjectName(QStringLiteral("PopItemEx%1").arg(m_counter++));
    item->setText(ACaption);
    item->setEnabled(true);
    item->setChecked(false);
    item->OnExClick = std::move(AOnClick);
    const QList<QAction*> current = actions();
    // Inserting before the first action puts each new entry on top, so A added before B appears
    // below B.
    insertAction(current.isEmpty() ? nullptr : current.first(), item);
    return true;
}

// Works on a copy of the action list, since removing changes the menu's own. The fixed actions are
// plain QActions, fail the cast and stay. Entries whose item has been deleted went with it, as
// their parent, and are no longer in the list.
void TOstraDevDropInfosPopupMenu::ClearMenuItemsEx()
{
    const QList<QAction*> current = actions();
    for (QAction* a : current)
        if (auto* ex = dynamic_cast<TMenuItemEx*>(a)) {
            removeAction(ex);
            delete ex;
        }
}

void TOstraDevDropInfosPopupMenu::PrepareFor(TOstraDevDropInfoItem* item)
{
    // Runs even when there is no item or no menu list, so that entries of the item shown before do
    // not remain.
    ClearMenuItemsEx();
    m_popupItem = item;
    const TInfoPanelMsg* msg = item ? item->InfoPanelMsg() : nullptr;
    if (!msg || !msg->MenuList)
        return;
    for (int i = 0; i < msg->MenuList->Count(); ++i) {
        const QString& caption = msg->MenuList->Strings(i);
        if (caption.isEmpty())
            continue;
        const TInfoMenuItem* entry = msg->MenuList->Objects(i);
        // The item becomes the owner, which is how the entry finds its sender when clicked. An
        // entry without an object gets an empty handler and is shown without effect.
        AddMenuItemEx(item, caption, entry ? entry->OnClick : nullptr);
    }
}

// --- control ---------------------------------------------------------------------------

TOstraDevDropInfosControl::TOstraDevDropInfosControl(QWidget* parent)
    : QScrollArea(parent), m_popupMenu(new TOstraDevDropInfosPopupMenu(this)), m_box(new QWidget)
{
    resize(200, 300);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is always there, so the width left for the items does not change, and their text
    // does not wrap anew, when the stack outgrows the view.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setTracking(true);
    m_box->setAutoFillBackground(true);
    QPalette pal = m_box->palette();
    pal.setColor(QPalette::Window, ToQColor(0x00C9C8C7));
    m_box->setPalette(pal);
    viewport()->setPalette(pal);
    setWidget(m_box);
    // The box does not follow the viewport; ArrangeDropInfos gives it its size, and the scroll
    // range follows from that.
    setWidgetResizable(false);

    m_colors.OnChangeColors = [this] {
        for (TOstraDevDropInfoItem* item : std::as_const(m_items))
            item->SetColors(m_colors.Get());
    };
    connect(m_popupMenu->RemoveAction(), &QAction::triggered, this, [this] {
        if (TOstraDevDropInfoItem* item = m_popupMenu->PopupComponent())
            CloseDropInfo(item);
    });
    connect(m_popupMenu->CopyAction(), &QAction::triggered, this, [this] {
        if (TOstraDevDropInfoItem* item = m_popupMenu->PopupComponent())
            item->CopyTextToClipboard();
    });
    connect(m_popupMenu->CollapseAllAction(), &QAction::triggered, this, [this] { CollapseAll(); });
}

TOstraDevDropInfosControl::~TOstraDevDropInfosControl() = default;

void TOstraDevDropInfosControl::SetSpace(int value)
{
    m_space = std::max(0, value);
    ArrangeDropInfos();
}

void TOstraDevDropInfosControl::SetMargin(int value)
{
    m_margin = std::max(0, value);
    ArrangeDropInfos();
}

TOstraDevDropInfoItem* TOstraDevDropInfosControl::Item(int index) const
{
    // An index out of range gives null rather than an error; DeleteDropInfo relies on this.
    return (index >= 0 && index < m_items.size()) ? m_items[index] : nullptr;
}

bool TOstraDevDropInfosControl::event(QEvent* event)
{
    if (TMessageEvent::MessageOf(event) == WM_INFOPANELMSG) {
        ResponseInfoMessage(static_cast<TMessageEvent*>(event));
        return true;
    }
    return QScrollArea::event(event);
}

void TOstraDevDropInfosControl::ResponseInfoMessage(TMessageEvent* message)
{
    auto* payload = dynamic_cast<TPayloadEvent<TInfoPanelMsg>*>(message);
    // Checked before AddInfoMessage, which would bring the panel to the front even for a null
    // message.
    if (!payload || !payload->Payload())
        return;
    AddInfoMessage(payload->TakePayload());
}

// Goes from the outermost parent down to this control, because a child becomes visible only inside
// visible parents. The last widget able to take the focus keeps it, which is the innermost one.
void TOstraDevDropInfosControl::BringIntoView()
{
    QList<QWidget*> chain;
    for (QWidget* w = this; w; w = w->parentWidget())
        chain.prepend(w);
    for (QWidget* w : std::as_const(chain)) {
        w->show();
        w->raise();
        if (CanFocus(w))
            w->setFocus();
    }
}

bool TOstraDevDropInfosControl::AddInfoMessage(std::unique_ptr<TInfoPanelMsg> AInfoPanelMsg)
{
    BringIntoView();
    // Comes after BringIntoView, whose raising and focusing may have moved the user away from the
    // main window.
    if (m_focusBackMainForm)
        if (QWidget* mainForm = ApplicationMainForm())
            mainForm->activateWindow();
    if (!AInfoPanelMsg)
        return false;

    auto* item = new TOstraDevDropInfoItem(m_box);
    item->SetColors(m_colors.Get());
    item->SetShowTime(m_showTime);
    item->SetInfoPanelMsg(std::move(AInfoPanelMsg));
    item->OnClick = [this](QObject* sender) {
        // The index follows the order of arrival, 0 being the oldest, while the display runs the
        // other way round.
        m_dropInfoIndex = int(m_items.indexOf(static_cast<TOstraDevDropInfoItem*>(sender)));
    };
    item->OnExpandChange = [this](QObject*) {
        ArrangeDropInfos();
        for (TOstraDevDropInfoItem* i : std::as_const(m_items))
            i->update();
    };
    item->OnExpanded = [this](QObject* sender) {
        if (OnExpandedInfo)
            OnExpandedInfo(sender);
    };
    item->OnCollapsed = [this](QObject* sender) {
        if (OnCollapsedInfo)
            OnCollapsedInfo(sender);
    };
    item->OnCloseClick = [this](QObject* sender) {
        CloseDropInfo(static_cast<TOstraDevDropInfoItem*>(sender));
    };
    item->OnTextClick = [this](QObject* sender) {
        if (OnTextClick)
            OnTextClick(static_cast<TOstraDevDropInfoItem*>(sender)->InfoPanelMsg());
    };
    item->OnMouseDown = [this](QObject* sender, Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        if (OnTextMouseDown)
            OnTextMouseDown(sender, b, s, x, y);
    };
    item->OnMouseUp = [this](QObject* sender, Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        if (OnTextMouseUp)
            OnTextMouseUp(sender, b, s, x, y);
    };
    item->OnPopup = [this](TOstraDevDropInfoItem* it, QPoint globalPos) {
        m_popupMenu->PrepareFor(it);
        m_popupMenu->popup(globalPos);
    };
    // A child created under a parent that is already visible stays hidden until it is shown
    // explicitly.
    item->show();
    m_items.append(item);
    ArrangeDropInfos();
    Changed();
    return true;
}

int TOstraDevDropInfosControl::ScrollBarWidth()
{
    // Zero means not asked yet; the style is queried once and the width kept.
    if (m_scrollBarWidth == 0)
        m_scrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return m_scrollBarWidth;
}

// Stacks from the newest item down. With margin 4, space 3 and two items 22 high, they stand at 4
// and 29; top ends at 54, and taking off the surplus space and adding the lower margin gives a box
// height of 55. While CollapseAll runs, the calls its items cause return here.
void TOstraDevDropInfosControl::ArrangeDropInfos()
{
    if (m_items.isEmpty() || m_collapsingAll)
        return;
    setUpdatesEnabled(false);
    const int w = std::max(0, width() - ScrollBarWidth() - 2 * m_margin - 2);
    int top = m_margin;
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        TOstraDevDropInfoItem* item = m_items[i];
        // The width comes first because the wrapped text, and so the height used for the next
        // position, depends on it.
        item->resize(w, item->height());
        item->RenderDropInfo();
        item->move(m_margin, top);
        top += item->height() + m_space;
    }
    m_box->resize(std::max(0, width() - ScrollBarWidth()), top - m_space + m_margin);
    setUpdatesEnabled(true);
    update();
}

void TOstraDevDropInfosControl::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    ArrangeDropInfos();
}

void TOstraDevDropInfosControl::RemoveItem(TOstraDevDropInfoItem* item)
{
    // Once the item is out of the list, a second request to close it fails the check in
    // CloseDropInfo, although the object still exists.
    m_items.removeOne(item);
    // The message goes now; the item itself once its own event handlers have returned.
    const std::unique_ptr<TInfoPanelMsg> msg = item->TakeInfoPanelMsg();
    // Until the event loop deletes it, the item is still a child of the box and would go on being
    // painted.
    item->hide();
    item->deleteLater();
}

void TOstraDevDropInfosControl::Changed()
{
    if (OnChange)
        OnChange(this);
}

// OnBeforeCloseInfo can keep the item by returning false. An exception while removing, arranging
// or notifying ends the close quietly, and OnAfterCloseInfo is then not called.
void TOstraDevDropInfosControl::CloseDropInfo(TOstraDevDropInfoItem* item)
{
    if (!m_items.contains(item))
        return;
    if (OnBeforeCloseInfo && !OnBeforeCloseInfo(item))
        return;
    try {
        RemoveItem(item);
        ArrangeDropInfos();
        Changed();
    } catch (...) {
        return;
    }
    if (OnAfterCloseInfo)
        OnAfterCloseInfo(this);
}

// Removes without asking OnBeforeCloseInfo. An index out of range removes nothing but still
// reports a change and returns true; false means that an exception was caught.
bool TOstraDevDropInfosControl::DeleteDropInfo(int AIndex)
{
    try {
        if (TOstraDevDropInfoItem* item = Item(AIndex))
            RemoveItem(item);
        Changed();
    } catch (...) {
        return false;
    }
    return true;
}

bool TOstraDevDropInfosControl::ClearDropInfos()
{
    try {
        while (!m_items.isEmpty())
            RemoveItem(m_items.last());
        // One notice for the whole clearing, not one for each item.
        Changed();
    } catch (...) {
        return false;
    }
    return true;
}

void TOstraDevDropInfosControl::CollapseAll()
{
    // Each SetExpand would otherwise lay out the whole stack again; the flag holds this back until
    // the single call at the end. The items' collapse notices still go out one by one.
    m_collapsingAll = true;
    for (TOstraDevDropInfoItem* item : std::as_const(m_items))
        if (item->Expand())
            item->SetExpand(false);
    m_collapsingAll = false;
    ArrangeDropInfos();
}
