#pragma once

#include "components/controlhelpers.h"
#include "components/infopanelmsg.h"
#include "platform/colors.h"
#include "platform/events.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>

class TOstraDevDropInfosControl;

// Posted to the info panel's list with a TInfoPanelMsg, which the list takes over.
constexpr int WM_INFOPANELMSG = WM_USER + 12;

using TOnDropInfoTextMouseDown =
    std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TOnDropInfoTextMouseUp = TOnDropInfoTextMouseDown;
using TInfoMsgEvent = std::function<void(TInfoPanelMsg* Sender)>;

class TOstraDevDropInfosColors
{
public:
    struct Values
    {
        TColor TitleStartColor = 0x00F3EBE1;
        TColor TitleEndColor = 0x00D6BD99;
        TColor TitleTextColor = 0x00654B25;
        TColor TitleFocusText = clBlack;
        TColor TextBackColor = 0x00E9FEFE;
        TColor TextFocusBackColor = 0x00D3F1FE;
        TColor TextFontColor = clBlack;
        TColor FrameColor = 0x00957544;
        bool operator==(const Values&) const = default;
    };

    std::function<void()> OnChangeColors;
    void SetDefaultColors();
    const Values& Get() const { return m_v; }

    TColor TitleStartColor() const { return m_v.TitleStartColor; }
    void SetTitleStartColor(TColor v) { Set(m_v.TitleStartColor, v); }
    TColor TitleEndColor() const { return m_v.TitleEndColor; }
    void SetTitleEndColor(TColor v) { Set(m_v.TitleEndColor, v); }
    TColor TitleTextColor() const { return m_v.TitleTextColor; }
    void SetTitleTextColor(TColor v) { Set(m_v.TitleTextColor, v); }
    TColor TitleFocusText() const { return m_v.TitleFocusText; }
    void SetTitleFocusText(TColor v) { Set(m_v.TitleFocusText, v); }
    TColor TextBackColor() const { return m_v.TextBackColor; }
    void SetTextBackColor(TColor v) { Set(m_v.TextBackColor, v); }
    TColor TextFocusBackColor() const { return m_v.TextFocusBackColor; }
    void SetTextFocusBackColor(TColor v) { Set(m_v.TextFocusBackColor, v); }
    TColor TextFontColor() const { return m_v.TextFontColor; }
    void SetTextFontColor(TColor v) { Set(m_v.TextFontColor, v); }
    TColor FrameColor() const { return m_v.FrameColor; }
    void SetFrameColor(TColor v) { Set(m_v.FrameColor, v); }

private:
    void Set(TColor& field, TColor value)
    {
        field = value;
        if (OnChangeColors)
            OnChangeColors();
    }
    Values m_v;
};

// One message of the list: a title bar with title, time, fold triangle and close cross, and
// below it the message's lines in the colours of their levels.
class TOstraDevDropInfoItem : public QWidget
{
public:
    explicit TOstraDevDropInfoItem(QWidget* parent = nullptr);
    ~TOstraDevDropInfoItem() override;

    const TOstraDevDropInfosColors::Values& Colors() const { return m_colors; }
    void SetColors(const TOstraDevDropInfosColors::Values& value);
    bool Expand() const { return m_expand; }
    void SetExpand(bool value);
    bool ShowTime() const { return m_showTime; }
    void SetShowTime(bool value);
    TInfoPanelMsg* InfoPanelMsg() const { return m_msg.get(); }
    void SetInfoPanelMsg(std::unique_ptr<TInfoPanelMsg> value);
    std::unique_ptr<TInfoPanelMsg> TakeInfoPanelMsg() { return std::move(m_msg); }

    int GetItemHeight() const;
    void CopyTextToClipboard();
    // Takes the height the message needs and repaints.
    void RenderDropInfo();

    // What the title bar shows: the title as cut to fit, and the time (empty when none).
    QString ShownTitle() const;
    QString ShownTime() const;
    // Where the message's lines are written; blank lines take no place.
    QList<QRect> LineRects() const;
    // The font of the title (bold) and of the lines.
    QFont ItemFont() const;
    // The text CopyTextToClipboard puts on the clipboard.
    QString ClipboardText() const;

    TNotifyEvent OnClick;
    TNotifyEvent OnExpandChange;
    TNotifyEvent OnExpanded;
    TNotifyEvent OnCollapsed;
    TNotifyEvent OnTextClick;
    TOnDropInfoTextMouseDown OnTextMouseDown;
    TOnDropInfoTextMouseUp OnTextMouseUp;
    TOnDropInfoTextMouseDown OnMouseDown;
    TOnDropInfoTextMouseUp OnMouseUp;
    TNotifyEvent OnCloseClick;
    TNotifyEvent OnEnterChange;
    TNotifyEvent OnLeaveChange;
    std::function<void(TOstraDevDropInfoItem* item, QPoint globalPos)> OnPopup;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct TitleLayout
    {
        QString time;
        QRect timeRect;
        QString title;
    };
    TitleLayout LayoutTitle() const;
    void Click(QPoint pos);
    bool HasTime() const;

    TOstraDevDropInfosColors::Values m_colors;
    bool m_expand = true;
    bool m_showTime = true;
    std::unique_ptr<TInfoPanelMsg> m_msg;
    bool m_titleHover = false;
    bool m_textHover = false;
    bool m_rendering = false;
};

// A menu entry added for one message. Clicked, it runs OnExClick when its owner is a
// drop-info item, with that item - the holder of the message - as Sender.
class TMenuItemEx : public QAction
{
public:
    explicit TMenuItemEx(QObject* owner);
    TNotifyEvent OnExClick;
};

// The message behind the Sender of a menu entry's handler (the item), or nullptr.
TInfoPanelMsg* InfoPanelMsgOf(QObject* Sender);

class TOstraDevDropInfosPopupMenu : public QMenu
{
public:
    explicit TOstraDevDropInfosPopupMenu(QWidget* parent = nullptr);

    bool AddMenuItemEx(QObject* AOwner, const QString& ACaption, TNotifyEvent AOnClick);
    void ClearMenuItemsEx();
    // Fills the menu for the item it is about to open over.
    void PrepareFor(TOstraDevDropInfoItem* item);
    TOstraDevDropInfoItem* PopupComponent() const { return m_popupItem; }

    QAction* RemoveAction() const { return m_remove; }
    QAction* CopyAction() const { return m_copy; }
    QAction* CollapseAllAction() const { return m_collapseAll; }

private:
    int m_counter = 0;
    QPointer<TOstraDevDropInfoItem> m_popupItem;
    QAction* m_remove;
    QAction* m_copy;
    QAction* m_collapseAll;
};

// The info panel's list: one item per message, newest on top.
class TOstraDevDropInfosControl : public QScrollArea
{
public:
    explicit TOstraDevDropInfosControl(QWidget* parent = nullptr);
    ~TOstraDevDropInfosControl() override;

    TOstraDevDropInfosColors* DropInfosColors() { return &m_colors; }
    bool ShowTime() const { return m_showTime; }
    void SetShowTime(bool value) { m_showTime = value; }
    int Space() const { return m_space; }
    void SetSpace(int value);
    int Margin() const { return m_margin; }
    void SetMargin(int value);
    bool FocusBackMainForm() const { return m_focusBackMainForm; }
    void SetFocusBackMainForm(bool value) { m_focusBackMainForm = value; }
    int DropInfoIndex() const { return m_dropInfoIndex; }
    TOstraDevDropInfosPopupMenu* PopupMenu() const { return m_popupMenu; }

    bool AddInfoMessage(std::unique_ptr<TInfoPanelMsg> AInfoPanelMsg);
    void ArrangeDropInfos();
    bool DeleteDropInfo(int AIndex);
    bool ClearDropInfos();
    int GetDropInfosCount() const { return int(m_items.size()); }
    void SetDefaultColors() { m_colors.SetDefaultColors(); }
    // Items oldest first, as they were added.
    TOstraDevDropInfoItem* Item(int index) const;
    void CloseDropInfo(TOstraDevDropInfoItem* item);
    void CollapseAll();

    TNotifyEvent OnChange;
    TInfoMsgEvent OnTextClick;
    TOnDropInfoTextMouseDown OnTextMouseDown;
    TOnDropInfoTextMouseUp OnTextMouseUp;
    TNotifyEvent OnExpandedInfo;
    TNotifyEvent OnCollapsedInfo;
    std::function<bool(TOstraDevDropInfoItem* item)> OnBeforeCloseInfo;
    TNotifyEvent OnAfterCloseInfo;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ResponseInfoMessage(TMessageEvent* message);
    void BringIntoView();
    void RemoveItem(TOstraDevDropInfoItem* item);
    void Changed();
    int ScrollBarWidth();

    TOstraDevDropInfosColors m_colors;
    bool m_showTime = true;
    int m_space = 4;
    int m_margin = 4;
    bool m_focusBackMainForm = true;
    int m_dropInfoIndex = -1;
    QList<TOstraDevDropInfoItem*> m_items;
    TOstraDevDropInfosPopupMenu* m_popupMenu;
    QWidget* m_box;
    bool m_collapsingAll = false;
    int m_scrollBarWidth = 0;
};
